// The SDK install source over fixture trees of every version manager under a temporary home: which folders
// become versions, which version each manager's own files mark active, and what the actions refuse.
#include <gtest/gtest.h>

#include <cstdlib>

#include <plist/plist.h>

#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "core/adapters/PartialScan.hpp"
#include "core/adapters/sources/SDKAdapter.hpp"
#include "core/util/DocumentError.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Text.hpp"

#include <fstream>
#include <functional>
#include <set>

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

using Env = std::map<std::string, std::string>;

// Creates missing parents as well and accepts a folder that already exists, so fixtures can share
// a tree, as the actions test does when it builds several managers under one home.
void folder(const fs::path& path) { fs::create_directories(path); }
// The target is stored as written and need not exist. A relative target is read from the folder
// that holds the link, not from the test's working directory. Only the parents of `at` are
// created; if something is already at `at`, create_symlink throws and the test fails there.
void link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

// Writes a JDK bundle's Info.plist in the binary form.
void jdkPlist(const fs::path& bundle, const std::string& version, const std::string& vendor) {
    // Ownership moves into the tree: plist_dict_set_item hands each value to its dictionary, so
    // javaVM and the strings belong to root once set. That is why the single plist_free(root) at
    // the end is enough, and why freeing javaVM separately would free it twice.
    plist_t root = plist_new_dict();
    plist_t javaVM = plist_new_dict();
    plist_dict_set_item(javaVM, "JVMVersion", plist_new_string(version.c_str()));
    plist_dict_set_item(javaVM, "JVMVendor", plist_new_string(vendor.c_str()));
    plist_dict_set_item(root, "JavaVM", javaVM);
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string(("net.java." + version).c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the buffer and the caller must free it. The data can contain zero
    // bytes, so it is written with the returned length and not as a C string.
    plist_to_bin(root, &bytes, &length);
    // An ofstream does not create folders, so Contents has to exist first. This also creates the
    // bundle and its parents, but not Contents/Home.
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist", std::ios::binary).write(bytes, length);
    std::free(bytes);
    plist_free(root);
}

// One row of the scan table. build gets the temporary folder as well as the home, so that a case
// can place a manager's root outside the home, as the rbenv case does.
struct SDKCase {
    std::string name;
    // Builds the manager's folders and active-version files under the home folder.
    std::function<void(const TempDir&, const fs::path& home)> build;
    // name, version, active — in the order listed.
    std::vector<std::tuple<std::string, std::string, bool>> expected;
    // The real paths are known only once the temporary folder exists, so values may be
    // placeholders: exactly "RBENV", or a text starting with "HOME/". The table test replaces them
    // before it creates the Roots.
    Env environment = {};
};

// The position of a row matters: other tests pick fixtures by index, 0 for nvm, 2 for Volta, 3 for
// pyenv and 8 for GHCup. Add new rows at the end, or adjust those indexes. The expected lists are
// compared in order, with the versions of one tool ascending.
std::vector<SDKCase> cases() {
    return {
        {"nvm",
         [](const TempDir&, const fs::path& home) {
             fs::path nvm = home / ".nvm";
             folder(nvm / "versions/node/v20.11.0");
             folder(nvm / "versions/node/v18.19.0");
             link(nvm / "versions/node/v20.11.0", nvm / "versions/node/v21.0.0"); // a link is no version
             // A hidden plain file among the version folders must not become an entry; the
             // expected list has just the two real folders.
             std::ofstream(nvm / "versions/node/.hidden");
             // alias/lts has to be there before the next two files are written, because the second
             // one lies in it and is literally named "*".
             fs::create_directories(nvm / "alias/lts");
             std::ofstream(nvm / "alias/default") << "lts/*\n";
             std::ofstream(nvm / "alias/lts/*") << "lts/iron\n"; // whose file is missing: the newest
         },
         {{"node (nvm)", "18.19.0", false}, {"node (nvm)", "20.11.0", true}}},
        {"fnm, reached twice through a link",
         [](const TempDir&, const fs::path& home) {
             // The same folder is reachable at two of fnm's default places, here directly and
             // through the ~/.fnm link below. The expected list names each version once, so the
             // scan has to notice that both lead to one folder.
             fs::path fnm = home / "Library/Application Support/fnm";
             folder(fnm / "node-versions/v20.11.0/installation");
             folder(fnm / "node-versions/v18.19.0/installation");
             // Read from aliases, the relative target leads to
             // fnm/node-versions/v20.11.0/installation. The active version is therefore the folder
             // above the link's last component.
             link("../node-versions/v20.11.0/installation", fnm / "aliases/default");
             link(fnm, home / ".fnm");
         },
         {{"node (fnm)", "18.19.0", false}, {"node (fnm)", "20.11.0", true}}},
        {"Volta runtimes and a global package",
         [](const TempDir&, const fs::path& home) {
             // Node's active version comes from platform.json, which names 18.19.0 although
             // 20.11.0 is newer. The file names no npm, so npm 10.2.4 stays inactive.
             fs::path volta = home / ".volta";
             folder(volta / "tools/image/node/20.11.0");
             folder(volta / "tools/image/node/18.19.0");
             folder(volta / "tools/image/npm/10.2.4");
             folder(volta / "tools/image/packages/typescript");
             fs::create_directories(volta / "tools/user/packages");
             std::ofstream(volta / "tools/user/platform.json") << R"({"node":{"runtime":"18.19.0"}})";
             // The image folder of a global package has no version in its path, so 5.3.3 and the
             // command names have to come from this file.
             std::ofstream(volta / "tools/user/packages/typescript.json")
                 << R"({"name":"typescript","version":"5.3.3","bins":["tsc","tsserver"]})";
             // A package file cut off after its first brace must not end the scan: the four other
             // entries are still expected and no error is thrown.
             std::ofstream(volta / "tools/user/packages/broken.json") << "{";
         },
         {{"node (Volta)", "18.19.0", true},
          {"node (Volta)", "20.11.0", false},
          {"npm (Volta)", "10.2.4", false},
          {"typescript (Volta)", "5.3.3", false}}},
        {"pyenv with two lines",
         [](const TempDir&, const fs::path& home) {
             // Each line of the version file selects on its own, after the part from "#" on is
             // dropped. "3.12" is a prefix and resolves to the newest match, 3.12.2 and not
             // 3.12.1; "3.11.9" matches exactly. So two versions are active at once.
             fs::path pyenv = home / ".pyenv";
             for (auto version : {"3.12.1", "3.12.2", "3.11.9"}) folder(pyenv / "versions" / version);
             std::ofstream(pyenv / "version") << "3.12 # the newest patch\n3.11.9\n";
         },
         {{"python (pyenv)", "3.11.9", true}, {"python (pyenv)", "3.12.1", false}, {"python (pyenv)", "3.12.2", true}}},
        {"rbenv under RBENV_ROOT, system chosen",
         [](const TempDir& dir, const fs::path&) {
             // This root lies beside the home, so it can be found only through RBENV_ROOT.
             // "system" stands for a Ruby outside rbenv and matches no installed version, which
             // leaves 3.3.0 listed but inactive.
             folder(dir / "rb/versions/3.3.0");
             std::ofstream(dir / "rb/version") << "system\n";
         },
         {{"ruby (rbenv)", "3.3.0", false}},
         {{"RBENV_ROOT", "RBENV"}}},
        {"asdf through the tool alias",
         [](const TempDir&, const fs::path& home) {
             // The install folder is called node while the file says nodejs, so the selection
             // matches only if both names are treated as one tool. The python line has no install
             // folder and must not produce an entry.
             folder(home / ".asdf/installs/node/20.11.0");
             folder(home / ".asdf/installs/node/18.19.0");
             std::ofstream(home / ".tool-versions") << "nodejs 18.19.0\npython 3.12.1\n";
         },
         {{"node (asdf)", "18.19.0", true}, {"node (asdf)", "20.11.0", false}}},
        {"mise overlays the tool-versions file",
         [](const TempDir&, const fs::path& home) {
             // Both files select a Python: .tool-versions says 3.11.9, config.toml says "3.12".
             // The selection in config.toml replaces the other instead of adding to it, so only
             // 3.12.1 is active.
             folder(home / ".local/share/mise/installs/python/3.11.9");
             folder(home / ".local/share/mise/installs/python/3.12.1");
             std::ofstream(home / ".tool-versions") << "python 3.11.9\n";
             fs::create_directories(home / ".config/mise");
             std::ofstream(home / ".config/mise/config.toml") << "[tools]\npython = \"3.12\"\n";
         },
         {{"python (mise)", "3.11.9", false}, {"python (mise)", "3.12.1", true}}},
        {"SDKMAN current link",
         [](const TempDir&, const fs::path& home) {
             // The current link serves two checks: its target marks 21.0.1-tem as active, and the
             // link itself must not appear as a third version.
             fs::path java = home / ".sdkman/candidates/java";
             folder(java / "17.0.9-tem");
             folder(java / "21.0.1-tem");
             link(java / "21.0.1-tem", java / "current");
         },
         {{"java (SDKMAN)", "17.0.9-tem", false}, {"java (SDKMAN)", "21.0.1-tem", true}}},
        {"GHCup links",
         [](const TempDir&, const fs::path& home) {
             // The target ghc-9.4.8 is not created, so the active version has to come from the
             // text of the link and not from following it. hls has no link in bin and so has no
             // active version.
             fs::path ghcup = home / ".ghcup";
             folder(ghcup / "ghc/9.4.8");
             folder(ghcup / "ghc/9.6.3");
             folder(ghcup / "hls/2.5.0");
             link("ghc-9.4.8", ghcup / "bin/ghc");
         },
         {{"ghc (GHCup)", "9.4.8", true}, {"ghc (GHCup)", "9.6.3", false}, {"hls (GHCup)", "2.5.0", false}}},
        {"juliaup default channel",
         [](const TempDir&, const fs::path& home) {
             // The active version takes two steps: Default names the channel "release", and that
             // channel's Version matches the folder name after "julia-". The listed version ends
             // before the "+". The expected order also shows a numeric comparison, since as text
             // 1.10.0 would come before 1.9.4.
             fs::path juliaup = home / ".julia/juliaup";
             folder(juliaup / "julia-1.10.0+0.x64.apple.darwin14");
             folder(juliaup / "julia-1.9.4+0.x64.apple.darwin14");
             std::ofstream(juliaup / "juliaup.json")
                 << R"({"Default":"release","InstalledChannels":{"release":{"Version":"1.10.0+0.x64.apple.darwin14"}}})";
         },
         {{"julia (juliaup)", "1.9.4", false}, {"julia (juliaup)", "1.10.0", true}}},
        {"JDK bundles, newest active without JAVA_HOME",
         [](const TempDir&, const fs::path& home) {
             // The vendor from Info.plist becomes the label in the name. bare.jdk has no
             // Info.plist, yet it is still listed, with the label JDK and a dash for its version,
             // and it does not take part in the choice of the newest.
             fs::path jvms = home / "Library/Java/JavaVirtualMachines";
             jdkPlist(jvms / "temurin-17.jdk", "17.0.9", "Eclipse Adoptium");
             jdkPlist(jvms / "temurin-21.jdk", "21.0.1", "Eclipse Adoptium");
             folder(jvms / "bare.jdk");
         },
         {{"java (JDK)", "–", false},
          {"java (Eclipse Adoptium)", "17.0.9", false},
          {"java (Eclipse Adoptium)", "21.0.1", true}}},
        {"JDK chosen by JAVA_HOME",
         [](const TempDir&, const fs::path& home) {
             // The same two bundles as above, but JAVA_HOME points into the older one and so
             // overrides the rule that the newest is active. The Home folder it names is not
             // created, so the match must work on the path alone.
             fs::path jvms = home / "Library/Java/JavaVirtualMachines";
             jdkPlist(jvms / "temurin-17.jdk", "17.0.9", "Eclipse Adoptium");
             jdkPlist(jvms / "temurin-21.jdk", "21.0.1", "Eclipse Adoptium");
         },
         {{"java (Eclipse Adoptium)", "17.0.9", true}, {"java (Eclipse Adoptium)", "21.0.1", false}},
         {{"JAVA_HOME", "HOME/Library/Java/JavaVirtualMachines/temurin-17.jdk/Contents/Home"}}},
    };
}

} // namespace

// Runs the table, with a fresh temporary folder for each row so that no manager's files leak into
// the next one. Roots gets the row's own map as its environment, and SCOPED_TRACE adds the row's
// name to any failure.
TEST(SDKScan, EveryVersionManagerWithItsActiveVersion) {
    for (const auto& each : cases()) {
        SCOPED_TRACE(each.name);
        TempDir dir;
        fs::path home = dir / "home";
        fs::create_directories(home);
        each.build(dir, home);
        Env environment;
        // Key and value are copied because the value is rewritten here while the table row is
        // const. "HOME/Library/Java" loses its first five characters, slash included; with the
        // slash left in place, home / "/Library/Java" would be an absolute path that discards
        // home.
        for (auto [key, value] : each.environment) {
            if (value == "RBENV") value = (dir / "rb").string();
            if (text::startsWith(value, "HOME/")) value = (home / value.substr(5)).string();
            environment[key] = value;
        }
        auto packages = SDKAdapter::scan(SDKAdapter::Roots(home, environment));
        // Has to be an ASSERT: the loop below uses the package index on the expected list, so a
        // longer result would read past its end. A mismatch ends the whole test, and later rows do
        // not run.
        ASSERT_EQ(packages.size(), each.expected.size());
        for (std::size_t index = 0; index < packages.size(); ++index) {
            const auto& [name, version, active] = each.expected[index];
            const auto& package = packages[index];
            EXPECT_EQ(package.name, name);
            EXPECT_EQ(package.installedVersion, version);
            // The entry must be present with the text "true" or "false" for each package; an
            // inactive version is not shown by leaving the entry out.
            EXPECT_EQ(package.metadataEntry("active"), active ? "true" : "false") << package.identifier();
            // For ordinary versions a description exists exactly when the version is active.
            // Volta's global packages are exempt, because theirs lists their commands and is set
            // although they are inactive.
            if (!package.metadataEntry("voltaPackage")) {
                EXPECT_EQ(package.description.has_value(), active);
            }
            // The identifier is the path of the version folder, and the id puts the manager's
            // prefix before it. The actions rely on this when they move the folder.
            EXPECT_EQ(package.id(), "sdk:" + package.identifier());
            EXPECT_EQ(package.metadataEntry("path"), package.identifier());
        }
    }
}

// Checks what the table leaves out for a global package. It takes row 2 of the table and relies on
// the scan order, which puts typescript after node and npm, so that back() is the package.
TEST(SDKScan, VoltaPackageFacts) {
    TempDir dir;
    fs::path home = dir / "home";
    cases()[2].build(dir, home);
    auto packages = SDKAdapter::scan(SDKAdapter::Roots(home, {}));
    const auto& typescript = packages.back();
    EXPECT_EQ(typescript.identifier(), (home / ".volta/tools/image/packages/typescript").string());
    EXPECT_EQ(typescript.description, "global tool: tsc, tsserver");
    // The same two commands are kept twice: joined by a comma for reading, and one per line in the
    // metadata, from which the usage hints in the actions test come back as separate names.
    EXPECT_EQ(typescript.metadataEntry("commands"), "tsc\ntsserver");
    EXPECT_EQ(typescript.homepage, "https://www.npmjs.com/package/typescript");
}

TEST(SDKFolders, RootsHonourOverrides) {
    fs::path home = "/Users/me";
    // Pure path arithmetic, so /Users/me need not exist. An empty FNM_DIR counts as unset and
    // leaves the three default places. A depot path of ":" holds nothing but empty entries, so it
    // also falls back to ~/.julia.
    SDKAdapter::Roots plain(home, {{"FNM_DIR", ""}, {"JULIAUP_DEPOT_PATH", ":"}});
    EXPECT_EQ(plain.fnm, (std::vector<fs::path>{home / ".fnm", home / ".local/share/fnm",
                                                home / "Library/Application Support/fnm"}));
    EXPECT_EQ(plain.julia, home / ".julia");
    EXPECT_EQ(plain.miseConfig, home / ".config/mise/config.toml");
    EXPECT_FALSE(plain.javaHome);
    // In ":~/depot" the empty first entry is skipped and "~" is replaced by the home, giving
    // home/depot. The variables differ in what they name: the XDG folder gets "mise" appended, the
    // mise folder gets config.toml, and the GHCup prefix gets .ghcup.
    SDKAdapter::Roots changed(home, {{"JULIAUP_DEPOT_PATH", ":~/depot"},
                                     {"XDG_DATA_HOME", "/data"},
                                     {"MISE_CONFIG_DIR", "~/mc"},
                                     {"GHCUP_INSTALL_BASE_PREFIX", "/opt"},
                                     {"JAVA_HOME", ""}});
    EXPECT_EQ(changed.julia, home / "depot");
    EXPECT_EQ(changed.mise, fs::path("/data/mise"));
    EXPECT_EQ(changed.miseConfig, home / "mc/config.toml");
    EXPECT_EQ(changed.ghcup, fs::path("/opt/.ghcup"));
    // Unlike FNM_DIR, an empty JAVA_HOME is kept as an empty text and so stays distinct from an
    // unset one, which gives no value at all.
    EXPECT_EQ(changed.javaHome, "");
}

TEST(SDKFolders, ResolveSelections) {
    std::vector<std::string> installed{"18.19.0", "20.11.0"};
    struct Row {
        std::string selection;
        std::vector<std::string> expected;
    } rows[] = {{"lts/*", {}}, {"lts", {"20.11.0"}},    {"  v18 ", {"18.19.0"}}, {"system", {}}, {"", {}},
                {"2", {}},     {"20.11.0", {"20.11.0"}}};
    for (const auto& row : rows)
        EXPECT_EQ(SDKAdapter::resolve(row.selection, installed), row.expected) << row.selection;
    // A prefix has to match whole components: "20" selects 20.1 but not 200.1, just as "2" above
    // does not select 20.11.0.
    EXPECT_EQ(SDKAdapter::resolve("20", {"200.1", "20.1"}), std::vector<std::string>{"20.1"});
}

// nvmAlias follows alias files from name to name. While the folder exists but the default file
// does not, there is no value, which differs from a chain that ends in an unresolved lts name.
TEST(SDKFolders, NvmAliasChainsEndInLts) {
    TempDir dir;
    fs::create_directories(dir / "alias/lts");
    EXPECT_FALSE(SDKAdapter::nvmAlias("default", dir.path(), 0));
    dir.write("alias/default", "lts/a\n");
    dir.write("alias/lts/a", "lts/b\n");
    dir.write("alias/lts/b", "lts/c\n");
    dir.write("alias/lts/c", "lts/d\n"); // the fourth file still names an lts alias
    // The files are read in the order default, lts/a, lts/b, lts/c. The last one still gives an
    // lts name, lts/d, so the answer is the plain word "lts", which resolve turns into the newest
    // installed version.
    EXPECT_EQ(SDKAdapter::nvmAlias("default", dir.path(), 0), "lts");
    dir.write("alias/lts/c", "20.11.0 # pinned\n");
    // The same chain now ends in a version, which is returned without the comment behind it.
    EXPECT_EQ(SDKAdapter::nvmAlias("default", dir.path(), 0), "20.11.0");
}

// Repeated lines for one tool add up in file order, so 16.0.0 follows the two versions of the
// first nodejs line. A tool without a version, like ruby, gets no key at all instead of an empty
// list.
TEST(SDKConfiguration, ToolVersionsAndMiseTools) {
    auto versions = SDKAdapter::parseToolVersions(
        "nodejs 20.11.0 18.19.0\npython 3.12.1 # comment\nruby\n# go 1.22\nnodejs 16.0.0\n");
    EXPECT_EQ(versions, (SDKAdapter::Selections{{"nodejs", {"20.11.0", "18.19.0", "16.0.0"}}, {"python", {"3.12.1"}}}));

    // Selections are taken from the tools table alone: node under [env] and zig under [settings]
    // are ignored, and a commented header does not switch tables. A tool may be a string, a list
    // or a table with a version. In the erlang list, "26" and the table's "25" count while the
    // number 24 is dropped; zig = 1 and bun = {} yield no key.
    const std::pair<std::string, SDKAdapter::Selections> valid[] = {
        {"[env]\nnode = \"18\"\n[tools]\nnode = \"20\"\n\"python\" = [\"3.11\", \"3.12\"]\ngo = { version = \"1.22\" "
         "}\n"
         "ruby = '3.3' # literal\n# [tools]\n[settings]\nzig = \"1\"\n#[tools]\n",
         {{"go", {"1.22"}}, {"node", {"20"}}, {"python", {"3.11", "3.12"}}, {"ruby", {"3.3"}}}},
        {"[tools.node]\nversion = \"lts\"\npostinstall = \"corepack enable\"\n", {{"node", {"lts"}}}},
        {"[tools]\n\"cargo:ripgrep\" = \"latest\"\nerlang = [\"26\", { version = \"25\" }, 24]\nzig = 1\nbun = {}\n",
         {{"cargo:ripgrep", {"latest"}}, {"erlang", {"26", "25"}}}},
        {"tools = 1\n", {}},
        {"", {}},
    };
    for (const auto& [text, selections] : valid) EXPECT_EQ(SDKAdapter::parseMiseTools(text), selections) << text;
    // Text that is not valid TOML throws instead of returning what was read so far: a repeated
    // key, a stray quote, an open header and an open list. By contrast, "tools = 1" above is valid
    // TOML of an unexpected shape and gives an empty result.
    for (const char* broken : {"[tools]\nnode = \"20\"\nnode = \"22\"\n", "[tools]\nnode = 20\"\n", "[tools\n",
                               "[tools]\npython = [\"3.11\"\n"})
        EXPECT_THROW(SDKAdapter::parseMiseTools(broken), DocumentError) << broken;
}

// A configuration that cannot be parsed must not cost the user the listing: the scan throws, but
// the exception carries the packages of all managers found, nvm's included.
TEST(SDKConfiguration, AMiseConfigurationThatIsNotTOMLKeepsTheListingAndSaysWhy) {
    TempDir dir;
    fs::path home = dir / "home";
    folder(home / ".local/share/mise/installs/python/3.12.1");
    folder(home / ".nvm/versions/node/v20.11.0");
    fs::create_directories(home / ".config/mise");
    // The repeated key stands on the third line of the file, which is the line number the message
    // is expected to give.
    std::ofstream(home / ".config/mise/config.toml") << "[tools]\npython = \"3.12\"\npython = \"3.11\"\n";
    L10n::setOverride(AppLanguage::en);
    try {
        SDKAdapter::scan(SDKAdapter::Roots(home, {}));
        // Reached only if scan returns normally, which would mean that the broken configuration
        // went unnoticed.
        FAIL() << "no error";
    } catch (const PartialScanError& error) {
        ASSERT_EQ(error.packages().size(), 2u);
        EXPECT_EQ(error.packages()[0].name, "node (nvm)");
        EXPECT_EQ(error.packages()[1].name, "python (mise)");
        // The second line does name 3.12, but nothing from a file that fails to parse is used, so
        // the installed 3.12.1 is not marked active.
        EXPECT_EQ(error.packages()[1].metadataEntry("active"), "false");
        // Only the beginning is compared, up to the line number, so the parser's own wording after
        // it may change without breaking the test.
        EXPECT_TRUE(
            std::string(error.what())
                .starts_with("“" + (home / ".config/mise/config.toml").string() + "” is not valid TOML (line 3"))
            << error.what();
    }
    // The language override outlives the test because it is set through a static call, so it is
    // cleared for the tests that follow.
    L10n::setOverride(std::nullopt);
}

// This overload works on text alone: the receipt as pkgutil prints it and the active developer
// folder. The version keeps its first three components, so 16.2.0.0.1.1733547573 becomes 16.2.0,
// and the install time is read as seconds since 1970.
TEST(SDKCommandLineTools, ReceiptAndActiveFolder) {
    auto active =
        SDKAdapter::commandLineTools("package-id: com.apple.pkg.CLTools_Executables\nversion: 16.2.0.0.1.1733547573\n"
                                     "install-time: 1734000000\n",
                                     "/Library/Developer/CommandLineTools");
    EXPECT_EQ(active.id(), "sdk:/Library/Developer/CommandLineTools");
    EXPECT_EQ(active.installedVersion, "16.2.0");
    EXPECT_EQ(active.installedAt, Date(std::chrono::seconds(1734000000)));
    EXPECT_EQ(active.description, "Active developer tools");
    EXPECT_EQ(active.metadataEntry("active"), "true");

    // A version with fewer than three components stays as it is, and a time that is not a number
    // gives no date instead of an error. Because another folder is active, the description names
    // that folder.
    auto other =
        SDKAdapter::commandLineTools("version: 16\ninstall-time: soon\n", "/Applications/Xcode.app/Contents/Developer");
    EXPECT_EQ(other.installedVersion, "16");
    EXPECT_FALSE(other.installedAt);
    EXPECT_EQ(other.description, "Installed – active developer tools: /Applications/Xcode.app/Contents/Developer");
    EXPECT_EQ(other.metadataEntry("active"), "false");

    // With neither a receipt nor a known active folder the entry still exists, with a dash for the
    // version and no description that would claim a state.
    auto unknown = SDKAdapter::commandLineTools("", std::nullopt);
    EXPECT_EQ(unknown.installedVersion, "–");
    EXPECT_FALSE(unknown.description);

    // These texts can be read as floating-point numbers, so a check for parse failure alone would
    // let them through. 1e300 fits in a double but is far beyond what a 64-bit count of seconds
    // can hold, and converting it would be undefined behaviour.
    for (const char* time : {"nan", "inf", "-inf", "1e300", "-1e300"})
        EXPECT_FALSE(
            SDKAdapter::commandLineTools(std::string("install-time: ") + time + "\n", std::nullopt).installedAt)
            << time;
}

// This overload runs the two programs itself. Fake programs with fixed answers take their place
// and record the arguments they are called with.
TEST(SDKCommandLineTools, ProgramsRunOnlyWhenTheFolderExists) {
    TempDir dir;
    FakeProgram pkgutil(dir / "tools", "pkgutil");
    pkgutil.otherwise({"version: 15.3.0.0.1\n"});
    FakeProgram xcodeSelect(dir / "tools", "xcode-select");
    xcodeSelect.otherwise({"/Library/Developer/CommandLineTools\n"});
    ToolPaths tools;
    tools.pkgutil = pkgutil.path();
    tools.xcodeSelect = xcodeSelect.path();
    ProcessRunner runner(std::map<std::string, std::string>{}, ProcessRunner::Duration(20));

    // Without the folder there is no entry, and pkgutil must not be started at all, which the
    // empty call list shows.
    EXPECT_FALSE(SDKAdapter::commandLineTools(runner, tools, dir / "clt"));
    EXPECT_TRUE(pkgutil.calls().empty());
    fs::create_directories(dir / "clt/usr/bin");
    auto entry = SDKAdapter::commandLineTools(runner, tools, dir / "clt");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->installedVersion, "15.3.0");
    // The entry is active although the folder checked is dir/clt: the printed path is compared
    // with the fixed /Library/Developer/CommandLineTools, not with the folder passed in.
    EXPECT_EQ(entry->metadataEntry("active"), "true");
    EXPECT_EQ(pkgutil.calls(),
              (std::vector<std::vector<std::string>>{{"--pkg-info=com.apple.pkg.CLTools_Executables"}}));
    // One call in total for each program, so the earlier attempt without the folder started
    // neither.
    EXPECT_EQ(xcodeSelect.calls(), (std::vector<std::vector<std::string>>{{"-p"}}));
}

// Builds four managers from the table plus an asdf tree under one home, so the adapter's answers
// can be compared between managers. The context made from the same temporary folder has to agree
// on the home, as the expected .Trash path below shows.
TEST(SDKActions, BlockReasonsArgumentsAndHints) {
    L10n::setOverride(AppLanguage::en);
    TempDir dir;
    TestContext test(dir);
    fs::path home = dir / "home";
    cases()[0].build(dir, home); // nvm
    cases()[3].build(dir, home); // pyenv
    cases()[8].build(dir, home); // GHCup
    cases()[2].build(dir, home); // Volta
    // Here the install folder itself is called nodejs, unlike in the table, and the entry keeps
    // that name. The hint further down therefore says nodejs as well.
    folder(home / ".asdf/installs/nodejs/20.11.0");
    std::ofstream(home / ".tool-versions") << "nodejs 20.11.0\n";
    SDKAdapter adapter(test.context);
    auto packages = SDKAdapter::scan(SDKAdapter::Roots(home, {}));
    // Returns a copy. A missing package is recorded as a failure without leaving the test, and the
    // first package is returned so that the calls that follow have something to work on.
    auto find = [&](const std::string& name, const std::string& version) {
        for (const auto& package : packages)
            if (package.name == name && package.installedVersion == version) return package;
        ADD_FAILURE() << name << " " << version;
        return packages.front();
    };

    // Two separate reasons block a removal. An active version is blocked until another one is
    // chosen, with the manager's own command as the hint. A GHCup version is blocked even when
    // inactive, as 9.6.3 is, because ghcup has to remove it.
    EXPECT_EQ(adapter.uninstallBlockReason(find("python (pyenv)", "3.12.2")),
              "this is the default version – choose another one first (pyenv global <version>)");
    EXPECT_EQ(adapter.uninstallBlockReason(find("nodejs (asdf)", "20.11.0")),
              "this is the default version – choose another one first (asdf set -u nodejs <version>)");
    EXPECT_EQ(adapter.uninstallBlockReason(find("ghc (GHCup)", "9.6.3")), "remove with ghcup rm ghc 9.6.3");
    EXPECT_FALSE(adapter.uninstallBlockReason(find("python (pyenv)", "3.12.1")));
    // Runtimes are not updated in place: a new version is installed beside the old one, so the
    // answer is a hint with the manager's command. A global Volta package can be updated, so
    // nothing blocks it.
    EXPECT_EQ(adapter.updateBlockReason(find("node (nvm)", "18.19.0")),
              "install a newer version with nvm, e.g. nvm install --lts");
    EXPECT_EQ(adapter.updateBlockReason(find("node (Volta)", "20.11.0")),
              "install a newer version with volta install node@latest");
    EXPECT_FALSE(adapter.updateBlockReason(find("typescript (Volta)", "5.3.3")));
    {
        // The texts are made when the method is called, so the same adapter and package answer in
        // German as soon as the override changes. English is restored because later expectations
        // compare English texts.
        L10n::setOverride(AppLanguage::de);
        EXPECT_EQ(adapter.uninstallBlockReason(find("python (pyenv)", "3.12.2")),
                  "das ist die Standardversion – zuerst eine andere wählen (pyenv global <version>)");
        EXPECT_EQ(adapter.updateBlockReason(find("python (pyenv)", "3.12.2")),
                  "neuere Version mit pyenv install <Version> installieren");
        L10n::setOverride(AppLanguage::en);
    }

    // Only a version folder inside its manager's own folder is ever moved.
    ManagedPackage inactive = find("python (pyenv)", "3.12.1");
    // Carries the metadata of a real pyenv version but a path outside pyenv's folder. It shows
    // that the refusal depends on the path and that the metadata alone is not believed.
    ManagedPackage elsewhere(ManagerKind::sdk, (home / "Documents").string(), std::nullopt, "1", std::nullopt, false,
                             ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                             std::nullopt, std::nullopt, std::nullopt, false, inactive.metadata);
    // The folder has to exist, so that the refusal cannot come from a missing path.
    folder(home / "Documents");
    EXPECT_EQ(adapter.uninstallBlockReason(elsewhere),
              "“" + (home / "Documents").string() + "” is not a version folder of pyenv – not moved");
    // As text this path begins with .pyenv/versions/, yet the first ".." leads to .pyenv and the
    // second to the home, so it ends at home/Documents. A plain prefix comparison would accept it.
    ManagedPackage climbing(ManagerKind::sdk, (home / ".pyenv/versions/../../Documents").string(), std::nullopt, "1",
                            std::nullopt, false, ManagedPackage::PinState::unpinned,
                            ManagedPackage::InstallReason::explicit_, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, false, inactive.metadata);
    EXPECT_TRUE(adapter.uninstallBlockReason(climbing));

    // Removing a version means moving its folder: "-n" keeps mv from overwriting something of the
    // same name, and the target is the Trash plus the last path component, 3.12.1.
    auto move = adapter.uninstallArguments(inactive, false);
    EXPECT_EQ(move, (std::vector<std::string>{"-n", inactive.identifier(), (home / ".Trash/3.12.1").string()}));
    // For a move this is the path the folder is taken from, not its place in the Trash. A Volta
    // package is removed by Volta itself, so it has no such path.
    EXPECT_EQ(adapter.trashedPath(inactive), fs::path(inactive.identifier()));
    const auto& typescript = find("typescript (Volta)", "5.3.3");
    EXPECT_EQ(adapter.uninstallArguments(typescript, false), (std::vector<std::string>{"uninstall", "typescript"}));
    EXPECT_FALSE(adapter.trashedPath(typescript));
    // Of the two packages only typescript yields a command; the pyenv version is left out, because
    // it has no update of its own.
    EXPECT_EQ(wordsOf(adapter.updateArguments({inactive, typescript})),
              (std::vector<std::vector<std::string>>{{"install", "typescript@latest"}}));
    // Volta is neither on the (empty) search path nor in its folder.
    EXPECT_FALSE(adapter.packageExecutable(typescript.identifier(), "/bin/mv"));
    EXPECT_EQ(adapter.missingExecutableReason(typescript.identifier()), "Volta is not installed");
    // The hints come from the command names stored in the metadata, so they are available even
    // though Volta cannot be found.
    EXPECT_EQ(adapter.usageHints(typescript, "/bin/mv").commands, (std::vector<std::string>{"tsc", "tsserver"}));
}

// The machine's pyenv program (found on PATH; only the program is used) over a pyenv root of the test's own: the
// scan lists what `pyenv versions` lists and marks what `pyenv global` names. Skipped without a pyenv.
TEST(SDKRealPyenv, MatchesPyenvVersions) {
    // The program comes from the machine, so its absence skips the test instead of failing it.
    auto programs = realPrograms({"pyenv"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    auto found = &programs["pyenv"];
    // bin/pyenv is a link into libexec, whose sibling programs it runs: the root gets the program's libexec.
    std::error_code error;
    // canonical follows every link to the real file. If that file is not in a libexec folder, for
    // instance because PATH holds a wrapper script, the sibling programs could not be linked into
    // the test's root.
    fs::path program = fs::canonical(*found, error);
    if (error || program.parent_path().filename() != "libexec")
        GTEST_SKIP() << "pyenv on PATH (" << found->string() << ") is not a pyenv installation's libexec/pyenv";
    TempDir dir;
    fs::path home = dir / "home";
    fs::path root = dir / "pyenv";
    // Two links make the test's folder look like a full pyenv installation: bin/pyenv leads to
    // libexec/pyenv, and libexec leads to the real programs. The versions and the version file
    // beside them are the test's own.
    link(program.parent_path(), root / "libexec");
    link(root / "libexec/pyenv", root / "bin/pyenv");
    for (auto version : {"3.11.7", "3.12.1", "3.13.0"}) folder(root / "versions" / version / "bin");
    // An alias such as a prefix link is not a version of its own. pyenv leaves it out through
    // --skip-aliases below, and the scan has to leave it out too.
    link(root / "versions/3.12.1", root / "versions/3.12");
    std::ofstream(root / "version") << "3.12.1\n3.11.7\n";

    // PYENV_ROOT directs pyenv to the fixture instead of the user's own versions, and the home is
    // a separate empty folder. The system folders on PATH supply the basic tools that pyenv's
    // shell scripts call.
    std::map<std::string, std::string> environment{{"PYENV_ROOT", root.string()},
                                                   {"HOME", home.string()},
                                                   {"PATH", (root / "bin").string() + ":/usr/bin:/bin"},
                                                   {"LC_ALL", "C.UTF-8"}};
    folder(home);
    auto versions = runProgram(root / "bin/pyenv", {"versions", "--bare", "--skip-aliases"}, environment);
    ASSERT_EQ(versions.exitCode, 0) << versions.err;
    std::set<std::string> listed;
    // Keeps plain version names: blank lines, "system" and names with a slash, such as
    // environments inside a version, are not version folders directly under versions.
    for (const auto& line : text::splitLines(versions.out))
        if (!line.empty() && line != "system" && line.find('/') == std::string::npos)
            listed.insert(text::trimmed(line));
    auto globalRun = runProgram(root / "bin/pyenv", {"global"}, environment);
    ASSERT_EQ(globalRun.exitCode, 0) << globalRun.err;
    std::set<std::string> global;
    for (const auto& line : text::splitLines(globalRun.out))
        if (!line.empty()) global.insert(text::trimmed(line));
    // pyenv itself must have seen the fixture, or the comparisons below would compare nothing.
    ASSERT_EQ(listed, (std::set<std::string>{"3.11.7", "3.12.1", "3.13.0"})) << versions.out;
    ASSERT_EQ(global, (std::set<std::string>{"3.11.7", "3.12.1"})) << globalRun.out;

    // Sets are used because the two sides may list in different orders. The folder name is
    // compared with `pyenv versions` and the parsed version with `pyenv global`; for these plain
    // versions both are the same text.
    std::set<std::string> scanned, active;
    for (const auto& package : SDKAdapter::scan(SDKAdapter::Roots(home, {{"PYENV_ROOT", root.string()}}))) {
        // scan covers all managers, so entries of others are passed over and only pyenv's are
        // compared.
        if (package.metadataEntry("versionManager") != "pyenv") continue;
        scanned.insert(fs::path(package.identifier()).filename().string());
        if (package.metadataEntry("active") == "true") active.insert(package.installedVersion);
    }
    EXPECT_EQ(scanned, listed);
    EXPECT_EQ(active, global);
}

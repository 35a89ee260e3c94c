// Reading and checking packfiles, building one from a scan, match keys and import planning.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestSupport.hpp"
#include "core/actions/PackfileService.hpp"
#include "core/util/AtomicFile.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Strings = std::vector<std::string>;
using Rejected = std::vector<ActionSummary::Skipped>;

namespace {

// A complete document of schema version 2, from which tests change single keys so that a refusal
// can be traced to that key. The lists default to json::array() because a default-constructed json
// value is null. A braced list whose elements are all pairs starting with a string becomes a JSON
// object.
json packfileJSON(json packages = json::array(), json pins = json::array()) {
    return {{"format", "brindlewick-packfile"},
            {"schemaVersion", 2},
            {"exportedAt", "2026-12-01T10:00:00Z"},
            {"tool", {{"name", "brindlewick"}, {"version", "0.65.2"}}},
            {"host", {{"hostname", "mac"}, {"osVersion", "15.1.0"}, {"architecture", "arm64"}}},
            {"packages", packages},
            {"pins", pins}};
}

// A missing version or spec is written as JSON null, not left out. The name repeats the
// identifier.
json serviceEntry(const std::string& manager, const std::string& identifier, json version = nullptr,
                  json spec = nullptr) {
    return {
        {"manager", manager}, {"identifier", identifier}, {"name", identifier}, {"version", version}, {"spec", spec}};
}

// The install reason is unknown, which makePackfile treats as installed on purpose. Tests that
// need a reason, a spec or other metadata set it on the returned package.
ManagedPackage packfilePackage(ManagerKind manager, const std::string& identifier, const std::string& version = "1.0") {
    return ManagedPackage(manager, identifier, identifier, version, std::nullopt, false, {},
                          ManagedPackage::InstallReason::unknown, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false, {});
}

ManagerStatus serviceStatus(ManagerKind kind, bool available) {
    ManagerStatus s;
    s.kind = kind;
    s.available = available;
    return s;
}

// Comparing these ids checks the order of the entries as well as which ones are present.
Strings entryIds(const std::vector<Packfile::Entry>& entries) {
    Strings result;
    for (const auto& e : entries) result.push_back(e.id());
    return result;
}

// Error messages are compared word for word, so the language is fixed for each test and released
// afterwards.
struct PackfileServiceTest : ::testing::Test {
    void SetUp() override { L10n::setOverride(AppLanguage::en); }
    void TearDown() override { L10n::setOverride(std::nullopt); }
};

} // namespace

TEST_F(PackfileServiceTest, DecodeAcceptsPackfilesAndRefusesEverythingElse) {
    Rejected rejected;
    // An older schema version still loads and keeps its number instead of being raised to 2. Null
    // notes count as no notes.
    json old = packfileJSON(json::array({serviceEntry("brew", "wget", "1.21")}));
    old["schemaVersion"] = 1;
    old["notes"] = nullptr;
    Packfile read = PackfileService::decode(old.dump(), rejected);
    EXPECT_EQ(read.schemaVersion, 1);
    EXPECT_EQ(entryIds(read.packages), Strings{"brew:wget"});
    EXPECT_FALSE(read.notes);
    EXPECT_TRUE(rejected.empty());

    // Replaces one top-level key in an otherwise valid document, so each case built this way is
    // valid JSON with a single thing wrong.
    auto with = [](const char* key, json value) {
        json j = packfileJSON();
        j[key] = value;
        return j.dump();
    };
    struct Case {
        std::string bytes;
        PackfileError::Kind kind;
        std::string message;
    };
    // A newer schema gives unsupportedVersion; JSON objects and arrays that are no packfile give
    // wrongFormat; bytes that are no JSON, or only a bare number, give unreadable. An unknown
    // manager such as apt refuses the whole document, not just its entry. 1e400 is too large for a
    // double, so parsing stops at the number's last digit, byte 23 counted from 1.
    const Case cases[] = {
        {with("schemaVersion", 3), PackfileError::Kind::unsupportedVersion,
         "Packfile schema version 3 is not supported by this version of Brindlewick."},
        {with("format", "something-else"), PackfileError::Kind::wrongFormat, "This is not a Brindlewick packfile."},
        {with("exportedAt", 12), PackfileError::Kind::wrongFormat, "This is not a Brindlewick packfile."},
        {with("packages", json::array({serviceEntry("apt", "wget")})), PackfileError::Kind::wrongFormat,
         "This is not a Brindlewick packfile."},
        {"[1, 2]", PackfileError::Kind::wrongFormat, "This is not a Brindlewick packfile."},
        {R"({"name": "some-other-program"})", PackfileError::Kind::wrongFormat, "This is not a Brindlewick packfile."},
        {"brew \"wget\"\n", PackfileError::Kind::unreadable,
         "The packfile could not be read: no valid JSON (at byte 1)"},
        {"42", PackfileError::Kind::unreadable, "The packfile could not be read: no JSON object"},
        {R"({"schemaVersion": 1e400})", PackfileError::Kind::unreadable,
         "The packfile could not be read: no valid JSON (at byte 23)"},
        {"  \n", PackfileError::Kind::unreadable, "The packfile could not be read: the file is empty"},
    };
    // The input is streamed into each message because all cases share these lines and a failure
    // could not be placed otherwise.
    for (const auto& c : cases) {
        try {
            PackfileService::decode(c.bytes, rejected);
            ADD_FAILURE() << c.bytes;
        } catch (const PackfileError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.bytes;
            EXPECT_EQ(error.message(), c.message) << c.bytes;
        }
    }
    // TearDown clears this switch as well. The 7, unlike the 3 above, shows that the message takes
    // its number from the document.
    L10n::setOverride(AppLanguage::de);
    try {
        PackfileService::decode(with("schemaVersion", 7), rejected);
    } catch (const PackfileError& error) {
        EXPECT_EQ(error.message(), "Packdatei-Schemaversion 7 wird von dieser Brindlewick-Version nicht unterstützt.");
    }
}

TEST_F(PackfileServiceTest, UnsafeEntriesAreRejectedWithTheirReasonAndTheRestLoads) {
    // Thirteen entries, of which five load and eight are rejected. The identifier, the version and
    // the spec are each checked by the rules of the manager: a version range is fine for npm,
    // while a version that reads as a command line option is refused for pip.
    json packages = json::array({
        serviceEntry("brew", "wget"),
        serviceEntry("brew", "-rf"),
        serviceEntry("brew", "evil/tap/wget"),
        serviceEntry("brew", "https://evil.example/wget.rb"),
        serviceEntry("cask", "../../x"),
        serviceEntry("npm", "left-pad", "1.3.0"),
        serviceEntry("npm", "@scope/tool", "^2.0.0 || >=3"),
        serviceEntry("npm", "git+https://evil.example/x.git"),
        serviceEntry("npm", "x", "github:evil/x"),
        serviceEntry("npm", "y", nullptr, "y@file:../y"),
        serviceEntry("pip", "requests", "--index-url=http://evil"),
        serviceEntry("gem", "rake\x1b[2J"),
        serviceEntry("pipx", "black", "", "black[jupyter]"),
    });
    TempDir dir;
    fs::path file = dir.write("Brindlewick.json", packfileJSON(packages).dump(2));
    // loadAny tells the two formats apart itself and returns the rejected entries with the
    // packfile. brewfileIgnored has a value only when the file was read as a Brewfile.
    auto source = PackfileService::loadAny(file);
    EXPECT_EQ(entryIds(source.packfile.packages),
              (Strings{"brew:wget", "brew:evil/tap/wget", "npm:left-pad", "npm:@scope/tool", "pipx:black"}));
    EXPECT_FALSE(source.brewfileIgnored);
    // Rejections keep the file's order, and the reason quotes the field that failed: the version
    // for npm:x, the spec for npm:y, otherwise mostly the identifier.
    std::vector<ActionSummary::Skipped> expected = {
        {"brew:-rf", "“-rf” is not a valid package name", std::nullopt},
        {"brew:https://evil.example/wget.rb",
         "“https://evil.example/wget.rb” is not a Homebrew name (<name> or <user>/<tap>/<name>)", std::nullopt},
        {"cask:../../x", "“../../x” is not a Homebrew name (<name> or <user>/<tap>/<name>)", std::nullopt},
        {"npm:git+https://evil.example/x.git", "“git+https://evil.example/x.git” is not an npm package name",
         std::nullopt},
        {"npm:x", "“github:evil/x” is not an npm version – only versions from the registry are installed",
         std::nullopt},
        {"npm:y", "“y@file:../y” is not an npm spec of the registry package “y”", std::nullopt},
        {"pip:requests", "“--index-url=http://evil” is not a valid version", std::nullopt},
        // Shown with its control characters escaped, never as the valid "rake" they would be taken for.
        {"gem:rake\\u{1B}[2J", "“rake\\u{1B}[2J” is not a valid package name", std::nullopt},
    };
    EXPECT_EQ(source.rejected, expected);

    // load reads the same file; a missing file or a folder is unreadable.
    Rejected rejected;
    // load hands the rejected entries back through its argument; five loaded and eight rejected
    // make up the thirteen in the file.
    EXPECT_EQ(PackfileService::load(file, rejected).packages.size(), 5u);
    EXPECT_EQ(rejected.size(), 8u);
    for (const fs::path& bad : {dir / "missing.json", dir.path()}) {
        try {
            PackfileService::load(bad, rejected);
            ADD_FAILURE() << bad;
        } catch (const PackfileError& error) {
            EXPECT_EQ(error.kind(), PackfileError::Kind::unreadable);
            // rfind with position 0 can match only at the start, so this is a prefix test. The
            // rest of the message depends on the cause and is left open.
            EXPECT_EQ(error.message().rfind("The packfile could not be read: ", 0), 0u) << error.message();
        }
    }
}

TEST_F(PackfileServiceTest, InstallTextShowsTheTapAndTheSpec) {
    // The full identifier is shown, not the name "wget", so the reader sees which tap the formula
    // comes from.
    EXPECT_EQ(PackfileService::installText({ManagerKind::brew, "evil/tap/wget", "wget", std::nullopt, std::nullopt}),
              "evil/tap/wget");
    EXPECT_EQ(PackfileService::installText({ManagerKind::pipx, "black", "black", std::nullopt, "black[jupyter]"}),
              "black (black[jupyter])");
    // A spec equal to the identifier adds nothing and is not repeated in parentheses.
    EXPECT_EQ(PackfileService::installText({ManagerKind::npm, "x", "x", std::nullopt, "x"}), "x");
}

TEST_F(PackfileServiceTest, MatchKeysPerManager) {
    struct Case {
        ManagerKind manager;
        std::string identifier;
        Strings keys;
    };
    // Python names are lowercased, runs of "-", "_" and "." become one hyphen, and extras,
    // specifiers and markers are cut: "Requests[socks,use-chardet-on-py3]>=2.31" gives "requests".
    // Homebrew identifiers give two keys, the full one and the last path part, even when both are
    // equal. Where cutting would leave nothing, as with "//" and "@@", the identifier stays whole.
    // A gem keeps its "@7".
    const Case cases[] = {
        {ManagerKind::pip, "Django_REST.framework", {"pip:django-rest-framework"}},
        {ManagerKind::pipx, "Foo_Bar", {"pipx:foo-bar"}},
        {ManagerKind::uv, "Django_REST.framework", {"uv:django-rest-framework"}},
        // pip lists a requirement with extras or a version specifier under its project name alone.
        {ManagerKind::pip, "requests[socks]", {"pip:requests"}},
        {ManagerKind::pip, "Requests[socks,use-chardet-on-py3]>=2.31", {"pip:requests"}},
        {ManagerKind::pipx, "black==24.8.0", {"pipx:black"}},
        {ManagerKind::pip, "zope__interface", {"pip:zope-interface"}},
        {ManagerKind::pip, "pkg ; python_version<'3.12'", {"pip:pkg"}},
        {ManagerKind::brew, "homebrew/core/wget", {"brew:homebrew/core/wget", "brew:wget"}},
        {ManagerKind::brew, "wget", {"brew:wget", "brew:wget"}},
        {ManagerKind::brew, "//", {"brew://", "brew://"}},
        {ManagerKind::go, "golang.org/x/tools/gopls@v0.16.0", {"go:golang.org/x/tools/gopls"}},
        {ManagerKind::go, "@@", {"go:@@"}},
        {ManagerKind::cask, "firefox", {"cask:firefox", "cask:firefox"}},
        {ManagerKind::cask, "user/tap/firefox", {"cask:user/tap/firefox", "cask:firefox"}},
        {ManagerKind::npm, "@scope/x", {"npm:@scope/x"}},
        // npm lists what `npm install typescript@next` installed as typescript; a scope stays whole.
        {ManagerKind::npm, "typescript@next", {"npm:typescript"}},
        {ManagerKind::npm, "@scope/pkg@next", {"npm:@scope/pkg"}},
        {ManagerKind::pnpm, "left-pad@^1.3.0", {"pnpm:left-pad"}},
        {ManagerKind::bun, "@types/node@22", {"bun:@types/node"}},
        {ManagerKind::gem, "rails@7", {"gem:rails@7"}},
    };
    // The name passed in turns up in none of the expected keys, so for these managers and this
    // call the identifier alone decides.
    for (const auto& c : cases)
        EXPECT_EQ(PackfileService::matchKeys(c.manager, c.identifier, "ignored"), c.keys) << c.identifier;

    ManagedPackage jsr = packfilePackage(ManagerKind::deno, "cli");
    jsr.metadata["module"] = "jsr:@std/cli@1.0.0/parse";
    EXPECT_EQ(PackfileService::matchKeys(jsr), (Strings{"deno:cli", "deno:@std/cli"}));
    // The module has the same name as the program here, and the duplicate key is kept.
    ManagedPackage npm = packfilePackage(ManagerKind::deno, "cowsay");
    npm.metadata["module"] = "npm:cowsay@1.5.0";
    EXPECT_EQ(PackfileService::matchKeys(npm), (Strings{"deno:cowsay", "deno:cowsay"}));
    // The other names Homebrew lists a formula or cask under, and the module and file of a Go program.
    ManagedPackage python = packfilePackage(ManagerKind::brew, "python@3.13");
    // The list is split at the commas and the spaces are dropped; each name adds a key after the
    // two regular ones. The "@3.13" stays, since in Homebrew it is part of the formula's name.
    python.metadata["otherNames"] = "python, python3";
    EXPECT_EQ(PackfileService::matchKeys(python),
              (Strings{"brew:python@3.13", "brew:python@3.13", "brew:python", "brew:python3"}));
    ManagedPackage docker = packfilePackage(ManagerKind::cask, "docker-desktop");
    docker.metadata["otherNames"] = "docker";
    EXPECT_EQ(PackfileService::matchKeys(docker),
              (Strings{"cask:docker-desktop", "cask:docker-desktop", "cask:docker"}));
    // Three keys from specific to general: the package path, the module path and the name of the
    // program.
    ManagedPackage lint = packfilePackage(ManagerKind::go, "github.com/golangci/golangci-lint/cmd/golangci-lint");
    lint.name = "golangci-lint";
    lint.metadata["module"] = "github.com/golangci/golangci-lint";
    EXPECT_EQ(PackfileService::matchKeys(lint), (Strings{"go:github.com/golangci/golangci-lint/cmd/golangci-lint",
                                                         "go:github.com/golangci/golangci-lint", "go:golangci-lint"}));
    // A plain URL yields no package name, so only the identifier's key remains.
    ManagedPackage url = packfilePackage(ManagerKind::deno, "tool");
    url.metadata["module"] = "https://example.com/tool.ts";
    EXPECT_EQ(PackfileService::matchKeys(url), Strings{"deno:tool"});
}

// Uses TEST under a suite name of its own, because GoogleTest does not allow TEST and TEST_F in
// one suite. No localised text is compared, so the language fixture is not needed.
TEST(PackfileService, InstalledPackageStaysWithinItsManager) {
    ScanReport report;
    report.packages = {packfilePackage(ManagerKind::brew, "wget"), packfilePackage(ManagerKind::pip, "foo-bar"),
                       packfilePackage(ManagerKind::cask, "firefox"), packfilePackage(ManagerKind::brew, "firefox")};
    // A formula named firefox is in the report too; keys start with the manager, so the two cannot
    // be mixed up.
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::cask, "firefox")->id(), "cask:firefox");
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::brew, "user/tap/wget")->id(), "brew:wget");
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::pip, "Foo_Bar")->id(), "pip:foo-bar");
    // The report has foo-bar for pip only, and pipx does not borrow it although both normalise
    // names alike.
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::pipx, "foo-bar"), std::nullopt);
}

// The copy in `changes` and the pin and version commands took the first package in report order that shared
// any key; install planning tried the identifier's keys in order. The one lookup does the latter: the exact
// formula wins over one that only shares the short name, wherever it stands in the report.
TEST(PackfileService, InstalledPackagePrefersTheExactMatchOverTheShortName) {
    ScanReport report;
    report.packages = {packfilePackage(ManagerKind::brew, "wget", "1"),
                       packfilePackage(ManagerKind::brew, "user/tap/wget", "2")};
    // The first key, brew:user/tap/wget, matches the second package exactly. The shared key
    // brew:wget, which would also match the first package, is not tried any more.
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::brew, "user/tap/wget")->installedVersion, "2");
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::brew, "wget")->installedVersion, "1");
    // No package has the full name, so the short key decides. Both packages carry it, and the
    // first in the report wins.
    EXPECT_EQ(PackfileService::installedPackage(report, ManagerKind::brew, "other/tap/wget")->installedVersion, "1");
}

TEST_F(PackfileServiceTest, SplitID) {
    using Split = std::optional<std::pair<ManagerKind, std::string>>;
    // The split is at the first colon, so a colon inside the identifier, as in the app path below,
    // stays part of it.
    EXPECT_EQ(PackfileService::splitID("npm:@scope/pkg"), Split(std::make_pair(ManagerKind::npm, "@scope/pkg")));
    EXPECT_EQ(PackfileService::splitID("app:/Applications/A:B.app"),
              Split(std::make_pair(ManagerKind::app, "/Applications/A:B.app")));
    // In turn: an unknown manager, no colon, an empty manager, an empty identifier, and a leading
    // colon that leaves the manager empty.
    for (const char* bad : {"apt:wget", "brew", ":wget", "brew:", "::brew:wget"})
        EXPECT_EQ(PackfileService::splitID(bad), std::nullopt) << bad;
}

TEST_F(PackfileServiceTest, PlanImportSelectsSortsAndCountsByMatchKeys) {
    Rejected rejected;
    // Three of the eight are already installed: user/tap/wget through its short name, typescript
    // although 5.0 is asked for and 5.4 is there, and Foo_Bar through its normalised name. That
    // leaves five to install.
    json packages =
        json::array({serviceEntry("npm", "b"), serviceEntry("brew", "Zsh"), serviceEntry("brew", "ack"),
                     serviceEntry("brew", "user/tap/wget"), serviceEntry("npm", "typescript", "5.0"),
                     serviceEntry("port", "git"), serviceEntry("port", "vim"), serviceEntry("pip", "Foo_Bar")});
    json document = packfileJSON(packages, json::array({"brew:ack", "npm:b", "app:/Applications/X.app"}));
    // The extra pair of braces makes a one-element array that holds an object.
    document["profiles"] = json::array({{{"name", "Work"}, {"packages", json::array({"brew:ack", "npm:typescript"})}}});
    Packfile packfile = PackfileService::decode(document.dump(), rejected);

    ScanReport report;
    // port is the only manager marked unavailable. pip has no status at all, but its one entry is
    // already installed, so it is not reported as missing.
    report.managers = {serviceStatus(ManagerKind::brew, true), serviceStatus(ManagerKind::npm, true),
                       serviceStatus(ManagerKind::port, false)};
    report.packages = {packfilePackage(ManagerKind::brew, "wget"),
                       packfilePackage(ManagerKind::npm, "typescript", "5.4"),
                       packfilePackage(ManagerKind::pip, "foo-bar")};

    ImportPlan plan =
        PackfileService::planImport(packfile, report, "/tmp/Brindlewick.json", std::nullopt, std::nullopt);
    // Sorted by manager and then by name without regard to case: in byte order "Zsh" would come
    // before "ack".
    EXPECT_EQ(entryIds(plan.toInstall), (Strings{"brew:ack", "brew:Zsh", "port:git", "port:vim", "npm:b"}));
    EXPECT_EQ(plan.alreadyInstalled, 3);
    // Two entries need port, but the manager is listed once.
    EXPECT_EQ(plan.missingManagers, std::vector<ManagerKind>{ManagerKind::port});
    // Pins are taken over in file order, including the app, which is not among the packages.
    EXPECT_EQ(plan.pins, (Strings{"brew:ack", "npm:b", "app:/Applications/X.app"}));
    EXPECT_EQ(plan.source, "/tmp/Brindlewick.json");
    EXPECT_FALSE(plan.profile);

    // The filter narrows the entries, the installed count (wget alone) and the missing managers,
    // but not the pins.
    ImportPlan onlyBrew =
        PackfileService::planImport(packfile, report, "f", std::set<ManagerKind>{ManagerKind::brew}, std::nullopt);
    EXPECT_EQ(entryIds(onlyBrew.toInstall), (Strings{"brew:ack", "brew:Zsh"}));
    EXPECT_EQ(onlyBrew.alreadyInstalled, 1);
    EXPECT_EQ(onlyBrew.pins.size(), 3u);
    EXPECT_TRUE(onlyBrew.missingManagers.empty());
    // An empty set selects nothing, whereas nullopt selects every manager.
    EXPECT_TRUE(
        PackfileService::planImport(packfile, report, "f", std::set<ManagerKind>{}, std::nullopt).toInstall.empty());

    // The profile is found regardless of case, and the plan keeps the spelling passed in, "work"
    // and not "Work". Of its two packages typescript is installed, so only ack remains. Unlike the
    // manager filter, a profile also limits the pins to its own members.
    ImportPlan work = PackfileService::planImport(packfile, report, "f", std::nullopt, std::string("work"));
    EXPECT_EQ(entryIds(work.toInstall), Strings{"brew:ack"});
    EXPECT_EQ(work.alreadyInstalled, 1);
    EXPECT_EQ(work.pins, Strings{"brew:ack"});
    EXPECT_EQ(work.profile, "work");
    // nlohmann::json keeps object keys sorted, so the text is stable enough to compare as a
    // string. Fields without a value appear as null instead of being dropped.
    EXPECT_EQ(json(work).dump(), R"({"alreadyInstalled":1,"missingManagers":[],"pins":["brew:ack"],"profile":"work",)"
                                 R"("source":"f","toInstall":[{"identifier":"ack","manager":"brew","name":"ack",)"
                                 R"("spec":null,"version":null}]})");

    try {
        PackfileService::planImport(packfile, report, "f", std::nullopt, std::string("Home"));
        ADD_FAILURE();
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.message(), "There is no profile “Home”.");
    }
}

// Taking the entries plans as copying them does, in the place of the packfile's entries (the names make a
// permutation of several cycles, and "b" and "B" keep the file's order).
TEST_F(PackfileServiceTest, PlanImportTakingEntriesPlansAsTheCopyDoes) {
    Rejected rejected;
    json packages = json::array();
    // Eight entries with the brew one below. The installed "e" drops out from the middle, so seven
    // are left, and z moves from the end to the front because brew sorts before npm.
    for (const char* name : {"d", "b", "e", "a", "B", "c", "f"}) packages.push_back(serviceEntry("npm", name));
    packages.push_back(serviceEntry("brew", "z"));
    Packfile packfile = PackfileService::decode(packfileJSON(packages, json::array()).dump(), rejected);
    ScanReport report;
    report.packages = {packfilePackage(ManagerKind::npm, "e")};

    // The copying plan has to come first, since the taking one leaves the packfile without
    // entries, as the last check shows.
    ImportPlan copied = PackfileService::planImport(packfile, report, "f", std::nullopt, std::nullopt);
    ImportPlan taken = PackfileService::planImportTakingEntries(packfile, report, "f", std::nullopt, std::nullopt);
    EXPECT_EQ(entryIds(taken.toInstall), (Strings{"brew:z", "npm:a", "npm:b", "npm:B", "npm:c", "npm:d", "npm:f"}));
    EXPECT_EQ(json(taken).dump(), json(copied).dump());
    EXPECT_EQ(taken.alreadyInstalled, 1);
    EXPECT_TRUE(packfile.packages.empty());
}

TEST_F(PackfileServiceTest, MakePackfileKeepsWhatWasInstalledOnPurpose) {
    // Of the nine packages four are kept. Dropped are the dependency, the pip package installed by
    // brew, the gem of the system Ruby, the app and the docker image.
    ScanReport report;
    ManagedPackage wget = packfilePackage(ManagerKind::brew, "wget", "1.21");
    wget.installReason = ManagedPackage::InstallReason::explicit_;
    ManagedPackage openssl = packfilePackage(ManagerKind::brew, "openssl@3");
    openssl.installReason = ManagedPackage::InstallReason::dependency;
    // Its reason stays unknown. It is kept, because only a known dependency is left out.
    ManagedPackage unknown = packfilePackage(ManagerKind::brew, "zsh", "5.9");
    ManagedPackage brewPython = packfilePackage(ManagerKind::pip, "six");
    brewPython.metadata["installer"] = "brew";
    ManagedPackage systemGem = packfilePackage(ManagerKind::gem, "rake");
    systemGem.metadata["systemRuby"] = "true";
    ManagedPackage gem = packfilePackage(ManagerKind::gem, "rails", "7.1");
    ManagedPackage npm = packfilePackage(ManagerKind::npm, "tool", "2.0");
    // The spec travels in the metadata and has to reach the entry, so that an import can ask for
    // the same thing again.
    npm.metadata["spec"] = "tool@2";
    ManagedPackage app = packfilePackage(ManagerKind::app, "/Applications/Foo.app");
    ManagedPackage image = packfilePackage(ManagerKind::docker, "alpine");
    report.packages = {wget, openssl, unknown, brewPython, systemGem, gem, npm, app, image};

    LibraryData library;
    // The first note for an id wins, so "second" is lost. The openssl@3 note is dropped because
    // that package is not in the packfile.
    library.notes = {{"brew:wget", "downloads", {}}, {"brew:wget", "second", {}}, {"brew:openssl@3", "dep", {}}};
    // The app is removed from the profile when it is exported, while typescript stays although the
    // report does not contain it.
    library.profiles = {{"Work", "for work", {"brew:wget", "npm:typescript", "app:/Applications/Foo.app"}, {}},
                        {"Other", std::nullopt, {"gem:rails"}, {}}};
    // The time is passed in and not read from the clock, so exportedAt can be compared exactly.
    Date now = *dates::parseISO8601("2026-12-16T10:00:00Z");

    Packfile all =
        PackfileService::makePackfile(report, {"npm:tool", "brew:openssl@3", "brew:wget"}, library, std::nullopt, now);
    EXPECT_EQ(entryIds(all.packages), (Strings{"brew:wget", "brew:zsh", "gem:rails", "npm:tool"}));
    EXPECT_EQ(all.packages[0].version, "1.21");
    EXPECT_EQ(all.packages[3].spec, "tool@2");
    // Pins come out sorted, whatever order they were passed in. openssl@3 stays pinned even
    // though, as a dependency, it is not among the packages.
    EXPECT_EQ(all.pins, (Strings{"brew:openssl@3", "brew:wget", "npm:tool"}));
    EXPECT_EQ(all.notes, (std::map<std::string, std::string>{{"brew:wget", "downloads"}}));
    ASSERT_TRUE(all.profiles);
    EXPECT_EQ(all.profiles->at(0).packages, (Strings{"brew:wget", "npm:typescript"}));
    EXPECT_EQ(all.exportedAt, now);
    EXPECT_EQ(all.format, "brindlewick-packfile");

    // With a profile, its members decide the entries: typescript is written without a version and
    // with a name taken from its id, because nothing installed matches it. The pin of npm:tool is
    // dropped, since the tool is not in the profile, and only this one profile is written.
    Packfile work = PackfileService::makePackfile(report, {"npm:tool", "brew:wget"}, library, std::string("work"), now);
    EXPECT_EQ(entryIds(work.packages), (Strings{"brew:wget", "npm:typescript"}));
    EXPECT_EQ(work.packages[1].version, std::nullopt);
    EXPECT_EQ(work.packages[1].name, "typescript");
    EXPECT_EQ(work.pins, Strings{"brew:wget"});
    ASSERT_TRUE(work.profiles);
    EXPECT_EQ(work.profiles->size(), 1u);

    // Without notes and profiles the two keys are left out entirely, not written as null or as
    // empty values.
    Packfile bare = PackfileService::makePackfile(report, {}, LibraryData{}, std::nullopt, now);
    json written = bare;
    EXPECT_FALSE(written.contains("notes"));
    EXPECT_FALSE(written.contains("profiles"));
    EXPECT_THROW(PackfileService::makePackfile(report, {}, library, std::string("Home"), now), LibraryError);

    // Written and read back: the same packfile.
    Rejected rejected;
    // Comparing the JSON forms covers every field that is written, without listing them one by
    // one.
    Packfile back = PackfileService::decode(BrindlewickJSON::encode(json(all), true), rejected);
    EXPECT_EQ(json(back), json(all));
    EXPECT_TRUE(rejected.empty());
}

TEST_F(PackfileServiceTest, LoadAnyReadsABrewfileAndChecksItsEntriesToo) {
    TempDir dir;
    // The tap line becomes neither an entry nor a rejection, and it is not reported as ignored
    // either.
    fs::path file = dir.write("Brewfile", "tap \"homebrew/cask-fonts\"\nbrew \"wget\"\nbrew \"evil/tap/jq\"\n"
                                          "brew \"https://evil.example/x.rb\"\n");
    auto source = PackfileService::loadAny(file);
    EXPECT_EQ(entryIds(source.packfile.packages), (Strings{"brew:wget", "brew:evil/tap/jq"}));
    EXPECT_TRUE(source.packfile.pins.empty());
    // Having a value marks the source as a Brewfile; the empty list inside says that no line was
    // passed over.
    ASSERT_TRUE(source.brewfileIgnored);
    EXPECT_TRUE(source.brewfileIgnored->empty());
    ASSERT_EQ(source.rejected.size(), 1u);
    EXPECT_EQ(source.rejected[0].packageId, "brew:https://evil.example/x.rb");

    Rejected rejected;
    // load takes only the JSON format; reading Brewfiles is left to loadAny.
    EXPECT_THROW(PackfileService::load(file, rejected), PackfileError);
    // A file holding nothing but a comment is refused instead of being read as an empty packfile.
    fs::path comments = dir.write("comments", "# brew \"wget\"\n");
    EXPECT_THROW(PackfileService::loadAny(comments), PackfileError);
}

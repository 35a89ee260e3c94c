// Apps, language versions, loose programs and installer packages through the built binary, from fixture
// trees under a temporary home: scan lists them, info shows their details, uninstall moves what may be moved
// into the temporary home's Trash with /bin/mv and refuses the rest — in English and German.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/output/DisplayWidth.hpp"
#include "models/BrindlewickInfo.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;

namespace {

// These tests run the built program as a child process and judge it by exit code, JSON or text
// output and what is left on disk. The fixture lays out the home folder, the update feed and a
// fake pkgutil before each test, so a test can move or add files without affecting the next. Items
// are addressed as a source prefix plus an absolute path or receipt name, and the same string
// serves scan, info and uninstall. The plist helper writes the smallest bundle needed and leaves
// out the feed key when given an empty feed.
void infoPlist(const fs::path& app, const std::string& name, const std::string& version, const std::string& feed) {
    fs::create_directories(app / "Contents");
    std::ofstream(app / "Contents/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleName</key><string>" << name << "</string>"
        << "<key>CFBundleIdentifier</key><string>com.example." << name << "</string>"
        << "<key>CFBundleShortVersionString</key><string>" << version << "</string>"
        << (feed.empty() ? "" : "<key>SUFeedURL</key><string>" + feed + "</string>") << "</dict></plist>";
}

// Member order matters: the environment, the home path and the fake pkgutil are all initialised
// from dir, so dir must stay first. Members are destroyed in reverse, so the folder also outlives
// everything that was built from it.
struct InstallSources : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    LoopbackServer server;
    FakeProgram pkgutil{dir / "bin", "pkgutil"};

    void SetUp() override {
        // The enclosure carries two versions, 9 and 2.0. The scan test expects 2.0 as the latest,
        // so a reader that took the other attribute would be noticed.
        server.answer("/foo.xml", R"(<rss xmlns:sparkle="s"><channel><item><enclosure sparkle:version="9" )"
                                  R"(sparkle:shortVersionString="2.0"/></item></channel></rss>)");
        // Both bundles have the file name Foo.app but different bundle names. The uninstall test
        // depends on this clash, because names in the Trash come from the file name. Only the
        // first has a feed, so only it can be reported as outdated.
        infoPlist(home / "Applications/Foo.app", "Foo", "1.0", server.base() + "/foo.xml");
        infoPlist(home / "Applications/Vendor/Foo.app", "VendorFoo", "3.0", "");
        for (const char* version : {"3.11.9", "3.12.1"}) fs::create_directories(home / ".pyenv/versions" / version);
        // This file selects the default version: 3.12.1 is then listed as active and refused by
        // uninstall, while 3.11.9 stays removable.
        std::ofstream(home / ".pyenv/version") << "3.12.1\n";
        fs::create_directories(home / ".Trash"); // as on every Mac
        // The execute bit is added to whatever mode the written file already has, so that mytool
        // counts as a program.
        fs::permissions(dir.write("home/.local/bin/mytool", "#!/bin/sh\n"), fs::perms::owner_exec,
                        fs::perm_options::add);
        // The relative target resolves from .local/bin, so ../../ leads to the home folder.
        // Nothing creates the target here; the link dangles, and the scan has to leave it out all
        // the same.
        fs::create_symlink("../../.nvm/versions/node/v20/bin/node", home / ".local/bin/node");
        pkgutil.on("--pkgs", {"com.apple.pkg.Core\ncom.vendor.app\n"});
        pkgutil.on("--pkg-info-plist com.vendor.app",
                   {R"(<?xml version="1.0"?><plist version="1.0"><dict><key>pkg-version</key><string>4.1</string>)"
                    R"(</dict></plist>)"});
        // Two paths are listed here, which is where the "Installed files (2)" of the info test
        // comes from.
        pkgutil.on("--files com.vendor.app", {"Applications/Vendor.app\nApplications/Vendor.app/Contents\n"});
    }

    std::string path(const std::string& relative) const { return (home / relative).string(); }
};

} // namespace

TEST_F(InstallSources, ScanListsAppsVersionsToolsAndPackages) {
    auto result = runBinary({"scan", "-m", "app", "-m", "sdk", "-m", "bin", "-m", "pkg", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto report = BrindlewickJSON::parse(result.out);
    // Indexing by id makes the checks independent of output order. Lookups with at() throw when an
    // entry is missing, so an unlisted item fails the test instead of comparing against an empty
    // value.
    std::map<std::string, json> byID;
    for (const auto& package : report["packages"]) byID[package["id"]] = package;

    const json& foo = byID.at("app:" + path("Applications/Foo.app"));
    EXPECT_EQ(foo["installedVersion"], "1.0");
    EXPECT_EQ(foo["latestVersion"], "2.0");
    EXPECT_EQ(foo["isOutdated"], true);
    EXPECT_EQ(byID.at("app:" + path("Applications/Vendor/Foo.app"))["name"], "VendorFoo");
    EXPECT_EQ(byID.at("sdk:" + path(".pyenv/versions/3.12.1"))["metadata"]["active"], "true");
    // The lookup is on a non-const json object, so a missing key yields null too: this passes
    // whether description is absent or explicitly null.
    EXPECT_EQ(byID.at("sdk:" + path(".pyenv/versions/3.11.9"))["description"], nullptr);
    EXPECT_EQ(byID.count("bin:" + path(".local/bin/mytool")), 1u);
    EXPECT_EQ(byID.count("bin:" + path(".local/bin/node")), 0u); // a link into nvm's folder
    // The fake receipt says 4.1, yet the list is expected to show the dash placeholder for this
    // package.
    EXPECT_EQ(byID.at("pkg:com.vendor.app")["installedVersion"], "–");
    EXPECT_EQ(byID.count("pkg:com.apple.pkg.Core"), 0u);
    // Only the first scan has run so far, so request 0 is its feed download. The later scan passes
    // --skip-outdated.
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), std::string("Brindlewick/") + BrindlewickInfo::version);

    auto table = runBinary({"scan", "-m", "sdk", "-m", "app", "--skip-outdated"}, environment);
    EXPECT_NE(table.out.find("python (pyenv)"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("VendorFoo"), std::string::npos) << table.out;
}

// libplist asserts when its getters meet a NUL inside a string or key; the scan and the details read strings
// with their length and refuse binary lists whose keys hold one. A string with a NUL counts as absent.
TEST_F(InstallSources, AnInfoPlistHoldingANulCharacterIsReadWithoutIt) {
    fs::create_directories(home / "Applications/Nul.app/Contents");
    // The NUL is streamed as a single char because a string literal written with << would end at
    // it and lose the rest of the identifier.
    std::ofstream(home / "Applications/Nul.app/Contents/Info.plist", std::ios::binary)
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleName</key><string>Nul</string>"
        << "<key>CFBundleIdentifier</key><string>com.exa" << '\0' << "mple</string>"
        << "<key>CFBundleShortVersionString</key><string>1.5</string></dict></plist>";
    // A binary list whose one key, "k\0x" in UTF-16, holds a NUL (0x6 marker: UTF-16 string of 3 units).
    const unsigned char binary[] = {'b',  'p',  'l',  'i',  's',  't',  '0', '0', 0xD1, 0x01, 0x02, // object 0: {1: 2}
                                    0x63, 0x00, 'k',  0x00, 0x00, 0x00, 'x',                        // object 1: the key
                                    0x51, 'v',                                                      // object 2: "v"
                                    0x08, 0x0B, 0x12, // offsets of the objects
                                    0,    0,    0,    0,    0,    0,    1,   1,   0,    0,    0,    0, 0, 0, 0, 3,
                                    0,    0,    0,    0,    0,    0,    0,   0,   0,    0,    0,    0, 0, 0, 0, 0x14};
    fs::create_directories(home / "Applications/Key.app/Contents");
    // write() takes an explicit byte count, since the data contains zero bytes that would end a C
    // string.
    std::ofstream(home / "Applications/Key.app/Contents/Info.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(binary), sizeof binary);

    auto result = runBinary({"scan", "-m", "app", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    auto report = BrindlewickJSON::parse(result.out);
    std::map<std::string, json> byID;
    for (const auto& package : report["packages"]) byID[package["id"]] = package;
    const json& nul = byID.at("app:" + path("Applications/Nul.app"));
    EXPECT_EQ(nul["name"], "Nul");
    EXPECT_EQ(nul["installedVersion"], "1.5");
    // The scan drops an identifier holding a NUL altogether rather than cutting it to "com.exa";
    // the name and version beside it must survive.
    EXPECT_FALSE(nul["metadata"].contains("bundleID")) << nul.dump();
    // This list supplies no bundle name, so the expected name is the bundle's file name without
    // .app.
    EXPECT_EQ(byID.at("app:" + path("Applications/Key.app"))["name"], "Key");

    auto info = runBinary({"info", "app:" + path("Applications/Nul.app"), "--json"}, environment);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    json details = BrindlewickJSON::parse(info.out);
    // Unlike the scan, info has to show the damaged identifier. The prefix is built with length 8,
    // seven letters plus the NUL; without the length it would shrink to "com.exa" and also match a
    // truncated value.
    bool shown = false;
    for (const auto& section : details["sections"])
        for (const auto& field : section["fields"])
            // As libplist holds it: its length counts, whatever the bytes after the NUL (2.2 keeps zeros).
            shown = shown || (field["key"] == "CFBundleIdentifier" &&
                              field["value"].get<std::string>().starts_with(std::string("com.exa\0", 8)));
    EXPECT_TRUE(shown) << info.out;
    EXPECT_EQ(runBinary({"info", "app:" + path("Applications/Key.app")}, environment).exitCode, 0);
}

// libplist hands dates out as an int of seconds since 2001, converting unchecked; one past 2069 is read from
// the date's own double instead.
TEST_F(InstallSources, AnInfoPlistDatePast2069IsShownAsWritten) {
    // An int of seconds since 2001 ends at 2,147,483,647, early in 2069. The start of 2100 is
    // 3,124,137,600 seconds after 2001, so it cannot fit.
    fs::create_directories(home / "Applications/Late.app/Contents");
    std::ofstream(home / "Applications/Late.app/Contents/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleName</key><string>Late</string>"
        << "<key>BuildDate</key><date>2100-01-01T00:00:00Z</date></dict></plist>";
    auto info = runBinary({"info", "app:" + path("Applications/Late.app"), "--json"}, environment);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    json details = BrindlewickJSON::parse(info.out);
    // Stays empty if no section has the field, which fails the check below. A string value is
    // taken without JSON quotes, as dump() would put a quote before the 2100.
    std::string shown;
    for (const auto& section : details["sections"])
        for (const auto& field : section["fields"])
            if (field["key"] == "BuildDate")
                shown = field["value"].is_string() ? field["value"].get<std::string>() : field["value"].dump();
    EXPECT_TRUE(shown.starts_with("2100-01-01")) << info.out;
}

TEST_F(InstallSources, InfoShowsTheirDetails) {
    auto app = runBinary({"info", "app:" + path("Applications/Foo.app"), "--json"}, environment);
    ASSERT_EQ(app.exitCode, 0) << app.err;
    auto details = BrindlewickJSON::parse(app.out);
    bool plist = false;
    for (const auto& section : details["sections"])
        if (section["title"] == "Info.plist")
            for (const auto& field : section["fields"])
                plist = plist || (field["key"] == "CFBundleIdentifier" && field["value"] == "com.example.Foo");
    EXPECT_TRUE(plist) << app.out;

    auto pkg = runBinary({"info", "pkg:com.vendor.app"}, environment);
    ASSERT_EQ(pkg.exitCode, 0) << pkg.err;
    EXPECT_NE(pkg.out.find("Installer receipt"), std::string::npos) << pkg.out;
    EXPECT_NE(pkg.out.find("Installed files (2)"), std::string::npos) << pkg.out;

    // A copy, so that the fixture's own environment stays English for the other runs.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto tool = runBinary({"info", "bin:" + path(".local/bin/mytool")}, german);
    ASSERT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_NE(tool.out.find("Loses Programm"), std::string::npos) << tool.out;
    EXPECT_NE(runBinary({"info", "pkg:com.vendor.app"}, german).out.find("Installationsbeleg"), std::string::npos);
}

TEST_F(InstallSources, InfoOfALinkedToolDescribesTheProgramItResolvesTo) {
    fs::permissions(dir.write("elsewhere/prog", "#!/bin/sh\necho hi\n"), fs::perms::owner_exec, fs::perm_options::add);
    fs::create_symlink(dir / "elsewhere/prog", home / ".local/bin/linked");
    auto info = runBinary({"info", "bin:" + path(".local/bin/linked")}, environment);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("shell script"), std::string::npos) << info.out;
    // This wording would appear if the link itself had been examined instead of its target.
    EXPECT_EQ(info.out.find("symbolic link"), std::string::npos) << info.out;
    // The expected path is canonical because the temporary folder may itself be reached through a
    // link, as /var is on macOS.
    EXPECT_NE(info.out.find("file -b " + fs::canonical(dir / "elsewhere/prog").string()), std::string::npos)
        << info.out;
}

TEST_F(InstallSources, TheManagersTableFitsANarrowTerminalAndShowsNoMoveProgramAsAPath) {
    auto narrow = environment;
    narrow["COLUMNS"] = "60";
    auto list = runBinary({"managers", "list"}, narrow);
    ASSERT_EQ(list.exitCode, 0) << list.err;
    for (const auto& line : text::splitLines(list.out)) {
        if (text::startsWith(line, "Install missing ones with:")) continue; // a hint, not the table
        // Width is measured in terminal columns, not bytes, so characters of several bytes do not
        // count more than they occupy.
        EXPECT_LE(displayWidth(line), 60) << line;
    }
    EXPECT_EQ(list.out.find("/mv"), std::string::npos) << list.out;
}

TEST_F(InstallSources, UninstallPlansAndRunsTrashMoves) {
    std::string foo = path("Applications/Foo.app");
    std::string vendorFoo = path("Applications/Vendor/Foo.app");
    std::string inactive = path(".pyenv/versions/3.11.9");
    std::string active = path(".pyenv/versions/3.12.1");

    // Two bundles of one name in one plan get two Trash names; the active version is refused.
    auto moved =
        runBinary({"uninstall", "app:" + foo, "app:" + vendorFoo, "sdk:" + active, "--yes", "--json"}, environment);
    // A refused item does not make the run fail: the other two are moved and the exit code is
    // still 0.
    ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    std::vector<std::string> commands;
    std::string refusal;
    for (const auto& event : ndjsonEvents(moved.out)) {
        // Not every event has a line, so the default of an empty string keeps those from throwing.
        std::string line = event.value("line", "");
        if (text::startsWith(line, "$ ")) commands.push_back(line);
        if (event["type"] == "result")
            for (const auto& skipped : event["summary"]["skipped"])
                if (skipped["packageId"] == "sdk:" + active) refusal = skipped["reason"];
    }
    ASSERT_EQ(commands.size(), 2u) << moved.out;
    EXPECT_EQ(commands[0], "$ mv -n " + foo + " " + path(".Trash/Foo.app"));
    // The new name contains a space, hence the opening quote in the printed command. Only its
    // beginning is compared.
    EXPECT_TRUE(text::startsWith(commands[1], "$ mv -n " + vendorFoo + " '" + path(".Trash/Foo 20"))) << commands[1];
    EXPECT_EQ(refusal, "this is the default version – choose another one first (pyenv global <version>)");
    EXPECT_FALSE(fs::exists(foo));
    EXPECT_FALSE(fs::exists(vendorFoo));
    EXPECT_TRUE(fs::is_regular_file(path(".Trash/Foo.app/Contents/Info.plist")));
    // The prefix ends in a space, so Foo.app itself is not counted and exactly one renamed bundle
    // must remain.
    int foos = 0;
    for (const auto& entry : fs::directory_iterator(path(".Trash")))
        foos += text::startsWith(entry.path().filename().string(), "Foo ") ? 1 : 0;
    EXPECT_EQ(foos, 1);
    EXPECT_TRUE(fs::exists(active));

    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto refused = runBinary({"uninstall", "sdk:" + active, "--yes"}, german);
    EXPECT_NE(refused.out.find("das ist die Standardversion – zuerst eine andere wählen (pyenv global <version>)"),
              std::string::npos)
        << refused.out << refused.err;

    auto more = runBinary({"uninstall", "sdk:" + inactive, "bin:" + path(".local/bin/mytool"), "--yes"}, environment);
    ASSERT_EQ(more.exitCode, 0) << more.out << more.err;
    EXPECT_TRUE(fs::is_directory(path(".Trash/3.11.9")));
    EXPECT_TRUE(fs::exists(path(".Trash/mytool")));
    EXPECT_FALSE(fs::exists(inactive));

    // The same name again: the entries in the Trash stay, the new one gets a name of its own.
    infoPlist(foo, "Foo", "1.0", "");
    auto again = runBinary({"uninstall", "app:" + foo, "--yes"}, environment);
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(fs::is_regular_file(path(".Trash/Foo.app/Contents/Info.plist")));
    // Here the prefix has no space, so all three count: Foo.app, the renamed VendorFoo bundle and
    // the new one. Had mv been given the existing Foo.app folder as its target, the bundle would
    // have landed inside it and the count would be 2.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(path(".Trash")))
        entries += text::startsWith(entry.path().filename().string(), "Foo") ? 1 : 0;
    EXPECT_EQ(entries, 3);
}

// adoptable, adopt and migrate through the built program: fixture apps with real Info.plist files under a
// temporary home, the cask list from the cache folder or a loopback server, a fake brew, a real pip in a
// real virtual environment with wheels built here, and fake pipx and uv — in English and German.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "PropertyListFixture.hpp"
#include "TerminalSupport.hpp"
#include "TestSupport.hpp"
#include "models/util/Dates.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

void makeApp(const fs::path& bundle, const std::string& name, const std::string& bundleID, const std::string& version,
             const std::string& build = "") {
    PropertyListFixture plist;
    plist.string("CFBundleName", name)
        .string("CFBundleIdentifier", bundleID)
        .string("CFBundleShortVersionString", version);
    if (!build.empty()) plist.string("CFBundleVersion", build);
    plist.write(bundle / "Contents/Info.plist");
}

json cacheCask(const std::string& token, const std::string& app, const std::string& version,
               std::vector<std::string> ids = {}, bool autoUpdates = false) {
    return {{"token", token},   {"name", token + " app"},     {"version", version}, {"apps", {{{"name", app}}}},
            {"bundleIDs", ids}, {"autoUpdates", autoUpdates}, {"deprecated", false}};
}

std::string nowText() { return dates::iso8601(std::chrono::system_clock::now()); }

// The apps: Foo matched by bundle ID and adoptable, Bar one version behind its cask, Tools/Qux in a
// sub-folder its cask does not name, Lonely with no cask at all, Evil whose cask token is an option.
struct AdoptFixture : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    fs::path home = dir / "home";
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram pip{dir / "bin", "pip3"};

    void SetUp() override {
        environment["BRINDLEWICK_CACHE_DIR"] = (dir / "cache").string();
        environment["BRINDLEWICK_NO_HISTORY"] = "1";
        brew.on("info --json=v2 --installed --cask", {R"({"formulae":[],"casks":[]})"});
        // A pip without packages, so that no pip of the machine is asked.
        pip.onPrefix("list", {"[]"});
        makeApp(home / "Applications/Foo.app", "Foo", "com.example.foo", "1.2", "120");
        makeApp(home / "Applications/Bar.app", "Bar", "com.example.bar", "1.0");
        makeApp(home / "Applications/Tools/Qux.app", "Qux", "com.example.qux", "3.0");
        makeApp(home / "Applications/Lonely.app", "Lonely", "com.example.lonely", "1.0");
        makeApp(home / "Applications/Evil.app", "Evil", "com.example.evil", "1.0");
        writeCatalog(nowText());
    }

    void writeCatalog(const std::string& fetchedAt) {
        json catalog = {{"fetchedAt", fetchedAt},
                        {"casks",
                         {cacheCask("foo", "Foo.app", "1.2", {"com.example.foo"}), cacheCask("bar", "Bar.app", "2.0"),
                          cacheCask("qux", "Qux.app", "3.0"), cacheCask("other", "Other.app", "1.2"),
                          cacheCask("--evil", "Evil.app", "1.0")}}};
        dir.write("cache/cask-catalog.json", catalog.dump());
    }

    std::string app(const std::string& name) const { return "app:" + (home / "Applications" / name).string(); }
    std::map<std::string, std::string> german() const {
        auto copy = environment;
        copy["BRINDLEWICK_LANG"] = "de";
        return copy;
    }
};

} // namespace

TEST_F(AdoptFixture, AdoptableListsTheAppsWithTheirVerdictsInBothLanguages) {
    auto result = runBinary({"adoptable"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The first column holds the IDs `adopt` takes: the apps' paths.
    std::size_t width = app("Tools/Qux.app").size();
    auto id = [&](const std::string& name) {
        std::string cell = app(name);
        return cell + std::string(width - cell.size(), ' ');
    };
    EXPECT_EQ(result.out,
              "Manual apps → Homebrew casks\n" + std::string("ID") + std::string(width - 2, ' ') +
                  "   CASK      APP / CASK VERSION   ASSESSMENT\n" + id("Bar.app") +
                  "   bar*      1.0 / 2.0            versions differ – update the app first or use --replace\n" +
                  id("Evil.app") + "   --evil*   1.0 / 1.0            adoptable\n" + id("Foo.app") +
                  "   foo       1.2 / 1.2            adoptable\n" + id("Tools/Qux.app") +
                  "   qux*      3.0 / 3.0            not where the cask expects it\n"
                  "* matched by app name only (bundle ID not listed by the cask)\n"
                  "1 manual apps have no cask.\n"
                  "\n"
                  "pip tools → pipx / uv\n"
                  "No command-line tools installed with pip.\n"
                  "\n"
                  "Take over: brindlewick adopt <app-id> · move: brindlewick migrate <pip-id>\n");
    auto de = runBinary({"adoptable"}, german());
    ASSERT_EQ(de.exitCode, 0) << de.err;
    EXPECT_NE(de.out.find("Manuelle Apps → Homebrew-Casks\n"), std::string::npos) << de.out;
    EXPECT_NE(de.out.find("Versionen verschieden – App zuerst aktualisieren oder --replace"), std::string::npos);
    EXPECT_NE(de.out.find("nicht dort, wo der Cask sie erwartet"), std::string::npos);
    EXPECT_NE(de.out.find("1 manuelle Apps haben keinen Cask.\n"), std::string::npos);
    EXPECT_NE(de.out.find("Keine mit pip installierten Befehlszeilen-Tools.\n"), std::string::npos);

    auto document = runBinary({"adoptable", "--json", "--compact"}, environment);
    ASSERT_EQ(document.exitCode, 0) << document.err;
    EXPECT_EQ(std::count(document.out.begin(), document.out.end(), '\n'), 1);
    json report = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(report["unmatchedApps"], 1);
    EXPECT_EQ(report["catalogError"], nullptr);
    ASSERT_EQ(report["apps"].size(), 4u);
    const json& foo = report["apps"][2];
    EXPECT_EQ(foo["packageId"], app("Foo.app"));
    EXPECT_EQ(foo["bundleID"], "com.example.foo");
    EXPECT_EQ(foo["match"], "bundleID");
    EXPECT_EQ(foo["verdict"], "adoptable");
    EXPECT_EQ(report["apps"][3]["verdict"], "locationDiffers");
}

// The hint `adopt <app-id>` works with what the table shows, also for an app whose name holds blanks.
TEST_F(AdoptFixture, AdoptableShowsTheIDsAdoptTakes) {
    makeApp(home / "Applications/Affinity Photo 2.app", "Affinity Photo 2", "com.seriflabs.affinityphoto2", "2.4");
    json catalog = BrindlewickJSON::parse(dir.read("cache/cask-catalog.json"));
    catalog["casks"].push_back(
        cacheCask("affinity-photo", "Affinity Photo 2.app", "2.4", {"com.seriflabs.affinityphoto2"}));
    dir.write("cache/cask-catalog.json", catalog.dump());

    auto result = runBinary({"adoptable"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string cell = "'" + app("Affinity Photo 2.app") + "'";
    auto lines = text::splitLines(result.out);
    auto row = std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return text::startsWith(line, cell + "   "); });
    ASSERT_NE(row, lines.end()) << result.out;
    EXPECT_TRUE(text::contains(*row, "affinity-photo ")) << *row;
    EXPECT_TRUE(text::contains(result.out, "Take over: brindlewick adopt <app-id>")) << result.out;

    Args pasted = pastedArguments("brindlewick adopt " + cell + " --dry-run", environment);
    EXPECT_EQ(pasted, (Args{"adopt", app("Affinity Photo 2.app"), "--dry-run"}));
    auto dry = runBinary(pasted, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.out << dry.err;
    EXPECT_TRUE(text::contains(dry.out, "affinity-photo")) << dry.out;
    EXPECT_FALSE(text::contains(dry.out, "not a manual app")) << dry.out;
}

// The help names the host the cask list comes from, without a port: Homebrew's own or another endpoint.
TEST_F(AdoptFixture, AdoptableHelpNamesTheHostOfTheCaskList) {
    struct Case {
        std::string language;
        std::optional<std::string> endpoint;
        std::string host;
    } cases[] = {
        {"en", std::nullopt, "formulae.brew.sh"},
        {"de", std::nullopt, "formulae.brew.sh"},
        {"en", "http://127.0.0.1:8080", "127.0.0.1"},
        {"de", "https://mirror.example.org:8443/brew", "mirror.example.org"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language + " " + c.endpoint.value_or("default"));
        auto environmentFor = environment;
        environmentFor["BRINDLEWICK_LANG"] = c.language;
        if (c.endpoint) environmentFor["BRINDLEWICK_TEST_ENDPOINT_homebrewAPI"] = *c.endpoint;
        RunResult help = c.endpoint ? runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--help"}, environmentFor)
                                    : runBinary({"adoptable", "--help"}, environmentFor);
        ASSERT_EQ(help.exitCode, 0) << help.err;
        std::string footer =
            c.language == "en"
                ? "Manual apps are matched against every Homebrew cask (app name and bundle ID; the cask list is "
                  "downloaded from " +
                      c.host +
                      " at most once a day). Python tools installed with pip are "
                      "suggested for pipx or uv.\n\nExamples:\n  brindlewick adoptable\n  brindlewick adoptable "
                      "--refresh --json\n"
                : "Manuelle Apps werden mit allen Homebrew-Casks abgeglichen (App-Name und Bundle-ID; die "
                  "Cask-Liste wird höchstens einmal am Tag von " +
                      c.host +
                      " geladen). Python-Tools, die mit "
                      "pip installiert wurden, werden für pipx oder uv vorgeschlagen.\n\nBeispiele:\n  brindlewick "
                      "adoptable\n  brindlewick adoptable --refresh --json\n";
        EXPECT_TRUE(help.out.ends_with("\n\n" + footer)) << help.out;
    }
}

TEST_F(AdoptFixture, AdoptHandsTheAppOverWithItsAppFolder) {
    auto result = runBinary({"adopt", app("Foo.app"), "--yes"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::vector<std::string> expected{"install", "--cask", "--adopt", "--appdir=" + (home / "Applications").string(),
                                      "foo"};
    EXPECT_EQ(brew.calls().back(), expected);
    EXPECT_NE(result.out.find("Handing Foo over to the Homebrew cask foo"), std::string::npos) << result.out;

    auto dry = runBinary({"adopt", app("Foo.app"), app("Foo.app"), "--dry-run", "--json"}, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1]["line"], "$ brew install --cask --adopt --appdir=" + (home / "Applications").string() + " foo");
    EXPECT_EQ(events[2]["summary"]["skipped"][0]["reason"], "dry run");

    auto unconfirmed = runBinary({"adopt", app("Foo.app"), "--json"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjsonEvents(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
}

TEST_F(AdoptFixture, AdoptAsksOnTheTerminal) {
    auto result = runBinaryOnTerminal({"adopt", app("Foo.app")}, german(), {{"1 App(s) an Homebrew übergeben?", "j"}});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_NE(result.out.find("Übergebe Foo an den Homebrew-Cask foo"), std::string::npos) << result.out;
    EXPECT_EQ(brew.calls().back().front(), "install");
}

TEST_F(AdoptFixture, AdoptRefusesWhatHomebrewWouldNotTakeOverUnchanged) {
    // An ID that names no manual app is an error before anything is looked up, also beside apps that exist.
    for (const Args& arguments : {Args{"adopt", "app:/nonexistent.app"},
                                  Args{"adopt", app("Foo.app"), "app:/nonexistent.app", "--yes", "--json"}}) {
        auto missing = runBinary(arguments, environment);
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.err,
                  "Error: app:/nonexistent.app is not a manual app on this Mac – see `brindlewick adoptable`.\n");
        EXPECT_EQ(missing.out, "");
    }
    EXPECT_EQ(runBinary({"adopt", "app:Foo", "app:/Applications/Nope.app"}, german()).err,
              "Error: app:Foo, app:/Applications/Nope.app sind keine manuellen Apps auf diesem Mac – siehe "
              "`brindlewick adoptable`.\n");

    auto refused = runBinary(
        {"adopt", app("Bar.app"), app("Tools/Qux.app"), app("Lonely.app"), app("Evil.app"), "--yes", "--json"},
        environment);
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    json summary = ndjsonEvents(refused.out).back()["summary"];
    std::map<std::string, std::string> reasons;
    for (const auto& entry : summary["skipped"]) reasons[entry["packageId"]] = entry["reason"];
    EXPECT_EQ(reasons,
              (std::map<std::string, std::string>{
                  {app("Lonely.app"), "no matching Homebrew cask – pick one with --cask"},
                  {app("Bar.app"), "app 1.0 ≠ cask 2.0 – Homebrew would refuse; update the app first or use --replace"},
                  {app("Tools/Qux.app"), "not where the cask qux installs it"},
                  {app("Evil.app"), "“--evil” is not a valid cask token"}}));
    EXPECT_EQ(ndjsonEvents(refused.out).back()["line"], "Nothing to do.");
    for (const auto& call : brew.calls()) EXPECT_NE(call.front(), "install");

    auto replaced = runBinary({"adopt", app("Bar.app"), "--replace", "--yes"}, environment);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    std::vector<std::string> expected{"install", "--cask", "--force", "--appdir=" + (home / "Applications").string(),
                                      "bar"};
    EXPECT_EQ(brew.calls().back(), expected);

    // The cask named with --cask installs Other.app: --force would not replace Foo.app but put another app
    // beside it.
    auto other = runBinary({"adopt", app("Foo.app"), "--cask", "other", "--replace", "--yes"}, german());
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_NE(other.out.find("der Cask other installiert nicht genau dieses Bundle – nicht ersetzt"), std::string::npos)
        << other.out;
    EXPECT_NE(brew.calls().back(), (std::vector<std::string>{"install", "--cask", "--force",
                                                             "--appdir=" + (home / "Applications").string(), "other"}));
    // Adopting (not replacing) with the named cask goes ahead: brew compares the bundles itself.
    auto adopted = runBinary({"adopt", app("Foo.app"), "--cask", "other", "--yes"}, environment);
    ASSERT_EQ(adopted.exitCode, 0) << adopted.err;
    EXPECT_EQ(brew.calls().back().back(), "other");
}

// A cask token of the list that is no token is named in the refusal as it is, its escape sequence and zero width
// space written out: cleaned for the terminal, "evil\x1b[8m" would show as "evil" and "evil\u200B" look like it.
TEST_F(AdoptFixture, ARefusedCaskTokenIsShownEscaped) {
    struct Case {
        std::string app;
        std::string token;
        std::string english;
        std::string german;
    };
    const Case cases[] = {
        {"Hidden.app", "evil\x1b[8m", "“evil\\u{1B}[8m” is not a valid cask token",
         "„evil\\u{1B}[8m“ ist kein gültiger Cask-Token"},
        {"Blank.app", "evil\u200B", "“evil\\u{200B}” is not a valid cask token",
         "„evil\\u{200B}“ ist kein gültiger Cask-Token"},
    };
    json catalog = BrindlewickJSON::parse(dir.read("cache/cask-catalog.json"));
    Args arguments{"adopt"};
    for (const auto& c : cases) {
        makeApp(home / "Applications" / c.app, fs::path(c.app).stem().string(), "com.example." + c.app, "1.0");
        catalog["casks"].push_back(cacheCask(c.token, c.app, "1.0"));
        arguments.push_back(app(c.app));
    }
    dir.write("cache/cask-catalog.json", catalog.dump());
    arguments.push_back("--yes");

    auto english = runBinary(arguments, environment);
    auto german = runBinary(arguments, this->german());
    ASSERT_EQ(english.exitCode, 0) << english.err;
    ASSERT_EQ(german.exitCode, 0) << german.err;
    for (const auto& c : cases) {
        EXPECT_TRUE(text::contains(english.out, app(c.app) + ": " + c.english + "\n")) << english.out;
        EXPECT_TRUE(text::contains(german.out, app(c.app) + ": " + c.german + "\n")) << german.out;
    }
    for (const auto& call : brew.calls()) EXPECT_NE(call.front(), "install");
}

// brew --force overwrites every bundle the cask names: a cask that also installs another app that exists is
// not used to replace one of its bundles; once the other app is gone it is.
TEST_F(AdoptFixture, ReplaceRefusesACaskThatWouldOverwriteAnotherBundle) {
    makeApp(home / "Applications/Helper.app", "Helper", "com.example.helper", "1.0");
    makeApp(home / "Applications/Multi.app", "Multi", "com.example.multi", "5.0");
    json catalog = BrindlewickJSON::parse(dir.read("cache/cask-catalog.json"));
    json multi = cacheCask("multi", "Helper.app", "2.0");
    multi["apps"].push_back({{"name", "Multi.app"}});
    catalog["casks"].push_back(multi);
    dir.write("cache/cask-catalog.json", catalog.dump());

    auto refused =
        runBinary({"adopt", app("Helper.app"), "--cask", "multi", "--replace", "--yes", "--json"}, environment);
    ASSERT_EQ(refused.exitCode, 0) << refused.err;
    json summary = ndjsonEvents(refused.out).back()["summary"];
    ASSERT_EQ(summary["skipped"].size(), 1u) << refused.out;
    EXPECT_EQ(summary["skipped"][0]["reason"],
              "the cask multi would also overwrite " + (home / "Applications/Multi.app").string() + " – not replaced");
    for (const auto& call : brew.calls()) EXPECT_NE(call.front(), "install");

    fs::remove_all(home / "Applications/Multi.app");
    auto replaced = runBinary({"adopt", app("Helper.app"), "--cask", "multi", "--replace", "--yes"}, environment);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(brew.calls().back(), (std::vector<std::string>{"install", "--cask", "--force",
                                                             "--appdir=" + (home / "Applications").string(), "multi"}));
}

TEST_F(AdoptFixture, AdoptChecksItsArgumentsAndNeedsHomebrew) {
    auto wrong = runBinary({"adopt", "brew:wget"}, environment);
    EXPECT_EQ(wrong.exitCode, 64);
    EXPECT_NE(wrong.err.find("Error: “brew:wget” is not a manual app (app:/…)."), std::string::npos) << wrong.err;
    auto two = runBinary({"adopt", app("Foo.app"), app("Foo.app"), "--cask", "foo"}, german());
    EXPECT_EQ(two.exitCode, 64);
    EXPECT_NE(two.err.find("--cask geht nur mit genau einer App."), std::string::npos) << two.err;
    auto unknown = runBinary({"adopt", app("Foo.app"), "--cask", "Foo"}, environment);
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, "Error: There is no cask “Foo” with an app.\n");

    fs::remove(brew.path());
    auto missing = runBinary({"adopt", app("Foo.app")}, environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "Error: Homebrew Cask is not installed.\n");
}

TEST_F(AdoptFixture, RefreshDownloadsTheListAgainIntoTheDefaultCacheFolder) {
    LoopbackServer server;
    server.getWith("/api/cask.json", [](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        response.setHeader("ETag", "\"list-2\"");
        response.setContent(
            R"([{"token":"lonely","name":["Lonely"],"version":"1.0","artifacts":[{"app":["Lonely.app"]},)"
            R"({"zap":[{"quit":"com.example.lonely"}]}]}])",
            "application/json");
    });
    auto environmentWithServer = environment;
    environmentWithServer["BRINDLEWICK_TEST_ENDPOINT_homebrewAPI"] = server.base();
    environmentWithServer["BRINDLEWICK_CACHE_DIR"] = ""; // empty: the default folder, never the working folder
    fs::path defaultCache = home / "Library/Caches/Brindlewick/cask-catalog.json";

    auto result = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--refresh", "--json"}, environmentWithServer);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    ASSERT_EQ(report["apps"].size(), 1u);
    EXPECT_EQ(report["apps"][0]["cask"], "lonely");
    EXPECT_EQ(report["apps"][0]["match"], "bundleID");
    EXPECT_EQ(report["unmatchedApps"], 4);
    EXPECT_EQ(report["uncheckedApps"], 0);
    ASSERT_TRUE(fs::exists(defaultCache));
    EXPECT_EQ(BrindlewickJSON::parse(dir.read("home/Library/Caches/Brindlewick/cask-catalog.json"))["etag"],
              "\"list-2\"");

    // Fresh now: no further download; with --refresh the entity tag goes along.
    ASSERT_EQ(runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--json"}, environmentWithServer).exitCode, 0);
    EXPECT_EQ(server.requests().size(), 1u);
    ASSERT_EQ(
        runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--refresh", "--json"}, environmentWithServer).exitCode, 0);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].header("If-None-Match"), "\"list-2\"");
}

TEST_F(AdoptFixture, AListDatedInTheFutureIsRevalidatedAndAFailureIsReportedNotFatal) {
    writeCatalog("2200-01-01T00:00:00Z");
    auto environmentWithServer = environment;
    environmentWithServer["BRINDLEWICK_TEST_ENDPOINT_homebrewAPI"] = "http://127.0.0.1:9";
    // The download fails, so the stale list serves.
    auto stale = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--json"}, environmentWithServer);
    ASSERT_EQ(stale.exitCode, 0) << stale.err;
    EXPECT_EQ(BrindlewickJSON::parse(stale.out)["catalogDate"], "2200-01-01T00:00:00Z");

    fs::remove(dir / "cache/cask-catalog.json");
    // adopt cannot go on without the list: the failure ends it, nothing is planned.
    auto adopt = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adopt", app("Foo.app"), "--yes"}, environmentWithServer);
    EXPECT_EQ(adopt.exitCode, 1);
    EXPECT_EQ(adopt.err.rfind("Error: 127.0.0.1 could not be reached: ", 0), 0u) << adopt.err;
    for (const auto& call : brew.calls()) EXPECT_NE(call.front(), "install");
    // Without the list no app was compared: they are not checked, neither matched nor unmatched, and the
    // report is incomplete (exit 1).
    auto failed = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable"}, environmentWithServer);
    EXPECT_EQ(failed.exitCode, 1) << failed.err;
    EXPECT_EQ(failed.err.rfind("⚠ warning: Homebrew cask list: 127.0.0.1 could not be reached: ", 0), 0u) << failed.err;
    EXPECT_NE(failed.out.find("5 manual apps not checked – the Homebrew cask list could not be read.\n"),
              std::string::npos)
        << failed.out;
    EXPECT_EQ(failed.out.find("No manual app matches a cask."), std::string::npos) << failed.out;
    EXPECT_EQ(failed.out.find("have no cask"), std::string::npos) << failed.out;
    auto environmentGerman = environmentWithServer;
    environmentGerman["BRINDLEWICK_LANG"] = "de";
    auto german = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable"}, environmentGerman);
    EXPECT_EQ(german.exitCode, 1);
    EXPECT_NE(german.out.find("5 manuelle Apps nicht geprüft – die Homebrew-Cask-Liste ließ sich nicht lesen.\n"),
              std::string::npos)
        << german.out;
    auto document = runProgram(BRINDLEWICK_ENGINE_DRIVER, {"adoptable", "--json"}, environmentWithServer);
    EXPECT_EQ(document.exitCode, 1);
    json report = BrindlewickJSON::parse(document.out);
    EXPECT_EQ(report["catalogDate"], nullptr);
    EXPECT_NE(report["catalogError"].get<std::string>().find("127.0.0.1 could not be reached"), std::string::npos);
    // The document says the same: no app found no cask, all five were not checked.
    EXPECT_EQ(report["apps"], json::array());
    EXPECT_EQ(report["unmatchedApps"], 0) << report;
    EXPECT_EQ(report["uncheckedApps"], 5) << report;
}

// ---- migrate, with a real pip ----

namespace {

const char* wheelScript = R"PY(
import sys, zipfile
out = sys.argv[1]
def wheel(name, version, entry_points, requires=()):
    info = f"{name}-{version}.dist-info"
    files = {
        f"{name}/__init__.py": "def main():\n    print('hello')\n",
        f"{info}/METADATA": f"Metadata-Version: 2.1\nName: {name}\nVersion: {version}\n" + "".join(f"Requires-Dist: {r}\n" for r in requires),
        f"{info}/WHEEL": "Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n",
    }
    if entry_points:
        files[f"{info}/entry_points.txt"] = entry_points
    files[f"{info}/RECORD"] = "".join(f"{path},,\n" for path in files) + f"{info}/RECORD,,\n"
    with zipfile.ZipFile(f"{out}/{name}-{version}-py3-none-any.whl", "w") as archive:
        for path, text in files.items():
            archive.writestr(path, text)
wheel("mytool", "1.0", "[console_scripts]\nmytool = mytool:main\n", ["mydep"])
wheel("mydep", "1.0", "[console_scripts]\nmydep-cli = mydep:main\n")
wheel("localtool", "1.0", "[console_scripts]\nlocaltool = localtool:main\n")
)PY";

// One virtual environment for all migrate tests (making one takes a while): mytool from the wheels folder
// as from an index, its dependency mydep, and localtool installed from a wheel file named by path.
struct MigrateFixture : ::testing::Test {
    static inline TempDir* shared = nullptr;
    static fs::path venv() { return shared->path() / "venv"; }
    static fs::path wheels() { return shared->path() / "wheels"; }
    static inline RealPrograms programs;
    static bool ready;
    // A setup line with the machine's python3 and pip, the shared folder as HOME (pip's cache stays there).
    static int shell(const std::string& line) {
        std::map<std::string, std::string> environment{{"HOME", shared->path().string()},
                                                       {"PATH", systemProgramPath},
                                                       {"TMPDIR", shared->path().string()},
                                                       {"LC_ALL", "C.UTF-8"}};
        return runShell(line, environment).exitCode;
    }

    static void SetUpTestSuite() {
        shared = new TempDir;
        fs::create_directories(wheels());
        fs::path script = shared->write("wheels.py", wheelScript);
        programs = systemPrograms({"python3"});
        if (programs.missing) return;
        const std::string python = shellQuote(programs["python3"].string());
        ready =
            shell(python + " " + shellQuote(script.string()) + " " + shellQuote(wheels().string())) == 0 &&
            shell(python + " -m venv " + shellQuote(venv().string()) + " >/dev/null 2>&1") == 0 &&
            shell(shellQuote((venv() / "bin/pip").string()) + " install -q --disable-pip-version-check --no-index " +
                  shellQuote((wheels() / "localtool-1.0-py3-none-any.whl").string()) + " >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }

    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram pipx{dir / "bin", "pipx"};
    FakeProgram uv{dir / "bin", "uv"};

    void SetUp() override {
        if (programs.missing) GTEST_SKIP() << *programs.missing;
        if (!ready) GTEST_SKIP() << "python3 -m venv with pip is not available";
        // mytool (and its dependency) as installed from a package index: found by name in a folder of wheels.
        ASSERT_EQ(shell(shellQuote((venv() / "bin/pip").string()) +
                        " install -q --disable-pip-version-check --no-index --find-links " +
                        shellQuote(wheels().string()) + " mytool >/dev/null 2>&1"),
                  0);
        environment["PATH"] = (venv() / "bin").string() + ":" + (dir / "bin").string();
        environment["BRINDLEWICK_NO_HISTORY"] = "1";
        // A fresh, empty cask list: adoptable never goes to the network here.
        environment["BRINDLEWICK_CACHE_DIR"] = (dir / "cache").string();
        dir.write("cache/cask-catalog.json", json{{"fetchedAt", nowText()}, {"casks", json::array()}}.dump());
        pipx.on("list --json", {R"({"venvs":{}})"});
        uv.onPrefix("tool list", {"No tools installed\n"});
        listWhatTheyInstall();
    }

    // pipx and uv list what their install added, as the real ones do: `pipx install <name>==<version>` prints
    // pipx 1.x's lines ("  installed package <name> <version>, installed using Python …", "done! ✨ 🌟 ✨") and
    // `pipx list --json` then gives its venv in pipx's shape (pipx_spec_version 0.1, metadata.main_package);
    // a tool pipx has already is answered "'<name>' already seems to be installed. Not modifying existing
    // installation in '<venv>'. Pass '--force' to force installation." with exit 0, as pipx does. `uv tool
    // install` writes uv's "Installed 1 executable: <name>" to standard error and `uv tool list` lists
    // "<name> v<version>" with its executable below it. `tools` holds "<name> <version>" lines of each.
    fs::path pipxTools() const { return dir / "pipx-tools"; }
    fs::path uvTools() const { return dir / "uv-tools"; }
    void listWhatTheyInstall() {
        pipx.prelude(
            "state=" + shellQuote(pipxTools().string()) +
            "\n"
            "case \"$1\" in\n"
            "  install) n=\"${2%%==*}\"; v=\"${2##*==}\"\n"
            "    if [ -e \"$state\" ]; then while read t tv; do if [ \"$t\" = \"$n\" ]; then\n"
            "      echo \"'$n' already seems to be installed. Not modifying existing installation in "
            "'$HOME/.local/pipx/venvs/$n'. Pass '--force' to force installation.\"; exit 0; fi; done < \"$state\"; fi\n"
            "    echo \"$n $v\" >> \"$state\"\n"
            "    printf '  installed package %s %s, installed using Python 3.12.1\\n  These apps are now globally "
            "available\\n    - %s\\ndone! ✨ 🌟 ✨\\n' \"$n\" \"$v\" \"$n\"; exit 0;;\n"
            "  list) if [ -e \"$state\" ]; then\n"
            "    list=''; while read n v; do list=\"$list${list:+,}\\\"$n\\\": {\\\"metadata\\\": "
            "{\\\"main_package\\\": {\\\"package\\\": \\\"$n\\\", \\\"package_version\\\": \\\"$v\\\", "
            "\\\"package_or_url\\\": \\\"$n\\\", \\\"apps\\\": [\\\"$n\\\"]}, \\\"python_version\\\": "
            "\\\"Python 3.12.1\\\", \\\"injected_packages\\\": {}}}\"; done < \"$state\"\n"
            "    printf '{\"pipx_spec_version\": \"0.1\", \"venvs\": {%s}}' \"$list\"; exit 0\n"
            "  fi;;\n"
            "esac");
        uv.prelude(
            "state=" + shellQuote(uvTools().string()) +
            "\n"
            "if [ \"$1 $2\" = 'tool install' ]; then n=\"${3%%==*}\"; v=\"${3##*==}\"; echo \"$n $v\" >> \"$state\"\n"
            "  printf 'Resolved 1 package in 5ms\\nInstalled 1 package in 3ms\\n + %s==%s\\nInstalled 1 "
            "executable: %s\\n' \"$n\" \"$v\" \"$n\" >&2; exit 0; fi\n"
            "if [ \"$1 $2\" = 'tool list' ] && [ -e \"$state\" ]; then\n"
            "  while read n v; do printf '%s v%s\\n- %s\\n' \"$n\" \"$v\" \"$n\"; done < \"$state\"; exit 0\nfi");
    }

    bool installed(const std::string& name) const {
        return shell(shellQuote((venv() / "bin/pip").string()) + " show -q " + name + " >/dev/null 2>&1") == 0;
    }
    std::map<std::string, std::string> german() const {
        auto copy = environment;
        copy["BRINDLEWICK_LANG"] = "de";
        return copy;
    }
};
bool MigrateFixture::ready = false;

} // namespace

TEST_F(MigrateFixture, AdoptableOffersTheToolAndMigrateMovesItAtItsVersion) {
    auto report = runBinary({"adoptable", "--json"}, environment);
    ASSERT_EQ(report.exitCode, 0) << report.err;
    json tools = BrindlewickJSON::parse(report.out)["pythonTools"];
    ASSERT_EQ(tools.size(), 1u) << tools.dump();
    EXPECT_EQ(tools[0],
              BrindlewickJSON::parse(R"({"commands":["mytool"],"externallyManaged":false,"installedVersion":"1.0",)"
                                     R"("name":"mytool","packageId":"pip:mytool","targets":["pipx","uv"]})"));
    auto table = runBinary({"adoptable"}, german());
    EXPECT_NE(table.out.find("ID           VERSION   BEFEHLE   UMZIEHEN NACH\n"
                             "pip:mytool   1.0       mytool    pipx, uv\n"),
              std::string::npos)
        << table.out;

    auto dry = runBinary({"migrate", "pip:mytool", "--dry-run", "--json"}, environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto events = ndjsonEvents(dry.out);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0]["line"], "Installing mytool with pipx");
    EXPECT_EQ(events[1]["line"], "$ pipx install mytool==1.0");
    EXPECT_EQ(events[3]["line"], "$ pip3 uninstall --yes mytool");
    EXPECT_TRUE(installed("mytool"));

    auto moved = runBinary({"migrate", "pip:mytool", "--to", "uv", "--yes"}, environment);
    ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    auto uvCalls = uv.calls();
    auto install =
        std::find(uvCalls.begin(), uvCalls.end(), std::vector<std::string>{"tool", "install", "mytool==1.0"});
    ASSERT_NE(install, uvCalls.end());
    // The pip copy went once uv listed the tool: a listing follows the install (the record of the action scans
    // uv once more, its version probe and its listing in either order).
    EXPECT_NE(
        std::find(install, uvCalls.end(), std::vector<std::string>{"tool", "list", "--show-paths", "--show-with"}),
        uvCalls.end());
    EXPECT_FALSE(installed("mytool"));
    EXPECT_TRUE(installed("mydep")); // what the pip copy pulled in stays
}

TEST_F(MigrateFixture, AnAnswerNoOnTheTerminalRunsNothing) {
    auto result =
        runBinaryOnTerminal({"migrate", "pip:mytool"}, german(), {{"mytool von pip nach pipx umziehen?", "n"}});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    auto titles = result.out.find("Installiere mytool mit pipx\r\nEntferne die pip-Kopie von mytool\r\n");
    EXPECT_NE(titles, std::string::npos) << result.out;
    EXPECT_LT(titles, result.out.find("umziehen?"));
    for (const auto& call : pipx.calls()) EXPECT_NE(call.front(), "install");
    EXPECT_TRUE(installed("mytool"));
}

TEST_F(MigrateFixture, AFailedInstallKeepsThePipCopy) {
    pipx.prelude("");
    pipx.onPrefix("install", {"", "no such package\n", 1});
    auto result = runBinary({"migrate", "pip:mytool", "--yes", "--json"}, environment);
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    json summary = ndjsonEvents(result.out).back()["summary"];
    EXPECT_EQ(summary["failed"], json::array({"pipx:mytool"}));
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(summary["skipped"][0]["reason"], "kept – the pipx install failed");
    EXPECT_TRUE(installed("mytool"));

    auto de = runBinary({"migrate", "pip:mytool", "--yes"}, german());
    EXPECT_EQ(de.exitCode, 1);
    EXPECT_NE(de.out.find("behalten – die Installation mit pipx ist fehlgeschlagen"), std::string::npos) << de.out;
    EXPECT_TRUE(installed("mytool"));
}

// A tool pipx has already is no tool to move there: adoptable offers only uv, migrate says so and keeps the
// pip copy (pipx itself would answer "Not modifying existing installation" with exit 0); one both hold is not
// offered at all.
TEST_F(MigrateFixture, ATargetThatHoldsTheToolAlreadyIsNeitherOfferedNorClaimed) {
    std::ofstream(pipxTools()) << "mytool 1.0\n";
    auto report = runBinary({"adoptable", "--json"}, environment);
    ASSERT_EQ(report.exitCode, 0) << report.err;
    json tools = BrindlewickJSON::parse(report.out)["pythonTools"];
    ASSERT_EQ(tools.size(), 1u) << tools.dump();
    EXPECT_EQ(tools[0]["targets"], json::array({"uv"}));

    auto moved = runBinary({"migrate", "pip:mytool", "--yes", "--json"}, environment);
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    auto last = ndjsonEvents(moved.out).back();
    EXPECT_EQ(last["line"], "Nothing to do.");
    EXPECT_EQ(last["summary"]["succeeded"], json::array());
    EXPECT_EQ(last["summary"]["skipped"],
              BrindlewickJSON::parse(
                  R"([{"packageId":"pip:mytool","reason":"already installed with pipx (1.0) – the pip copy stays"}])"));
    auto de = runBinary({"migrate", "pip:mytool", "--yes"}, german());
    EXPECT_NE(de.out.find("bereits mit pipx installiert (1.0) – die pip-Kopie bleibt"), std::string::npos) << de.out;
    for (const auto& call : pipx.calls()) EXPECT_NE(call.front(), "install");
    EXPECT_TRUE(installed("mytool"));

    std::ofstream(uvTools()) << "mytool 1.0\n";
    auto neither = runBinary({"adoptable", "--json"}, environment);
    EXPECT_EQ(BrindlewickJSON::parse(neither.out)["pythonTools"], json::array()) << neither.out;
}

// pipx answers the install "Not modifying existing installation" with exit 0 and lists no such tool: the move
// did not happen, so the pip copy stays and the install is a failure.
TEST_F(MigrateFixture, AnInstallTheTargetDoesNotListKeepsThePipCopy) {
    pipx.prelude("");
    // pipx 1.x's answer to an install of a tool whose venv it has.
    pipx.onPrefix("install", {"'mytool' already seems to be installed. Not modifying existing installation in "
                              "'/home/user/.local/pipx/venvs/mytool'. Pass '--force' to force installation.\n"});
    auto moved = runBinary({"migrate", "pip:mytool", "--yes", "--json"}, environment);
    EXPECT_EQ(moved.exitCode, 1) << moved.out << moved.err;
    auto events = ndjsonEvents(moved.out);
    json summary = events.back()["summary"];
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(summary["failed"], json::array({"pipx:mytool"}));
    EXPECT_EQ(summary["skipped"][0]["reason"], "kept – the pipx install failed");
    std::vector<std::string> warnings;
    for (const auto& event : events)
        if (event["type"] == "warning") warnings.push_back(event["line"]);
    EXPECT_EQ(warnings, std::vector<std::string>{"pipx:mytool: not installed after the install"});
    EXPECT_TRUE(installed("mytool"));
}

// pip answers the removal as it does when it worked ("Successfully uninstalled mytool-1.0", exit 0) and still
// lists the tool: the move is not done, so the pip copy fails with that reason beside it, and the copy in pipx
// stays a success.
TEST_F(MigrateFixture, ARemovalAfterWhichPipStillListsTheToolFails) {
    for (const char* name : {"pip", "pip3"}) {
        auto wrapper = dir.write(std::string("wrappers/") + name,
                                 "#!/bin/sh\nif [ \"$1\" = uninstall ]; then printf 'Found existing installation: "
                                 "mytool 1.0\\nUninstalling mytool-1.0:\\n  Successfully uninstalled mytool-1.0\\n'; "
                                 "exit 0; fi\nexec " +
                                     shellQuote((venv() / "bin" / name).string()) + " \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_exec, fs::perm_options::add);
    }
    environment["PATH"] = (dir / "wrappers").string() + ":" + environment["PATH"];
    auto moved = runBinary({"migrate", "pip:mytool", "--yes", "--json"}, environment);
    EXPECT_EQ(moved.exitCode, 1) << moved.out << moved.err;
    auto events = ndjsonEvents(moved.out);
    ASSERT_FALSE(events.empty()) << moved.out << moved.err;
    json summary = events.back()["summary"];
    EXPECT_EQ(summary["succeeded"], json::array({"pipx:mytool"})) << summary.dump();
    EXPECT_EQ(summary["failed"], json::array({"pip:mytool"})) << summary.dump();
    std::vector<std::string> warnings;
    for (const auto& event : events)
        if (event["type"] == "warning") warnings.push_back(event["line"]);
    EXPECT_EQ(warnings, std::vector<std::string>{"pip:mytool: still installed after the uninstall"}) << moved.out;
    EXPECT_TRUE(installed("mytool"));
}

// A target whose listing fails shows neither that it holds the tool nor, afterwards, that the install added it:
// nothing moves, and the migration fails naming that listing.
TEST_F(MigrateFixture, ATargetWhoseListingFailsMovesNothing) {
    // A Python error as a broken pipx ends with: its traceback on standard error, exit 1.
    pipx.prelude("if [ \"$1 $2\" = 'list --json' ]; then echo 'Traceback (most recent call last):' >&2; exit 1; fi");
    auto moved = runBinary({"migrate", "pip:mytool", "--yes", "--json"}, environment);
    EXPECT_EQ(moved.exitCode, 1) << moved.out << moved.err;
    json summary = ndjsonEvents(moved.out).back()["summary"];
    EXPECT_EQ(summary["succeeded"], json::array());
    EXPECT_EQ(summary["failed"], json::array({"pip:mytool"})) << moved.out << moved.err;
    std::vector<std::string> warnings;
    for (const auto& event : ndjsonEvents(moved.out))
        if (event["type"] == "warning" && event["packageId"] == "pip:mytool") warnings.push_back(event["line"]);
    ASSERT_EQ(warnings.size(), 1u) << moved.out;
    EXPECT_TRUE(text::startsWith(warnings[0], "pip:mytool: pipx: its scan failed (")) << warnings[0];
    for (const auto& call : pipx.calls()) EXPECT_NE(call.front(), "install");
    EXPECT_TRUE(installed("mytool"));
}

TEST_F(MigrateFixture, OnlyWhatAdoptableOffersMoves) {
    struct Case {
        std::string id;
        std::string reason;
    } cases[] = {{"pip:mydep", "a dependency of other pip packages – not a tool of its own"},
                 {"pip:localtool", "installed from elsewhere than the package index – move it by hand"},
                 {"pip:pip", "part of Python's own tooling – not moved"}};
    for (const auto& c : cases) {
        auto result = runBinary({"migrate", c.id, "--yes", "--json"}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        auto last = ndjsonEvents(result.out).back();
        EXPECT_EQ(last["line"], "Nothing to do.");
        EXPECT_EQ(last["summary"]["skipped"][0]["reason"], c.reason) << c.id;
    }
    for (const auto& call : pipx.calls()) EXPECT_NE(call.front(), "install"); // the scans only
    auto de = runBinary({"migrate", "pip:localtool", "--yes"}, german());
    EXPECT_NE(de.out.find("nicht aus dem Paketindex installiert – von Hand umziehen"), std::string::npos) << de.out;
}

// A version no manager may be given is named in the refusal as pip lists it, its escape sequence and zero width
// space written out. Real pip 23 lists a distribution whose METADATA says "Version: 1.0\u200B" with that version
// ({"name": "blankver", "version": "1.0\u200b"}); cleaned for the terminal, "1.0\x1b[8m" would show as "1.0".
TEST_F(MigrateFixture, ARefusedVersionIsShownEscaped) {
    struct Case {
        std::string name;
        std::string version;
        std::string english;
        std::string german;
    };
    const Case cases[] = {
        {"hiddenver", "1.0\x1b[8m", "“1.0\\u{1B}[8m” is not a valid version",
         "„1.0\\u{1B}[8m“ ist keine gültige Version"},
        {"blankver", "1.0\u200B", "“1.0\\u{200B}” is not a valid version", "„1.0\\u{200B}“ ist keine gültige Version"},
    };
    std::optional<fs::path> sitePackages;
    for (const auto& entry : fs::directory_iterator(venv() / "lib"))
        if (text::startsWith(entry.path().filename().string(), "python3"))
            sitePackages = entry.path() / "site-packages";
    ASSERT_TRUE(sitePackages);
    for (const auto& c : cases) {
        fs::path info = *sitePackages / (c.name + "-1.0.dist-info");
        fs::create_directories(info);
        std::ofstream(info / "METADATA") << "Metadata-Version: 2.1\nName: " << c.name << "\nVersion: " << c.version
                                         << "\n";
        std::ofstream(info / "entry_points.txt") << "[console_scripts]\n" << c.name << " = " << c.name << ":main\n";
        std::ofstream(info / "RECORD") << "";
    }
    for (const auto& c : cases) {
        auto english = runBinary({"migrate", "pip:" + c.name, "--yes"}, environment);
        auto german = runBinary({"migrate", "pip:" + c.name, "--yes"}, this->german());
        EXPECT_EQ(english.exitCode, 0) << english.err;
        EXPECT_TRUE(text::contains(english.out, "pip:" + c.name + ": " + c.english + "\n")) << english.out;
        EXPECT_TRUE(text::contains(german.out, "pip:" + c.name + ": " + c.german + "\n")) << german.out;
    }
    for (const auto& call : pipx.calls()) EXPECT_NE(call.front(), "install");
    for (const auto& call : uv.calls()) EXPECT_FALSE(call.size() > 1 && call[1] == "install"); // `tool list` only
}

TEST_F(MigrateFixture, MigrateChecksItsArgumentsTargetsAndConfirmation) {
    auto wrongManager = runBinary({"migrate", "brew:black"}, environment);
    EXPECT_EQ(wrongManager.exitCode, 64);
    EXPECT_NE(wrongManager.err.find("Only pip packages (pip:…) can be moved."), std::string::npos);
    // --to offers and accepts the two managers a tool can move to, and only those.
    // Another manager gets the command's own sentence; a word that names no manager is the parser's refusal.
    auto wrongTarget = runBinary({"migrate", "pip:mytool", "--to", "brew"}, german());
    EXPECT_EQ(wrongTarget.exitCode, 64);
    EXPECT_TRUE(text::startsWith(wrongTarget.err, "Error: --to muss pipx oder uv sein.\n")) << wrongTarget.err;
    auto english = runBinary({"migrate", "pip:black", "--to", "brew"}, environment);
    EXPECT_EQ(english.exitCode, 64);
    EXPECT_TRUE(text::startsWith(english.err, "Error: --to must be pipx or uv.\n")) << english.err;
    auto noManager = runBinary({"migrate", "pip:mytool", "--to", "homebrew"}, environment);
    EXPECT_EQ(noManager.exitCode, 64);
    EXPECT_TRUE(text::startsWith(noManager.err, "Error: --to: homebrew not in {pipx,uv}")) << noManager.err;
    auto help = runBinary({"migrate", "--help"}, environment);
    EXPECT_TRUE(text::contains(help.out, "{pipx,uv}")) << help.out;
    EXPECT_FALSE(text::contains(help.out, "brew,cask")) << help.out;
    auto absent = runBinary({"migrate", "pip:black"}, environment);
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.err, "Error: pip:black is not installed.\n");

    auto unconfirmed = runBinary({"migrate", "pip:mytool", "--json"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3);
    auto events = ndjsonEvents(unconfirmed.out);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["line"], "Confirmation required: pass --yes.");
    EXPECT_EQ(events[0]["summary"]["action"], "migrate");
    auto piped = runBinary({"migrate", "pip:mytool"}, environment, "y\n");
    EXPECT_EQ(piped.exitCode, 3);
    EXPECT_TRUE(installed("mytool"));

    fs::remove(pipx.path());
    auto onlyUv = runBinary({"migrate", "pip:mytool", "--dry-run", "--json"}, environment);
    EXPECT_EQ(ndjsonEvents(onlyUv.out)[1]["line"], "$ uv tool install mytool==1.0");
    auto noPipx = runBinary({"migrate", "pip:mytool", "--to", "pipx", "--yes", "--json"}, environment);
    EXPECT_EQ(noPipx.exitCode, 0);
    auto last = ndjsonEvents(noPipx.out).back();
    EXPECT_EQ(last["line"], "Nothing to do.");
    EXPECT_EQ(last["summary"]["skipped"][0]["reason"], "pipx is not installed");
    fs::remove(uv.path());
    auto neither = runBinary({"migrate", "pip:mytool"}, german());
    EXPECT_EQ(neither.exitCode, 1);
    EXPECT_EQ(neither.err, "Error: Weder pipx noch uv ist installiert – zuerst eines installieren, z. B. brindlewick "
                           "install brew:pipx\n");
}

// An app whose file name differs from its cask's only in letter case ("ZOOM.app" for the cask's "Zoom.app"):
// `adoptable` and `adopt --replace` apply one rule, as the Mac's file system compares names.
TEST_F(AdoptFixture, AdoptableAndReplaceAgreeOnAnAppNamedInAnotherLetterCase) {
    makeApp(home / "Applications/ZOOM.app", "Zoom", "com.example.zoom", "5.0");
    json catalog = BrindlewickJSON::parse(dir.read("cache/cask-catalog.json"));
    catalog["casks"].push_back(cacheCask("zoom", "Zoom.app", "6.0"));
    dir.write("cache/cask-catalog.json", catalog.dump());

    json report = BrindlewickJSON::parse(runBinary({"adoptable", "--json"}, environment).out);
    json zoom;
    for (const auto& entry : report["apps"])
        if (entry["cask"] == "zoom") zoom = entry;
    ASSERT_FALSE(zoom.is_null()) << report.dump(2);
    EXPECT_EQ(zoom["verdict"], "versionDiffers");

    auto replaced = runBinary({"adopt", app("ZOOM.app"), "--replace", "--yes"}, environment);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    std::vector<std::string> expected{"install", "--cask", "--force", "--appdir=" + (home / "Applications").string(),
                                      "zoom"};
    EXPECT_EQ(brew.calls().back(), expected) << replaced.out;
}

// What a person learns about the managers themselves, through the built binary: a manager whose daemon is
// not running is a state and no failure, a manager asked for that is not installed is named, packages whose
// newer versions are never checked say so, and a dry run leaves no history.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

const char* pipxList = R"({"pipx_spec_version": "0.1", "venvs": {
  "black": {"metadata": {"main_package": {"package": "black", "package_version": "24.1.0", "package_or_url": "black",
            "apps": ["black"]}, "python_version": "Python 3.12.1", "injected_packages": {}}},
  "ruff": {"metadata": {"main_package": {"package": "ruff", "package_version": "0.4.2", "package_or_url": "ruff",
           "apps": ["ruff"]}, "python_version": "Python 3.12.1", "injected_packages": {}}}}})";

// Docker with its daemon stopped, pipx with two tools and Cargo with one crate; nothing else is installed.
struct ManagerStatesTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram docker{dir / "bin", "docker"};
    FakeProgram pipx{dir / "bin", "pipx"};
    FakeProgram cargo{dir / "bin", "cargo"};

    void SetUp() override {
        environment["COLUMNS"] = "200";
        docker.on("--version", {"Docker version 27.3.1, build ce12230\n"});
        docker.on(
            "images --format {{json .}}",
            {"", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock. Is the docker daemon running?\n",
             1});
        pipx.on("--version", {"1.4.3\n"});
        pipx.on("list --json", {pipxList});
        cargo.on("--version", {"cargo 1.80.0\n"});
        cargo.on("install --list", {"ripgrep v14.1.0:\n    rg\n"});
    }
    RunResult run(const Args& arguments, const std::string& language = "en") const {
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runBinary(arguments, env);
    }
    json history() const { return BrindlewickJSON::parse(run({"history", "--json"}).out); }
};

} // namespace

TEST_F(ManagerStatesTest, AStoppedDaemonIsShownOnceAsItsStateAndFailsNothing) {
    const std::string state = "Docker is not running – start Docker Desktop (exit 1)\n";
    struct Case {
        Args arguments;
        // Text standard output must hold.
        std::string shown;
        // Standard error: the one line about Docker is its state; no warning, no failure beside it. The
        // scan's JSON document carries it instead, as its state.
        std::string err;
    };
    const Case cases[] = {
        {{"scan", "-m", "docker", "-m", "pipx"}, "not running", state},
        {{"update", "--all", "-m", "docker"}, "Everything is up to date.", state},
        {{"update", "--all", "-m", "docker", "-m", "pipx", "--dry-run"}, "$ pipx upgrade -- black", state},
        {{"update", "--all", "-m", "docker", "-m", "pipx", "--dry-run", "--json"}, "\"type\":\"result\"", state},
        {{"scan", "-m", "docker", "--json"}, "Docker is not running", ""},
        {{"scan", "-m", "docker", "--json"}, "\"state\": \"notRunning\"", ""},
        {{"managers", "list", "--json"}, "\"state\": \"missing\"", ""},
    };
    for (const auto& c : cases) {
        std::string shown = text::join(c.arguments, " ");
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << shown << "\n" << result.out << result.err;
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_TRUE(text::contains(result.out, c.shown)) << shown << "\n" << result.out;
        EXPECT_FALSE(text::contains(result.out, "✗")) << shown << "\n" << result.out;
        EXPECT_FALSE(text::contains(result.out, "failed\":[\"docker")) << shown << "\n" << result.out;
    }
    auto german = run({"update", "--all", "-m", "docker"}, "de");
    EXPECT_EQ(german.exitCode, 0);
    EXPECT_EQ(german.err, "Docker läuft nicht – Docker Desktop starten (Code 1)\n");
    // An update of everything asks about Docker's images too; commands that scan for something else do not
    // mention the stopped daemon. Those ask every manager, so only the test's own PATH is searched: the
    // machine's own managers have nothing to do with the test.
    // (The driver's own `update` runs plan files; `tool-update` is the tool's.)
    auto everything = runConfined({"tool-update", "--all", "--dry-run"}, environment);
    EXPECT_EQ(everything.exitCode, 0) << everything.out << everything.err;
    EXPECT_TRUE(text::contains(everything.err, state)) << everything.err;
    for (const Args& arguments : {Args{"export", "-o", "-"}, Args{"licenses"}, Args{"conflicts", "fix", "99"},
                                  Args{"unused"}, Args{"uninstall", "pipx:black", "--dry-run"}}) {
        auto result = runConfined(arguments, environment);
        EXPECT_FALSE(text::contains(result.err, "Docker is not running")) << text::join(arguments, " ") << "\n"
                                                                          << result.err;
    }

    // The check (which asks every manager, so only the test's own PATH is searched) shows it as the same state
    // line, not as a warning, and keeps it apart from what failed, in its JSON document and in the result it
    // stores.
    auto shownCheck = runConfined({"check", "--timeout", "5"}, environment);
    EXPECT_EQ(shownCheck.exitCode, 0) << shownCheck.err;
    EXPECT_TRUE(text::contains(shownCheck.err, "\n" + state) || text::startsWith(shownCheck.err, state))
        << shownCheck.err;
    EXPECT_FALSE(text::contains(shownCheck.err, "warning: Docker")) << shownCheck.err;
    auto checked = runConfined({"check", "--json", "--timeout", "5"}, environment);
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    for (const json& result :
         {BrindlewickJSON::parse(checked.out), BrindlewickJSON::parse(dir.read("config/last-check.json"))}) {
        for (const auto& error : result["errors"])
            EXPECT_FALSE(text::startsWith(error.get<std::string>(), "Docker")) << result;
        EXPECT_EQ(result["notRunning"], json{"Docker is not running – start Docker Desktop (exit 1)"}) << result;
    }

    // A Docker image named on the command line cannot be acted on while the daemon is stopped: that fails,
    // with the reason beside the name.
    auto named = run({"uninstall", "docker:alpine:3.20", "--yes"});
    EXPECT_EQ(named.exitCode, 1) << named.out << named.err;
    EXPECT_TRUE(text::contains(named.out, "✗ docker:alpine:3.20")) << named.out;
}

TEST_F(ManagerStatesTest, ARequestedManagerThatIsMissingIsNamed) {
    struct Case {
        Args arguments;
        int exitCode;
        std::string err;
    };
    const Case cases[] = {
        {{"update", "--all", "-m", "port"}, 1, "Error: MacPorts is not installed.\n"},
        {{"update", "--all", "-m", "port", "--dry-run", "--json"}, 1, "Error: MacPorts is not installed.\n"},
        {{"search", "wget", "-m", "mas"}, 1, "Error: Mac App Store is not installed.\n"},
        {{"search", "wget", "-m", "mas", "-m", "port", "--json"},
         1,
         "Error: MacPorts, Mac App Store are not installed.\n"},
        // Before the confirmation question.
        {{"install", "pnpm:typescript"}, 1, "Error: pnpm (global) is not installed.\n"},
        // A gate or a report over nothing is no pass.
        {{"audit", "-m", "port", "--fail-on", "low"}, 1, "Error: MacPorts is not installed.\n"},
        {{"audit", "-m", "port", "--json"}, 1, "Error: MacPorts is not installed.\n"},
        {{"cleanup", "-m", "port", "--dry-run"}, 1, "Error: MacPorts is not installed.\n"},
        {{"disk", "-m", "port"}, 1, "Error: MacPorts is not installed.\n"},
        {{"licenses", "-m", "port"}, 1, "Error: MacPorts is not installed.\n"},
        {{"unused", "-m", "port"}, 1, "Error: MacPorts is not installed.\n"},
        {{"export", "-m", "port", "-o", "-"}, 1, "Error: MacPorts is not installed.\n"},
        {{"licenses", "-m", "port", "-m", "pipx"}, 0, "⚠ warning: MacPorts is not installed.\n"},
        // Something requested can still be done: the missing one is a warning.
        {{"update", "--all", "-m", "port", "-m", "pipx", "--dry-run"}, 0, "⚠ warning: MacPorts is not installed.\n"},
    };
    for (const auto& c : cases) {
        std::string shown = text::join(c.arguments, " ");
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.out << result.err;
        EXPECT_EQ(result.err, c.err) << shown;
        // An action refused before it starts: with --json its stream is its one result event, saying the error.
        const std::vector<std::string> actions = {"update", "install", "uninstall", "reinstall", "cleanup", "import"};
        bool json = std::find(c.arguments.begin(), c.arguments.end(), "--json") != c.arguments.end() &&
                    std::find(actions.begin(), actions.end(), c.arguments[0]) != actions.end();
        if (c.exitCode != 0 && !json) EXPECT_EQ(result.out, "") << shown;
        if (c.exitCode != 0 && json) {
            EXPECT_TRUE(isRefusalResult(result.out, c.err)) << shown << "\n" << result.out;
        }
    }
    EXPECT_EQ(run({"install", "pnpm:typescript"}, "de").err, "Error: pnpm (global) ist nicht installiert.\n");
}

TEST_F(ManagerStatesTest, PackagesWithoutAnOutdatedCheckAreNotChecked) {
    struct Case {
        std::string language;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"en",
         {"pipx      ok       1.4.3            2   not checked", "Cargo     ok       1.80.0           1   not checked",
          "pipx      black     24.1.0    –        not checked", "cargo     ripgrep   14.1.0    –        not checked",
          "3 packages · 0 outdated · 3 not checked · 0 pinned"}},
        {"de",
         {"Cargo     ok       1.80.0         1   nicht geprüft",
          "pipx      black     24.1.0    –         nicht geprüft",
          "3 Pakete · 0 veraltet · 3 nicht geprüft · 0 gepinnt"}},
    };
    for (const auto& c : cases) {
        auto table = run({"scan", "-m", "pipx", "-m", "cargo"}, c.language);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        for (const auto& line : c.lines) EXPECT_TRUE(text::contains(table.out, line)) << line << "\n" << table.out;
        EXPECT_FALSE(text::contains(table.out, "current")) << table.out;
    }
    for (const auto& [language, line] :
         {std::pair<std::string, std::string>{"en", "  Outdated           not checked\n"},
          {"de", "  Veraltet              nicht geprüft\n"}}) {
        auto info = run({"info", "cargo:ripgrep"}, language);
        EXPECT_TRUE(text::contains(info.out, line)) << info.out;
    }
    auto report = BrindlewickJSON::parse(run({"scan", "-m", "pipx", "-m", "cargo", "--json"}).out);
    for (const auto& manager : report["managers"])
        if (manager["available"] == true) EXPECT_TRUE(manager["outdatedCount"].is_null()) << manager;

    // The handbook says what the tool does for them.
    for (const auto& [language, said] : {std::pair<std::string, std::string>{"en", "Newer versions: not checked"},
                                         {"de", "Neuere Versionen: werden nicht geprüft"}}) {
        auto guide = run({"guide", "managers"}, language);
        EXPECT_TRUE(text::contains(guide.out, said)) << guide.out;
        EXPECT_FALSE(text::contains(guide.out, "crates registry")) << guide.out;
        EXPECT_FALSE(text::contains(guide.out, "Crates-Registry")) << guide.out;
    }
}

TEST_F(ManagerStatesTest, ASkippedOutdatedCheckIsNotCheckedInsteadOfNoneOutdated) {
    FakeProgram npm{dir / "bin", "npm"};
    npm.on("--version", {"10.2.0\n"});
    npm.on("ls --global --depth=0 --json", {R"({"dependencies":{"typescript":{"version":"5.4.5"}}})"});
    npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    FakeProgram pip{dir / "bin", "pip3"};
    pip.on("--version", {"pip 24.0 from /x (python 3.12)\n"});
    pip.on("list --verbose --format=json", {R"([{"name":"requests","version":"2.31.0","location":"/x"}])"});
    pip.on("list --not-required --format=json", {R"([{"name":"requests","version":"2.31.0"}])"});

    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"en",
         {"npm (global)   ok       10.2.0           1   not checked",
          "pip            ok       24.0             1   not checked"}},
        {"de", {"npm (global)   ok       10.2.0         1   nicht geprüft"}},
    };
    for (const auto& [language, lines] : cases) {
        auto table = run({"scan", "-m", "npm", "-m", "pip", "--skip-outdated"}, language);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        for (const auto& line : lines) EXPECT_TRUE(text::contains(table.out, line)) << line << "\n" << table.out;
    }
    auto report = BrindlewickJSON::parse(run({"scan", "-m", "npm", "-m", "pip", "--skip-outdated", "--json"}).out);
    for (const auto& manager : report["managers"]) EXPECT_TRUE(manager["outdatedCount"].is_null()) << manager;
    for (const auto& package : report["packages"]) EXPECT_EQ(package["outdatedChecked"], false) << package;
    EXPECT_TRUE(callsOf(npm, "outdated").empty());

    // With the check the count is what it found.
    npm.on("outdated --global --json", {"{}"});
    pip.on("list --outdated --format=json", {"[]"});
    auto checked = BrindlewickJSON::parse(run({"scan", "-m", "npm", "-m", "pip", "--json"}).out);
    for (const auto& manager : checked["managers"]) EXPECT_EQ(manager["outdatedCount"], 0) << manager;
    ASSERT_EQ(checked["packages"].size(), 2u) << checked;
    for (const auto& package : checked["packages"]) {
        EXPECT_EQ(package["isOutdated"], false) << package;
        EXPECT_EQ(package["outdatedChecked"], true) << package;
    }
    auto details = BrindlewickJSON::parse(run({"info", "npm:typescript", "--json"}).out);
    EXPECT_EQ(details["package"]["outdatedChecked"], true) << details;
}

TEST_F(ManagerStatesTest, ADryRunLeavesNoHistory) {
    pipx = FakeProgram(dir / "bin", "pipx");
    pipx.on("--version", {"1.4.3\n"}).on("list --json", {"", "pipx: the shared libraries are gone\n", 1});
    for (const Args& arguments : {Args{"update", "--all", "-m", "pipx", "--dry-run"},
                                  Args{"update", "--all", "-m", "pipx", "--dry-run", "--json"},
                                  Args{"update", "--all", "--dry-run", "-m", "pipx", "-m", "cargo"}}) {
        auto result = run(arguments);
        EXPECT_EQ(result.exitCode, 1) << text::join(arguments, " ") << "\n" << result.out << result.err;
        EXPECT_EQ(history()["total"], 0) << text::join(arguments, " ");
    }
    // The same action for real is history.
    EXPECT_EQ(run({"update", "--all", "-m", "pipx"}).exitCode, 1);
    auto entries = history();
    ASSERT_EQ(entries["total"], 1);
    EXPECT_EQ(entries["entries"][0]["command"], "brindlewick update --all -m pipx");
}

// A look-up of newer versions that could not be made (the editors' gallery, an app's update feed or Deno's
// registry out of reach) leaves the packages listed and not checked, with the reason as a warning: never
// "Outdated: no", never counted among the current ones, and `check` reports it. The gallery's and the
// registry's addresses are the test driver's.
TEST_F(ManagerStatesTest, PackagesWhoseGalleryOrFeedCannotBeReachedAreNotChecked) {
    FakeProgram code{dir / "bin", "code"};
    FakeProgram deno{dir / "bin", "deno"};
    deno.on("--version", {"deno 2.1.4 (stable, release, aarch64-apple-darwin)\n"});
    dir.write("home/.deno/bin/serve", "#!/bin/sh\n# generated by deno install\n"
                                      "exec deno run --allow-net jsr:@std/http@1.0.0/file-server \"$@\"\n");
    dir.write("home/.vscode/extensions/extensions.json", R"([{"identifier":{"id":"pub.ext"},"version":"1.0.0"}])");
    LoopbackServer feeds;
    feeds.answer("/gone.xml", "", 404);
    dir.write("home/Applications/Gone.app/Contents/Info.plist",
              R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
              "<key>CFBundleName</key><string>Gone</string><key>CFBundleShortVersionString</key><string>1.0</string>"
              "<key>SUFeedURL</key><string>" +
                  feeds.base() + "/gone.xml</string></dict></plist>");
    auto env = environment;
    env["BRINDLEWICK_LANG"] = "en";
    env["BRINDLEWICK_TEST_ENDPOINT_marketplace"] = "http://127.0.0.1:1";
    env["BRINDLEWICK_TEST_ENDPOINT_jsr"] = "http://127.0.0.1:1";
    env["BRINDLEWICK_TEST_ENDPOINT_github"] = "http://127.0.0.1:1";
    auto driver = [&env](const Args& arguments) { return runConfined(arguments, env); };

    auto table = driver({"scan", "-m", "vscode", "-m", "app", "-m", "deno"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const char* name : {"pub.ext", "Gone", "serve"})
        EXPECT_TRUE(text::contains(lineWith(table.out, std::string(" ") + name + " "), "not checked")) << table.out;
    EXPECT_TRUE(text::contains(table.out, "3 packages · 0 outdated · 3 not checked")) << table.out;
    // One warning for each: the gallery that refused, the feed that is gone, the registry out of reach.
    auto named = [](const std::string& err) {
        auto lines = text::split(err, "\n");
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [](const std::string& line) { return text::contains(line, "127.0.0.1"); }));
    };
    EXPECT_EQ(named(table.err), 3u) << table.err;
    EXPECT_TRUE(text::contains(table.err, "1 of 1 update feeds could not be read")) << table.err;

    auto report = BrindlewickJSON::parse(driver({"scan", "-m", "vscode", "-m", "app", "-m", "deno", "--json"}).out);
    std::size_t available = 0;
    for (const auto& manager : report["managers"]) {
        if (manager["available"] != true) continue;
        ++available;
        EXPECT_TRUE(manager["outdatedCount"].is_null()) << manager;
        EXPECT_FALSE(manager["error"].is_null()) << manager;
    }
    EXPECT_EQ(available, 3u) << report["managers"];
    // Each package says so itself: "isOutdated": false is no "current" then.
    ASSERT_EQ(report["packages"].size(), 3u) << report;
    for (const auto& package : report["packages"]) {
        EXPECT_EQ(package["isOutdated"], false) << package;
        EXPECT_EQ(package["outdatedChecked"], false) << package;
    }

    auto info = driver({"info", "vscode:pub.ext"});
    EXPECT_TRUE(text::endsWith(lineWith(info.out, "  Outdated "), "not checked")) << info.out;
    auto details = BrindlewickJSON::parse(driver({"info", "vscode:pub.ext", "--json"}).out);
    EXPECT_EQ(details["package"]["outdatedChecked"], false) << details;

    auto check = driver({"check", "--timeout", "5"});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(named(check.err), 3u) << check.err;
    EXPECT_TRUE(text::contains(check.err, "update feeds could not be read")) << check.err;
}

// Whether a package's newest version was checked is the package's own fact, not its manager's: beside a feed
// or a registry that failed, the app whose feed answered and the Deno program whose registry answered are
// checked ("current"), and an app without an update feed is never checked, failure or not. The table, the
// summary, `info` and the JSON say the same.
TEST_F(ManagerStatesTest, EachPackageSaysWhetherItsOwnNewestVersionWasChecked) {
    LoopbackServer server;
    server.answer("/cur.xml", R"(<rss xmlns:sparkle="s"><channel><item><enclosure sparkle:version="1" )"
                              R"(sparkle:shortVersionString="1.0"/></item></channel></rss>)");
    server.answer("/gone.xml", "", 404);
    // A feed whose answer is a web page, not an appcast, says nothing of the app's releases.
    server.answer("/page.xml", "<html><body><p>Sign in</body></html>");
    server.answer("/@std/http/meta.json", R"({"latest":"1.0.0"})");
    server.answer("/@std/fmt/meta.json", "", 500);
    auto app = [&](const std::string& name, const std::string& feed) {
        std::string feedKey = feed.empty() ? "" : "<key>SUFeedURL</key><string>" + server.base() + feed + "</string>";
        dir.write("home/Applications/" + name + ".app/Contents/Info.plist",
                  R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleName</key>)"
                  "<string>" +
                      name +
                      "</string><key>CFBundleShortVersionString</key><string>1.0</string>"
                      "<key>CFBundleVersion</key><string>1</string>" +
                      feedKey + "</dict></plist>");
    };
    app("Cur", "/cur.xml");
    app("Gone", "/gone.xml");
    app("Page", "/page.xml");
    app("NoFeed", "");
    FakeProgram deno{dir / "bin", "deno"};
    deno.on("--version", {"deno 2.1.4 (stable, release, aarch64-apple-darwin)\n"});
    dir.write("home/.deno/bin/serve", "#!/bin/sh\n# generated by deno install\n"
                                      "exec deno run --allow-net jsr:@std/http@1.0.0/file-server \"$@\"\n");
    dir.write("home/.deno/bin/fmt", "#!/bin/sh\n# generated by deno install\n"
                                    "exec deno run jsr:@std/fmt@1.0.0/cli \"$@\"\n");
    auto env = environment;
    env["BRINDLEWICK_TEST_ENDPOINT_jsr"] = server.base();
    auto driver = [&env](const Args& arguments, const std::string& language = "en") {
        auto own = env;
        own["BRINDLEWICK_LANG"] = language;
        return runConfined(arguments, own);
    };
    auto byName = [](const json& report) {
        std::map<std::string, json> packages;
        for (const auto& package : report["packages"]) packages[package["name"]] = package;
        return packages;
    };
    std::string noFeed = (dir / "home/Applications/NoFeed.app").string();

    auto report = BrindlewickJSON::parse(driver({"scan", "-m", "app", "-m", "deno", "--json"}).out);
    auto packages = byName(report);
    ASSERT_EQ(packages.size(), 6u) << report;
    EXPECT_EQ(packages["Cur"]["latestVersion"], "1.0") << packages["Cur"];
    for (const auto& [name, checked] : std::map<std::string, bool>{
             {"Cur", true}, {"Gone", false}, {"Page", false}, {"NoFeed", false}, {"serve", true}, {"fmt", false}}) {
        EXPECT_EQ(packages[name]["outdatedChecked"], checked) << packages[name];
        EXPECT_EQ(packages[name]["isOutdated"], false) << packages[name];
    }
    EXPECT_TRUE(packages["NoFeed"]["latestVersion"].is_null()) << packages["NoFeed"];

    const std::pair<std::string, std::string> words[] = {{"en", "not checked"}, {"de", "nicht geprüft"}};
    for (const auto& [language, notChecked] : words) {
        auto table = driver({"scan", "-m", "app", "-m", "deno"}, language);
        ASSERT_EQ(table.exitCode, 0) << table.err;
        // The page is named as a feed that could not be read, beside the one that is gone.
        EXPECT_TRUE(text::contains(table.err, language == "en" ? "2 of 3 update feeds could not be read"
                                                               : "2 von 3 Update-Feeds konnten nicht gelesen werden"))
            << table.err;
        for (const char* name : {" Cur ", " serve "})
            EXPECT_FALSE(text::contains(lineWith(table.out, name), notChecked)) << name << "\n" << table.out;
        for (const char* name : {" Gone ", " Page ", " NoFeed ", " fmt "})
            EXPECT_TRUE(text::contains(lineWith(table.out, name), notChecked)) << name << "\n" << table.out;
        EXPECT_TRUE(text::contains(table.out, language == "en" ? "6 packages · 0 outdated · 4 not checked"
                                                               : "6 Pakete · 0 veraltet · 4 nicht geprüft"))
            << table.out;
    }
    auto outdatedLine = [&](const std::string& id, const std::string& language) {
        return lineWith(driver({"info", id}, language).out, language == "en" ? "  Outdated " : "  Veraltet ");
    };
    EXPECT_TRUE(text::endsWith(outdatedLine("app:" + noFeed, "en"), " not checked"));
    EXPECT_TRUE(text::endsWith(outdatedLine("app:" + noFeed, "de"), " nicht geprüft"));
    EXPECT_TRUE(text::endsWith(outdatedLine("app:" + (dir / "home/Applications/Cur.app").string(), "en"), " no"));
    EXPECT_TRUE(text::endsWith(outdatedLine("deno:serve", "de"), " nein"));

    // Without the failing feeds, nothing is looked up for the app without one all the same; the manager counts
    // what its checked apps are: none outdated. With the app without a feed alone, nothing was checked.
    fs::remove_all(dir / "home/Applications/Gone.app");
    fs::remove_all(dir / "home/Applications/Page.app");
    auto apps = BrindlewickJSON::parse(driver({"scan", "-m", "app", "--json"}).out);
    EXPECT_EQ(apps["managers"][0]["outdatedCount"], 0) << apps["managers"];
    auto alone = byName(apps);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone["NoFeed"]["outdatedChecked"], false) << alone["NoFeed"];
    EXPECT_EQ(alone["Cur"]["outdatedChecked"], true) << alone["Cur"];
    auto details = BrindlewickJSON::parse(driver({"info", "app:" + noFeed, "--json"}).out);
    EXPECT_EQ(details["package"]["outdatedChecked"], false) << details;
    EXPECT_TRUE(text::endsWith(outdatedLine("app:" + noFeed, "en"), " not checked"));
    fs::remove_all(dir / "home/Applications/Cur.app");
    auto unchecked = BrindlewickJSON::parse(driver({"scan", "-m", "app", "--json"}).out);
    EXPECT_TRUE(unchecked["managers"][0]["outdatedCount"].is_null()) << unchecked["managers"];
    EXPECT_TRUE(text::contains(lineWith(driver({"scan", "-m", "app"}).out, "Manual Apps"), "not checked"));
}

// A newest-version answer that cannot be read (a page of HTML, an error text or a line of another shape where uv's,
// gem's, mas's or MacPorts' outdated list belongs, Composer's "{}", a newest version that is no version) leaves the
// manager's packages not checked, named in its warning, never current: in the table, in `info` and in `check`.
TEST(NewestVersionAnswers, OnesThatCannotBeReadAreNotChecked) {
    struct Case {
        std::string manager; // as -m names it; the fake program of the same name
        std::string version; // the arguments that ask for the manager's version
        std::map<std::string, FakeResponse> listing;
        std::string query; // the newest-version query
        std::string answer;
        std::string package;
        std::string warned;
    };
    const std::map<std::string, FakeResponse> uvTools{
        {"tool list --show-paths --show-with", {"ruff v0.4.2\n- ruff\n"}}};
    const std::map<std::string, FakeResponse> composerPackages{
        {"global show --direct --format=json --no-interaction",
         {R"({"installed":[{"name":"a/b","version":"1.0.0"}]})"}}};
    const std::map<std::string, FakeResponse> gems{{"list --local", {"\n*** LOCAL GEMS ***\n\nrake (13.1.0)\n"}},
                                                   {"environment gemdir", {"{dir}/gems\n"}}};
    const std::map<std::string, FakeResponse> ports{{"-q installed", {"  zlib @1.3_0 (active)\n"}},
                                                    {"-q echo requested", {"zlib\n"}}};
    const std::string composerOutdated = "global outdated --direct --format=json --no-interaction";
    const Case cases[] = {
        {"uv", "--version", uvTools, "tool list --outdated", "<html><body>502 Bad Gateway</body></html>\n", "uv:ruff",
         "<html><body>502 Bad Gateway</body></html>"},
        {"uv", "--version", uvTools, "tool list --outdated", "error: failed to fetch the index\n", "uv:ruff",
         "error: failed to fetch the index"},
        // uv's outdated list holds only "<tool> v<version> [latest: <version>]" lines and their "- " lines: a
        // line of another shape that merely starts with a word and a "v<x>" is no tool.
        {"uv", "--version", uvTools, "tool list --outdated", "Checking v0.5.0 of tools\n", "uv:ruff",
         "Checking v0.5.0 of tools"},
        {"uv", "--version", uvTools, "tool list --outdated", "ruff v0.4.2\n- ruff\n", "uv:ruff", "ruff v0.4.2"},
        {"composer", "--version", composerPackages, composerOutdated, "{}", "composer:a/b", "composer global outdated"},
        {"composer", "--version", composerPackages, composerOutdated,
         R"({"installed":[{"name":"a/b","version":"1.0.0","latest":"--force","latest-status":"update-possible"}]})",
         "composer:a/b", "the newest version given for composer:a/b is no version: “--force”"},
        {"gem", "--version", gems, "outdated", "<html>502</html>\n", "gem:rake",
         "Unexpected output from `gem outdated`: unreadable line “<html>502</html>”"},
        {"mas",
         "version",
         {{"list", {"497799835 Xcode (15.0)\n"}}},
         "outdated",
         "409183694 Keynote (14.0 -> 14.1)\nError: The operation couldn’t be completed.\n",
         "mas:497799835",
         "Unexpected output from `mas outdated`: unreadable line “Error: The operation couldn’t be completed.”"},
        {"port", "version", ports, "-q outdated", "Error: Failed to parse file sysutils/x/Portfile\n", "port:zlib",
         "Unexpected output from `port outdated`: unreadable line “Error: Failed to parse file sysutils/x/Portfile”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manager + " answering " + c.answer);
        TempDir dir;
        auto environment = isolatedEnvironment(dir);
        environment["COLUMNS"] = "200";
        FakeProgram program{dir / "bin", c.manager};
        program.on(c.version, {c.manager + " 1.0.0\n"});
        for (auto [arguments, response] : c.listing) {
            if (auto at = response.stdoutText.find("{dir}"); at != std::string::npos)
                response.stdoutText.replace(at, 5, dir.path().string());
            program.on(arguments, response);
        }
        program.on(c.query, {c.answer});

        auto report = BrindlewickJSON::parse(runBinary({"scan", "-m", c.manager, "--json"}, environment).out);
        ASSERT_EQ(report["packages"].size(), 1u) << report;
        EXPECT_EQ(report["packages"][0]["id"], c.package) << report;
        EXPECT_TRUE(report["packages"][0]["latestVersion"].is_null()) << report;
        EXPECT_EQ(report["packages"][0]["outdatedChecked"], false) << report;
        bool found = false;
        for (const auto& manager : report["managers"]) {
            if (manager["kind"] != c.manager) continue;
            found = true;
            EXPECT_TRUE(manager["outdatedCount"].is_null()) << manager;
            EXPECT_TRUE(manager["error"].is_string() && text::contains(manager["error"].get<std::string>(), c.warned))
                << manager;
        }
        EXPECT_TRUE(found) << report;
        auto table = runBinary({"scan", "-m", c.manager}, environment);
        EXPECT_TRUE(text::contains(table.out, "not checked")) << table.out;
        EXPECT_FALSE(text::contains(table.out, "current")) << table.out;
        auto info = runBinary({"info", c.package}, environment);
        EXPECT_TRUE(text::endsWith(lineWith(info.out, "  Outdated "), "not checked")) << info.out;
        auto check = runConfined({"check", "--timeout", "5"}, environment);
        EXPECT_TRUE(text::contains(check.err, c.warned)) << check.err;
    }
}

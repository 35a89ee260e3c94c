// The JSON the built binary prints, checked against the schema the handbook names for it: each document a
// user gets from `--json` validates, and a copy with an always-written key dropped does not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "SchemaValidation.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick::testing;
namespace text = brindlewick::text;
namespace fs = std::filesystem;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

// Builds one entry of brew's formula listing as text, so SetUp can join entries with commas inside
// a formulae array. The one version goes in twice, as stable and as installed: formula("wget",
// "1.24.5", true) describes a wget that the listing itself shows as up to date. onRequest marks a
// formula the user asked for, as against one that came in as a dependency.
std::string formula(const std::string& name, const std::string& version, bool onRequest,
                    const std::vector<std::string>& dependencies = {}) {
    // Braces holding only pairs that start with a string become a JSON object. The installed list
    // therefore goes through json::array, which keeps its single object wrapped in a list.
    return json{{"name", name},
                {"full_name", name},
                {"desc", name + " tool"},
                {"versions", {{"stable", version}}},
                {"dependencies", dependencies},
                {"installed", json::array({json{{"version", version}, {"installed_on_request", onRequest}}})}}
        .dump();
}

// Returns the text of a whole pack file in which only the host name and the packages vary, so two
// files made here differ just where a test wants them to. The empty pins list goes through
// json::array() to be written as [], since empty braces would give null.
std::string packfile(const std::string& hostname, const std::vector<json>& packages) {
    return json{{"format", "brindlewick-packfile"},
                {"schemaVersion", 2},
                {"exportedAt", "2026-12-01T10:00:00Z"},
                {"tool", {{"name", "brindlewick"}, {"version", "0.65.2"}}},
                {"host", {{"hostname", hostname}, {"osVersion", "15.1.0"}, {"architecture", "arm64"}}},
                {"packages", packages},
                {"pins", json::array()}}
        .dump(2);
}

// The spec key is written with a null value and not left out, so every entry has the same five
// keys whatever its version.
json packfileEntry(const std::string& identifier, const std::string& version) {
    return {
        {"manager", "brew"}, {"identifier", identifier}, {"name", identifier}, {"version", version}, {"spec", nullptr}};
}

// The document with the member at `pointer` removed.
json without(json document, const std::string& pointer) {
    // Splits the pointer into the object to change and the key to drop: "/toInstall/0/version"
    // gives "/toInstall/0" and "version", while "/canSwitch" has an empty parent, which is the
    // whole document. The document is a copy, so the caller's stays complete for its own case. A
    // list on the way must hold the indexed element: on an empty one the lookup makes a null, and
    // erasing a key from null throws. Keys containing / or ~ would need escaping first.
    json::json_pointer path(pointer);
    document[path.parent_pointer()].erase(path.back());
    return document;
}

// Fixture with faked brew and pipx, whose answers are keyed by the exact arguments of a call.
// Members are built in the order they are declared, and environment and both programs are made
// from dir, so dir has to stay first.
struct SchemaTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    FakeProgram pipx{dir / "bin", "pipx"};

    void SetUp() override {
        brew.on("--version", {"Homebrew 4.4.0\n"});
        // wget was asked for and needs openssl@3, which was not asked for. That one edge gives the
        // why and dependents commands something to report, and the uses answers below tell the
        // same story from the other side.
        brew.on("info --json=v2 --installed --formula",
                {"{\"formulae\":[" + formula("wget", "1.24.5", true, {"openssl@3"}) + "," +
                 formula("openssl@3", "3.3.0", false) + "]}"});
        brew.on("info --json=v2 --installed --cask", {R"({"casks":[]})"});
        brew.on("uses --installed openssl@3", {"wget\n"});
        brew.on("uses --installed wget", {""});
        // Asked about wget alone, the fake names 1.25.0 as stable, while the installed listing has
        // 1.24.5.
        brew.on(
            "info --json=v2 --formula wget",
            {R"({"formulae":[{"name":"wget","full_name":"wget","versions":{"stable":"1.25.0"},"versioned_formulae":[]}]})"});
        // jq can be looked up but is not in the installed listing, so a dry run of its install has
        // a package to plan.
        brew.on(
            "info --json=v2 --formula jq",
            {R"({"formulae":[{"name":"jq","full_name":"jq","versions":{"stable":"1.7.1"},"versioned_formulae":[]}]})"});
        pipx.on("--version", {"1.7.1\n"});
        // One pipx environment with one injected package, mkdocs-material, which is an extra for
        // the extras command to find.
        pipx.on("list --json",
                {R"({"venvs":{"mkdocs":{"metadata":{"main_package":{"package":"mkdocs","package_version":"1.6.0"},
                     "injected_packages":{"mkdocs-material":{"package":"mkdocs-material","package_version":"9.5"}}}}}})"});
    }

    // Runs the command and returns its parsed output. Failures are recorded without stopping,
    // because gtest's fatal assertions work only in functions that return void. After unreadable
    // output the caller gets a null document, so it must check the kind of a document before
    // reaching into it.
    json printed(const Args& arguments) {
        // Commands without -m ask every manager: confined to the test's PATH, this machine's own stay out of it.
        auto result = runConfined(arguments, environment);
        // A wrong exit code does not keep the output from being parsed, so one run can report both
        // problems.
        EXPECT_EQ(result.exitCode, 0) << text::join(arguments, " ") << "\n" << result.err;
        try {
            return brindlewick::BrindlewickJSON::parse(result.out);
        } catch (const std::exception&) {
            ADD_FAILURE() << text::join(arguments, " ") << " printed no JSON: " << result.out << result.err;
            return json();
        }
    }
};

TEST_F(SchemaTest, WhatTheBinaryPrintsValidatesAndAWrittenKeyIsRequired) {
    // Together the two files cover each outcome of a comparison: wget is in both with different
    // versions, ack only on the left and jq only on the right.
    dir.write("home/Left.json", packfile("office", {packfileEntry("wget", "1.24.5"), packfileEntry("ack", "3.0")}));
    dir.write("home/Right.json", packfile("laptop", {packfileEntry("wget", "1.25.0"), packfileEntry("jq", "1.7")}));
    // Without a pin the pins document would be an empty list, and there would be no first entry to
    // take pinnedAt from.
    ASSERT_EQ(runBinary({"pin", "brew:wget"}, environment).exitCode, 0);

    json versions = printed({"versions", "brew:wget", "--json"});
    json why = printed({"why", "brew:openssl@3", "--json"});
    json dependents = printed({"dependents", "brew:openssl@3", "brew:wget", "--json"});
    json comparison =
        printed({"compare", (dir / "home/Left.json").string(), (dir / "home/Right.json").string(), "--json"});
    json pins = printed({"pins", "--json"});
    json managers = printed({"managers", "list", "--json"});
    json plan = printed({"install", "brew:jq", "--dry-run", "--json"});
    json services = printed({"services", "list", "--json"});
    json extras = printed({"extras", "pipx:mkdocs", "--json"});
    json doctor = printed({"doctor", "check", "--json", "-m", "brew"});
    json conflicts = printed({"conflicts", "list", "--json"});

    // These checks stop the test before the table below is built. It indexes into the documents
    // with paths such as "/0/pinnedAt" and "/requiredBy/0/cycle", which need a list with at least
    // one element.
    ASSERT_TRUE(why.is_object() && dependents.is_array() && pins.is_array() && managers.is_array() &&
                extras.is_array());
    ASSERT_FALSE(pins.empty());
    ASSERT_FALSE(managers.empty());
    // The entry expected here comes from wget, the formula that lists openssl@3 as a dependency.
    ASSERT_FALSE(why["requiredBy"].empty()) << why;
    // Each case gives a schema, a document, whether it should validate, and a label for the
    // failure message. Most schemas come in pairs: the printed document must pass, and the same
    // one short of a key must fail, which shows that the schema really demands the key. For edits
    // the failing document is a list holding a number instead.
    std::vector<SchemaCase> cases = {
        {"version-list", versions, true, "versions"},
        {"version-list", without(versions, "/canSwitch"), false, "versions without canSwitch"},
        {"why-report", why, true, "why"},
        {"why-report", without(why, "/requiredBy/0/cycle"), false, "why without a child's cycle"},
        {"dependents", dependents, true, "dependents"},
        {"dependents", without(dependents, "/0/blockedReason"), false, "dependents without blockedReason"},
        {"packfile-comparison", comparison, true, "compare"},
        {"packfile-comparison", without(comparison, "/differentVersions"), false, "compare without differentVersions"},
        {"pins", pins, true, "pins"},
        {"pins", without(pins, "/0/pinnedAt"), false, "pins without pinnedAt"},
        {"manager-list", managers, true, "managers list"},
        {"manager-list", without(managers, "/0/executablePath"), false, "managers list without executablePath"},
        {"install-plan", plan, true, "install --dry-run"},
        {"install-plan", without(plan, "/toInstall/0/version"), false, "install plan without an entry's version"},
        {"service-list", services, true, "services list"},
        {"edits", extras, true, "extras"},
        {"edits", json::array({1}), false, "extras holding a number"},
        {"doctor-report", doctor, true, "doctor"},
        {"conflict-report", conflicts, true, "conflicts"},
    };
    // Every key a doctor or conflicts report always writes is required: dropping any one fails.
    for (const auto& [schema, document] : {std::pair<std::string, json>{"doctor-report", doctor},
                                           std::pair<std::string, json>{"conflict-report", conflicts}}) {
        // Adds one failing case for each top-level key, taken from the document itself, so a key
        // added to a report later is covered without a change here.
        for (const auto& item : document.items())
            cases.push_back({schema, without(document, "/" + item.key()), false, schema + " without " + item.key()});
        // The same for keys one level down, using the first element of each list. The names serve
        // both reports, so a list may be absent or empty. The contains test must come first,
        // because indexing a const document with a missing key is undefined.
        for (const char* list : {"checks", "findings", "path", "fixes"})
            if (document.contains(list) && !document[list].empty())
                for (const auto& item : document[list][0].items())
                    cases.push_back({schema, without(document, "/" + std::string(list) + "/0/" + item.key()), false,
                                     schema + " without " + list + "[0]." + item.key()});
    }
    // All cases go through one call, and "done" alone means that each came out as its flag says.
    // Anything else in the text is a mismatch, which gtest then prints.
    EXPECT_EQ(schemaMismatches(dir, cases), "done\n");
}

// Every command that takes --json, run the way a user runs it, in English and German: each printed document
// (or each NDJSON line of an action) validates against the schema named beside it. A command with --json
// missing from the table, or a schema file missing from schemas/, fails the test.
struct EveryOutput : SchemaTest {
    LoopbackServer registries; // answers nothing: no outside address is asked
    // Shares the bin folder with brew and pipx, so the same PATH finds all three.
    FakeProgram docker{dir / "bin", "docker"};

    void SetUp() override {
        // This override replaces the base version, so the brew and pipx answers exist only if it
        // is called here. The lines below add to them.
        SchemaTest::SetUp();
        // Each registry has a variable of its own, such as BRINDLEWICK_TEST_ENDPOINT_pypi, and all
        // of them point at the one loopback server. The names are joined on as spelled, capitals
        // included.
        for (const char* name :
             {"github", "pypi", "anaconda", "metacpan", "marketplace", "openvsx", "artifacthub", "rubygems", "crates",
              "packagist", "appstore", "jsr", "jsrAPI", "denoCDN", "nugetContent", "nugetSearch", "homebrewAPI", "osv"})
            environment[std::string("BRINDLEWICK_TEST_ENDPOINT_") + name] = registries.base();
        environment["BRINDLEWICK_TEST_PATH_ONLY"] = "1";
        // The background cases switch the check on and off without a dry run, so the folders for
        // agents and logs are placed inside the temporary one.
        environment["BRINDLEWICK_LAUNCHAGENTS_DIR"] = (dir / "agents").string();
        environment["BRINDLEWICK_NO_LAUNCHCTL"] = "1";
        environment["BRINDLEWICK_LOG_DIR"] = (dir / "logs").string();
        environment["BRINDLEWICK_TEST_LAUNCHCTL"] = (dir / "fake/launchctl").string();
        // Docker is there, its daemon is not running.
        docker.on("--version", {"Docker version 27.3.1, build ce12230\n"});
        // Any docker call except --version prints nothing on standard output, puts this message on
        // standard error and exits with 1.
        docker.otherwise({"", "Cannot connect to the Docker daemon at unix:///var/run/docker.sock.\n", 1});
        // The log path depends on the temporary folder, so the JSON is assembled from raw strings
        // around it. It names the redis.log written below, which gives the services log case a
        // line to show.
        brew.on("services info --all --json",
                {R"([{"name":"redis","status":"started","running":true,"registered":true,"pid":812,"user":"me",)"
                 R"("log_path":")" +
                 (dir / "redis.log").string() + R"("}])"});
        // The tap remove case names this tap, homebrew/core.
        brew.on("tap-info --json --installed",
                {R"([{"name":"homebrew/core","official":true,"formula_names":["wget"]}])"});
        dir.write("redis.log", "Ready to accept connections\n");
        // Only the support folder of the app is created, with no app beside it. The leftovers case
        // searches for the word Tablecraft, which is part of the folder's name.
        dir.write("home/Library/Application Support/com.tablecraft.mac/db.sqlite", "data");
        // The label equals the file name without its extension, and it is the name that the
        // autostart cases pass.
        dir.write("home/Library/LaunchAgents/com.example.sync.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>Label</key><string>com.example.sync</string>"
                  "<key>ProgramArguments</key><array><string>/bin/echo</string></array></dict></plist>");
        // The folder name 0a1b2c3d is the key that the npx-cache clear case passes, so the two
        // have to change together.
        dir.write("home/.npm/_npx/0a1b2c3d/package.json", R"({"dependencies":{"cowsay":"1.6.0"}})");
        // The same left file as in the test above, but the right one has no jq here, so the
        // comparison finds one changed package and one that is only on the left.
        dir.write("home/Left.json", packfile("office", {packfileEntry("wget", "1.24.5"), packfileEntry("ack", "3.0")}));
        dir.write("home/Right.json", packfile("laptop", {packfileEntry("wget", "1.25.0")}));
    }

    // Through the test program, whose registries are the loopback server; `shipped` runs the tool itself.
    RunResult runIn(const Args& arguments, const std::string& language, bool shipped = false) {
        // Works on a copy of the environment, so the language of one run does not carry over to
        // the next.
        auto env = environment;
        env["BRINDLEWICK_LANG"] = language;
        return runProgram(shipped ? BRINDLEWICK_BINARY : BRINDLEWICK_ENGINE_DRIVER, arguments, env);
    }
};

TEST_F(EveryOutput, ValidatesAgainstItsSchemaInEnglishAndGerman) {
    // One row of the table. The defaults suit a command that prints a single document and
    // succeeds, so most rows give only arguments and schema. A row ending in true, 1 prints events
    // and exits with 1, and one ending in false, 1 prints a document and exits with 1.
    struct Case {
        Args arguments;
        std::string schema;
        // Actions print one event a line; everything else one document.
        bool events = false;
        // A command that ends with an error may print nothing: the error is named on standard error.
        int exitCode = 0;
        // The test program's own `update` runs plan files: the tool's is asked as it ships.
        bool shipped = false;
    };
    // Makes the pack file arguments absolute, so they do not depend on the folder the program runs
    // in.
    const std::string home = (dir / "home").string();
    // In order: the state an earlier command leaves (a pin, a note, a history entry) is what a later one prints.
    const std::vector<Case> cases = {
        {{"scan", "--json"}, "scan-report"},
        {{"managers", "list", "--json"}, "manager-list"},
        {{"managers", "instances", "--json"}, "manager-instances"},
        {{"managers", "install", "pipx", "--plan", "--json"}, "manager-plan"},
        {{"update-managers", "--plan", "--json"}, "manager-plan"},
        {{"managers", "remove", "pipx", "--plan", "--json"}, "manager-removal-plan"},
        {{"info", "brew:wget", "--json"}, "package-details"},
        {{"search", "jq", "-m", "brew", "--json"}, "search-results"},
        {{"versions", "brew:wget", "--json"}, "version-list"},
        {{"changes", "brew:wget", "--json"}, "release-notes"},
        {{"check", "--json"}, "check-result"},
        {{"background", "enable", "--json"}, "background-status"},
        {{"background", "status", "--json"}, "background-status"},
        {{"background", "disable", "--json"}, "background-status"},
        // No cask list in this fixture: the apps are not checked, which the exit code says.
        {{"adoptable", "--json"}, "adoption-report", false, 1},
        {{"audit", "--json"}, "audit-report"},
        {{"licenses", "--json"}, "license-report"},
        {{"services", "list", "--json"}, "service-list"},
        {{"services", "log", "redis", "--json"}, "service-log"},
        {{"autostart", "list", "--json"}, "launch-items"},
        {{"autostart", "log", "com.example.sync", "--json"}, "service-log"},
        {{"leftovers", "Tablecraft", "--json"}, "leftover-report"},
        {{"disk", "--json"}, "disk-usage"},
        {{"cleanup", "--sizes", "--json"}, "cache-sizes"},
        {{"conflicts", "list", "--json"}, "conflict-report"},
        {{"doctor", "check", "-m", "brew", "--json"}, "doctor-report"},
        {{"install", "brew:jq", "--dry-run", "--json"}, "install-plan"},
        // The fake lists no jq afterwards: the install fails as not installed, its events as valid as ever.
        {{"install", "brew:jq", "--yes", "--json"}, "log-event", true, 1},
        {{"history", "list", "--json"}, "history"},
        {{"note", "brew:wget", "for", "downloads", "--json"}, "notes"},
        {{"note", "brew:wget", "--json"}, "notes"},
        {{"notes", "--json"}, "notes"},
        {{"profile", "list", "--json"}, "profiles"},
        {{"profile", "show", "Web", "--json"}, "profile"},
        {{"library", "--json"}, "library"},
        {{"extras", "pipx:mkdocs", "--json"}, "edits"},
        {{"tap", "list", "--json"}, "taps"},
        {{"dependents", "brew:openssl@3", "--json"}, "dependents"},
        {{"why", "brew:openssl@3", "--json"}, "why-report"},
        {{"unused", "--json"}, "usage-report"},
        {{"export", "-o", home + "/Exported.json", "--force", "--json"}, "export-result"},
        {{"import", home + "/Left.json", "--dry-run", "--json"}, "install-plan"},
        {{"pin", "brew:wget", "--json"}, "pins"},
        {{"pins", "--json"}, "pins"},
        {{"unpin", "brew:wget", "--json"}, "pins"},
        {{"autoupdate", "list", "--json"}, "auto-updates"},
        {{"compare", home + "/Left.json", home + "/Right.json", "--json"}, "packfile-comparison"},
        {{"npx-cache", "list", "--json"}, "npx-cache"},
        {{"resume", "--check", "--json"}, "interrupted-action"},
        {{"update", "--all", "-m", "docker", "--dry-run", "--json"}, "log-event", true, 0, true},
        // The actions, each as a dry run where it has one.
        {{"history", "show", "<the newest history entry>", "--json"}, "history"},
        {{"reinstall", "brew:wget", "--dry-run", "--json"}, "log-event", true},
        {{"rollback", "brew:wget", "--dry-run", "--json"}, "log-event", true, 1},
        {{"link", "brew:wget", "--dry-run", "--json"}, "log-event", true},
        {{"unlink", "brew:wget", "--dry-run", "--json"}, "log-event", true},
        {{"adopt", "app:" + home + "/Applications/Tablecraft.app", "--dry-run", "--json"}, "log-event", true, 1},
        {{"migrate", "pip:black", "--to", "pipx", "--dry-run", "--json"}, "log-event", true, 1},
        {{"services", "start", "redis", "--dry-run", "--json"}, "log-event", true},
        {{"services", "stop", "redis", "--dry-run", "--json"}, "log-event", true},
        {{"services", "restart", "redis", "--dry-run", "--json"}, "log-event", true},
        {{"services", "run", "redis", "--dry-run", "--json"}, "log-event", true},
        {{"services", "kill", "redis", "--dry-run", "--json"}, "log-event", true},
        {{"autostart", "disable", "com.example.sync", "--dry-run", "--json"}, "log-event", true},
        {{"autostart", "enable", "com.example.sync", "--dry-run", "--json"}, "log-event", true},
        {{"autostart", "remove", "com.example.sync", "--dry-run", "--json"}, "log-event", true},
        {{"conflicts", "fix", "1", "--dry-run", "--json"}, "log-event", true, 1},
        {{"conflicts", "undo", "--yes", "--json"}, "log-event", true, 1},
        {{"doctor", "fix", "brew-doctor", "-m", "brew", "--dry-run", "--json"}, "log-event", true, 1},
        {{"profile", "install", "Web", "--dry-run", "--json"}, "install-plan"},
        {{"reason", "brew:openssl@3", "--explicit", "--dry-run", "--json"}, "log-event", true},
        {{"variants", "port:curl", "--json"}, "port-variants", false, 1},
        {{"tap", "add", "me/tools", "--dry-run", "--json"}, "log-event", true},
        {{"tap", "remove", "homebrew/core", "--dry-run", "--json"}, "log-event", true},
        {{"uninstall", "brew:wget", "--yes", "--json"}, "log-event", true, 1},
        {{"cleanup", "--dry-run", "--json"}, "log-event", true},
        {{"npx-cache", "clear", "0a1b2c3d", "--dry-run", "--json"}, "npx-cache"},
        {{"remedy", "rustup-update", "--dry-run", "--json"}, "log-event", true, 1},
    };
    // Runs once, ahead of both languages: the profile cases need Web to exist with a package in
    // it, and the autoupdate list needs an entry. A failure here stops the test, since the later
    // rows would only fail as a consequence.
    for (const Args& setUp : {Args{"profile", "create", "Web"}, Args{"profile", "add", "Web", "brew:wget"},
                              Args{"autoupdate", "add", "brew:wget"}})
        ASSERT_EQ(runIn(setUp, "en").exitCode, 0) << text::join(setUp, " ");
    // Both rounds use the same temporary folder, so the German one starts from what the English
    // one left. The table allows for that: the pin is taken back by unpin, and export passes
    // --force because Exported.json already exists the second time.
    for (const char* language : {"en", "de"}) {
        std::vector<SchemaCase> documents;
        // Starts empty in each round, so the German round must find an entry in its own history
        // listing.
        std::string newestEntry;
        // Each row is copied because its placeholder argument gets replaced. The table itself
        // stays unchanged for the second language and for the coverage check at the end.
        for (Case c : cases) {
            // Matches only an argument that equals the placeholder as a whole. If no history entry
            // was found, it becomes an empty string, so the history list row has to stay ahead of
            // the history show row.
            std::replace(c.arguments.begin(), c.arguments.end(), std::string("<the newest history entry>"),
                         newestEntry);
            std::string shown = std::string(language) + ": " + text::join(c.arguments, " ");
            auto result = runIn(c.arguments, language, c.shipped);
            // Reading the second argument is fine because each history row has one. A new row with
            // the bare word history would need a size check here.
            if (c.arguments[0] == "history" && c.arguments[1] == "list") {
                // Output that cannot be parsed is passed over here, because the strict parse below
                // reports it with the command's name. The first entry of the list is taken as the
                // newest.
                auto entries = brindlewick::BrindlewickJSON::parseOrNothing(result.out);
                if (entries && !(*entries)["entries"].empty()) newestEntry = (*entries)["entries"][0]["id"];
            }
            EXPECT_EQ(result.exitCode, c.exitCode) << shown << "\n" << result.out << result.err;
            // Empty output is accepted only where the row expects an error. A command that should
            // succeed but prints nothing goes on to the parse and fails there.
            if (c.exitCode != 0 && result.out.empty()) continue;
            try {
                if (!c.events) {
                    documents.push_back({c.schema, brindlewick::BrindlewickJSON::parse(result.out), true, shown});
                    continue;
                }
                // Each line is parsed and checked as a document of its own, so an action that
                // prints three events adds three cases under the same label. Blank lines are
                // skipped. At the first line that is not JSON the rest of that output is dropped
                // and one failure is recorded.
                auto lines = text::splitLines(result.out);
                EXPECT_FALSE(lines.empty()) << shown;
                for (const auto& line : lines)
                    if (!line.empty())
                        documents.push_back({c.schema, brindlewick::BrindlewickJSON::parse(line), true, shown});
            } catch (const std::exception&) {
                ADD_FAILURE() << shown << " printed no JSON:\n" << result.out << result.err;
            }
        }
        // Validates everything a language printed in one go, after all its commands ran, so a
        // mismatch in an early row does not hide the later ones.
        EXPECT_EQ(schemaMismatches(dir, documents), "done\n") << language;
    }

    // Every command that takes --json is in the table: the completion script lists each command's options.
    auto script = runBinary({"--generate-completion-script", "bash"}, environment);
    ASSERT_EQ(script.exitCode, 0) << script.err;
    std::vector<std::string> withJSON;
    bool inOptions = false;
    // Reads the option table out of the bash script: nothing counts until the line that opens the
    // function ending in _options, and its first esac ends the search, so the branches of later
    // functions are not taken for commands.
    for (const auto& line : text::splitLines(script.out)) {
        if (text::endsWith(line, "_options() {")) inOptions = true;
        if (!inOptions) continue;
        if (text::trimmed(line) == "esac") break;
        // A branch looks like 'managers list') echo followed by the options. The text before the
        // match is the command path. The option is searched for only after it, so the path cannot
        // cause a hit.
        auto close = line.find(") echo ");
        if (close == std::string::npos || !text::contains(line.substr(close), "--json")) continue;
        std::string path = text::trimmed(line.substr(0, close));
        // Strips the quotes around a path. The root command is written as two quotes with nothing
        // between them, which leaves an empty path here.
        if (path.size() >= 2 && path.front() == '\'') path = path.substr(1, path.size() - 2);
        withJSON.push_back(path);
    }
    // Guards against passing for nothing: if the script's layout changed and the loop above
    // recognised no branches, the check below would have nothing to look at and would succeed.
    ASSERT_GT(withJSON.size(), 40u) << script.out;
    for (const auto& path : withJSON) {
        // The root takes the options of its default command, scan.
        auto words = path.empty() ? Args{"scan"} : text::split(path, " ", true);
        // A row covers a command when its arguments begin with the command's words and include
        // --json somewhere. So the path note is covered by note brew:wget --json, and managers
        // list needs a row that starts with both words.
        bool covered = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
            return c.arguments.size() >= words.size() && std::equal(words.begin(), words.end(), c.arguments.begin()) &&
                   std::find(c.arguments.begin(), c.arguments.end(), "--json") != c.arguments.end();
        });
        EXPECT_TRUE(covered) << "no case runs `" << path << " --json`";
    }
}

// Collects the schema names from the folder and from the guide text, then compares them as sets,
// so neither the order nor a repeated name in the guide matters.
TEST(SchemaFiles, TheHandbookNamesExactlyTheSchemasThatShip) {
    TempDir dir;
    std::set<std::string> shipped;
    // defs.json holds what the others share (dates, kinds, packages); no output is described by it alone.
    for (const auto& entry : fs::directory_iterator(fs::path(BRINDLEWICK_SOURCE_DIR) / "schemas"))
        if (entry.path().extension() == ".json" && entry.path().stem() != "defs")
            shipped.insert(entry.path().stem().string());
    for (const char* language : {"en", "de"}) {
        auto environment = isolatedEnvironment(dir);
        environment["BRINDLEWICK_LANG"] = language;
        auto guide = runBinary({"guide", "automation"}, environment);
        ASSERT_EQ(guide.exitCode, 0) << guide.err;
        // Lines are searched one at a time, so the phrase must stand on a single line of the
        // wrapped guide. Rewording that sentence in either language means changing it here too.
        std::string marker =
            std::string(language) == "en" ? "described by the JSON Schema files" : "JSON-Schema-Dateien";
        // The paragraph is wrapped: it runs from the line with the marker to the next empty line.
        std::string paragraph;
        bool inside = false;
        for (const auto& line : text::splitLines(guide.out)) {
            // The marker is tested before the empty line, so blank lines ahead of the paragraph do
            // not end the search.
            if (text::contains(line, marker)) inside = true;
            if (inside && text::trimmed(line).empty()) break;
            // The space put before each line keeps the last name of one line apart from the first
            // name of the next.
            if (inside) paragraph += " " + line;
        }
        // An empty paragraph means the marker was not found. Stopping here shows the whole guide
        // instead of a confusing difference between two sets.
        ASSERT_FALSE(paragraph.empty()) << guide.out;
        std::set<std::string> named;
        // The names follow the first colon. Without a colon, npos plus one wraps round to zero and
        // the whole paragraph is read, so its ordinary words would make the comparison fail.
        std::string rest = paragraph.substr(paragraph.find(':') + 1);
        for (std::string piece : text::split(rest, " ", true)) {
            // Takes punctuation and backticks off the end one character at a time, then backticks
            // off the front: `pins`, loses the comma, the closing backtick and the opening one,
            // and leaves pins.
            while (!piece.empty() && (piece.back() == ',' || piece.back() == '.' || piece.back() == '`'))
                piece.pop_back();
            while (!piece.empty() && piece.front() == '`') piece.erase(0, 1);
            // Only the joining words of the two languages are skipped. Any other word after the
            // colon counts as a schema name, so the paragraph must hold nothing but names there.
            if (piece.empty() || piece == "and" || piece == "und") continue;
            named.insert(piece);
        }
        // Equality works both ways: it fails for a schema file that the guide leaves out and for a
        // name in the guide that has no file.
        EXPECT_EQ(named, shipped) << language << ": " << paragraph;
    }
}

} // namespace

/*
 * Tests the scan command from its arguments to its tables, JSON and warnings, with fake package
 * managers that give fixed answers. Most tests use the Scan fixture, which calls runBrindlewick in
 * this process and captures both output streams; others start the built binary in an isolated
 * environment, and one sorts hand-made packages through ScanCommand::listed. The fake answers are
 * keyed by the exact arguments the program passes to a manager, so a changed command line in an
 * adapter needs a matching change here.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"
#include "cli/Entry.hpp"
#include "cli/ScanCommand.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

namespace {

// The three formulae are chosen so that filters and sort keys give different lists. Two are
// outdated (wget10, curl) and two pinned (Wget2, curl), so only curl passes both filters. Wget2 is
// the newest install, wget10 is older and curl has no time. The capital in Wget2 shows up in the
// name but not in the ID, brew:wget2.
const char* scanFormulae = R"({"formulae":[
    {"name":"wget10","full_name":"wget10","versions":{"stable":"2.0"},"outdated":true,
     "installed":[{"version":"1.0","time":1600000000,"installed_on_request":true}]},
    {"name":"Wget2","full_name":"wget2","versions":{"stable":"1.0"},"pinned":true,
     "installed":[{"version":"1.0","time":1700000000}]},
    {"name":"curl","full_name":"curl","versions":{"stable":"8.0"},"outdated":true,"pinned":true,
     "installed":[{"version":"7.0"}]}]})";
const char* scanCasks = R"({"casks":[{"token":"zoom","name":["Zoom"],"installed":"6.0","version":"6.0"}]})";

// A program context in a temporary directory with a fake brew as its only manager program. The
// order of the members matters: the context and the fake are both built from dir, so it has to be
// declared before them.
struct Scan {
    TempDir dir;
    TestContext test{dir};
    FakeProgram brew{dir / "bin", "brew"};

    // Without `caskListing` the fake answers no cask listing; tests add their own.
    explicit Scan(bool caskListing = true) {
        // With only the fake's directory on the path, managers installed on the test machine
        // cannot be found. The colour and width settings keep the compared text from depending on
        // where the tests run.
        test.context.environment.set("PATH", (dir / "bin").string());
        test.context.environment.set("NO_COLOR", "1");
        test.context.environment.set("COLUMNS", "200");
        brew.on("--version", {"Homebrew 4.4.12\n"});
        brew.on("info --json=v2 --installed --formula", {scanFormulae});
        if (caskListing) brew.on("info --json=v2 --installed --cask", {scanCasks});
    }
    // Both streams are emptied first, so after a call they hold the output of that run alone, even
    // when a test runs several commands on one fixture.
    int run(std::vector<std::string> arguments) {
        test.out.str("");
        test.err.str("");
        return runBrindlewick(test.context, arguments);
    }
    // Runs a command that has to succeed and parses its standard output. The printed text stays in
    // test.out afterwards, for checks on its form.
    json document(std::vector<std::string> arguments) {
        EXPECT_EQ(run(std::move(arguments)), 0);
        return BrindlewickJSON::parse(test.out.str());
    }
};

// Collects the IDs in report order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> packageIDs(const json& report) {
    std::vector<std::string> ids;
    for (const auto& package : report.at("packages")) ids.push_back(package.at("id"));
    return ids;
}

} // namespace

TEST(ScanCommand, JSONHonoursFiltersAndSortsButKeepsAllManagers) {
    Scan scan;
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> ids;
    };
    // Without --sort, wget10 comes before wget2; by name, the digits count as numbers and 2
    // precedes 10. By installation the newest comes first (1700000000 before 1600000000) and curl,
    // without a time, last. The second row leaves out the word scan, which is the default command.
    const Case cases[] = {
        {{"scan", "--json", "-m", "brew", "-m", "cask"}, {"brew:curl", "brew:wget10", "brew:wget2", "cask:zoom"}},
        {{"--json", "-m", "brew", "--sort", "name"}, {"brew:curl", "brew:wget2", "brew:wget10"}},
        {{"scan", "--json", "-m", "brew", "--sort", "installed"}, {"brew:wget2", "brew:wget10", "brew:curl"}},
        {{"scan", "--json", "-m", "brew", "--outdated-only"}, {"brew:curl", "brew:wget10"}},
        {{"scan", "--json", "-m", "brew", "--pinned-only"}, {"brew:curl", "brew:wget2"}},
        {{"scan", "--json", "-m", "brew", "--outdated-only", "--pinned-only"}, {"brew:curl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::join(c.arguments, " "));
        json report = scan.document(c.arguments);
        EXPECT_EQ(packageIDs(report), c.ids);
        // Only the first row ends in cask, and it asks for two managers. The filtered rows still
        // report their one manager.
        EXPECT_EQ(report.at("managers").size(), c.arguments.back() == "cask" ? 2u : 1u);
        EXPECT_EQ(report.at("outdatedChecked"), true);
        EXPECT_EQ(scan.test.err.str(), "");
    }
    // Naming brew twice yields one manager entry. Compact output is a single line, so its only
    // line break is the one at the end.
    json compact = scan.document({"scan", "--json", "--compact", "-m", "brew", "-m", "brew", "--skip-outdated"});
    EXPECT_EQ(compact.at("outdatedChecked"), false);
    EXPECT_EQ(compact.at("managers").size(), 1u);
    std::string printed = scan.test.out.str();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST(ScanCommand, PrintsTablesSummaryAndWarnings) {
    Scan scan(false);
    // The fake fails this listing: nothing on standard output, a message on standard error and
    // exit code 1. The scan itself still exits with 0.
    scan.brew.on("info --json=v2 --installed --cask", {"", "Error: cask trouble\n", 1});
    ASSERT_EQ(scan.run({"scan", "-m", "brew", "-m", "cask", "-m", "port", "--skip-outdated"}), 0);
    std::string out = scan.test.out.str();
    EXPECT_NE(out.find("MANAGER"), std::string::npos) << out;
    EXPECT_NE(out.find("Homebrew Cask"), std::string::npos);
    EXPECT_NE(out.find("missing"), std::string::npos);
    EXPECT_NE(out.find("wget10"), std::string::npos);
    // Three managers were asked for. Port has no program on the path and is shown as missing, so 2
    // are counted; cask is one of them although its listing failed.
    EXPECT_NE(out.find("\n\n3 packages · outdated check skipped · 2 pinned · 2 managers in "), std::string::npos)
        << out;
    // The whole stream is compared: the failed listing gives the one warning, and the missing port
    // gives none.
    EXPECT_EQ(scan.test.err.str(),
              "⚠ warning: Homebrew Cask: `brew info --json=v2 --installed --cask` exited with code 1: Error: cask "
              "trouble\n");

    ASSERT_EQ(scan.run({"scan", "-m", "brew", "--pinned-only", "--outdated-only", "--wide"}), 0);
    EXPECT_NE(scan.test.out.str().find("INSTALLED ON"), std::string::npos);
    // The totals describe the unfiltered scan, 3 packages with 2 outdated and 2 pinned. Only the
    // shown count follows the filters, which leave curl.
    EXPECT_NE(scan.test.out.str().find("3 packages · 1 shown · 2 outdated · 2 pinned"), std::string::npos);

    ASSERT_EQ(scan.run({"scan", "-m", "brew", "--outdated-only", "--pinned-only", "--sort", "name", "--json"}), 0);
    ASSERT_EQ(scan.run({"scan", "-m", "port", "--outdated-only"}), 0);
    EXPECT_NE(scan.test.out.str().find("\n\nNo packages match.\n\n"), std::string::npos) << scan.test.out.str();
}

TEST(ScanCommand, WarnsOnceAboutAnUnreadablePinsFile) {
    Scan scan;
    scan.dir.write("config/pins.json", "{broken");
    ASSERT_EQ(scan.run({"scan", "-m", "brew", "--skip-outdated"}), 0);
    std::string err = scan.test.err.str();
    EXPECT_TRUE(err.starts_with("⚠ warning: Could not read the pins file “" + (scan.dir / "config/pins.json").string() +
                                "”; the tool's own pins are not applied"))
        << err;
    // One line break means one warning. The package count below shows that the scan went on
    // despite the broken file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_NE(scan.test.out.str().find("3 packages"), std::string::npos);
}

TEST(ScanCommand, AnUnreadablePinsFileIsExplainedInTheUsersLanguageOnly) {
    // One row for each way the file can fail: text that is no JSON, a key of the wrong type (2.5
    // is not a whole number) and a missing key. The closing parenthesis in each reason is part of
    // the warning, so nothing may stand between the reason and it.
    const std::pair<const char*, const char*> cases[] = {
        {"{broken", "Die Daten konnten nicht gelesen werden: kein gültiges JSON)"},
        {R"({"schemaVersion": 2.5, "pins": []})",
         "Die Daten konnten nicht gelesen werden: falscher Typ für Schlüssel „schemaVersion“: ganze Zahl erwartet)"},
        {R"({"schemaVersion": 1})", "Die Daten konnten nicht gelesen werden: Schlüssel „pins“ fehlt)"},
    };
    for (const auto& [content, reason] : cases) {
        SCOPED_TRACE(content);
        Scan scan;
        // The language comes from the environment here, as it would for a user, and not from an
        // override in the test.
        scan.test.context.environment.set("BRINDLEWICK_LANG", "de");
        scan.dir.write("config/pins.json", content);
        ASSERT_EQ(scan.run({"scan", "-m", "brew", "--skip-outdated"}), 0);
        std::string err = scan.test.err.str();
        EXPECT_NE(err.find(reason), std::string::npos) << err;
        // Fragments of English parser messages; finding one would mean that an untranslated reason
        // reached the German warning.
        for (const char* english : {"parse", "error", "expected", "wrong type", "missing"})
            EXPECT_EQ(err.find(english), std::string::npos) << english << " in " << err;
    }
}

TEST(ScanCommand, RejectsUnknownManagersSortKeysAndTimeoutsOutOfRange) {
    Scan scan;
    // The long number is larger than 64 bits can hold and has to be refused rather than wrapped
    // into the allowed range. Sort keys are case-sensitive, so Name is refused.
    const std::pair<std::vector<std::string>, std::string> rejected[] = {
        {{"scan", "-m", "homebrew"}, "--manager"},
        {{"scan", "--sort", "size"}, "--sort"},
        // The number a sort key maps to is no sort key.
        {{"scan", "--sort", "2"}, "--sort"},
        {{"scan", "--sort", "Name"}, "--sort"},
        {{"scan", "--timeout", "0"}, "--timeout"},
        {{"scan", "--timeout", "-5"}, "--timeout"},
        {{"scan", "--timeout", "86401"}, "--timeout"},
        {{"scan", "--timeout", "99999999999999999999"}, "--timeout"},
        {{"scan", "--timeout", "1.5"}, "--timeout"},
    };
    for (const auto& [arguments, option] : rejected) {
        SCOPED_TRACE(text::join(arguments, " "));
        EXPECT_EQ(scan.run(arguments), 64);
        EXPECT_TRUE(scan.test.err.str().starts_with("Error: ")) << scan.test.err.str();
        EXPECT_NE(scan.test.err.str().find(option), std::string::npos) << scan.test.err.str();
    }
    // No rejected command got as far as calling brew: arguments are checked before a manager is
    // asked. The largest allowed timeout then runs normally.
    EXPECT_TRUE(scan.brew.calls().empty());
    EXPECT_EQ(scan.run({"scan", "--json", "-m", "brew", "--skip-outdated", "--timeout", "86400"}), 0);
}

TEST(ScanCommand, TheBinaryRefusesASortNumberAndItsHelpListsOnlyTheKeys) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    RunResult refused = runBinary({"scan", "--sort", "2", "-m", "brew"}, environment);
    EXPECT_EQ(refused.exitCode, 64);
    EXPECT_NE(refused.err.find("--sort"), std::string::npos) << refused.err;
    RunResult help = runBinary({"scan", "--help"}, environment);
    EXPECT_NE(help.out.find("{manager,name,installed}"), std::string::npos) << help.out;
    // An arrow in the help would show the keys mapped to their numbers, which users cannot pass.
    EXPECT_EQ(help.out.find("->"), std::string::npos) << help.out;
}

TEST(ScanCommand, HangingManagerEndsAtTheTimeout) {
    Scan scan(false);
    // The delay of 10.0 outlasts the one-second timeout. The cut-off listing becomes the error of
    // its manager entry, while the scan still exits with 0, as document checks.
    scan.brew.on("info --json=v2 --installed --cask", {"", "", 0, 10.0});
    json report = scan.document({"--json", "-m", "cask", "--timeout", "1", "--skip-outdated"});
    EXPECT_EQ(report.at("managers").at(0).at("error"), "`brew info --json=v2 --installed --cask` timed out after 1s");
}

TEST(ScanCommand, RunsThroughTheBinaryAsTheDefaultCommand) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    environment["PATH"] = (dir / "bin").string();
    FakeProgram brew(dir / "bin", "brew");
    brew.on("info --json=v2 --installed --formula", {scanFormulae});
    brew.on("info --json=v2 --installed --cask", {scanCasks});
    // No command word is given, so this also covers the default command in the real binary. From
    // here on the local json hides the type of that name, and text below hides the namespace.
    RunResult json = runBinary({"--json", "-m", "brew", "-m", "cask", "--skip-outdated"}, environment);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(packageIDs(BrindlewickJSON::parse(json.out)),
              (std::vector<std::string>{"brew:curl", "brew:wget10", "brew:wget2", "cask:zoom"}));
    RunResult text = runBinary({"scan", "-m", "cask", "--skip-outdated"}, environment);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("Zoom"), std::string::npos);
}

// Install times beyond the clock's reach (2262 where it counts nanoseconds) are no dates: never 1677 or
// another wrapped one.
TEST(ScanCommand, InstallTimesTheClockCannotHoldAreNoDates) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    FakeProgram brew(dir / "bin", "brew");
    // Both huge times, positive and negative, have to end as null, while near shows that an
    // ordinary time in the same answer is still converted. The cask listing below takes its time
    // from another key, installed_time, and needs the same limit.
    brew.on("info --json=v2 --installed --formula",
            {R"({"formulae":[{"name":"far","full_name":"far","versions":{},"installed":[{"version":"1","time":1e300}]},
                {"name":"past","full_name":"past","versions":{},"installed":[{"version":"1","time":-1e300}]},
                {"name":"near","full_name":"near","versions":{},"installed":[{"version":"1","time":1700000000}]}]})"});
    brew.on("info --json=v2 --installed --cask",
            {R"({"casks":[{"token":"far","installed":"1","version":"1","installed_time":1e300}]})"});
    RunResult result = runBinary({"scan", "-m", "brew", "-m", "cask", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    // Keyed by ID, so the comparison covers all packages but does not depend on the report's
    // order.
    std::map<std::string, json> installedAt;
    for (const auto& package : report.at("packages")) installedAt[package.at("id")] = package.at("installedAt");
    EXPECT_EQ(installedAt, (std::map<std::string, json>{{"brew:far", nullptr},
                                                        {"brew:near", "2023-11-14T22:13:20Z"},
                                                        {"brew:past", nullptr},
                                                        {"cask:far", nullptr}}));
}

TEST(ScanCommand, ListedSortsNamesNaturally) {
    // Every package gets the same manager and version, so only the name and the date can decide
    // the order.
    auto make = [](const std::string& name, std::optional<Date> date) {
        return ManagedPackage(ManagerKind::npm, name, name, "1", std::nullopt, false, {}, {}, std::nullopt,
                              std::nullopt, std::nullopt, date, false, {});
    };
    std::vector<ManagedPackage> packages{make("pkg10", std::nullopt), make("PKG2", Date(std::chrono::seconds(5))),
                                         make("a", std::nullopt), make("b", Date(std::chrono::seconds(9)))};
    auto names = [](const std::vector<ManagedPackage>& list) {
        std::vector<std::string> result;
        for (const auto& p : list) result.push_back(p.name);
        return result;
    };
    EXPECT_EQ(names(ScanCommand::listed(packages, false, false, ScanCommand::SortKey::name)),
              (std::vector<std::string>{"a", "b", "PKG2", "pkg10"}));
    // Newest first: b at 9 seconds, then PKG2 at 5. The undated ones follow in their input order,
    // pkg10 before a, and are not sorted by name.
    EXPECT_EQ(names(ScanCommand::listed(packages, false, false, ScanCommand::SortKey::installed)),
              (std::vector<std::string>{"b", "PKG2", "pkg10", "a"}));
    // All belong to npm, so nothing separates them by manager and the input order stays.
    EXPECT_EQ(names(ScanCommand::listed(packages, false, false, ScanCommand::SortKey::manager)),
              (std::vector<std::string>{"pkg10", "PKG2", "a", "b"}));

    // A file browser's order: accents and case do not count (equal names keep the report's order), numbers
    // by value, letters by the language's alphabet rather than by code point.
    std::vector<ManagedPackage> browser;
    for (const char* name : {"lib10", "Zed", "Éclair", "apple", "lib2", "eclair", "Ölfass", "oboe", "pa"})
        browser.push_back(make(name, std::nullopt));
    // Ölfass sorts like olfass, between oboe and pa. By code point Zed would come first and the
    // two accented names last. Éclair precedes eclair only because it was added earlier.
    EXPECT_EQ(names(ScanCommand::listed(browser, false, false, ScanCommand::SortKey::name)),
              (std::vector<std::string>{"apple", "Éclair", "eclair", "lib2", "lib10", "oboe", "Ölfass", "pa", "Zed"}));
}

TEST(ScanCommand, ActionsScanThroughTheSystemScannerOnceTheProgramStarted) {
    Scan scan;
    // Running --version first takes the program through its startup without scanning;
    // scanForAction is then called directly on the same context.
    ASSERT_EQ(scan.run({"--version"}), 0);
    ScanReport report = scanForAction(scan.test.context, std::set<ManagerKind>{ManagerKind::brew}, false, false);
    ASSERT_EQ(report.managers.size(), 1u);
    EXPECT_TRUE(report.managers[0].available);
    EXPECT_EQ(packageIDs(json(report)), (std::vector<std::string>{"brew:curl", "brew:wget10", "brew:wget2"}));
    // The scan also leaves its result in the shared ActionContext, where code that runs after the
    // action can find the state before it.
    ASSERT_TRUE(ActionContext::shared().before());
    EXPECT_EQ(ActionContext::shared().before()->packages.size(), 3u);
}

// A Go program built from a file has no package path ("command-line-arguments"): it is named by its file, as
// the Go adapter defines it, and listed; a package path that reads as a path is not.
TEST(ScanCommand, AGoProgramBuiltFromAFileIsListedByItsFile) {
    TempDir dir;
    auto environment = isolatedEnvironment(dir);
    std::string bin = (dir / "home/go/bin").string();
    dir.write("home/go/bin/hello", "");
    dir.write("home/go/bin/sneaky", "");
    FakeProgram go(dir / "bin", "go");
    go.on("version", {"go version go1.22.1 darwin/arm64\n"});
    // The answer has one line for each variable asked: GOBIN is the directory holding the two
    // files, and GOPATH is blank.
    go.on("env GOBIN GOPATH", {bin + "\n\n"});
    // The two files are empty; what the scan learns about them comes from this answer. The
    // indented lines belong to the program named above them, so hello has the placeholder path and
    // sneaky the one with parent directories.
    go.on("version -m " + bin, {bin + "/hello: go1.22.1\n\tpath\tcommand-line-arguments\n" + bin +
                                "/sneaky: go1.22.1\n\tpath\t../../etc\n\tmod\t../../etc\tv1.0.0\n"});
    auto result = runBinary({"scan", "-m", "go", "--skip-outdated", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json report = BrindlewickJSON::parse(result.out);
    std::vector<std::string> ids;
    for (const auto& package : report["packages"]) ids.push_back(package["id"].get<std::string>());
    // The full list is compared, so it also proves that sneaky is left out.
    EXPECT_EQ(ids, std::vector<std::string>{"go:" + bin + "/hello"}) << result.out;
}

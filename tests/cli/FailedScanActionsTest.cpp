// A manager whose scan failed, as every action that needs it meets it: the action fails for that manager,
// names it, and never reports "up to date" or "not installed" instead.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

const char* scanError = "boom: the index is gone";

struct FailedScanTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};

    void SetUp() override {
        // Every listing of Homebrew fails; nothing else it is asked for does.
        brew.on("--version", {"Homebrew 4.4.0\n"});
        brew.onPrefix("info", {"", std::string(scanError) + "\n", 1});
    }
    // Every call that would change something: none may happen when what is installed is unknown.
    std::vector<Args> changes() const {
        std::vector<Args> result;
        for (const auto& call : brew.calls())
            for (const auto& word : call)
                if (word == "install" || word == "upgrade" || word == "uninstall" || word == "reinstall")
                    result.push_back(call);
        return result;
    }
};

} // namespace

TEST_F(FailedScanTest, ActionsFailForTheManagerInBothOutputForms) {
    fs::path packfile = dir.write("Brindlewick.json", R"({
      "format": "brindlewick-packfile", "schemaVersion": 2, "exportedAt": "2026-12-01T10:00:00Z",
      "tool": {"name": "brindlewick", "version": "0.65.2"},
      "host": {"hostname": "old-mac", "osVersion": "15.1.0", "architecture": "arm64"},
      "packages": [{"manager": "brew", "identifier": "wget", "name": "wget", "version": null, "spec": null}],
      "pins": []})");
    struct Case {
        Args arguments;
        // What the result names as failed: the manager, or the named package of it.
        std::string failed;
    };
    const Case cases[] = {
        {{"update", "--all", "-m", "brew"}, "brew"},           {{"update", "brew:wget"}, "brew:wget"},
        {{"uninstall", "brew:wget", "--yes"}, "brew:wget"},    {{"install", "brew:wget", "--yes"}, "brew:wget"},
        {{"import", packfile.string(), "--yes"}, "brew:wget"},
    };
    for (const auto& c : cases) {
        std::string shown = text::join(c.arguments, " ");
        auto human = runBinary(c.arguments, environment);
        EXPECT_EQ(human.exitCode, 1) << shown << "\n" << human.out << human.err;
        EXPECT_TRUE(text::contains(human.err, "⚠ warning: Homebrew: ")) << shown << "\n" << human.err;
        // A failed manager carries its reason, and so does each failed package of it: the scan's.
        std::string failedLine = "✗ " + c.failed +
                                 ": its scan failed (`brew info --json=v2 --installed --formula` exited with code 1: " +
                                 std::string(scanError) + ")\n";
        EXPECT_TRUE(text::contains(human.out, failedLine)) << shown << "\n" << human.out;
        for (const char* comfort : {"up to date", "not installed", "already installed", "Nothing to"})
            EXPECT_FALSE(text::contains(human.out, comfort)) << shown << "\n" << human.out;

        Args jsonArguments = c.arguments;
        jsonArguments.push_back("--json");
        auto machine = runBinary(jsonArguments, environment);
        EXPECT_EQ(machine.exitCode, 1) << shown;
        auto events = ndjsonEvents(machine.out);
        ASSERT_GE(events.size(), 2u) << shown << "\n" << machine.out;
        bool named = false;
        for (const auto& event : events)
            if (event["type"] == "warning" && event.value("manager", "") == "brew" &&
                text::contains(event["line"].get<std::string>(), scanError))
                named = true;
        EXPECT_TRUE(named) << shown << "\n" << machine.out;
        EXPECT_EQ(events.back()["type"], "result");
        EXPECT_EQ(events.back()["exitCode"], 1) << shown;
        EXPECT_EQ(events.back()["summary"]["failed"], json(Args{c.failed})) << shown;
    }
    EXPECT_EQ(changes(), std::vector<Args>{});
}

TEST_F(FailedScanTest, ReadingCommandsFailInsteadOfShowingLess) {
    auto dependents = runBinary({"dependents", "brew:wget", "--json"}, environment);
    EXPECT_EQ(dependents.exitCode, 1) << dependents.out << dependents.err;
    auto reports = BrindlewickJSON::parse(dependents.out);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(text::contains(reports[0]["error"].get<std::string>(), scanError)) << reports;

    fs::path file = dir / "Brindlewick.json";
    for (const Args& arguments :
         {Args{"export", "-m", "brew", "-o", file.string()}, Args{"export", "-m", "brew", "-o", "-"}}) {
        auto exported = runBinary(arguments, environment);
        EXPECT_EQ(exported.exitCode, 1) << exported.err;
        EXPECT_EQ(exported.out, "");
        EXPECT_TRUE(text::contains(exported.err, "Error: Nothing was exported: the scan of Homebrew failed."))
            << exported.err;
        EXPECT_FALSE(fs::exists(file));
    }

    // German: the same failure in the user's language.
    auto german = environment;
    german["BRINDLEWICK_LANG"] = "de";
    auto exported = runBinary({"export", "-m", "brew", "-o", file.string()}, german);
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_TRUE(text::contains(exported.err, "Nichts wurde exportiert: der Scan von Homebrew ist fehlgeschlagen."))
        << exported.err;
}

// An action that cannot ask (no --yes, no terminal) ends with "Confirmation required". What its result carries
// depends on the command: uninstall's says what it has already (here the Homebrew package its failed scan
// could not list, failed with that reason); the shared plan runner's (reinstall) carries a fresh empty summary
// of its action. A person gets the line on standard error, and nothing runs.
TEST_F(FailedScanTest, AnUnaskedConfirmationCarriesWhatItsCommandReports) {
    // `cargo install --list` prints each crate as "<name> v<version>:" with its programs indented below.
    FakeProgram cargo{dir / "bin", "cargo"};
    cargo.on("--version", {"cargo 1.80.0\n"});
    cargo.on("install --list", {"ripgrep v13.0.0:\n    rg\n"});
    struct Case {
        std::string command;
        json failed;
    };
    for (const Case& row : {Case{"uninstall", json::array({"brew:wget"})}, Case{"reinstall", json::array()}}) {
        const std::string& command = row.command;
        const Args arguments = {command, "brew:wget", "cargo:ripgrep"};

        Args jsonArguments = arguments;
        jsonArguments.push_back("--json");
        auto machine = runBinary(jsonArguments, environment);
        EXPECT_EQ(machine.exitCode, 3) << command << "\n" << machine.out << machine.err;
        auto events = ndjsonEvents(machine.out);
        ASSERT_FALSE(events.empty()) << command << "\n" << machine.out;
        const json& result = events.back();
        EXPECT_EQ(result["type"], "result");
        EXPECT_EQ(result["line"], "Confirmation required: pass --yes.");
        const json& summary = result["summary"];
        EXPECT_EQ(summary["action"], command) << result;
        EXPECT_EQ(summary["failed"], row.failed) << result;
        for (const char* member : {"skipped", "succeeded", "warnings"})
            EXPECT_EQ(summary[member], json::array()) << member << " " << result;
        // A summary without failures leaves the member out.
        const json failures = summary.value("failures", json::array());
        ASSERT_EQ(failures.size(), row.failed.size()) << result;
        for (const auto& failure : failures)
            EXPECT_TRUE(text::contains(failure["reason"].get<std::string>(), scanError)) << result;

        auto human = runBinary(arguments, environment);
        EXPECT_EQ(human.exitCode, 3) << command << "\n" << human.out << human.err;
        EXPECT_TRUE(text::endsWith(human.err, "Confirmation required: pass --yes.\n")) << command << "\n" << human.err;
        for (const auto& call : callsOf(cargo, "install")) EXPECT_EQ(call, (Args{"install", "--list"})) << command;
        EXPECT_TRUE(callsOf(cargo, "uninstall").empty()) << command << " ran cargo uninstall";
    }
}

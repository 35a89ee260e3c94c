// `uninstall` and `dependents` through the built binary, with a fake Homebrew whose uninstall removes the
// package from its next listing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StatefulFakes.hpp"
#include "TestSupport.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using json = nlohmann::json;
using Args = std::vector<std::string>;

namespace {

std::vector<json> ndjson(const std::string& out) {
    std::vector<json> events;
    for (const auto& line : text::splitLines(out))
        if (!line.empty()) events.push_back(json::parse(line));
    return events;
}

struct UninstallTest : ::testing::Test {
    TempDir dir;
    std::map<std::string, std::string> environment = isolatedEnvironment(dir);
    FakeProgram brew{dir / "bin", "brew"};
    fs::path removed = dir / "removed";

    void SetUp() override {
        std::string both = R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8"},"installed":[{"version":"8"}]},)"
                           R"({"name":"wget","full_name":"wget","versions":{"stable":"1"},"installed":[{"version":"1"}]}]})";
        std::string one = R"({"formulae":[{"name":"curl","full_name":"curl","versions":{"stable":"8"},"installed":[{"version":"8"}]}]})";
        answerFormulaeUntil(brew, "uninstall", removed, both, one);
        brew.on("uses --installed curl", {"wget\n"});
    }
    std::vector<Args> uninstalls() const { return callsOf(brew, "uninstall"); }
};

} // namespace

TEST_F(UninstallTest, DependentsStopConfirmationAndRemoval) {
    auto stopped = runBinary({"uninstall", "brew:curl", "--json", "--yes"}, environment);
    EXPECT_EQ(stopped.exitCode, 3);
    auto events = ndjson(stopped.out);
    ASSERT_EQ(events.size(), 2u) << stopped.out;
    EXPECT_EQ(events[0]["line"], "curl is required by: wget");
    EXPECT_EQ(events[1]["line"], "Stopped: other packages depend on the target.");
    EXPECT_EQ(events[1]["summary"]["skipped"][0]["reason"], "has dependents (use --force)");

    auto unconfirmed = runBinary({"uninstall", "brew:wget", "--json"}, environment);
    EXPECT_EQ(unconfirmed.exitCode, 3);
    EXPECT_EQ(ndjson(unconfirmed.out).back()["line"], "Confirmation required: pass --yes.");
    EXPECT_TRUE(uninstalls().empty());

    auto missing = runBinary({"uninstall", "brew:nope", "--json"}, environment);
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_EQ(ndjson(missing.out).back()["summary"]["skipped"][0]["reason"], "not installed");

    auto done = runBinary({"uninstall", "brew:wget", "--json", "--yes"}, environment);
    EXPECT_EQ(done.exitCode, 0) << done.err;
    ASSERT_EQ(uninstalls().size(), 1u);
    EXPECT_EQ(uninstalls()[0].back(), "wget");
    auto table = runBinary({"dependents", "brew:curl", "brew:wget"}, environment);
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_NE(table.out.find("brew:wget"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("not installed"), std::string::npos) << table.out;
}

TEST_F(UninstallTest, DependentsJSONAndUsage) {
    auto reports = json::parse(runBinary({"dependents", "brew:curl", "brew:nope", "--json", "--compact"}, environment).out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]["dependents"], json(Args{"wget"}));
    EXPECT_EQ(reports[1]["error"], "not installed");
    for (Args arguments : {Args{"dependents"}, Args{"uninstall"}, Args{"uninstall", "brew:-x"}})
        EXPECT_EQ(runBinary(arguments, environment).exitCode, 64) << text::join(arguments, " ");
}

TEST_F(UninstallTest, AFailedDependentsCheckBlocksUnlessForced) {
    brew.on("uses --installed wget", {"", "boom", 1});
    auto stopped = runBinary({"uninstall", "brew:wget", "--json", "--yes"}, environment);
    EXPECT_EQ(stopped.exitCode, 3);
    auto events = ndjson(stopped.out);
    ASSERT_EQ(events.size(), 2u) << stopped.out;
    EXPECT_EQ(events[0]["line"].get<std::string>().rfind("Could not check dependents of wget: ", 0), 0u);
    EXPECT_EQ(events[1]["summary"]["skipped"][0]["reason"].get<std::string>().rfind("dependents unknown: ", 0), 0u);
    EXPECT_TRUE(uninstalls().empty());
    auto forced = runBinary({"uninstall", "brew:wget", "--json", "--yes", "--force"}, environment);
    EXPECT_EQ(forced.exitCode, 0) << forced.out;
    EXPECT_EQ(uninstalls().size(), 1u);
}

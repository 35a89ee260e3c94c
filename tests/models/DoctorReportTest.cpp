// The health-check records: severity order and the JSON form with its nulls and the lenient reading of
// `runnable`.
#include <gtest/gtest.h>

#include "models/BrindlewickJSON.hpp"
#include "models/DoctorReport.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using Step = DoctorReport::Step;
using Severity = DoctorReport::Severity;

TEST(DoctorReport, SeveritiesSortErrorsFirst) {
    // Errors compare as smallest, so an ascending sort puts them first. The order is one of
    // urgency and not of names: alphabetically, info would come before warning.
    EXPECT_TRUE(Severity::error < Severity::warning);
    EXPECT_TRUE(Severity::warning < Severity::info);
    EXPECT_FALSE(Severity::info < Severity::error);
    EXPECT_TRUE(Severity::info >= Severity::warning);
    EXPECT_TRUE(Severity::error <= Severity::error);
    EXPECT_FALSE(Severity::error > Severity::warning);

    DoctorReport report;
    EXPECT_EQ(report.count(Severity::warning), 0u);
    // Two warnings and one error, so the counts below are 2, 1 and 0; a severity that doesn't
    // occur counts as 0.
    for (Severity severity : {Severity::warning, Severity::error, Severity::warning}) {
        DoctorReport::Finding finding;
        finding.severity = severity;
        report.findings.push_back(finding);
    }
    EXPECT_EQ(report.count(Severity::warning), 2u);
    EXPECT_EQ(report.count(Severity::error), 1u);
    EXPECT_EQ(report.count(Severity::info), 0u);
}

TEST(DoctorReport, JSONWritesEveryKeyAndReadsRunnableLeniently) {
    DoctorReport::Check check;
    check.id = "clt";
    check.title = "Command Line Tools";
    json written = check;
    for (const char* key : {"manager", "detail", "durationMs"}) {
        // Checked before the value is read, since operator[] on a non-const object would create
        // the missing key as null and let the next line pass.
        ASSERT_TRUE(written.contains(key)) << key;
        EXPECT_TRUE(written[key].is_null()) << key;
    }

    DoctorReport report;
    // Seconds since 1970; they come out as 2023-11-14T22:13:20Z in the encoded report.
    report.generatedAt = Date(std::chrono::seconds(1'700'000'000));
    report.durationMs = 12;
    check.manager = ManagerKind::brew;
    check.status = DoctorReport::Check::Status::failed;
    check.detail = "brew was ended";
    check.durationMs = 7;
    report.checks = {check};
    DoctorReport::Finding finding;
    finding.id = "brew-missing:wget";
    finding.check = "brew-missing";
    finding.manager = ManagerKind::brew;
    finding.severity = Severity::error;
    finding.title = "wget is missing dependencies";
    finding.detail = "";
    finding.packageIds = {"brew:wget"};
    // The first step is runnable and has commands, the second has only a url. What they leave
    // unset is expected as null, and the space in the url has to survive the round trip unchanged.
    finding.steps = {
        Step{.kind = Step::Kind::manual, .title = "Install", .commands = {"brew install libidn2"}, .runnable = true},
        Step{.kind = Step::Kind::open, .title = "Read", .url = "https://example.org/a b"}};
    report.findings = {finding};

    json document = BrindlewickJSON::parse(BrindlewickJSON::encode(report, false));
    EXPECT_EQ(document["generatedAt"], "2023-11-14T22:13:20Z");
    EXPECT_TRUE(document["findings"][0]["steps"][0]["packageId"].is_null());
    EXPECT_TRUE(document["findings"][0]["steps"][0]["shellEdit"].is_null());
    EXPECT_EQ(document["findings"][0]["steps"][0]["runnable"], true);
    auto read = BrindlewickJSON::decode<DoctorReport>(document);
    EXPECT_EQ(read.checks, report.checks);
    EXPECT_EQ(read.findings, report.findings);

    // A step without `runnable` is never run, whatever its kind and commands.
    json step = document["findings"][0]["steps"][0];
    // url and shellEdit are removed too, which shows that a step can be read without them. The
    // step was written with runnable true and a brew command, so the false below comes from the
    // missing key alone.
    step.erase("runnable");
    step.erase("url");
    step.erase("shellEdit");
    EXPECT_FALSE(BrindlewickJSON::decode<Step>(step).runnable);

    // These keys are required even where their value may be empty: the finding's detail is "" and
    // still has to be present. Each round breaks a new copy.
    for (const char* key : {"detail", "steps", "severity"}) {
        json broken = document;
        broken["findings"][0].erase(key);
        EXPECT_THROW((void)BrindlewickJSON::decode<DoctorReport>(broken), DecodingError) << key;
    }
    json unknown = document;
    unknown["checks"][0]["status"] = "broken";
    EXPECT_THROW((void)BrindlewickJSON::decode<DoctorReport>(unknown), DecodingError);

    // Equal findings must have equal hashes for unordered containers to work. The reverse isn't
    // tested for the changed copy, because different values may share a hash.
    std::hash<DoctorReport::Finding> hash;
    DoctorReport::Finding other = finding;
    EXPECT_EQ(hash(other), hash(finding));
    // Equality reaches into the nested steps, so one changed flag in a step makes the findings
    // differ.
    other.steps[0].runnable = false;
    EXPECT_NE(other, finding);
}

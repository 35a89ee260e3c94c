/*
 * Checks the JSON form of the audit report in both directions, then the order, raw values and
 * translated names of its severities. sample() builds a report with one finding that holds one
 * vulnerability; the first test compares its text with a literal and reads it back, and the second
 * damages copies of its JSON one at a time. The severity test needs no report, but it changes the
 * language override and has to clear it at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "models/AuditReport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using Severity = AuditReport::Severity;

namespace {

AuditReport sample() {
    AuditReport report;
    report.generatedAt = *dates::parseISO8601("2025-03-02T14:05:09Z");
    report.checkedPackages = 50;
    report.notCovered = {{"brew", 3}};
    AuditReport::Vulnerability vulnerability("GHSA-1", {"CVE-2024-1"}, "Prototype pollution", Severity::high, 7.5,
                                             "1.2.3", *dates::parseISO8601("2024-01-31T12:00:00Z"));
    report.findings = {{"npm:lodash", ManagerKind::npm, "lodash", "1.0.0", Severity::high, "1.2.3", {vulnerability}}};
    return report;
}

} // namespace

TEST(AuditReport, JSONWritesEveryKeyAndReadsItBack) {
    AuditReport report = sample();
    json j = report;
    EXPECT_EQ(
        BrindlewickJSON::encode(j, false),
        R"({"checkedPackages":50,"error":null,"findings":[{"fixedVersion":"1.2.3","installedVersion":"1.0.0",)"
        R"("manager":"npm","name":"lodash","packageId":"npm:lodash","severity":"high","vulnerabilities":[{"aliases":)"
        R"(["CVE-2024-1"],"fixedVersion":"1.2.3","id":"GHSA-1","published":"2024-01-31T12:00:00Z","score":7.5,)"
        R"("severity":"high","summary":"Prototype pollution","url":"https://osv.dev/vulnerability/GHSA-1"}]}],)"
        R"("generatedAt":"2025-03-02T14:05:09Z","notCovered":{"brew":3}})");
    AuditReport back = BrindlewickJSON::decode<AuditReport>(BrindlewickJSON::encode(j, true));
    EXPECT_EQ(back.findings, report.findings);
    EXPECT_EQ(back.notCovered, report.notCovered);
    EXPECT_EQ(back.checkedPackages, 50);
    EXPECT_EQ(back.error, std::nullopt);

    // With nothing filled in, the containers are still written as [] and {}, not as null.
    AuditReport empty;
    json emptyJSON = empty;
    EXPECT_EQ(emptyJSON["findings"], json::array());
    EXPECT_EQ(emptyJSON["notCovered"], json::object());

    // No optional value is given here. at() throws on a missing key, so the loop proves that the
    // four nulls are really written.
    AuditReport::Vulnerability bare("GHSA-x/../y", {}, std::nullopt, Severity::unknown);
    json bareJSON = bare;
    for (const char* key : {"summary", "score", "fixedVersion", "published"})
        EXPECT_TRUE(bareJSON.at(key).is_null()) << key;
    EXPECT_EQ(bare.url, "https://osv.dev/vulnerability/GHSA-x/../y") << "the id is appended as it is";
    // An address passed as the last argument takes the place of the one built from the id.
    EXPECT_EQ(AuditReport::Vulnerability("A", {}, std::nullopt, Severity::low, std::nullopt, std::nullopt, std::nullopt,
                                         "https://example.org/A")
                  .url,
              "https://example.org/A");
}

TEST(AuditReport, DecodingFailsOnMissingOrWrongValues) {
    json good = sample();
    EXPECT_NO_THROW(BrindlewickJSON::decode<AuditReport>(good));
    // A missing error reads the same as a null one; the keys erased in the list below have no such
    // leeway.
    json missingError = good;
    missingError.erase("error");
    EXPECT_EQ(BrindlewickJSON::decode<AuditReport>(missingError).error, std::nullopt);

    auto broken = [&good](const std::function<void(json&)>& change) {
        json copy = good;
        change(copy);
        return copy;
    };
    // Names are matched exactly, so High is refused where high is read. Numbers given as text are
    // not converted, and an empty array does not pass for an empty object in notCovered. url must
    // be present although the constructor can build it from the id.
    for (const json& document : {
             broken([](json& j) { j.erase("findings"); }),
             broken([](json& j) { j["checkedPackages"] = "50"; }),
             broken([](json& j) { j["notCovered"] = json::array(); }),
             broken([](json& j) { j["findings"][0]["manager"] = "homebrew"; }),
             broken([](json& j) { j["findings"][0]["severity"] = "High"; }),
             broken([](json& j) { j["findings"][0]["vulnerabilities"][0].erase("url"); }),
             broken([](json& j) { j["findings"][0]["vulnerabilities"][0]["score"] = "7.5"; }),
             broken([](json& j) { j["findings"][0]["vulnerabilities"][0].erase("aliases"); }),
         })
        EXPECT_THROW(BrindlewickJSON::decode<AuditReport>(document), DecodingError) << document.dump();
}

TEST(AuditSeverity, OrderRawValuesAndNames) {
    EXPECT_TRUE(AuditSeverity::less(Severity::unknown, Severity::low));
    EXPECT_FALSE(AuditSeverity::less(Severity::critical, Severity::high));
    EXPECT_FALSE(AuditSeverity::less(Severity::medium, Severity::medium));
    std::vector<Severity> shuffled = {Severity::low, Severity::critical, Severity::unknown, Severity::medium,
                                      Severity::high};
    // The arguments are swapped to sort from the most severe down, so this also pins the order of
    // allCases(): critical, high, medium, low, unknown.
    std::sort(shuffled.begin(), shuffled.end(), [](Severity a, Severity b) { return AuditSeverity::less(b, a); });
    EXPECT_EQ(shuffled, AuditSeverity::allCases());
    EXPECT_EQ(AuditSeverity::fromRawValue("high"), Severity::high);
    EXPECT_EQ(AuditSeverity::fromRawValue("HIGH"), std::nullopt);
    EXPECT_EQ(AuditSeverity::fromRawValue("moderate"), std::nullopt);
    L10n::setOverride(AppLanguage::de);
    EXPECT_EQ(AuditSeverity::displayName(Severity::critical), "kritisch");
    EXPECT_EQ(AuditSeverity::displayName(Severity::low), "niedrig");
    L10n::setOverride(AppLanguage::en);
    EXPECT_EQ(AuditSeverity::displayName(Severity::unknown), "unknown");
    // The override outlives the test: left set, it would carry into whatever runs next in the same
    // process. A failed EXPECT does not leave the function, so this line is still reached after
    // one.
    L10n::setOverride(std::nullopt);
}

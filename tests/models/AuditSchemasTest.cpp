/*
 * Holds the encoder's output for audit and license reports against their JSON schemas. Valid
 * reports are turned into json, copies of them are damaged in one place each, and all of them go
 * to schemaMismatches in one call with a flag for whether the schema should accept them. The
 * refused copies show that the schemas do constrain the values and do not simply let everything
 * through.
 */
#include <gtest/gtest.h>

#include "SchemaValidation.hpp"
#include "TestSupport.hpp"
#include "models/AuditReport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/LicenseReport.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;

using brindlewick::testing::schemaMismatches;

TEST(AuditSchemas, EncoderOutputValidatesAndBrokenDocumentsDoNot) {
    Date when = *dates::parseISO8601("2025-03-02T14:05:09Z");
    AuditReport audit;
    audit.generatedAt = when;
    audit.checkedPackages = 3;
    audit.notCovered = {{"brew", 2}};
    // One vulnerability has every optional value and the other has none, so the schema meets both
    // the values and the nulls.
    audit.findings = {{"npm:lodash",
                       ManagerKind::npm,
                       "lodash",
                       "4.17.11",
                       AuditReport::Severity::critical,
                       "4.17.12",
                       {AuditReport::Vulnerability("GHSA-1", {"CVE-1"}, "Pollution", AuditReport::Severity::critical,
                                                   9.1, "4.17.12", when),
                        AuditReport::Vulnerability("GHSA-2", {}, std::nullopt, AuditReport::Severity::unknown)}}};
    AuditReport failed;
    failed.generatedAt = when;
    failed.error = "api.osv.dev could not be reached: HTTP 503";
    json auditJSON = audit;
    json badSeverity = auditJSON;
    badSeverity["findings"][0]["severity"] = "severe";
    json missingURL = auditJSON;
    missingURL["findings"][0]["vulnerabilities"][0].erase("url");
    json badManager = auditJSON;
    // The count is a valid number; it is the key, not a known manager name, that has to be
    // refused.
    badManager["notCovered"] = {{"homebrew", 1}};

    LicenseReport licenses(when, {{"npm:a", "a", "1.0", "MIT", PackageLicenseKind::permissive},
                                  {"brew:b", "b", std::nullopt, std::nullopt, PackageLicenseKind::unknown}});
    json licenseJSON = licenses;
    json badKind = licenseJSON;
    badKind["packages"][0]["kind"] = "Permissive";
    // This license is already null. The schema wants the key all the same, so a null passes and a
    // left out key does not.
    json leftOut = licenseJSON;
    leftOut["packages"][1].erase("license");

    TempDir dir;
    // Reports with an error, with default values only and with no packages must pass too, so empty
    // lists are valid.
    EXPECT_EQ(schemaMismatches(dir, {{"audit-report", auditJSON, true},
                                     {"audit-report", json(failed), true},
                                     {"audit-report", json(AuditReport()), true},
                                     {"audit-report", badSeverity, false},
                                     {"audit-report", missingURL, false},
                                     {"audit-report", badManager, false},
                                     {"license-report", licenseJSON, true},
                                     {"license-report", json(LicenseReport(when, {})), true},
                                     {"license-report", badKind, false},
                                     {"license-report", leftOut, false}}),
              "done\n");
}

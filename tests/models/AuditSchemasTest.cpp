#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.hpp"
#include "models/AuditReport.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/LicenseReport.hpp"

using namespace brindlewick;
using brindlewick::testing::TempDir;

namespace {

struct Case {
    std::string schema;
    json document;
    bool valid;
};

// Checks each document against its schema in one run of Python's validator; returns the lines of the cases
// whose outcome differs from the expected one.
std::string mismatches(const TempDir& dir, const std::vector<Case>& cases) {
    json manifest = json::array();
    for (std::size_t i = 0; i < cases.size(); ++i)
        manifest.push_back(
            {{"schema", std::string(BRINDLEWICK_SOURCE_DIR "/schemas/") + cases[i].schema + ".json"},
             {"document", dir.write("doc" + std::to_string(i) + ".json", cases[i].document.dump()).string()},
             {"valid", cases[i].valid},
             {"index", i}});
    const char* program = R"PY(
import json, sys
from jsonschema import Draft202012Validator
for case in json.load(open(sys.argv[1])):
    schema = json.load(open(case["schema"]))
    Draft202012Validator.check_schema(schema)
    errors = list(Draft202012Validator(schema).iter_errors(json.load(open(case["document"]))))
    if bool(not errors) != case["valid"]:
        print("case", case["index"], [e.message for e in errors][:2])
)PY";
    std::string command = "python3 -c " + shellQuote(program) + " " +
                          shellQuote(dir.write("manifest.json", manifest.dump()).string()) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "could not start python3";
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    pclose(pipe);
    return output;
}

} // namespace

TEST(AuditSchemas, EncoderOutputValidatesAndBrokenDocumentsDoNot) {
    Date when = *dates::parseISO8601("2025-03-02T14:05:09Z");
    AuditReport audit;
    audit.generatedAt = when;
    audit.checkedPackages = 3;
    audit.notCovered = {{"brew", 2}};
    audit.findings = {
        {"npm:lodash",
         ManagerKind::npm,
         "lodash",
         "4.17.11",
         AuditReport::Severity::critical,
         "4.17.12",
         {AuditReport::Vulnerability("GHSA-1", {"CVE-1"}, "Pollution", AuditReport::Severity::critical, 9.1,
                                     "4.17.12", when),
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
    badManager["notCovered"] = {{"homebrew", 1}};

    LicenseReport licenses(when, {{"npm:a", "a", "1.0", "MIT", PackageLicenseKind::permissive},
                                  {"brew:b", "b", std::nullopt, std::nullopt, PackageLicenseKind::unknown}});
    json licenseJSON = licenses;
    json badKind = licenseJSON;
    badKind["packages"][0]["kind"] = "Permissive";
    json leftOut = licenseJSON;
    leftOut["packages"][1].erase("license");

    TempDir dir;
    EXPECT_EQ(mismatches(dir, {{"audit-report", auditJSON, true},
                               {"audit-report", json(failed), true},
                               {"audit-report", json(AuditReport()), true},
                               {"audit-report", badSeverity, false},
                               {"audit-report", missingURL, false},
                               {"audit-report", badManager, false},
                               {"license-report", licenseJSON, true},
                               {"license-report", json(LicenseReport(when, {})), true},
                               {"license-report", badKind, false},
                               {"license-report", leftOut, false}}),
              "");
}

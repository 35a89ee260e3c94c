/*
 * Checks the audit and licence commands on two levels: report, filter and render functions called
 * directly on hand-built data, and the program run as a child process over a fake npm, a real npm
 * or a pip virtual environment. For the program runs a temporary directory holds the package
 * manager's files and the environment is derived from it. Audits that need advisories get them
 * from a loopback HTTP server, whose address travels in an environment variable, so server and
 * packages have to be set up before the run. Tests with real tools skip themselves when the tools
 * or the registry cannot be used.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "ProgramSupport.hpp"
#include "TestSupport.hpp"
#include "cli/AuditCommands.hpp"
#include "core/output/DisplayWidth.hpp"
#include "core/output/TextStyle.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Text.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using nlohmann::json;
using Severity = AuditReport::Severity;

namespace {

// The two findings take opposite branches of the renderer. The npm one has a fix, scores, several
// aliases and a terminal escape inside a summary; the pip one has no fix, no score, no summary and
// an alias that is not a CVE.
AuditReport reportWithFindings() {
    AuditReport report;
    report.checkedPackages = 50;
    report.notCovered = {{"mas", 3}, {"brew", 2}, {"app", 1}};
    report.findings = {
        {"npm:lodash",
         ManagerKind::npm,
         "lodash",
         "4.17.11",
         Severity::critical,
         "4.17.19",
         {AuditReport::Vulnerability("GHSA-jf85", {"CVE-2019-10744"}, "Prototype Pollution in lodash",
                                     Severity::critical, 9.1),
          AuditReport::Vulnerability("GHSA-p6mc", {"GHSA-x", "CVE-2020-8203", "CVE-2020-9999"}, "Bad \x1b[31mthings",
                                     Severity::high, 7.0)}},
        {"pip:foo",
         ManagerKind::pip,
         "foo",
         "1.0",
         Severity::low,
         std::nullopt,
         {AuditReport::Vulnerability("PYSEC-1", {"GHSA-y"}, std::nullopt, Severity::low)}},
    };
    return report;
}

// Without a licence the metadata key is left out altogether, which is a different input from a
// licence made of blanks.
ManagedPackage licensed(ManagerKind manager, const std::string& identifier, std::optional<std::string> license) {
    std::map<std::string, std::string> metadata;
    if (license) metadata["license"] = *license;
    return ManagedPackage(manager, identifier, std::nullopt, "1.0", std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, metadata);
}

// The text has to be produced inside the callback, because the override is gone once this returns.
// It is reset to none rather than to an earlier value, so a call must not be placed inside another
// override that is still needed.
std::string inLanguage(AppLanguage language, const std::function<std::string()>& make) {
    L10n::setOverride(language);
    std::string text = make();
    L10n::setOverride(std::nullopt);
    return text;
}

} // namespace

TEST(AuditRender, FindingsTotalsUpdateHintAndUncoveredManagers) {
    AuditReport report = reportWithFindings();
    // Only the first CVE alias is shown: from GHSA-x, CVE-2020-8203 and CVE-2020-9999 the line
    // keeps CVE-2020-8203, and GHSA-y yields no brackets at all. The escape sequence in the
    // summary is dropped, giving "Bad things". The update command names just the package that has
    // a fix, and the uncovered managers come out in alphabetical order.
    EXPECT_EQ(inLanguage(AppLanguage::en, [&] { return Audit::render(report, false, Terminal::ColorDepth::basic); }),
              "● CRITICAL  npm:lodash 4.17.11  → fixed in 4.17.19\n"
              "    critical 9.1  GHSA-jf85 (CVE-2019-10744) – Prototype Pollution in lodash\n"
              "    high 7.0  GHSA-p6mc (CVE-2020-8203) – Bad things\n"
              "● LOW  pip:foo 1.0  → no fix yet\n"
              "    low  PYSEC-1\n"
              "\n"
              "2 of 50 packages affected (1 critical, 1 low).\n"
              "Update: brindlewick update npm:lodash\n"
              "Not covered by osv.dev: app 1, brew 2, mas 3");
    // Severities and sentences are translated, while identifiers, advisory summaries and the
    // update command stay as they are.
    EXPECT_EQ(inLanguage(AppLanguage::de, [&] { return Audit::render(report, false, Terminal::ColorDepth::basic); }),
              "● KRITISCH  npm:lodash 4.17.11  → behoben in 4.17.19\n"
              "    kritisch 9.1  GHSA-jf85 (CVE-2019-10744) – Prototype Pollution in lodash\n"
              "    hoch 7.0  GHSA-p6mc (CVE-2020-8203) – Bad things\n"
              "● NIEDRIG  pip:foo 1.0  → noch keine Korrektur\n"
              "    niedrig  PYSEC-1\n"
              "\n"
              "2 von 50 Paketen betroffen (1 kritisch, 1 niedrig).\n"
              "Aktualisieren: brindlewick update npm:lodash\n"
              "Von osv.dev nicht abgedeckt: app 1, brew 2, mas 3");

    // No fix anywhere: no update line; colours only change the styling, never the text.
    report.findings.erase(report.findings.begin());
    report.notCovered.clear();
    // With the npm finding gone the total reads 1 of 50, since checkedPackages is a field of its
    // own and is not derived from the findings. The text ends without a newline.
    std::string plain =
        inLanguage(AppLanguage::en, [&] { return Audit::render(report, false, Terminal::ColorDepth::basic); });
    EXPECT_EQ(plain, "● LOW  pip:foo 1.0  → no fix yet\n    low  PYSEC-1\n\n1 of 50 packages affected (1 low).");
    std::string colored =
        inLanguage(AppLanguage::en, [&] { return Audit::render(report, true, Terminal::ColorDepth::basic); });
    // Proves that styling was applied at all; otherwise the comparison after it would hold
    // trivially.
    EXPECT_NE(colored.find("\x1b["), std::string::npos);
    EXPECT_EQ(withoutSGR(colored), plain);
}

TEST(AuditRender, NoFindings) {
    AuditReport report;
    // A default report has no findings, zero packages and no uncovered managers, so a single line
    // remains.
    EXPECT_EQ(inLanguage(AppLanguage::en, [&] { return Audit::render(report, false, Terminal::ColorDepth::basic); }),
              "✓ No known vulnerabilities in 0 packages.");
    report.checkedPackages = 12;
    report.notCovered = {{"brew", 4}};
    // Uncovered managers are listed even when nothing was found, so the good result does not seem
    // to include them.
    EXPECT_EQ(inLanguage(AppLanguage::de, [&] { return Audit::render(report, false, Terminal::ColorDepth::basic); }),
              "✓ Keine bekannten Sicherheitslücken in 12 Paketen.\nVon osv.dev nicht abgedeckt: brew 4");
}

TEST(AuditRender, FailOnCountsKnownSeveritiesAtOrAboveTheThreshold) {
    // The findings carry empty vulnerability lists, so the outcome depends on the severity stored
    // in the finding itself.
    auto withSeverities = [](std::vector<Severity> severities) {
        AuditReport report;
        for (Severity severity : severities)
            report.findings.push_back({"npm:x", ManagerKind::npm, "x", "1", severity, {}, {}});
        return report;
    };
    struct Case {
        std::vector<Severity> found;
        Severity threshold;
        bool reaches;
    };
    // An unknown severity does not trip the gate, not even with the threshold unknown. That
    // threshold works as the lowest step instead: a low finding reaches it, an unknown one or an
    // empty report does not.
    for (const Case& c : std::vector<Case>{{{Severity::medium}, Severity::high, false},
                                           {{Severity::high}, Severity::high, true},
                                           {{Severity::critical}, Severity::high, true},
                                           {{Severity::unknown}, Severity::low, false},
                                           {{Severity::unknown}, Severity::unknown, false},
                                           {{Severity::low}, Severity::unknown, true},
                                           {{}, Severity::unknown, false}})
        EXPECT_EQ(Audit::reaches(withSeverities(c.found), c.threshold), c.reaches)
            << AuditSeverity::rawValue(c.threshold) << " with " << c.found.size();
}

TEST(LicensesReport, FiltersAndSorts) {
    Date when = *dates::parseISO8601("2025-01-01T00:00:00Z");
    // The licences differ in case, in containing one another (GPL-3.0, LGPL-2.1, agpl-3.0) and in
    // being absent or blank, so that the filters and the sort order below can be told apart.
    std::vector<ManagedPackage> packages{
        licensed(ManagerKind::npm, "zeta", "MIT"),           licensed(ManagerKind::npm, "none", std::nullopt),
        licensed(ManagerKind::brew, "wget", "GPL-3.0"),      licensed(ManagerKind::npm, "lib", "LGPL-2.1"),
        licensed(ManagerKind::brew, "alpha", "MIT"),         licensed(ManagerKind::npm, "lower", "mit"),
        licensed(ManagerKind::pip, "agpl", "agpl-3.0"),      licensed(ManagerKind::npm, "blank", "  "),
        licensed(ManagerKind::npm, "private", "UNLICENSED"),
    };
    auto ids = [](const LicenseReport& report) {
        std::vector<std::string> result;
        for (const auto& entry : report.packages) result.push_back(entry.packageId);
        return result;
    };
    // The expected order is by licence text and then by package ID. Capitals come before small
    // letters, so "UNLICENSED" precedes "agpl-3.0" and "mit"; the blank text sorts first on its
    // space, and the package without a licence goes last.
    LicenseReport all = Licenses::report(packages, std::nullopt, std::nullopt, when);
    EXPECT_EQ(ids(all), (std::vector<std::string>{"npm:blank", "brew:wget", "npm:lib", "brew:alpha", "npm:zeta",
                                                  "npm:private", "pip:agpl", "npm:lower", "npm:none"}));
    // The text filter looks for a part of the licence and ignores case, so "gpl" finds GPL-3.0,
    // LGPL-2.1 and agpl-3.0.
    EXPECT_EQ(ids(Licenses::report(packages, std::nullopt, "gpl", when)),
              (std::vector<std::string>{"brew:wget", "npm:lib", "pip:agpl"}));
    // A blank licence counts as unknown just like a missing one.
    EXPECT_EQ(ids(Licenses::report(packages, PackageLicenseKind::unknown, std::nullopt, when)),
              (std::vector<std::string>{"npm:blank", "npm:none"}));
    EXPECT_EQ(ids(Licenses::report(packages, PackageLicenseKind::other, std::nullopt, when)),
              std::vector<std::string>{"npm:private"});
    // Given together, both filters have to match. "MIT" also finds the lower-case "mit", which
    // keeps its own spelling and therefore sorts after the two MIT entries.
    EXPECT_EQ(ids(Licenses::report(packages, PackageLicenseKind::permissive, "MIT", when)),
              (std::vector<std::string>{"brew:alpha", "npm:zeta", "npm:lower"}));
    // Counts are kept by exact spelling: "mit" is not added to "MIT", so the number is 2 and not
    // 3.
    EXPECT_EQ(all.counts.at("MIT"), 2);
    EXPECT_EQ(all.packages[0].version, "1.0");
}

TEST(LicensesRender, PadsIdsToTheLongestUpToFortyAndSummarises) {
    Date when = *dates::parseISO8601("2025-01-01T00:00:00Z");
    // 11 characters of prefix plus 44 make 55, beyond the 40 at which the column stops growing.
    std::string longId = "npm:@scope/" + std::string(44, 'x'); // 55 characters
    LicenseReport report(when, {{"brew:wget123", "wget", "1", "GPL-3.0", PackageLicenseKind::copyleft},
                                {longId, "x", "1", "MIT", PackageLicenseKind::permissive},
                                {"npm:a", "a", "1", std::nullopt, PackageLicenseKind::unknown}});
    std::string english =
        inLanguage(AppLanguage::en, [&] { return Licenses::render(report, false, Terminal::ColorDepth::basic); });
    // The column is min(55, 40) = 40 wide: "brew:wget123" has 12 characters and gets 28 spaces,
    // "npm:a" has 5 and gets 35. The long ID is neither cut nor padded and is followed directly by
    // the two separating spaces. Kinds without a package are absent from the summary.
    EXPECT_EQ(english, "brew:wget123" + std::string(28, ' ') + "  GPL-3.0\n" + longId + "  MIT\nnpm:a" +
                           std::string(35, ' ') + "  unknown\n\nPermissive: 1 · Copyleft: 1 · Unknown: 1");
    std::string german =
        inLanguage(AppLanguage::de, [&] { return Licenses::render(report, false, Terminal::ColorDepth::basic); });
    EXPECT_TRUE(text::endsWith(german, "  unbekannt\n\nFreizügig: 1 · Copyleft: 1 · Unbekannt: 1")) << german;
    std::string colored =
        inLanguage(AppLanguage::en, [&] { return Licenses::render(report, true, Terminal::ColorDepth::basic); });
    // Stripping the colours must give back the plain text to the character, so escape codes may
    // not count towards the column width.
    EXPECT_EQ(withoutSGR(colored), english);
    // Only the copyleft and unknown licences are styled; IDs never are.
    EXPECT_NE(
        colored.find("  " + TextStyles::apply(TextStyle::yellow, "GPL-3.0", true, Terminal::ColorDepth::basic) + "\n"),
        std::string::npos);
    EXPECT_NE(colored.find(longId + "  MIT\n"), std::string::npos);
    EXPECT_NE(
        colored.find("  " + TextStyles::apply(TextStyle::dim, "unknown", true, Terminal::ColorDepth::basic) + "\n"),
        std::string::npos);

    // An empty report gives one sentence in place of the list, and its summary is an empty string
    // rather than a row of zeros.
    LicenseReport empty(when, {});
    EXPECT_EQ(inLanguage(AppLanguage::de, [&] { return Licenses::render(empty, false, Terminal::ColorDepth::basic); }),
              "Keine Pakete.");
    EXPECT_EQ(Licenses::renderSummary(empty), "");
}

// --- through the program
// ------------------------------------------------------------------------------------

namespace {

// Global npm packages of a fake npm: `ls` lists them, each has a package.json with its licence in the global
// root.
struct FakeNpm {
    // Answers the three calls made to npm here: the version, the global list and the global root.
    // The name is used unchanged as part of a path, so one containing "../" writes its
    // package.json outside node_modules. A second instance in the same directory takes over the
    // npm command; manifests of the first stay on disk but are no longer listed.
    explicit FakeNpm(const TempDir& dir,
                     const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>& packages)
        : npm(dir / "bin", "npm") {
        // Starts as an object because a default json value is null, and an empty package list
        // should be listed as {}.
        json dependencies = json::object();
        for (const auto& [name, version, license] : packages) {
            dependencies[name] = {{"version", version}};
            json manifest = {{"name", name}, {"version", version}};
            if (license) manifest["license"] = *license;
            dir.write("lib/node_modules/" + name + "/package.json", manifest.dump());
        }
        npm.on("--version", {"10.2.0\n"});
        npm.on("ls --global --depth=0 --json", {json{{"dependencies", dependencies}}.dump()});
        npm.on("root --global", {(dir / "lib/node_modules").string() + "\n"});
    }
    FakeProgram npm;
};

// Runs the engine driver instead of the public program; audits whose advisory service is
// redirected to a loopback server go through here.
RunResult runDriver(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment) {
    return runProgram(BRINDLEWICK_ENGINE_DRIVER, arguments, environment);
}

json lodashAdvisory() {
    return BrindlewickJSON::parse(R"({
        "id": "GHSA-jf85-cpcp-j695", "aliases": ["CVE-2019-10744"], "summary": "Prototype Pollution in lodash",
        "published": "2019-07-26T16:10:00Z", "modified": "2024-01-01T00:00:00Z",
        "database_specific": {"severity": "CRITICAL"},
        "severity": [{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:H/A:H"}],
        "affected": [{"package": {"ecosystem": "npm", "name": "lodash"},
                      "ranges": [{"type": "SEMVER", "events": [{"introduced": "0"}, {"fixed": "4.17.12"}]}]}]})");
}

// There is no severity by name here, so "medium" has to be worked out from the vector, which
// scores 5.6. The package has two affected ranges: version 1.2.0 lies in the one from 1.0.0 to
// 1.2.3, so the fix to report is 1.2.3 and not 0.2.1.
json minimistAdvisory() {
    return BrindlewickJSON::parse(R"({
        "id": "GHSA-vh95-rmgr-6w4m", "aliases": ["CVE-2020-7598"], "summary": "Prototype Pollution in minimist",
        "severity": [{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:L/I:L/A:L"}],
        "affected": [{"package": {"ecosystem": "npm", "name": "minimist"},
                      "ranges": [{"type": "SEMVER", "events": [{"introduced": "0"}, {"fixed": "0.2.1"},
                                                               {"introduced": "1.0.0"}, {"fixed": "1.2.3"}]}]}]})");
}

// The OSV service for the fake npm's packages: lodash has a critical advisory, minimist a medium one,
// left-pad none.
struct OSVService {
    OSVService() {
        // The batch answer holds nothing but advisory IDs; the details are fetched from the second
        // route. Results belong to queries by position, so a package without advisories still
        // needs its entry, an empty object.
        server.postWith("/v1/querybatch", [](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
            json results = json::array();
            json body = BrindlewickJSON::parse(request.body);
            for (const auto& query : body["queries"]) {
                std::string name = query["package"]["name"];
                // The innermost braces form a key and value, the next pair an object and the third
                // an array around it. With one pair fewer, vulns would be an object instead of a
                // list.
                if (name == "lodash")
                    results.push_back({{"vulns", {{{"id", "GHSA-jf85-cpcp-j695"}}}}});
                else if (name == "minimist")
                    results.push_back({{"vulns", {{{"id", "GHSA-vh95-rmgr-6w4m"}}}}});
                else
                    results.push_back(json::object());
            }
            response.setContent(json{{"results", results}}.dump(), "application/json");
        });
        // The IDs in these paths must equal those handed out by the batch handler, or the details
        // are not found.
        server.answer("/v1/vulns/GHSA-jf85-cpcp-j695", lodashAdvisory().dump());
        server.answer("/v1/vulns/GHSA-vh95-rmgr-6w4m", minimistAdvisory().dump());
    }
    LoopbackServer server;
};

} // namespace

TEST(AuditCommand, ChecksTheInstalledPackagesThroughTheProgram) {
    TempDir dir;
    FakeNpm npm(dir, {{"lodash", "4.17.11", "MIT"}, {"left-pad", "1.3.0", "WTFPL"}, {"minimist", "1.2.0", "MIT"}});
    OSVService osv;
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = osv.server.base();

    // Without --fail-on, findings do not change the exit code, so even a critical one ends with 0.
    // left-pad has no advisory and shows up only in the total of 3.
    RunResult text = runDriver({"audit", "-m", "npm"}, environment);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "● CRITICAL  npm:lodash 4.17.11  → fixed in 4.17.12\n"
                        "    critical 9.1  GHSA-jf85-cpcp-j695 (CVE-2019-10744) – Prototype Pollution in lodash\n"
                        "● MEDIUM  npm:minimist 1.2.0  → fixed in 1.2.3\n"
                        "    medium 5.6  GHSA-vh95-rmgr-6w4m (CVE-2020-7598) – Prototype Pollution in minimist\n"
                        "\n"
                        "2 of 3 packages affected (1 critical, 1 medium).\n"
                        "Update: brindlewick update npm:lodash npm:minimist\n");
    EXPECT_EQ(text.err, "");

    // The language goes through the environment because the program is a separate process, which
    // an override set in this one would not reach.
    environment["BRINDLEWICK_LANG"] = "de";
    RunResult german = runDriver({"audit", "-m", "npm", "--fail-on", "medium"}, environment);
    // Exit code 5 means that a finding reached the threshold; a failed check gives 1 and bad usage
    // 64.
    EXPECT_EQ(german.exitCode, 5);
    EXPECT_NE(german.out.find("● KRITISCH  npm:lodash 4.17.11  → behoben in 4.17.12\n"), std::string::npos)
        << german.out;
    EXPECT_NE(german.out.find("\n2 von 3 Paketen betroffen (1 kritisch, 1 mittel).\n"), std::string::npos)
        << german.out;
    // The same map serves the later runs, so German would otherwise carry over into them.
    environment["BRINDLEWICK_LANG"] = "en";

    // The gate works alongside --json too: the complete document is still printed although the
    // exit code is 5. The medium finding stays in it despite the higher threshold, because the
    // gate filters nothing.
    RunResult gate = runDriver({"audit", "-m", "npm", "--json", "--fail-on", "high"}, environment);
    EXPECT_EQ(gate.exitCode, 5) << gate.err;
    json document = BrindlewickJSON::parse(gate.out);
    EXPECT_EQ(document["checkedPackages"], 3);
    EXPECT_EQ(document["error"], nullptr);
    EXPECT_EQ(document["notCovered"], json::object());
    // Asserted rather than expected, since the lines below index into the list.
    ASSERT_EQ(document["findings"].size(), 2u);
    EXPECT_EQ(document["findings"][0]["packageId"], "npm:lodash");
    EXPECT_EQ(document["findings"][0]["vulnerabilities"][0]["url"],
              "https://osv.dev/vulnerability/GHSA-jf85-cpcp-j695");
    EXPECT_EQ(document["findings"][1]["severity"], "medium");
    EXPECT_EQ(document["findings"][1]["vulnerabilities"][0]["score"], 5.6);

    RunResult compact = runDriver({"audit", "-m", "npm", "--json", "--compact", "--fail-on", "critical"}, environment);
    EXPECT_EQ(compact.exitCode, 5);
    // The compact document is one line, so its single newline is the one at the end.
    EXPECT_EQ(std::count(compact.out.begin(), compact.out.end(), '\n'), 1);

    // Only advisories below the threshold: the gate passes.
    FakeNpm onlyMinimist(dir, {{"minimist", "1.2.0", "MIT"}});
    // minimist is medium and the threshold high, so the exit code is 0. The lodash manifest is
    // still on disk, but the new npm no longer lists it.
    EXPECT_EQ(runDriver({"audit", "-m", "npm", "--fail-on", "high"}, environment).exitCode, 0);
}

TEST(AuditCommand, AFailedCheckIsNeverNothingFound) {
    TempDir dir;
    FakeNpm npm(dir, {{"lodash", "4.17.11", "MIT"}});
    LoopbackServer broken;
    // The body is a web page instead of JSON, as a proxy in between might send it. An answer that
    // cannot be read must not pass for an empty list of advisories.
    broken.answer("/v1/querybatch", "<html>502 Bad Gateway</html>");
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = broken.base();

    RunResult text = runDriver({"audit", "-m", "npm"}, environment);
    EXPECT_EQ(text.exitCode, 1);
    // Nothing goes to stdout on failure, not even a total, so a script reading it cannot take the
    // run for a clean result.
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err,
              "Error: The vulnerability check failed: 127.0.0.1 gave an unusable answer: not a JSON object\n");

    environment["BRINDLEWICK_LANG"] = "de";
    RunResult german = runDriver({"audit", "-m", "npm"}, environment);
    EXPECT_EQ(german.err, "Error: Die Sicherheitsprüfung ist fehlgeschlagen: 127.0.0.1 gab eine unbrauchbare Antwort: "
                          "kein JSON-Objekt\n");
    environment["BRINDLEWICK_LANG"] = "en";

    RunResult json = runDriver({"audit", "-m", "npm", "--json"}, environment);
    EXPECT_EQ(json.exitCode, 0) << "without a gate the document carries the error";
    auto document = BrindlewickJSON::parse(json.out);
    EXPECT_EQ(document["error"], "127.0.0.1 gave an unusable answer: not a JSON object");
    // Zero, although npm listed one package: packages whose check failed do not count as checked.
    EXPECT_EQ(document["checkedPackages"], 0);
    EXPECT_EQ(document["findings"], nlohmann::json::array());

    RunResult gate = runDriver({"audit", "-m", "npm", "--json", "--fail-on", "low"}, environment);
    // The code is 1 and not 5, which lets a caller tell "could not check" from "found something".
    EXPECT_EQ(gate.exitCode, 1) << "a gate never passes on a check that could not be made";
    EXPECT_EQ(BrindlewickJSON::parse(gate.out)["error"], "127.0.0.1 gave an unusable answer: not a JSON object");

    // npm itself fails: its packages were not checked, so the gate does not pass either.
    FakeProgram failing(dir / "bin", "npm");
    failing.on("--version", {"10.2.0\n"}).otherwise({"", "npm ERR! broken", 1});
    // A working service is put in place here, so the failure can come only from npm.
    OSVService osv;
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = osv.server.base();
    RunResult unscanned = runDriver({"audit", "-m", "npm", "--fail-on", "low"}, environment);
    EXPECT_EQ(unscanned.exitCode, 1);
    EXPECT_NE(unscanned.err.find("⚠ warning: npm (global): "), std::string::npos) << unscanned.err;
}

// An advisory whose date is written in Arabic-Indic digits keeps its finding; the date alone is absent.
TEST(AuditCommand, ADateInOtherDigitsIsAbsentAndTheAuditGoesOn) {
    TempDir dir;
    FakeNpm npm(dir, {{"lodash", "4.17.11", "MIT"}, {"minimist", "1.2.0", "MIT"}});
    OSVService osv;
    json advisory = lodashAdvisory();
    // The escapes spell 2019-07-26 digit by digit (U+0662 is 2, U+0660 is 0, and so on), while the
    // separators and the time stay ASCII.
    advisory["published"] = "\u0662\u0660\u0661\u0669-\u0660\u0667-\u0662\u0666T16:10:00Z";
    // Replaces the answer that OSVService registered for this ID, so it has to happen before the
    // program runs.
    osv.server.answer("/v1/vulns/GHSA-jf85-cpcp-j695", advisory.dump());
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = osv.server.base();

    RunResult result = runDriver({"audit", "-m", "npm", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    json document = BrindlewickJSON::parse(result.out);
    EXPECT_EQ(document["error"], nullptr);
    ASSERT_EQ(document["findings"].size(), 2u) << result.out;
    EXPECT_EQ(document["findings"][0]["packageId"], "npm:lodash");
    // The field is present as null and the rest of the advisory is kept; an unreadable date costs
    // neither the finding nor the run.
    EXPECT_EQ(document["findings"][0]["vulnerabilities"][0]["published"], nullptr);
    EXPECT_EQ(document["findings"][0]["vulnerabilities"][0]["id"], "GHSA-jf85-cpcp-j695");

    RunResult text = runDriver({"audit", "-m", "npm"}, environment);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("2 of 2 packages affected (1 critical, 1 medium).\n"), std::string::npos) << text.out;
}

TEST(AuditCommand, ThePublicProgramRefusesBadValuesAndAsksNothingWithoutCoveredPackages) {
    TempDir dir;
    FakeNpm npm(dir, {});
    auto environment = isolatedEnvironment(dir);
    // Bad values end with 64, the conventional code for wrong usage. Severity names are
    // case-sensitive, so "High" is refused as well, and the manager is called "brew", not
    // "homebrew".
    RunResult bad = runBinary({"audit", "--fail-on", "severe"}, environment);
    EXPECT_EQ(bad.exitCode, 64);
    EXPECT_NE(bad.err.find("--fail-on"), std::string::npos) << bad.err;
    EXPECT_EQ(runBinary({"audit", "--fail-on", "High"}, environment).exitCode, 64);
    EXPECT_EQ(runBinary({"audit", "-m", "homebrew"}, environment).exitCode, 64);

    // An npm without packages: the report is made without a single request.
    RunResult none = runBinary({"audit", "-m", "npm", "--json"}, environment);
    ASSERT_EQ(none.exitCode, 0) << none.err;
    json document = BrindlewickJSON::parse(none.out);
    EXPECT_EQ(document["checkedPackages"], 0);
    EXPECT_EQ(document["error"], nullptr);
    // The text form reports zero packages as a normal result with the usual line.
    EXPECT_EQ(runBinary({"audit", "-m", "npm"}, environment).out, "✓ No known vulnerabilities in 0 packages.\n");

    RunResult help = runBinary({"audit", "--help"}, environment);
    EXPECT_NE(help.out.find("Check installed packages for known security vulnerabilities (osv.dev)."),
              std::string::npos);
    EXPECT_NE(help.out.find("to api.osv.dev (nothing else)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("critical"), std::string::npos);
}

// A name that is a path is no npm package: the package.json it points at outside npm's folder is never read.
TEST(LicensesCommand, ANameThatIsAPathIsNoPackage) {
    TempDir dir;
    // Seen from lib/node_modules, "../../secret" leads to the folder secret directly in the
    // temporary directory, which is where FakeNpm writes the manifest.
    FakeNpm npm(dir, {{"lodash", "4.17.21", "MIT"}, {"../../secret", "1.0.0", "SECRET-LICENCE"}});
    // The file must really exist; without it the checks below would pass even if the program did
    // follow the path.
    ASSERT_TRUE(fs::exists(dir / "secret/package.json"));
    auto environment = isolatedEnvironment(dir);
    RunResult text = runBinary({"licenses", "-m", "npm"}, environment);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Lower case catches the package ID, upper case the licence text read from the manifest.
    EXPECT_EQ(text.out.find("secret"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("SECRET"), std::string::npos) << text.out;
}

TEST(LicensesCommand, ListsFiltersAndSummarisesThroughTheProgram) {
    TempDir dir;
    FakeNpm npm(dir, {{"lodash", "4.17.21", "MIT"},
                      {"private-tool", "1.0.0", "UNLICENSED"},
                      {"gpl-thing", "2.0.0", "GPL-3.0-or-later"},
                      {"lgpl-thing", "1.0.0", "LGPL-2.1"},
                      {"mystery", "0.1.0", std::nullopt},
                      {"limited", "1.0.0", "LIMITED"}});
    auto environment = isolatedEnvironment(dir);

    RunResult text = runBinary({"licenses", "-m", "npm"}, environment);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // "LIMITED" contains the letters MIT but counts as other, so kinds are recognised by whole
    // words. The column follows the longest ID, "npm:private-tool" with 16 characters, plus two
    // spaces.
    EXPECT_EQ(text.out, "npm:gpl-thing     GPL-3.0-or-later\n"
                        "npm:lgpl-thing    LGPL-2.1\n"
                        "npm:limited       LIMITED\n"
                        "npm:lodash        MIT\n"
                        "npm:private-tool  UNLICENSED\n"
                        "npm:mystery       unknown\n"
                        "\n"
                        "Permissive: 1 · Weak copyleft: 1 · Copyleft: 1 · Other: 2 · Unknown: 1\n");

    // Column width and summary are worked out after filtering: the longest ID is now
    // "npm:lgpl-thing" with 14 characters, and only the kinds still listed are counted.
    EXPECT_EQ(runBinary({"licenses", "-m", "npm", "--license", "gpl"}, environment).out,
              "npm:gpl-thing   GPL-3.0-or-later\nnpm:lgpl-thing  LGPL-2.1\n\nWeak copyleft: 1 · Copyleft: 1\n");
    EXPECT_EQ(runBinary({"licenses", "-m", "npm", "--kind", "permissive"}, environment).out,
              "npm:lodash  MIT\n\nPermissive: 1\n");
    // Kind names must be spelled exactly; this all-lower-case form is a usage error.
    EXPECT_EQ(runBinary({"licenses", "-m", "npm", "--kind", "weakcopyleft"}, environment).exitCode, 64);

    environment["BRINDLEWICK_LANG"] = "de";
    EXPECT_EQ(runBinary({"licenses", "-m", "npm", "--summary"}, environment).out,
              "Freizügig: 1 · Schwaches Copyleft: 1 · Copyleft: 1 · Andere: 2 · Unbekannt: 1\n");
    // A package without a licence has no text to search, so combining the unknown kind with a text
    // filter leaves nothing here.
    EXPECT_EQ(runBinary({"licenses", "-m", "npm", "--kind", "unknown", "--license", "x"}, environment).out,
              "Keine Pakete.\n");
    EXPECT_TRUE(text::endsWith(runBinary({"licenses", "-m", "npm", "--kind", "unknown"}, environment).out,
                               "npm:mystery  unbekannt\n\nUnbekannt: 1\n"));

    // --summary shortens only the text form. The JSON document still lists the six packages.
    RunResult json = runBinary({"licenses", "-m", "npm", "--json", "--summary"}, environment);
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    auto document = BrindlewickJSON::parse(json.out);
    ASSERT_EQ(document["packages"].size(), 6u);
    // A missing licence is null in the document and not the word "unknown", which appears only as
    // the kind.
    EXPECT_EQ(document["packages"][5], BrindlewickJSON::parse(R"({"kind":"unknown","license":null,"name":"mystery",
                                                                  "packageId":"npm:mystery","version":"0.1.0"})"));
    EXPECT_EQ(document["counts"]["MIT"], 1);
    // Packages without a licence get no entry in the counts, so the counts can add up to less than
    // the number of packages.
    EXPECT_FALSE(document["counts"].contains("null"));
}

TEST(LicensesCommand, RealNpmPackagesFromTheRegistry) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment, "left-pad")) GTEST_SKIP() << *unreachable;
    // The install is repeated on network trouble, so a brief outage is not reported as a failure
    // of the program. Exact versions are pinned because the licences expected below are those of
    // these releases, and --ignore-scripts keeps the packages' own install scripts from running.
    RunResult install = againWhileTheNetworkFails([&] {
        return runProgram(
            js->npm,
            {"install", "--global", "--ignore-scripts", "left-pad@1.3.0", "node-forge@1.3.1", "spdx-exceptions@2.5.0"},
            environment);
    });
    ASSERT_EQ(install.exitCode, 0) << install.err;

    RunResult text = runBinary({"licenses", "-m", "npm"}, environment);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // An expression with OR offers a choice, so "(BSD-3-Clause OR GPL-2.0)" counts as permissive
    // although it names a copyleft licence. Its bracket also sorts it ahead of the letters.
    EXPECT_EQ(text.out, "npm:node-forge       (BSD-3-Clause OR GPL-2.0)\n"
                        "npm:spdx-exceptions  CC-BY-3.0\n"
                        "npm:left-pad         WTFPL\n"
                        "\n"
                        "Permissive: 2 · Other: 1\n");
    auto document =
        BrindlewickJSON::parse(runBinary({"licenses", "-m", "npm", "--json", "--kind", "other"}, environment).out);
    ASSERT_EQ(document["packages"].size(), 1u);
    EXPECT_EQ(document["packages"][0]["packageId"], "npm:spdx-exceptions");
    EXPECT_EQ(document["packages"][0]["version"], "2.5.0");
}

TEST(LicensesCommand, RealPipPackagesOfAVirtualEnvironment) {
    auto programs = systemPrograms({"python3"});
    if (programs.missing) GTEST_SKIP() << *programs.missing;
    TempDir dir;
    RunResult venv = runProgram(programs["python3"], {"-m", "venv", (dir / "venv").string()}, isolatedEnvironment(dir));
    // Some systems ship python3 without what venv needs; that says nothing about the program, so
    // the test is skipped.
    if (venv.exitCode != 0) GTEST_SKIP() << "python3 cannot make a virtual environment here: " << venv.err;
    auto environment = isolatedEnvironment(dir);
    // The environment's own bin comes first, so its pip is found before one installed on the
    // system.
    environment["PATH"] = (dir / "venv/bin").string() + ":/usr/bin:/bin";
    environment["PIP_DISABLE_PIP_VERSION_CHECK"] = "1";

    RunResult json = runBinary({"licenses", "-m", "pip", "--json"}, environment);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    auto document = BrindlewickJSON::parse(json.out);
    // Keyed by package ID, so the checks do not depend on the order of the document.
    std::map<std::string, nlohmann::json> byId;
    for (const auto& entry : document["packages"]) byId[entry["packageId"]] = entry;
    ASSERT_TRUE(byId.count("pip:pip")) << json.out;
    // pip declares its licence in its own METADATA; the venv's copy is the real one.
    EXPECT_EQ(byId["pip:pip"]["license"], "MIT");
    EXPECT_EQ(byId["pip:pip"]["kind"], "permissive");
    // Which packages a new environment contains depends on the Python version, so the rule is
    // checked for whatever is there instead of a fixed list.
    for (const auto& [id, entry] : byId) EXPECT_NE(entry["kind"], "unknown") << id << " has a licence in its metadata";

    environment["BRINDLEWICK_LANG"] = "de";
    RunResult summary = runBinary({"licenses", "-m", "pip", "--summary"}, environment);
    // A single part carrying the full count means that no package fell under another kind, since
    // that would add a part of its own.
    EXPECT_EQ(summary.out, "Freizügig: " + std::to_string(byId.size()) + "\n");
}

TEST(AuditCommand, RealNpmPackagesAgainstTheLoopbackService) {
    auto js = realNpm();
    if (!js) GTEST_SKIP() << noRealNpm();
    TempDir dir;
    auto environment = registryNpmEnvironment(dir, js->npm, js->node);
    if (auto unreachable = npmRegistryUnreachable(js->npm, environment, "lodash")) GTEST_SKIP() << *unreachable;
    RunResult install = againWhileTheNetworkFails([&] {
        return runProgram(js->npm, {"install", "--global", "--ignore-scripts", "lodash@4.17.11", "left-pad@1.3.0"},
                          environment);
    });
    ASSERT_EQ(install.exitCode, 0) << install.err;
    OSVService osv;
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = osv.server.base();

    // Of the two installed packages only lodash has an advisory in the loopback service, so
    // left-pad raises the total to 2 without a line of its own.
    RunResult text = runDriver({"audit", "-m", "npm", "--fail-on", "critical"}, environment);
    EXPECT_EQ(text.exitCode, 5) << text.err;
    EXPECT_EQ(text.out, "● CRITICAL  npm:lodash 4.17.11  → fixed in 4.17.12\n"
                        "    critical 9.1  GHSA-jf85-cpcp-j695 (CVE-2019-10744) – Prototype Pollution in lodash\n"
                        "\n"
                        "1 of 2 packages affected (1 critical).\n"
                        "Update: brindlewick update npm:lodash\n");
    // What the real npm reported went out as the queries: the package names and the installed versions.
    std::vector<json> queries;
    // The server also recorded the request for the advisory's details, which is not a query and is
    // left out.
    for (const auto& request : osv.server.requests())
        if (request.path == "/v1/querybatch") {
            json body = BrindlewickJSON::parse(request.body);
            for (const auto& query : body["queries"]) queries.push_back(query);
        }
    // The exact comparison also fixes the order, left-pad before lodash, and rules out a package
    // being asked for twice.
    EXPECT_EQ(queries,
              (std::vector<json>{
                  BrindlewickJSON::parse(R"({"package":{"ecosystem":"npm","name":"left-pad"},"version":"1.3.0"})"),
                  BrindlewickJSON::parse(R"({"package":{"ecosystem":"npm","name":"lodash"},"version":"4.17.11"})")}));
}

TEST(LicensesCommand, NoBreakSpacesAndDashesOfAnyScriptSeparateWords) {
    TempDir dir;
    // Each licence text with the kind `licenses --json` gives it.
    struct Case {
        std::string license;
        std::string kind;
    };
    // No-break spaces, dashes and curly quotes end a word as ASCII ones do, so "GPL–v3" is read as
    // GPL and v3. An accented letter does not: "MÏT" remains a word of its own and is not taken
    // for MIT.
    const std::vector<Case> cases{
        {"BSD\u00A0License", "permissive"},       {"\u00A0MIT\u00A0", "permissive"},
        {"MIT\u2014see file", "permissive"},      {"GPL\u2013v3", "copyleft"},
        {"\u201CApache-2.0\u201D", "permissive"}, {"MÏT", "other"},
    };
    std::vector<std::tuple<std::string, std::string, std::optional<std::string>>> packages;
    // The index goes into the package name (p0, p1 and so on) because the output is sorted by
    // licence and loses the order of the cases.
    for (std::size_t i = 0; i < cases.size(); ++i)
        packages.emplace_back("p" + std::to_string(i), "1.0.0", cases[i].license);
    FakeNpm npm(dir, packages);
    auto environment = isolatedEnvironment(dir);
    RunResult result = runBinary({"licenses", "-m", "npm", "--json"}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, std::string> kinds;
    json document = BrindlewickJSON::parse(result.out);
    for (const auto& entry : document["packages"])
        kinds[entry["packageId"].get<std::string>()] = entry["kind"].get<std::string>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(kinds["npm:p" + std::to_string(i)], cases[i].kind) << cases[i].license;
}

TEST(AuditCommand, AnAdvisoryThatFailsAfterTheFirstEightEndsTheCheckWithItsError) {
    TempDir dir;
    FakeNpm npm(dir, {{"lodash", "4.17.11", "MIT"}});
    // Twenty advisories: the first eight answer at once, the ninth fails, and every later one is held until
    // the failure was answered, so that the failure arrives while requests after the first eight still run.
    std::vector<std::string> ids;
    // Two digits throughout give GHSA-00 to GHSA-19, so the number can be cut out at a fixed
    // place.
    for (int i = 0; i < 20; ++i) ids.push_back("GHSA-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    LoopbackServer server;
    // There is one installed package and hence one query, so the twenty IDs sit in a single
    // result.
    server.postWith("/v1/querybatch", [&ids](const LoopbackServer::Request&, LoopbackServer::Reply& response) {
        json vulns = json::array();
        for (const auto& id : ids) vulns.push_back({{"id", id}});
        response.setContent(json{{"results", json::array({{{"vulns", vulns}}})}}.dump(), "application/json");
    });
    // Guards the flag below, which the request handlers and the test itself both use from
    // different threads.
    std::mutex lock;
    std::condition_variable answered;
    bool failed = false;
    server.getWith(R"(/v1/vulns/(.*))", [&](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
        std::string id = request.matches[1];
        // "GHSA-" is five characters long; the rest is read as decimal, so "08" gives 8.
        int number = std::stoi(id.substr(5));
        // Counting starts at 0, so number 8 is the ninth advisory.
        if (number == 8) {
            response.status = 500;
            response.setContent("{}", "application/json");
            std::lock_guard guard(lock);
            failed = true;
            answered.notify_all();
            return;
        }
        if (number > 8) {
            // The predicate lets a request that arrives after the failure through at once and
            // ignores wake-ups without cause. The limit of 20 seconds keeps a handler from hanging
            // if the failing request never comes.
            std::unique_lock guard(lock);
            answered.wait_for(guard, std::chrono::seconds(20), [&] { return failed; });
        }
        json advisory = lodashAdvisory();
        // The shared advisory text has a fixed ID, so it is replaced by the one requested.
        advisory["id"] = id;
        response.setContent(advisory.dump(), "application/json");
    });
    auto environment = isolatedEnvironment(dir);
    environment["BRINDLEWICK_TEST_ENDPOINT_osv"] = server.base();

    // The server's record grows over both runs, so a run is measured as the difference between two
    // calls.
    auto advisoryRequests = [&server] {
        std::size_t count = 0;
        for (const auto& target : server.targets())
            if (target.starts_with("/v1/vulns/")) ++count;
        return count;
    };
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"audit", "-m", "npm"}, {"audit", "-m", "npm", "--json"}}) {
        {
            // The flag must be lowered before each run, or the second would find it still raised
            // and hold nothing back. The inner block releases the lock before the program starts,
            // because the handlers need it.
            std::lock_guard guard(lock);
            failed = false;
        }
        std::size_t before = advisoryRequests();
        RunResult run = runDriver(arguments, environment);
        bool json = arguments.back() == "--json";
        // Without a gate the document carries the error; the text form fails.
        EXPECT_EQ(run.exitCode, json ? 0 : 1) << run.out << run.err;
        // The error sits in the document on stdout with --json, and on stderr otherwise.
        EXPECT_NE((json ? run.out : run.err).find("HTTP 500"), std::string::npos) << run.out << run.err;
        // Fewer than twenty requests show that advisories not yet asked for were given up once the
        // ninth had failed.
        EXPECT_LT(advisoryRequests() - before, ids.size()) << "the failure stops the rest";
    }
}

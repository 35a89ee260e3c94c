/*
 * Runs the audit against a loopback imitation of the OSV service and checks both what is asked and
 * what is reported. Packages become batch queries, the answers give advisory ids, each id is
 * fetched as a document, and the documents are merged into ranked findings. The imitation answers
 * from tables that a test fills before it starts the audit, and records bodies, ids and overlap
 * for checks afterwards. Failure tests point the same endpoint at a server of their own, and
 * expect an error text with no findings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include "LoopbackServer.hpp"
#include "TestSupport.hpp"
#include "core/audit/AuditService.hpp"
#include "core/audit/OSVClient.hpp"
#include "models/L10n.hpp"
#include "models/BrindlewickJSON.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;
using nlohmann::json;
using Severity = AuditReport::Severity;

namespace {

// Fills the constructor arguments that don't matter here with neutral values. The name matters for
// pipx and the "module" metadata for Go, where the database knows a package by something other
// than its identifier.
ManagedPackage package(ManagerKind manager, const std::string& identifier, const std::string& version,
                       std::optional<std::string> name = std::nullopt,
                       std::map<std::string, std::string> metadata = {}) {
    return ManagedPackage(manager, identifier, std::move(name), version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, std::move(metadata));
}

// An OSV service on the loopback interface: batch queries are answered from a table of package name →
// advisory ids, advisories from a table of documents (404 for any other id). Every batch body is kept.
class OSVServer {
  public:
    // Both handlers capture this, so the object has to stay where it was built; the mutex member
    // already rules out copying.
    OSVServer() {
        server.postWith("/v1/querybatch",
                        [this](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
                            json body = BrindlewickJSON::parse(request.body);
                            json results = json::array();
                            {
                                // Requests may be handled on several threads, so the recorded
                                // bodies and the table lookups share one lock.
                                std::lock_guard lock(mutex);
                                batches.push_back(body);
                                for (const auto& query : body.at("queries")) {
                                    auto found = vulnsByName.find(query["package"]["name"].get<std::string>());
                                    if (found == vulnsByName.end()) {
                                        // A package without advisories still gets an empty object.
                                        // Answers are matched to queries by position, so leaving
                                        // it out would shift the ones after it and make the counts
                                        // differ.
                                        results.push_back(json::object());
                                        continue;
                                    }
                                    json vulns = json::array();
                                    for (const auto& id : found->second)
                                        vulns.push_back({{"id", id}, {"modified", "2024-01-01T00:00:00Z"}});
                                    results.push_back({{"vulns", vulns}});
                                }
                            }
                            response.setContent(json{{"results", results}}.dump(), "application/json");
                        });
        server.getWith("/v1/vulns/.*", [this](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
            std::string id = request.path.substr(std::string("/v1/vulns/").size());
            // The number includes this request itself, so a lone request counts as 1.
            int now = ++inFlight;
            int seen = mostInFlight.load();
            // Raises the recorded maximum without a lock. A failed exchange reloads seen, so the
            // loop ends when the value is stored or another thread has stored one at least as
            // high. With now 5 and seen 3 it writes 5; if another request has meanwhile written 6,
            // seen becomes 6 and the loop stops.
            while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard lock(mutex);
                started.push_back(id);
            }
            // Holds the request open so that requests sent together really overlap. The lock has
            // been released by then, so the pauses run side by side.
            if (slowAdvisories) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            std::optional<std::string> document;
            {
                std::lock_guard lock(mutex);
                if (auto found = documents.find(id); found != documents.end()) document = found->second;
                // Recorded before the reply goes out. Once the client has the answer, the id is in
                // the list, which lets a test compare this order with the order of starts.
                finished.push_back(id);
            }
            // Counted down before the reply as well, so a client that waits for its answers before
            // sending more cannot push the count above its real limit.
            --inFlight;
            // Comes before the document check, so an id listed as failing gets a 500 even if it
            // has a document.
            if (failing.count(id)) {
                response.status = 500;
                return;
            }
            if (!document) {
                response.status = 404;
                return;
            }
            response.setContent(*document, "application/json");
        });
    }

    // Keeps the document as text, as it will be sent. It takes no lock, so tables are to be filled
    // before the audit starts.
    void advisory(const std::string& id, json document) { documents[id] = document.dump(); }

    LoopbackServer server;
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> vulnsByName;
    std::map<std::string, std::string> documents;
    // Parsed bodies in order of arrival, one entry for each batch request.
    std::vector<json> batches;
    // Order in which advisory requests arrived; finished holds the order in which they were
    // answered. Comparing the two shows whether groups overlap.
    std::vector<std::string> started;
    std::vector<std::string> finished;
    // Advisories answered with HTTP 500.
    std::set<std::string> failing;
    // Atomic because the handlers change these two counters outside the lock.
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    bool slowAdvisories = false;
};

// Builds a document with one affected package and one version range. With an empty events list the
// range names no fixed version.
json advisory(const std::string& id, const std::string& ecosystem, const std::string& name, json events,
              json extra = json::object()) {
    json document = {
        {"id", id},
        {"affected", json::array({{{"package", {{"ecosystem", ecosystem}, {"name", name}}},
                                   {"ranges", json::array({{{"type", "ECOSYSTEM"}, {"events", events}}})}}})}};
    // Merges at the top level, so a key in extra replaces one of the same name, "affected"
    // included.
    document.update(extra);
    return document;
}

struct Fixture {
    TempDir dir;
    TestContext test{dir};
    OSVServer osv;
    // Directs the audit to the local service. A test can set the endpoint again after this to use
    // another server.
    Fixture() { test.context.endpoints["osv"] = osv.server.base(); }
    AuditReport audit(const std::vector<ManagedPackage>& packages) {
        // The scan callback returns an empty report, because the packages to check are passed in
        // directly.
        return AuditService(test.context, [](const auto&) { return ScanReport(); }).audit(packages);
    }
};

} // namespace

// Brew, cask and deno packages are counted by manager as not covered, and with nothing left to ask
// no request is made at all. The two brew packages give brew a count of 2.
TEST(AuditService, WithoutCoveredPackagesNothingIsAsked) {
    Fixture fixture;
    AuditReport report =
        fixture.audit({package(ManagerKind::brew, "wget", "1.0"), package(ManagerKind::brew, "jq", "1.7"),
                       package(ManagerKind::deno, "fresh", "1.0"), package(ManagerKind::cask, "x", "2")});
    EXPECT_TRUE(fixture.osv.server.requests().empty());
    EXPECT_EQ(report.checkedPackages, 0);
    EXPECT_TRUE(report.findings.empty());
    EXPECT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.notCovered, (std::map<std::string, int>{{"brew", 2}, {"cask", 1}, {"deno", 1}}));

    EXPECT_TRUE(fixture.audit({}).notCovered.empty());
    EXPECT_TRUE(fixture.osv.server.requests().empty());
}

TEST(AuditService, QueriesInBatchesOfAThousandInPackageOrder) {
    Fixture fixture;
    std::vector<ManagedPackage> packages;
    // The index goes into both name and version, so a query can be traced back to its package:
    // 2500 packages make batches of 1000, 1000 and 500.
    for (int i = 0; i < 2500; ++i)
        packages.push_back(package(ManagerKind::npm, "pkg" + std::to_string(i), "1.0." + std::to_string(i)));
    AuditReport report = fixture.audit(packages);
    ASSERT_EQ(report.error, std::nullopt);
    EXPECT_EQ(report.checkedPackages, 2500);
    ASSERT_EQ(fixture.osv.batches.size(), 3u);
    EXPECT_EQ(fixture.osv.batches[0]["queries"].size(), 1000u);
    EXPECT_EQ(fixture.osv.batches[1]["queries"].size(), 1000u);
    EXPECT_EQ(fixture.osv.batches[2]["queries"].size(), 500u);
    // Query 0 of the second batch is package 1000. Comparing the whole object also shows that no
    // further keys are sent.
    EXPECT_EQ(fixture.osv.batches[1]["queries"][0],
              BrindlewickJSON::parse(R"({"package": {"name": "pkg1000", "ecosystem": "npm"}, "version": "1.0.1000"})"));
    // Two full batches come before this one, so its last query is 2000 + 499 = 2499.
    EXPECT_EQ(fixture.osv.batches[2]["queries"][499]["package"]["name"], "pkg2499");
    auto requests = fixture.osv.server.requests();
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body.find('\n'), std::string::npos) << "the body is written compactly";
}

// The leading v is dropped for Go and Composer versions but kept for pip, where "v1" goes out
// unchanged. A Go package is asked for by its module if that is known and by its identifier
// otherwise. The pipx package goes by its name, black, and not by the name of its environment.
TEST(AuditService, NamesAndVersionsAsTheDatabaseKnowsThem) {
    Fixture fixture;
    fixture.audit(
        {package(ManagerKind::go, "gopls", "v2.3.0", std::nullopt, {{"module", "golang.org/x/tools/gopls"}}),
         package(ManagerKind::go, "github.com/x/y", "v1.0.0"), package(ManagerKind::composer, "acme/lib", "v2.1.0"),
         package(ManagerKind::pip, "Requests", "v1"), package(ManagerKind::pipx, "black-venv", "24.1", "black"),
         package(ManagerKind::cargo, "ripgrep", "14.1.0"), package(ManagerKind::gem, "rails", "7.1.0"),
         package(ManagerKind::dotnet, "dotnet-ef", "8.0.0"), package(ManagerKind::bun, "typescript", "5.4.0")});
    ASSERT_EQ(fixture.osv.batches.size(), 1u);
    json expected = BrindlewickJSON::parse(R"([
        {"package": {"name": "golang.org/x/tools/gopls", "ecosystem": "Go"}, "version": "2.3.0"},
        {"package": {"name": "github.com/x/y", "ecosystem": "Go"}, "version": "1.0.0"},
        {"package": {"name": "acme/lib", "ecosystem": "Packagist"}, "version": "2.1.0"},
        {"package": {"name": "Requests", "ecosystem": "PyPI"}, "version": "v1"},
        {"package": {"name": "black", "ecosystem": "PyPI"}, "version": "24.1"},
        {"package": {"name": "ripgrep", "ecosystem": "crates.io"}, "version": "14.1.0"},
        {"package": {"name": "rails", "ecosystem": "RubyGems"}, "version": "7.1.0"},
        {"package": {"name": "dotnet-ef", "ecosystem": "NuGet"}, "version": "8.0.0"},
        {"package": {"name": "typescript", "ecosystem": "npm"}, "version": "5.4.0"}])");
    // Compares the array as a whole, so the order of the packages counts as well.
    EXPECT_EQ(fixture.osv.batches[0]["queries"], expected);
}

TEST(AuditService, BuildsFindingsFromRealisticAdvisories) {
    Fixture fixture;
    // Keys are the names sent in the query, so the Go package is listed by its module path and not
    // by its identifier net.
    fixture.osv.vulnsByName = {{"lodash", {"GHSA-jf85-cpcp-j695", "GHSA-p6mc-m468-83gw", "GHSA-old"}},
                               {"golang.org/x/net", {"GO-2023-1571"}},
                               {"Django", {"PYSEC-2023-1", "GHSA-django"}}};
    // Stated severity and vector agree. Impact is 6.42 × (1 − 0.44 × 0.44) ≈ 5.18 and
    // exploitability 8.22 × 0.85 × 0.77 × 0.85 × 0.85 ≈ 3.89; the sum 9.06 is rounded up to 9.1.
    fixture.osv.advisory(
        "GHSA-jf85-cpcp-j695",
        advisory(
            "GHSA-jf85-cpcp-j695", "npm", "lodash",
            BrindlewickJSON::parse(R"([{"introduced": "0"}, {"fixed": "4.17.12"}])"),
            {{"aliases", {"CVE-2019-10744"}},
             {"summary", "Prototype Pollution in lodash"},
             {"published", "2019-07-26T16:10:00Z"},
             {"database_specific", {{"severity", "CRITICAL"}}},
             {"severity", BrindlewickJSON::parse(
                              R"([{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:H/A:H"}])")}}));
    // No stated severity here, so it has to come from the vector. High attack complexity lowers
    // exploitability to about 2.22; with the same impact the sum is 7.398, rounded up to 7.4,
    // which is high.
    fixture.osv.advisory(
        "GHSA-p6mc-m468-83gw",
        advisory(
            "GHSA-p6mc-m468-83gw", "npm", "lodash",
            BrindlewickJSON::parse(R"([{"introduced": "3.7.0"}, {"fixed": "4.17.19"}])"),
            {{"aliases", {"CVE-2020-8203"}},
             {"summary", "Prototype Pollution in lodash"},
             {"severity", BrindlewickJSON::parse(
                              R"([{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:H/PR:N/UI:N/S:U/C:N/I:H/A:H"}])")}}));
    // Withdrawn: no longer applies, not counted.
    fixture.osv.advisory(
        "GHSA-old",
        advisory("GHSA-old", "npm", "lodash", BrindlewickJSON::parse(R"([{"introduced": "0"}, {"fixed": "9.0"}])"),
                 {{"withdrawn", "2024-05-01T00:00:00Z"}, {"database_specific", {{"severity", "CRITICAL"}}}}));
    // Has neither summary nor severity, and its range gives a last affected version instead of a
    // fixed one, so each of these has to be handled as absent.
    fixture.osv.advisory(
        "GO-2023-1571",
        advisory("GO-2023-1571", "Go", "golang.org/x/net",
                 BrindlewickJSON::parse(R"([{"introduced": "0"}, {"last_affected": "0.6.0"}])"),
                 {{"details", "A maliciously crafted HTTP/2 stream could cause excessive CPU.\nMore."}}));
    // Lists GHSA-django among its aliases and shares the CVE with it, so the two describe one
    // vulnerability. It has no summary or severity of its own.
    fixture.osv.advisory("PYSEC-2023-1",
                         advisory("PYSEC-2023-1", "PyPI", "django",
                                  BrindlewickJSON::parse(R"([{"introduced": "4.0"}, {"fixed": "4.1.7"}])"),
                                  {{"aliases", {"CVE-2023-24580", "GHSA-django"}}}));
    fixture.osv.advisory("GHSA-django",
                         advisory("GHSA-django", "PyPI", "Django",
                                  BrindlewickJSON::parse(R"([{"introduced": "4.0"}, {"fixed": "4.1.7"}])"),
                                  {{"aliases", {"CVE-2023-24580"}},
                                   {"summary", "Django vulnerable to denial of service"},
                                   {"database_specific", {{"severity", "HIGH"}}}}));

    AuditReport report =
        fixture.audit({package(ManagerKind::npm, "lodash", "4.17.11"),
                       package(ManagerKind::go, "net", "v0.5.0", std::nullopt, {{"module", "golang.org/x/net"}}),
                       package(ManagerKind::pip, "Django", "4.1.0"), package(ManagerKind::npm, "clean", "1.0.0"),
                       package(ManagerKind::brew, "wget", "1.24")});
    ASSERT_EQ(report.error, std::nullopt);
    // The package named clean is checked although it yields no finding; wget is not, as brew is
    // not covered.
    EXPECT_EQ(report.checkedPackages, 4);
    EXPECT_EQ(report.notCovered, (std::map<std::string, int>{{"brew", 1}}));
    // Findings come out by severity, critical, high, unknown, which differs from the input order
    // lodash, net, Django.
    ASSERT_EQ(report.findings.size(), 3u);

    const auto& lodash = report.findings[0];
    EXPECT_EQ(lodash.packageId, "npm:lodash");
    EXPECT_EQ(lodash.severity, Severity::critical);
    // The package needs a version that fixes both advisories, so the higher of 4.17.12 and 4.17.19
    // is taken. Updating to 4.17.12 would leave the second one open.
    EXPECT_EQ(lodash.fixedVersion, "4.17.19");
    ASSERT_EQ(lodash.vulnerabilities.size(), 2u) << "the withdrawn advisory is not counted";
    EXPECT_EQ(lodash.vulnerabilities[0].id, "GHSA-jf85-cpcp-j695");
    EXPECT_EQ(lodash.vulnerabilities[0].score, 9.1);
    EXPECT_EQ(lodash.vulnerabilities[0].fixedVersion, "4.17.12");
    EXPECT_EQ(lodash.vulnerabilities[0].aliases, std::vector<std::string>{"CVE-2019-10744"});
    ASSERT_TRUE(lodash.vulnerabilities[0].published.has_value());
    EXPECT_EQ(lodash.vulnerabilities[1].severity, Severity::high);
    EXPECT_EQ(lodash.vulnerabilities[1].score, 7.4);

    const auto& django = report.findings[1];
    EXPECT_EQ(django.packageId, "pip:Django");
    EXPECT_EQ(django.severity, Severity::high);
    ASSERT_EQ(django.vulnerabilities.size(), 1u) << "aliased advisories are one";
    // The GHSA record represents the pair although the PYSEC one comes first in the answer. The
    // other id moves into the aliases, next to the shared CVE, which is listed once.
    EXPECT_EQ(django.vulnerabilities[0].id, "GHSA-django");
    EXPECT_EQ(django.vulnerabilities[0].aliases, (std::vector<std::string>{"CVE-2023-24580", "PYSEC-2023-1"}));
    EXPECT_EQ(django.fixedVersion, "4.1.7");

    const auto& net = report.findings[2];
    EXPECT_EQ(net.packageId, "go:net");
    // The installed version is shown as the manager gave it; the v is dropped just for the query.
    EXPECT_EQ(net.installedVersion, "v0.5.0");
    EXPECT_EQ(net.severity, Severity::unknown);
    EXPECT_EQ(net.fixedVersion, std::nullopt) << "a range that ends in last_affected has no fix";
    // Without a summary the first line of the details is used, so "More." is left out.
    EXPECT_EQ(net.vulnerabilities[0].summary, "A maliciously crafted HTTP/2 stream could cause excessive CPU.");
}

// Seventeen ids make groups of 8, 8 and 1, so there are two borders between groups to check and a
// group that is not full.
TEST(AuditService, FetchesEachAdvisoryOnceInGroupsOfEight) {
    Fixture fixture;
    fixture.osv.slowAdvisories = true;
    std::vector<std::string> ids;
    for (int i = 0; i < 17; ++i) {
        // Padding to two digits makes the order of the strings the same as the order of the
        // numbers.
        std::string id = "GHSA-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        ids.push_back(id);
        fixture.osv.advisory(
            id, advisory(id, "npm", "shared", BrindlewickJSON::parse(R"([{"introduced": "0"}, {"fixed": "2.0"}])")));
    }
    fixture.osv.vulnsByName = {{"shared", ids}};
    AuditReport report =
        fixture.audit({package(ManagerKind::npm, "shared", "1.0"), package(ManagerKind::pnpm, "shared", "1.0")});
    ASSERT_EQ(report.error, std::nullopt);
    ASSERT_EQ(fixture.osv.started.size(), 17u) << "each advisory once, however many packages it affects";
    // An upper bound and not an equality, because thread timing may keep all eight from
    // overlapping.
    EXPECT_LE(fixture.osv.mostInFlight.load(), 8);
    // A group is finished before the next one starts: the 9th and the 17th request begin only after all
    // requests of the groups before them have ended.
    auto position = [](const std::vector<std::string>& list, const std::string& id) {
        // An id that is not in the list gives the list's size, 17, which fails both limits below.
        return std::find(list.begin(), list.end(), id) - list.begin();
    };
    // Groups are taken from the order of arrival, since requests inside a group may arrive in any
    // order. If the first eight to start also fill the first eight places among the finished, the
    // ninth had to wait for them.
    std::set<std::string> firstGroup(fixture.osv.started.begin(), fixture.osv.started.begin() + 8);
    std::set<std::string> secondGroup(fixture.osv.started.begin() + 8, fixture.osv.started.begin() + 16);
    for (const auto& id : firstGroup) EXPECT_LT(position(fixture.osv.finished, id), 8) << id;
    for (const auto& id : secondGroup) EXPECT_LT(position(fixture.osv.finished, id), 16) << id;
    ASSERT_EQ(report.findings.size(), 2u);
    EXPECT_EQ(report.findings[0].vulnerabilities.size(), 17u);
    EXPECT_EQ(report.findings[1].vulnerabilities.size(), 17u);
}

TEST(AuditService, AFailedAdvisoryStopsTheCheckBeforeTheNextGroup) {
    Fixture fixture;
    std::vector<std::string> ids;
    for (int i = 0; i < 17; ++i) {
        std::string id = "GHSA-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        ids.push_back(id);
        fixture.osv.advisory(
            id, advisory(id, "npm", "shared", BrindlewickJSON::parse(R"([{"introduced": "0"}, {"fixed": "2.0"}])")));
    }
    fixture.osv.vulnsByName = {{"shared", ids}};
    // The fourth id falls in the first group, 00 to 07, so two more groups would follow if the
    // audit went on.
    fixture.osv.failing = {"GHSA-03"};
    AuditReport report = fixture.audit({package(ManagerKind::npm, "shared", "1.0")});
    EXPECT_EQ(report.error, "127.0.0.1 could not be reached: HTTP 500");
    // One failed advisory discards the whole result, including what the others in its group
    // returned. A partial list could pass for a complete one.
    EXPECT_TRUE(report.findings.empty());
    // The failing request's group may have run on; no request of a later group was made.
    ASSERT_LE(fixture.osv.started.size(), 8u);
    // Comparing as text works because the ids are padded to two digits; GHSA-08 would open the
    // second group.
    for (const auto& id : fixture.osv.started) EXPECT_LT(id, "GHSA-08") << id;
}

// A 404 means the advisory no longer exists and takes nothing else with it: a keeps its other
// advisory, b drops out of the findings. A document that cannot be read still points to a
// vulnerability, so c is reported.
TEST(AuditService, MissingAdvisoryIsLeftOutAndUnreadableOneIsShown) {
    Fixture fixture;
    fixture.osv.vulnsByName = {{"a", {"GHSA-gone", "GHSA-ok"}}, {"b", {"GHSA-gone"}}, {"c", {"GHSA-garbled"}}};
    fixture.osv.advisory("GHSA-ok", advisory("GHSA-ok", "npm", "a",
                                             BrindlewickJSON::parse(R"([{"introduced": "0"}, {"fixed": "2.0"}])"),
                                             {{"database_specific", {{"severity", "LOW"}}}}));
    // Put into the table directly, because advisory() would turn the text into a quoted JSON
    // string, which is valid JSON.
    fixture.osv.documents["GHSA-garbled"] = "<html>maintenance</html>";
    AuditReport report = fixture.audit({package(ManagerKind::npm, "a", "1.0"), package(ManagerKind::npm, "b", "1.0"),
                                        package(ManagerKind::npm, "c", "1.0")});
    ASSERT_EQ(report.error, std::nullopt);
    ASSERT_EQ(report.findings.size(), 2u) << "b's only advisory no longer exists";
    EXPECT_EQ(report.findings[0].packageId, "npm:a");
    EXPECT_EQ(report.findings[0].vulnerabilities.size(), 1u);
    EXPECT_EQ(report.findings[1].packageId, "npm:c");
    // With nothing readable in the document, the id from the batch answer is all that is left to
    // show, and the severity is unknown.
    EXPECT_EQ(report.findings[1].severity, Severity::unknown);
    EXPECT_EQ(report.findings[1].vulnerabilities[0].id, "GHSA-garbled");
}

TEST(AuditService, AnUnusableAnswerFailsTheCheck) {
    struct Case {
        std::string label;
        int status;
        std::string body;
        std::string error;
    };
    // Two packages make two queries, which the case with one result needs for its "1 results for 2
    // queries". The case with malformed vulns returns two results, so it passes that count and
    // reaches the check of their type.
    std::vector<ManagedPackage> packages{package(ManagerKind::npm, "a", "1.0"), package(ManagerKind::npm, "b", "1.0")};
    for (const Case& c : std::vector<Case>{
             {"not JSON", 200, "<html>Bad gateway</html>", "127.0.0.1 gave an unusable answer: not a JSON object"},
             {"no results", 200, R"({"error": "overloaded"})", "127.0.0.1 gave an unusable answer: no list of results"},
             {"fewer results", 200, R"({"results": [{}]})",
              "127.0.0.1 gave an unusable answer: 1 results for 2 queries"},
             {"vulns not a list", 200, R"({"results": [{"vulns": "GHSA-1"}, {}]})",
              "127.0.0.1 gave an unusable answer: advisories that are not a list"},
             {"server error", 503, "{}", "127.0.0.1 could not be reached: HTTP 503"},
             {"missing endpoint", 404, "", "127.0.0.1 could not be reached: HTTP 404"},
         }) {
        Fixture fixture;
        LoopbackServer broken;
        // A 404 from the batch endpoint is an error, unlike a 404 for a single advisory, which
        // just leaves that advisory out.
        broken.answer("/v1/querybatch", c.body, c.status);
        fixture.test.context.endpoints["osv"] = broken.base();
        // The expected texts are English, so the language is fixed for the call and released right
        // after it; the setting is global and would otherwise carry over into other tests.
        L10n::setOverride(AppLanguage::en);
        AuditReport report = fixture.audit(packages);
        L10n::setOverride(std::nullopt);
        EXPECT_EQ(report.error, c.error) << c.label;
        // Packages count as checked when the check succeeds, not when they are sent.
        EXPECT_EQ(report.checkedPackages, 0) << c.label;
        EXPECT_TRUE(report.findings.empty()) << c.label;
    }
}

TEST(AuditService, FailureOfALaterBatchFailsTheWholeCheck) {
    Fixture fixture;
    // Declared before the server whose handler refers to it, so it is destroyed after that server.
    std::atomic<int> batches{0};
    LoopbackServer flaky;
    flaky.postWith("/v1/querybatch",
                   [&batches](const LoopbackServer::Request& request, LoopbackServer::Reply& response) {
                       // The first request is answered and the second fails, so the error arrives
                       // when 1000 results are already in hand.
                       if (++batches == 2) {
                           response.status = 500;
                           response.setContent("{}", "application/json");
                           return;
                       }
                       json results = json::array();
                       std::size_t queries = BrindlewickJSON::parse(request.body)["queries"].size();
                       for (std::size_t i = 0; i < queries; ++i) results.push_back({{"vulns", {{{"id", "GHSA-x"}}}}});
                       response.setContent(json{{"results", results}}.dump(), "application/json");
                   });
    // The advisory can be fetched, so the empty findings below are due to the failed batch and not
    // to a missing document.
    flaky.answer("/v1/vulns/GHSA-x", advisory("GHSA-x", "npm", "p0", json::array()).dump());
    fixture.test.context.endpoints["osv"] = flaky.base();
    std::vector<ManagedPackage> packages;
    // 1500 packages need two batches, 1000 and 500, and the second is the one that fails.
    for (int i = 0; i < 1500; ++i) packages.push_back(package(ManagerKind::npm, "p" + std::to_string(i), "1.0"));
    // German here shows that the error text follows the app language; host and status stay as they
    // are.
    L10n::setOverride(AppLanguage::de);
    AuditReport report = fixture.audit(packages);
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(report.error, "127.0.0.1 ist nicht erreichbar: HTTP 500");
    EXPECT_EQ(report.checkedPackages, 0);
    EXPECT_TRUE(report.findings.empty());
    // Exactly two requests, so the failed batch was not sent again.
    EXPECT_EQ(batches.load(), 2);
}

TEST(AuditService, FindingsOfEqualRankAreSortedByNameWithNumbersByValue) {
    Fixture fixture;
    // The package many has a HIGH and a LOW advisory and ranks by the worse one, so it stands with
    // the HIGH packages and few comes last.
    fixture.osv.vulnsByName = {
        {"pkg10", {"GHSA-1"}}, {"pkg9", {"GHSA-1"}}, {"few", {"GHSA-2"}}, {"many", {"GHSA-1", "GHSA-2"}}};
    // Names package x and gives no versions, yet it counts for the packages below: the batch
    // answer decides which packages an advisory belongs to.
    fixture.osv.advisory(
        "GHSA-1", advisory("GHSA-1", "npm", "x", json::array(), {{"database_specific", {{"severity", "HIGH"}}}}));
    fixture.osv.advisory("GHSA-2",
                         advisory("GHSA-2", "npm", "x", json::array(), {{"database_specific", {{"severity", "LOW"}}}}));
    AuditReport report =
        fixture.audit({package(ManagerKind::npm, "few", "1"), package(ManagerKind::npm, "pkg10", "1"),
                       package(ManagerKind::npm, "pkg9", "1"), package(ManagerKind::npm, "many", "1")});
    std::vector<std::string> order;
    for (const auto& finding : report.findings) order.push_back(finding.name);
    // Comparing character by character would put pkg10 before pkg9, because 1 sorts before 9. Here
    // the digits are compared as the numbers 9 and 10.
    EXPECT_EQ(order, (std::vector<std::string>{"many", "pkg9", "pkg10", "few"}));
}

/*
 * Checks the path from an OSV advisory in JSON to the audit result for a package. Documents are
 * parsed into an OSV::Record, vulnerability() turns a record into a Vulnerability for one package
 * name, ecosystem and installed version, merge() joins vulnerabilities that share ids or aliases,
 * and finding() sums up a package's list. The severity and fix rules are also tested directly
 * through severityOfScore() and fixedVersion(). The merge and finding tests build their
 * Vulnerability values by hand, so they do not depend on parsing. The tests share no fixture; the
 * language override set by one of them is cleared again in the same test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TimePrinting.hpp"
#include "core/audit/OSVRecord.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;
using Severity = AuditReport::Severity;
using Vulnerability = AuditReport::Vulnerability;
using Events = std::vector<std::pair<std::string, std::string>>;

namespace {

// A failed parse is reported with its document but does not stop the test: the check is an EXPECT
// and an empty record is returned, since ASSERT cannot be used in a function that returns a value.
OSV::Record parsed(const std::string& document) {
    auto record = OSV::Record::parse(document);
    EXPECT_TRUE(record.has_value()) << document;
    return record.value_or(OSV::Record{});
}

// The summary comes last here although the constructor takes it before the severity, so that the
// many calls without a summary, fix or score can leave them out.
Vulnerability vulnerability(std::string id, std::vector<std::string> aliases, Severity severity,
                            std::optional<double> score = std::nullopt, std::optional<std::string> fix = std::nullopt,
                            std::optional<std::string> summary = std::nullopt) {
    return Vulnerability(std::move(id), std::move(aliases), std::move(summary), severity, score, std::move(fix));
}

// Name and version are what the finding test looks at; the remaining constructor arguments are
// neutral filler.
ManagedPackage npmPackage(const std::string& name, const std::string& version) {
    return ManagedPackage(ManagerKind::npm, name, std::nullopt, version, std::nullopt, false,
                          ManagedPackage::PinState::unpinned, ManagedPackage::InstallReason::explicit_, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, {});
}

} // namespace

TEST(OSVRecord, ParseNeedsAnObjectWithATextId) {
    // In order: an id that is a number, no id, a top-level array, text that is not JSON, and no
    // text. Each has to give nullopt rather than let a JSON exception escape.
    for (const char* document : {R"({"id": 12})", R"({"summary": "x"})", R"(["GHSA-1"])", "not json", ""})
        EXPECT_EQ(OSV::Record::parse(document), std::nullopt) << document;
    // The id alone is enough; whatever else is absent must come out empty instead of failing the
    // record.
    OSV::Record bare = parsed(R"({"id": "GHSA-1"})");
    EXPECT_EQ(bare.id, "GHSA-1");
    EXPECT_TRUE(bare.aliases.empty());
    EXPECT_TRUE(bare.affected.empty());
    EXPECT_TRUE(bare.cvssVectors.empty());
    EXPECT_EQ(bare.summary, std::nullopt);
    EXPECT_EQ(bare.databaseSeverity, std::nullopt);
    EXPECT_EQ(bare.published, std::nullopt);
    EXPECT_FALSE(bare.withdrawn);
}

TEST(OSVRecord, ParsesTheMembersItUses) {
    // The raw string keeps \n and \r as JSON escapes, so the JSON parser is what turns them into
    // line breaks. Usable and unusable entries are mixed on purpose, to show that a bad one is
    // dropped without losing the record.
    OSV::Record record = parsed(R"({
        "id": "GHSA-aaaa-bbbb-cccc", "aliases": ["CVE-2024-1"], "summary": "",
        "details": "\n\nFirst line\r\nSecond",
        "published": "2024-01-31T12:00:00.123456Z", "withdrawn": "2024-02-01T00:00:00Z",
        "database_specific": {"severity": "moderate"},
        "severity": [{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"},
                     {"type": "CVSS_V2", "score": "AV:N/AC:L/Au:N/C:P/I:P/A:P"}],
        "affected": [
            {"package": {"ecosystem": "npm", "name": "left-pad"},
             "ranges": [{"type": "GIT", "events": [{"introduced": "abc"}, {"fixed": "def"}]},
                        {"type": "SEMVER", "events": [{"introduced": "0"}, {"fixed": "1.2.3"}]},
                        {"type": "ECOSYSTEM", "events": [{"introduced": "2.0"}, {"last_affected": "2.1"}]},
                        {"events": [{"introduced": "3.0"}, {"limit": "4.0"}]}]},
            {"package": {"ecosystem": "npm"}},
            {"package": "left-pad"},
            {"package": {"ecosystem": "npm", "name": "other"}, "ranges": [{"type": "SEMVER", "events": [{"fixed": 1}]}]}
        ]})");
    EXPECT_EQ(record.aliases, std::vector<std::string>{"CVE-2024-1"});
    // An empty summary counts as missing, so the details step in: the two leading blank lines are
    // skipped, the first line with text is taken, and its trailing \r is removed.
    EXPECT_EQ(record.summary, "First line");
    // The word is kept as written; it is mapped to a Severity later, in vulnerability().
    EXPECT_EQ(record.databaseSeverity, "moderate");
    // The CVSS_V2 entry is left out.
    EXPECT_EQ(record.cvssVectors, std::vector<std::string>{"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"});
    ASSERT_TRUE(record.published.has_value());
    EXPECT_EQ(dates::iso8601(*record.published), "2024-01-31T12:00:00Z");
    EXPECT_TRUE(record.withdrawn);
    // Two of the four entries survive: one is dropped for having no package name, one because its
    // package is a string instead of an object. ASSERT protects the indexing below.
    ASSERT_EQ(record.affected.size(), 2u);
    EXPECT_EQ(record.affected[0].name, "left-pad");
    // The ranges of one entry are flattened into a single list in document order. The GIT range is
    // skipped, as its events are commits rather than versions, while the range without a type is
    // kept.
    EXPECT_EQ(record.affected[0].events, (Events{{"introduced", "0"},
                                                 {"fixed", "1.2.3"},
                                                 {"introduced", "2.0"},
                                                 {"last_affected", "2.1"},
                                                 {"introduced", "3.0"},
                                                 {"limit", "4.0"}}));
    EXPECT_TRUE(record.affected[1].events.empty()) << "an event that is not a text drops its range";

    // A non-empty summary wins over the details; a score that is not a text empties the vector list.
    OSV::Record other = parsed(R"({"id": "X", "summary": "Short", "details": "Long",
        "severity": [{"type": "CVSS_V3", "score": "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"},
                     {"type": "CVSS_V3", "score": 9.8}], "aliases": ["A", 1], "published": "yesterday"})");
    EXPECT_EQ(other.summary, "Short");
    EXPECT_TRUE(other.cvssVectors.empty());
    // One alias that is not a text discards the whole list, so "A" is lost as well.
    EXPECT_TRUE(other.aliases.empty());
    // An unreadable date leaves the field empty and the record still parses.
    EXPECT_EQ(other.published, std::nullopt);
}

TEST(OSVRecord, MatchesAffectedEntriesByEcosystemAndNameKey) {
    OSV::Record record = parsed(R"({"id": "PYSEC-1", "affected": [
        {"package": {"ecosystem": "PyPI", "name": "foo-bar-baz"}, "ranges": [{"events": [{"introduced": "0"}, {"fixed": "2.0"}]}]},
        {"package": {"ecosystem": "pypi", "name": "foo-bar-baz"}, "ranges": [{"events": [{"introduced": "0"}, {"fixed": "3.0"}]}]},
        {"package": {"ecosystem": "npm", "name": "foo_bar"}, "ranges": [{"events": [{"introduced": "0"}, {"fixed": "4.0"}]}]}
    ]})");
    // For PyPI, case and the separators "_", "." and "-" do not matter, so Foo_Bar.baz finds
    // foo-bar-baz. The fix comes from the "PyPI" entry; the 3.0 under "pypi" must not win.
    EXPECT_EQ(record.vulnerability("Foo_Bar.baz", "PyPI", "1.0").fixedVersion, "2.0");
    // For npm, case is ignored but separators count: Foo_Bar finds foo_bar, while foo-bar on the
    // next line matches nothing and so has no fix.
    EXPECT_EQ(record.vulnerability("Foo_Bar", "npm", "1.0").fixedVersion, "4.0");
    EXPECT_EQ(record.vulnerability("foo-bar", "npm", "1.0").fixedVersion, std::nullopt);
}

TEST(OSVRecord, SeverityFromTheDatabaseWordElseTheScore) {
    struct Case {
        const char* severityWord; // nullptr: none
        const char* vector;       // nullptr: none
        Severity severity;
        // The score is expected even where the word decides the severity: "LOW" beside a 9.8
        // vector stays low and still reports 9.8.
        std::optional<double> score;
    };
    const char* high75 = "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N";
    const char* critical98 = "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H";
    // Known words match in any case, and "moderate" means medium. "serious" is not a known word,
    // so the 7.5 score decides and gives high. A score of 0.0 is reported but leaves the severity
    // unknown.
    for (const Case& c :
         std::vector<Case>{{"moderate", nullptr, Severity::medium, std::nullopt},
                           {"MEDIUM", nullptr, Severity::medium, std::nullopt},
                           {"Critical", nullptr, Severity::critical, std::nullopt},
                           {"serious", high75, Severity::high, 7.5},
                           {nullptr, nullptr, Severity::unknown, std::nullopt},
                           {"LOW", critical98, Severity::low, 9.8},
                           {nullptr, "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:N/I:N/A:N", Severity::unknown, 0.0}}) {
        nlohmann::json document = {{"id", "X"}};
        if (c.severityWord) document["database_specific"] = {{"severity", c.severityWord}};
        if (c.vector) {
            // A weaker vector (1.6) beside the one that counts: the highest score is taken.
            document["severity"] = nlohmann::json::array({{{"type", "CVSS_V3"}, {"score", c.vector}}});
            // The 0.0 case must skip this, because there 1.6 would be the highest score and change
            // the result. The weaker vector goes in front, so code that just took the first one
            // would fail.
            if (c.score > 1.6)
                document["severity"].insert(
                    document["severity"].begin(),
                    nlohmann::json::object(
                        {{"type", "CVSS_V3"}, {"score", "CVSS:3.1/AV:P/AC:H/PR:H/UI:R/S:U/C:L/I:N/A:N"}}));
        }
        Vulnerability result = parsed(document.dump()).vulnerability("x", "npm", "1.0");
        EXPECT_EQ(result.severity, c.severity) << document.dump();
        EXPECT_EQ(result.score, c.score) << document.dump();
        EXPECT_EQ(result.url, "https://osv.dev/vulnerability/X");
    }
    struct ScoreCase {
        double score;
        Severity severity;
    };
    // The pairs sit on both sides of each limit: 9.0 and 8.9, 7.0 and 6.9, 4.0 and 3.9, 0.1 and
    // 0.0.
    for (const ScoreCase& c : std::vector<ScoreCase>{{9.0, Severity::critical},
                                                     {8.9, Severity::high},
                                                     {7.0, Severity::high},
                                                     {6.9, Severity::medium},
                                                     {4.0, Severity::medium},
                                                     {3.9, Severity::low},
                                                     {0.1, Severity::low},
                                                     {0.0, Severity::unknown}})
        EXPECT_EQ(OSV::severityOfScore(c.score), c.severity) << c.score;
}

TEST(OSVRecord, FixedVersionOfTheRangeThatContainsTheInstalledVersion) {
    struct Case {
        std::string installed;
        // One Events list per affected entry, with that entry's ranges already flattened as
        // parse() does.
        std::vector<Events> events;
        std::optional<std::string> expected;
    };
    Events twoRanges{{"introduced", "1.0"}, {"fixed", "1.5"}, {"introduced", "2.0"}, {"fixed", "2.3"}};
    // A range runs from its introduced version up to its fix, so 2.1 falls in 2.0 to 2.3 and gets
    // 2.3. When several entries contain the version, the newest fix wins: 2.0 over 1.8. A
    // last_affected names no fix, and 3.0 lies past both fixes of twoRanges, so neither has an
    // answer.
    for (const Case& c : std::vector<Case>{
             {"1.0", {{{"introduced", "0"}, {"fixed", "1.2.3"}}}, "1.2.3"},
             {"2.1", {twoRanges}, "2.3"},
             {"0.5", {twoRanges}, "1.5"}, // contained nowhere: the oldest newer fix
             {"1.0", {{{"introduced", "0"}, {"fixed", "2.0"}}, {{"introduced", "0"}, {"fixed", "1.8"}}}, "2.0"},
             {"1.0", {{{"introduced", "0"}, {"last_affected", "3.0"}}}, std::nullopt},
             {"1.0", {{{"fixed", "0.9"}}}, std::nullopt},
             {"1.0", {{{"fixed", "1.1"}}}, "1.1"},
             {"3.0", {twoRanges}, std::nullopt},
             {"1.0", {}, std::nullopt},
             // An open start left by one range carries over to the next range of the same entry.
             {"1.6", {{{"introduced", "1.0"}, {"limit", "9"}, {"fixed", "1.7"}}}, "1.7"},
         })
        EXPECT_EQ(OSV::fixedVersion(c.installed, c.events), c.expected) << c.installed;
}

TEST(OSVRecord, UnreadableAdvisoryIsAVulnerabilityOfUnknownSeverity) {
    // The summary is a translated text, so English is forced before the record is made and
    // converted. The override is cleared before the checks, so that it does not carry over into
    // other tests.
    L10n::setOverride(AppLanguage::en);
    Vulnerability result = OSV::Record::unreadableAdvisory("GHSA-zzzz").vulnerability("x", "npm", "1.0");
    L10n::setOverride(std::nullopt);
    EXPECT_EQ(result.id, "GHSA-zzzz");
    EXPECT_EQ(result.severity, Severity::unknown);
    EXPECT_EQ(result.summary, "The advisory could not be read; see its page.");
    EXPECT_EQ(result.fixedVersion, std::nullopt);
}

TEST(OSVMerge, JoinsAliasesAndChoosesThePrimary) {
    // A GHSA id is normally preferred as primary, but here its severity is unknown, so the CVE
    // record with a known one takes over. The losing id becomes an alias and the primary's own id
    // is removed from the list.
    auto merged = OSV::merge({vulnerability("GHSA-a", {"CVE-1"}, Severity::unknown),
                              vulnerability("CVE-1", {}, Severity::high, 7.5, std::nullopt, "from CVE")});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, "CVE-1");
    EXPECT_EQ(merged[0].aliases, std::vector<std::string>{"GHSA-a"});
    EXPECT_EQ(merged[0].severity, Severity::high);
    EXPECT_EQ(merged[0].score, 7.5);
    EXPECT_EQ(merged[0].url, "https://osv.dev/vulnerability/CVE-1");

    // With both severities known the GHSA id wins even though its severity is lower. The other
    // fields are combined: the higher severity, the newer fix (1.10 is above 1.2 as a version,
    // though not as text), and the summary from the record that has one.
    merged = OSV::merge({vulnerability("GHSA-a", {"CVE-1"}, Severity::medium, std::nullopt, "1.2"),
                         vulnerability("CVE-1", {}, Severity::high, std::nullopt, "1.10", "from CVE")});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, "GHSA-a");
    EXPECT_EQ(merged[0].aliases, std::vector<std::string>{"CVE-1"});
    EXPECT_EQ(merged[0].severity, Severity::high);
    EXPECT_EQ(merged[0].fixedVersion, "1.10");
    EXPECT_EQ(merged[0].summary, "from CVE");

    // Neither record has the id CVE-1; sharing it as an alias is enough to join them. It stays an
    // alias, and GHSA is preferred to PYSEC.
    merged = OSV::merge(
        {vulnerability("PYSEC-1", {"CVE-1"}, Severity::low), vulnerability("GHSA-b", {"CVE-1"}, Severity::low)});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, "GHSA-b");
    EXPECT_EQ(merged[0].aliases, (std::vector<std::string>{"CVE-1", "PYSEC-1"}));
}

TEST(OSVMerge, GroupsTransitivelyAndSortsTheResult) {
    // A and B have nothing in common until C, which comes last, names both X and Y. Groups already
    // formed must therefore be joined; without C, below, they stay two.
    EXPECT_EQ(OSV::merge({vulnerability("A", {"X"}, Severity::low), vulnerability("B", {"Y"}, Severity::low),
                          vulnerability("C", {"X", "Y"}, Severity::low)})
                  .size(),
              1u);
    EXPECT_EQ(OSV::merge({vulnerability("A", {"X"}, Severity::low), vulnerability("B", {"Y"}, Severity::low)}).size(),
              2u);
    EXPECT_TRUE(OSV::merge({}).empty());

    auto sorted =
        OSV::merge({vulnerability("Z-unscored", {}, Severity::high), vulnerability("M", {}, Severity::medium, 6.0),
                    vulnerability("Y-scored", {}, Severity::high, 7.0), vulnerability("B", {}, Severity::high),
                    vulnerability("C", {}, Severity::critical)});
    std::vector<std::string> ids;
    for (const auto& each : sorted) ids.push_back(each.id);
    // Severity comes first, so C leads without a score and M is last despite its 6.0. Within high,
    // the scored entry precedes the unscored ones, and those follow by id, B before Z-unscored,
    // against their input order.
    EXPECT_EQ(ids, (std::vector<std::string>{"C", "Y-scored", "B", "Z-unscored", "M"}));
}

TEST(OSVFinding, HighestSeverityAndNewestFixOnlyWhenAllAreFixed) {
    auto package = npmPackage("left-pad", "1.0.0");
    auto both = OSV::finding(package, {vulnerability("A", {}, Severity::medium, std::nullopt, "1.2.0"),
                                       vulnerability("B", {}, Severity::high, std::nullopt, "1.10.0")});
    EXPECT_EQ(both.packageId, "npm:left-pad");
    EXPECT_EQ(both.manager, ManagerKind::npm);
    EXPECT_EQ(both.installedVersion, "1.0.0");
    EXPECT_EQ(both.severity, Severity::high);
    // Versions are compared by number, so 1.10.0 is newer than 1.2.0; the older fix would leave B
    // open.
    EXPECT_EQ(both.fixedVersion, "1.10.0");
    auto oneOpen = OSV::finding(package, {vulnerability("A", {}, Severity::medium, std::nullopt, "1.2.0"),
                                          vulnerability("B", {}, Severity::low)});
    // B has no fix, so offering 1.2.0 would wrongly suggest that an update settles everything.
    EXPECT_EQ(oneOpen.fixedVersion, std::nullopt);
    // An empty list is accepted and gives unknown.
    EXPECT_EQ(OSV::finding(package, {}).severity, Severity::unknown);
}

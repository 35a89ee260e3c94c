/*
 * Tests a search hit and the report that collects hits from several managers. A hit's id is built
 * from manager and identifier when it is constructed, but taken from the document when it is
 * decoded. The report has to survive a trip through BrindlewickJSON with absent values written as
 * null and empty lists as [].
 */
#include <gtest/gtest.h>

#include "TimePrinting.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/SearchResult.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

TEST(SearchResult, BuildsIdAndNameFromManagerAndIdentifier) {
    // Without a name argument the identifier serves as the name; the id joins the manager's raw
    // value and the identifier with a colon.
    SearchResult plain(ManagerKind::npm, "left-pad");
    EXPECT_EQ(plain.id(), "npm:left-pad");
    EXPECT_EQ(plain.name, "left-pad");
    EXPECT_FALSE(plain.isInstalled());

    SearchResult tapped(ManagerKind::brew, "homebrew/core/wget", "wget");
    EXPECT_EQ(tapped.id(), "brew:homebrew/core/wget");
    EXPECT_EQ(tapped.name, "wget");

    // An empty version still counts as installed: only the presence of the value matters, so a
    // manager that reports no version text is covered.
    plain.installedVersion = "";
    EXPECT_TRUE(plain.isInstalled());
}

TEST(SearchResult, ReportWritesEveryKeyWithNullsAndReadsItBack) {
    SearchReport report;
    report.query = "wget";
    report.searchedAt = *dates::parseISO8601("2025-03-02T14:05:09Z");
    report.durationMs = 1234;
    report.managers = {SearchReport::ManagerResult(ManagerKind::brew, true, 1, std::nullopt),
                       SearchReport::ManagerResult(ManagerKind::npm, true, 0, "npm failed")};
    report.results = {SearchResult(ManagerKind::brew, "wget", std::nullopt, "1.25.0", std::nullopt, std::nullopt,
                                   "1.24.5", true, false, std::nullopt)};

    json document = BrindlewickJSON::parse(BrindlewickJSON::encode(report, false));
    // Comparing parsed trees leaves key order and spacing out of the test while still catching a
    // missing or extra key. The named delimiter is needed because "npm (global)" would end a plain
    // raw string.
    EXPECT_EQ(document, BrindlewickJSON::parse(R"json({
        "query": "wget", "searchedAt": "2025-03-02T14:05:09Z", "durationMs": 1234,
        "managers": [
          {"kind": "brew", "displayName": "Homebrew", "available": true, "resultCount": 1, "error": null},
          {"kind": "npm", "displayName": "npm (global)", "available": true, "resultCount": 0, "error": "npm failed"}],
        "results": [
          {"id": "brew:wget", "manager": "brew", "identifier": "wget", "name": "wget", "version": "1.25.0",
           "description": null, "homepage": null, "installedVersion": "1.24.5", "requiresPrivileges": true,
           "supportsExactVersion": false, "note": null}]})json"));

    auto decoded = BrindlewickJSON::decode<SearchReport>(document.dump());
    EXPECT_EQ(decoded.managers, report.managers);
    EXPECT_EQ(decoded.results, report.results);
    EXPECT_EQ(decoded.searchedAt, report.searchedAt);

    // A default report must write its lists as [], not null.
    SearchReport empty;
    json emptyDocument = BrindlewickJSON::parse(BrindlewickJSON::encode(empty, true));
    EXPECT_EQ(emptyDocument.at("managers"), json::array());
    EXPECT_EQ(emptyDocument.at("results"), json::array());
}

TEST(SearchResult, DecodingKeepsTheIdAndRequiresTheFlags) {
    // The id deliberately disagrees with the "brew:wget" that manager and identifier would give,
    // which shows that it is not rebuilt.
    json hit = BrindlewickJSON::parse(R"({"id": "brew:other", "manager": "brew", "identifier": "wget", "name": "wget",
                              "requiresPrivileges": false, "supportsExactVersion": true})");
    auto decoded = BrindlewickJSON::decode<SearchResult>(hit.dump());
    EXPECT_EQ(decoded.id(), "brew:other");
    EXPECT_EQ(decoded.note, std::nullopt);
    EXPECT_TRUE(decoded.supportsExactVersion);

    // This flag has no default, unlike the absent note above.
    hit.erase("supportsExactVersion");
    EXPECT_THROW(BrindlewickJSON::decode<SearchResult>(hit.dump()), DecodingError);
}

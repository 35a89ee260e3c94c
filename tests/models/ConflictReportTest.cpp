// The conflict report record: derived flags of PATH entries, the fixes of a problem, and the JSON form
// (every key written, null for absent values, strict reading with the one lenient key `runnable`).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/BrindlewickJSON.hpp"
#include "models/ConflictReport.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;
using json = nlohmann::json;
using Fix = ConflictReport::Fix;

namespace {

// Builds an entry from just the values that decide its flags; the rest is fixed. The parameters
// don't follow the field order: duplicateOf comes before the list and isSystem last in the
// initializer.
ConflictReport::PathEntry entry(bool exists, bool isDirectory, bool isSystem, std::optional<std::int64_t> duplicateOf) {
    return {3, "/x", exists, isDirectory, duplicateOf, {}, isSystem};
}

// Uses the id as the title too and leaves the optional arguments out, which is why file, line,
// lineText, text and packageId are expected as null further down.
Fix fixResolving(const std::string& id, bool recommended, std::vector<std::string> keys) {
    return Fix::make(id, Fix::Kind::uninstall, id, "", recommended, std::move(keys));
}

} // namespace

TEST(ConflictReportPathEntry, ProblemsAndWhichOnesAreWorthActingOn) {
    // The table fits two rules: an entry has a problem if it is missing, not a directory or a
    // duplicate, and it is worth acting on if it is a duplicate or if the problem lies outside the
    // system folders. A missing system folder thus has a problem but needs no action, until it is
    // also repeated.
    struct Case {
        ConflictReport::PathEntry entry;
        bool hasProblem, isActionable;
    } cases[] = {
        {entry(true, true, false, std::nullopt), false, false},
        {entry(true, true, true, std::nullopt), false, false},
        {entry(false, false, true, std::nullopt), true, false}, // a missing system folder is normal
        {entry(false, false, true, 1), true, true},             // repeated: always
        {entry(true, false, false, std::nullopt), true, true},  // a file outside the system folders
        {entry(false, false, false, std::nullopt), true, true},
        {entry(true, true, true, 2), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.entry.hasProblem(), c.hasProblem) << c.entry.exists << c.entry.isDirectory << c.entry.isSystem;
        EXPECT_EQ(c.entry.isActionable(), c.isActionable) << c.entry.exists << c.entry.isDirectory << c.entry.isSystem;
    }
}

TEST(ConflictReport, RunnableDefaultsInMemoryButNotWhenRead) {
    // Without the last argument, runnable follows from the commands: {"echo"} makes it true, no
    // commands make it false. An explicit false wins over the commands, as the third fix shows.
    Fix built = Fix::make("manual:x", Fix::Kind::manual, "t", "d", false, {}, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, {"echo"});
    EXPECT_TRUE(built.runnable);
    EXPECT_FALSE(Fix::make("m", Fix::Kind::manual, "t", "d", false, {}).runnable);
    EXPECT_FALSE(Fix::make("m", Fix::Kind::manual, "t", "d", false, {}, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt, {"echo"}, false)
                     .runnable);
    // Reading doesn't repeat that derivation. The document still holds the echo command, yet a
    // missing or null runnable reads as false, so a stored fix runs only if it says so itself.
    json document = built;
    document.erase("runnable");
    EXPECT_FALSE(BrindlewickJSON::decode<Fix>(document.dump()).runnable);
    document["runnable"] = nullptr;
    EXPECT_FALSE(BrindlewickJSON::decode<Fix>(document.dump()).runnable);
}

TEST(ConflictReport, EveryKeyIsWrittenAndAbsentValuesAreNull) {
    ConflictReport empty;
    empty.generatedAt = *dates::parseISO8601("2026-01-02T03:04:05Z");
    empty.shell = "/bin/zsh";
    empty.pathSource = "loginShell";
    // Compared as text, which pins the sorted keys and the form without whitespace as well as the
    // values. Empty lists appear as [].
    EXPECT_EQ(BrindlewickJSON::encode(empty, false),
              R"({"conflicts":[],"duplicates":[],"edits":[],"fixes":[],"generatedAt":"2026-01-02T03:04:05Z",)"
              R"("path":[],"pathSource":"loginShell","shell":"/bin/zsh"})");

    ConflictReport report = empty;
    report.path = {entry(true, true, false, std::nullopt)};
    ConflictReport::Provider winner{"/a/git", "/a/git", "~/a", std::nullopt, false};
    report.conflicts = {{"git", ConflictReport::CommandConflict::Kind::overridesSystem, winner, {winner}}};
    // The second member has an empty version on purpose: it must come back as "" and not as null,
    // which is kept for absent values.
    report.duplicates = {{"node", {{"brew:node", ManagerKind::brew, "22.1.0"}, {"npm:node", ManagerKind::npm, ""}}}};
    report.fixes = {fixResolving("uninstall:npm:node", false, {"duplicate:node"})};
    report.edits = {
        {"~/.zshrc", "/c/shell-backups/.zshrc-x", empty.generatedAt, "dedupe-path", "t", std::string(64, 'a')}};
    json document = BrindlewickJSON::parse(BrindlewickJSON::encode(report, false));
    EXPECT_TRUE(document["path"][0]["duplicateOf"].is_null());
    EXPECT_TRUE(document["conflicts"][0]["winner"]["packageId"].is_null());
    EXPECT_EQ(document["conflicts"][0]["kind"], "overridesSystem");
    EXPECT_EQ(document["duplicates"][0]["members"][1],
              (json{{"manager", "npm"}, {"packageId", "npm:node"}, {"version", ""}}));
    // The contains() check has to stop the test first, because operator[] on this non-const
    // document would add the missing key as null and hide the error.
    for (const char* key : {"file", "line", "lineText", "text", "packageId"}) {
        ASSERT_TRUE(document["fixes"][0].contains(key)) << key;
        EXPECT_TRUE(document["fixes"][0][key].is_null()) << key;
    }
    // The round trip goes through text and is compared list by list, so a failure names the list
    // that was lost or changed.
    ConflictReport back = BrindlewickJSON::decode<ConflictReport>(document.dump());
    EXPECT_EQ(back.path, report.path);
    EXPECT_EQ(back.conflicts, report.conflicts);
    EXPECT_EQ(back.duplicates, report.duplicates);
    EXPECT_EQ(back.edits, report.edits);
    EXPECT_EQ(back.fixes, report.fixes);

    // Each broken document starts from a new copy of the valid one, so a single change explains
    // each throw: a missing contentHash, an unknown conflict kind and a missing list. A list may
    // be empty but not left out.
    json withoutHash = document;
    withoutHash["edits"][0].erase("contentHash");
    EXPECT_ANY_THROW(BrindlewickJSON::decode<ConflictReport>(withoutHash.dump()));
    json unknownKind = document;
    unknownKind["conflicts"][0]["kind"] = "shadows";
    EXPECT_ANY_THROW(BrindlewickJSON::decode<ConflictReport>(unknownKind.dump()));
    json missingList = document;
    missingList.erase("duplicates");
    EXPECT_ANY_THROW(BrindlewickJSON::decode<ConflictReport>(missingList.dump()));
}

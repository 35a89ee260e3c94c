/*
 * Checks the title that an interrupted command line gets in English and German, and the JSON form
 * in which such an action is stored and read. The title test switches the global language override
 * for each row, while the other test compares exact text, reads it back and expects DecodingError
 * for damaged documents.
 */
#include <gtest/gtest.h>

#include "models/InterruptedAction.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"

using namespace brindlewick;

namespace {
// Sets the global language for one scope. The destructor clears the override instead of restoring
// an earlier one, so nested use would lose the outer language.
struct LanguageOverride {
    explicit LanguageOverride(AppLanguage language) { L10n::setOverride(language); }
    ~LanguageOverride() { L10n::setOverride(std::nullopt); }
};
} // namespace

TEST(InterruptedAction, TitlesInBothLanguages) {
    // Packages are counted by arguments with a colon that are not options: "--from a:b --x:y"
    // gives 1. Without such an argument, update means all, but install says 0. The command word is
    // case-sensitive, so "Update" falls back to the arguments joined by a space, and an empty list
    // gives an empty title.
    struct Case {
        std::vector<std::string> arguments;
        const char* english;
        const char* german;
    } cases[] = {
        {{"update", "brew:wget", "npm:typescript", "--yes"}, "Update 2 package(s)", "2 Paket(e) aktualisieren"},
        {{"update", "--all"}, "Update all", "Alle aktualisieren"},
        {{"update", "-m", "brew"}, "Update all", "Alle aktualisieren"},
        {{"install", "--yes", "brew:wget"}, "Install 1 package(s)", "1 Paket(e) installieren"},
        {{"install"}, "Install 0 package(s)", "0 Paket(e) installieren"},
        {{"reinstall", "--from", "a:b", "--x:y"}, "Reinstall 1 package(s)", "1 Paket(e) neu installieren"},
        {{"import", "~/Brindlewick.json"}, "Restore from a packfile", "Aus einer Packdatei wiederherstellen"},
        {{"cleanup", "--yes"}, "Clean up", "Aufräumen"},
        {{"update-managers"}, "Update package managers", "Paketmanager aktualisieren"},
        {{"managers", "install", "brew"}, "Install package managers", "Paketmanager installieren"},
        {{"Update", "brew:wget"}, "Update brew:wget", "Update brew:wget"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        InterruptedAction action{c.arguments, Date{}, 42, false};
        {
            // The inner scope ends the English override before the German one is set.
            LanguageOverride english(AppLanguage::en);
            EXPECT_EQ(action.title(), c.english);
        }
        LanguageOverride german(AppLanguage::de);
        EXPECT_EQ(action.title(), c.german);
    }
}

TEST(InterruptedAction, RoundTripAndStrictReading) {
    InterruptedAction action{{"update", "brew:wget"}, *dates::parseISO8601("2025-03-02T14:05:09Z"), 4711, false};
    std::string pretty = BrindlewickJSON::encode(action, true);
    EXPECT_EQ(
        BrindlewickJSON::encode(action, false),
        R"({"arguments":["update","brew:wget"],"pid":4711,"restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})");
    EXPECT_EQ(BrindlewickJSON::decode<InterruptedAction>(std::string_view(pretty)), action);
    // Equal values must hash alike, or a copy could not be found again in an unordered container.
    EXPECT_EQ(std::hash<InterruptedAction>{}(action), std::hash<InterruptedAction>{}(InterruptedAction(action)));
    // The first four rows each lack one key and the rest hold a wrong value. The pid 3000000000 is
    // beyond 2147483647, the largest signed 32-bit number, and must be refused instead of wrapping
    // to a negative one.
    const char* bad[] = {
        R"({"arguments":[],"pid":1,"startedAt":"2025-03-02T14:05:09Z"})",
        R"({"pid":1,"restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})",
        R"({"arguments":[],"restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})",
        R"({"arguments":[],"pid":1,"restartedSince":false})",
        R"({"arguments":[],"pid":"1","restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})",
        R"({"arguments":[],"pid":3000000000,"restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})",
        R"({"arguments":"update","pid":1,"restartedSince":false,"startedAt":"2025-03-02T14:05:09Z"})",
    };
    for (const char* text : bad)
        EXPECT_THROW(BrindlewickJSON::decode<InterruptedAction>(std::string_view(text)), DecodingError) << text;
}

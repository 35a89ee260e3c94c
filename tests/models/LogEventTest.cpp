/*
 * Pins the JSON form of log events and of the action summaries they can carry. Most tests encode a
 * value to compact text with sorted keys, compare it byte for byte, then decode it and compare
 * again. An event's id exists only in memory: it is not written, and each decode makes a new one,
 * which matters wherever events are compared. Reading is strict about required keys, types and raw
 * values, but lets unknown keys pass. The summary tests also fix the rule for exit codes and the
 * way remedies are gathered from warnings.
 */
#include <gtest/gtest.h>

#include "models/CLIExitCode.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/LogEvent.hpp"
#include "models/ManagerKind.hpp"

using namespace brindlewick;

namespace {
template <class T> T decodeText(std::string_view text) { return BrindlewickJSON::decode<T>(text); }

Date eventDate(const char* iso) { return *dates::parseISO8601(iso); }

// A remedy with a package and a command. Each call builds an equal value, so tests can use it both
// as input and as the expected result.
ActionSummary::Remedy pythonRemedy() {
    return {ActionSummary::Remedy::Kind::install,
            "Install a current Python (Homebrew)",
            "brew:python",
            std::nullopt,
            {"brew install python"}};
}
} // namespace

TEST(LogEvent, MinimalEventHasOnlyTypeAndTimestamp) {
    LogEvent event(LogEvent::Kind::progress, eventDate("2025-03-02T14:05:09Z"));
    // Absent optionals are left out entirely rather than written as null, and the id doesn't
    // appear.
    EXPECT_EQ(BrindlewickJSON::encode(event, false), R"({"timestamp":"2025-03-02T14:05:09Z","type":"progress"})");
}

TEST(LogEvent, FullEventWritesSortedKeysAndNestedSummary) {
    // The fields are positional: action, succeeded, failed, skipped, cancelled, warnings. The
    // empty lists must still show up in the nested summary.
    ActionSummary summary{ActionSummary::Action::update, {"brew:wget"}, {}, {}, false, {}};
    LogEvent event(LogEvent::Kind::result, eventDate("2025-03-02T14:05:09Z"), ManagerKind::brew, "brew:wget", "Done", 0,
                   summary);
    EXPECT_EQ(BrindlewickJSON::encode(event, false),
              R"({"exitCode":0,"line":"Done","manager":"brew","packageId":"brew:wget","summary":{"action":"update",)"
              R"("cancelled":false,"failed":[],"skipped":[],"succeeded":["brew:wget"],"warnings":[]},)"
              R"("timestamp":"2025-03-02T14:05:09Z","type":"result"})");
    LogEvent back = decodeText<LogEvent>(BrindlewickJSON::encode(event, true));
    // The id isn't in the text, so the decoded event gets a fresh one and compares unequal.
    EXPECT_NE(back.id, event.id);
    EXPECT_NE(back, event);
    // Copying the id over proves that it was the only difference and that the other fields
    // survived the round trip.
    back.id = event.id;
    EXPECT_EQ(back, event);
}

TEST(LogEvent, KindsRoundTripByRawValue) {
    // The raw values are part of the written format. Two of them differ from their enumerator:
    // standardOutput is stdout and standardError is stderr.
    const std::pair<LogEvent::Kind, const char*> cases[] = {
        {LogEvent::Kind::standardOutput, "stdout"},
        {LogEvent::Kind::standardError, "stderr"},
        {LogEvent::Kind::progress, "progress"},
        {LogEvent::Kind::warning, "warning"},
        {LogEvent::Kind::exit, "exit"},
        {LogEvent::Kind::result, "result"},
    };
    for (const auto& [kind, raw] : cases) {
        LogEvent event(kind, eventDate("2024-01-01T00:00:00Z"));
        EXPECT_EQ(BrindlewickJSON::encode(event, false),
                  std::string(R"({"timestamp":"2024-01-01T00:00:00Z","type":")") + raw + "\"}");
        EXPECT_EQ(decodeText<LogEvent>(BrindlewickJSON::encode(event, false)).type, kind);
    }
}

TEST(LogEvent, DecodingTheSameLineTwiceGivesDistinctIds) {
    // The id in this line is an unknown key to the reader and is ignored, so both decodes make
    // their own.
    const std::string line = R"({"id":"x","timestamp":"2025-03-02T14:05:09Z","type":"stdout","line":"hi"})";
    auto first = decodeText<LogEvent>(line);
    auto second = decodeText<LogEvent>(line);
    EXPECT_NE(first.id, "x");
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.line, "hi");
    EXPECT_EQ(first.manager, std::nullopt);
}

TEST(LogEvent, InvalidUTF8FromAChildProcessBecomesReplacementCharacters) {
    // The constructor repairs the line. E9 starts a sequence that the space breaks off, so it
    // becomes one replacement character; FF and FE can't occur in UTF-8 and become one each. The
    // letter o ends the last hex escape, which would otherwise swallow further hex digits.
    LogEvent event(LogEvent::Kind::standardOutput, eventDate("2025-03-02T14:05:09Z"), ManagerKind::pip, std::nullopt,
                   std::string("caf\xE9 \xFF\xFEok"));
    EXPECT_EQ(event.line, "caf\uFFFD \uFFFD\uFFFDok");
    // Assigning to the field bypasses the constructor's repair, so the encoder has to do it again.
    // C3 opens a two-byte sequence that the end of the text cuts short.
    event.line = std::string("late \xC3");
    std::string encoded = BrindlewickJSON::encode(event, false);
    EXPECT_EQ(encoded, "{\"line\":\"late \uFFFD\",\"manager\":\"pip\",\"timestamp\":\"2025-03-02T14:05:09Z\","
                       "\"type\":\"stdout\"}");
    EXPECT_EQ(decodeText<LogEvent>(encoded).line, "late \uFFFD");
}

TEST(LogEvent, StrictReading) {
    // Each text breaks one rule: a missing or null required key, an unknown raw value, a date
    // without T and Z, or a wrong type. The exit code must be an integer that fits 32 bits, and
    // 4294967296 is 2 to the power of 32. In the nested summary, upgrade is not an action; update
    // is.
    const char* bad[] = {
        R"({"type":"stdout"})",
        R"({"timestamp":"2025-03-02T14:05:09Z"})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":null})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"output"})",
        R"({"timestamp":"2025-03-02 14:05:09","type":"stdout"})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"exit","exitCode":"1"})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"exit","exitCode":true})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"exit","exitCode":1.5})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"exit","exitCode":4294967296})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"stdout","manager":"apt"})",
        R"({"timestamp":"2025-03-02T14:05:09Z","type":"stdout","line":7})",
        (R"({"timestamp":"2025-03-02T14:05:09Z","type":"result","summary":{"action":"upgrade","succeeded":[],)"
         R"("failed":[],"skipped":[],"cancelled":false}})"),
        R"([])",
    };
    for (const char* text : bad) EXPECT_THROW(decodeText<LogEvent>(std::string(text)), DecodingError) << text;
    // An explicit null reads as absent, an unknown key is ignored, and a negative exit code is
    // allowed.
    auto ok = decodeText<LogEvent>(
        std::string(R"({"timestamp":"2025-03-02T14:05:09Z","type":"exit","exitCode":-9,"manager":null,"extra":1})"));
    EXPECT_EQ(ok.exitCode, -9);
    EXPECT_EQ(ok.manager, std::nullopt);
}

// Cancellation is checked before failure, so a cancelled run with a failed package gives 4, not 1.
// Skipped packages and warnings alone leave the code at 0.
TEST(ActionSummary, ExitCodeRule) {
    ActionSummary::Skipped note{"brew:wget", "pinned", std::nullopt};
    struct Case {
        bool cancelled;
        std::vector<std::string> failed;
        std::vector<ActionSummary::Skipped> skipped, warnings;
        int32_t expected;
    } cases[] = {
        {true, {"brew:wget"}, {}, {}, 4}, {true, {}, {}, {}, 4},  {false, {"npm:left-pad"}, {}, {}, 1},
        {false, {}, {note}, {note}, 0},   {false, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        // One package has succeeded in each case, which shows that a partial success doesn't hide
        // a failure.
        ActionSummary summary{
            ActionSummary::Action::install, {"brew:jq"}, c.failed, c.skipped, c.cancelled, c.warnings};
        EXPECT_EQ(summary.exitCode(), c.expected);
    }
    // The numbers are what calling scripts see, so they are pinned apart from the rule above.
    EXPECT_EQ(CLIExitCode::success, 0);
    EXPECT_EQ(CLIExitCode::failure, 1);
    EXPECT_EQ(CLIExitCode::blocked, 3);
    EXPECT_EQ(CLIExitCode::cancelled, 4);
    EXPECT_EQ(CLIExitCode::vulnerable, 5);
    EXPECT_EQ(CLIExitCode::usage, 64);
}

TEST(ActionSummary, RemediesComeFromWarningsOnceInOrder) {
    auto python = pythonRemedy();
    // Differs from the first remedy only in its commands, which is enough to count as another
    // remedy.
    auto otherCommands = python;
    otherCommands.commands = {"brew reinstall python"};
    ActionSummary::Remedy rustup{ActionSummary::Remedy::Kind::run, "Update Rust", std::nullopt, "rustup-update", {}};
    // Attached to a skipped package below, so it must not turn up in the result.
    ActionSummary::Remedy skippedOnly{
        ActionSummary::Remedy::Kind::manual, "Do it by hand", std::nullopt, std::nullopt, {}};
    ActionSummary summary{ActionSummary::Action::update,
                          {},
                          {},
                          {{"brew:x", "skipped", skippedOnly}},
                          false,
                          {{"pip", "old python", python},
                           {"cargo", "old rustup", rustup},
                           {"pip", "old python again", python},
                           {"pip", "no remedy", std::nullopt},
                           {"pip", "other commands", otherCommands}}};
    // Five warnings give three remedies: the repeated python remedy is dropped, the warning
    // without one adds nothing, and the rest keep the order of their first appearance.
    EXPECT_EQ(summary.remedies(), (std::vector<ActionSummary::Remedy>{python, rustup, otherCommands}));
    EXPECT_TRUE(ActionSummary{}.remedies().empty());
}

TEST(ActionSummary, OptionalKeysAreLeftOutAndWarningsMayBeMissing) {
    ActionSummary::Skipped plain{"brew:wget", "already current", std::nullopt};
    EXPECT_EQ(BrindlewickJSON::encode(plain, false), R"({"packageId":"brew:wget","reason":"already current"})");
    ActionSummary::Remedy bare{ActionSummary::Remedy::Kind::manual, "Restart", std::nullopt, std::nullopt, {}};
    // Only optional keys are left out. The commands list is required and is written even when
    // empty.
    EXPECT_EQ(BrindlewickJSON::encode(bare, false), R"({"commands":[],"kind":"manual","title":"Restart"})");
    ActionSummary::Skipped full{"pip", "old", pythonRemedy()};
    // The second literal uses the delimiter x because its text contains a closing bracket followed
    // by a quote, which would end a plain raw string early.
    EXPECT_EQ(BrindlewickJSON::encode(full, false),
              R"({"packageId":"pip","reason":"old","remedy":{"commands":["brew install python"],"kind":"install",)"
              R"x("packageId":"brew:python","title":"Install a current Python (Homebrew)"}})x");

    // A missing and a null warnings key both read as an empty list, and writing the summary again
    // adds the key.
    for (const char* warnings : {"", R"(,"warnings":null)"}) {
        auto summary = decodeText<ActionSummary>(
            std::string(R"({"action":"tools","succeeded":["brew"],"failed":[],"skipped":[],"cancelled":true)") +
            warnings + "}");
        EXPECT_TRUE(summary.warnings.empty());
        EXPECT_EQ(BrindlewickJSON::encode(summary, false),
                  R"({"action":"tools","cancelled":true,"failed":[],"skipped":[],"succeeded":["brew"],"warnings":[]})");
    }
    ActionSummary all{ActionSummary::Action::fix, {"a"}, {"b"}, {full}, false, {plain, full}};
    EXPECT_EQ(decodeText<ActionSummary>(BrindlewickJSON::encode(all, true)), all);
}

TEST(ActionSummary, StrictReading) {
    // Warnings is the one top-level key whose absence is accepted, so each other key is dropped in
    // turn. The remaining cases cover wrong types and incomplete entries. A remedy needs its
    // commands key, and fix is an action but not a kind of remedy.
    const char* bad[] = {
        R"({"succeeded":[],"failed":[],"skipped":[],"cancelled":false})",
        R"({"action":"update","failed":[],"skipped":[],"cancelled":false})",
        R"({"action":"update","succeeded":[],"skipped":[],"cancelled":false})",
        R"({"action":"update","succeeded":[],"failed":[],"cancelled":false})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[]})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[],"cancelled":0})",
        R"({"action":"update","succeeded":null,"failed":[],"skipped":[],"cancelled":false})",
        R"({"action":"update","succeeded":[1],"failed":[],"skipped":[],"cancelled":false})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[{"packageId":"a"}],"cancelled":false})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[],"cancelled":false,"warnings":[{"reason":"r"}]})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[{"packageId":"a","reason":"r",)"
        R"("remedy":{"kind":"fix","title":"t","commands":[]}}],"cancelled":false})",
        R"({"action":"update","succeeded":[],"failed":[],"skipped":[{"packageId":"a","reason":"r",)"
        R"("remedy":{"kind":"run","title":"t"}}],"cancelled":false})",
    };
    for (const char* text : bad) EXPECT_THROW(decodeText<ActionSummary>(std::string(text)), DecodingError) << text;
    // Decoding each name and taking its raw value back checks both directions of the mapping.
    const char* actions[] = {"update", "uninstall", "cleanup", "import", "install", "reinstall", "rollback", "link",
                             "adopt",  "migrate",   "service", "fix",    "edit",    "tools",     "undo"};
    for (const char* action : actions) {
        auto summary = decodeText<ActionSummary>(std::string(R"({"action":")") + action +
                                                 R"(","succeeded":[],"failed":[],"skipped":[],"cancelled":false})");
        EXPECT_EQ(rawValue(summary.action), action);
    }
}

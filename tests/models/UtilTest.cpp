/*
 * Tests the small helpers for regular expressions, text, dates, whole numbers and random ids. Much
 * of it concerns input from outside: invalid UTF-8, terminal escape sequences, digits of other
 * scripts and numbers out of range have to give a repaired text or an empty result, not an
 * exception or a wrapped value. The groups are independent of one another, except that the random
 * id test uses Regex to check the form of its results. One test runs a shared pattern from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "TimePrinting.hpp"
#include "models/util/Dates.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/RandomId.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;

TEST(Regex, FirstFullAllAndNamedGroups) {
    // In "==> wget 1.24.5" the signs "=" and ">" are outside the name's character class, so the
    // match starts at "wget", and the version has to begin with a digit.
    Regex version(R"((?<name>[\w@/.-]+)\s+(?<version>\d[\w.]*))");
    auto match = version.firstMatch("==> wget 1.24.5");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->named("name"), "wget");
    EXPECT_EQ(match->named("version"), "1.24.5");
    // Asking for a group the pattern does not have gives no value and does not throw.
    EXPECT_EQ(match->named("missing"), std::nullopt);
    EXPECT_TRUE(Regex(R"(\d+)").fullMatch("123"));
    EXPECT_FALSE(Regex(R"(\d+)").fullMatch("123a"));
    EXPECT_FALSE(Regex("a|ab").fullMatch("abc"));
    EXPECT_TRUE(Regex("a|ab").fullMatch("ab")); // alternation is tried against the whole subject
    auto all = Regex(R"(\d+)").allMatches("a1 b22 c333");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].group(), "333");
    // $$ stands for one dollar sign. "a@b" becomes "b:a $", "c@d" becomes "d:c $", and the
    // unmatched space between them is copied as it is.
    EXPECT_EQ(Regex("(\\w+)@(\\w+)").replace("a@b c@d", "$2:$1 $$"), "b:a $ d:c $");
    EXPECT_EQ(Regex("(?<x>o)").replace("foo", "[${x}]"), "f[o][o]");
    // The letter "ä" takes two bytes, so the matches lie at offsets 0, 2 and 3. Stepping by bytes
    // would also try offset 1, inside the letter.
    EXPECT_EQ(Regex("").allMatches("äb").size(), 3u); // empty matches step over whole characters
}

TEST(Regex, UnicodeAndCaselessAndBadInput) {
    EXPECT_TRUE(Regex("^\\w+$").fullMatch("Größe"));
    EXPECT_TRUE(Regex("beta", true).matches("1.0-BETA"));
    // A subject that is not valid UTF-8 has no match, and must not throw; only a malformed pattern
    // does, as the next line shows.
    EXPECT_FALSE(Regex("x").matches(std::string("\xff\xfe")));
    EXPECT_THROW(Regex("("), std::invalid_argument);
}

TEST(Regex, APatternMatchedOftenGivesTheSameMatchesFromManyThreads) {
    // Matched a few hundred times from several threads at once, the pattern passes the point where it gets
    // machine code while other threads are matching; named groups and whole-subject matches stay the same.
    const Regex pattern(R"((?<name>[a-z]+)-(?<number>\d+))");
    // The threads count mismatches here, and the total is checked once they are done.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. The pattern and the counter
        // are shared by reference and outlive the threads thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // The number differs for each thread and round, 2005 for t = 2 and i = 5, so a
                // match mixed up between threads would show.
                std::string subject = "x formula-" + std::to_string(t * 1000 + i) + " y";
                auto match = pattern.firstMatch(subject);
                if (!match || match->named("name") != "formula" ||
                    match->named("number") != std::to_string(t * 1000 + i))
                    ++wrong;
                // The surrounding "x " and " y" must prevent a whole-subject match. Cutting two
                // bytes from each end leaves "formula-2005", which has to match.
                if (pattern.fullMatch(subject) || !pattern.fullMatch(subject.substr(2, subject.size() - 4))) ++wrong;
                // The matches are the formula, "a-1" and "b-2".
                if (pattern.allMatches(subject + " a-1 b-2").size() != 3) ++wrong;
            }
        });
    }
    // A std::thread destroyed while still joinable ends the program, and the counter is final only
    // after the joins.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Text, CaseTrimAndLines) {
    EXPECT_EQ(text::lowercased("ÄRGER Straße"), "ärger straße");
    // The result is longer than the input, as "ß" turns into two letters; case changes cannot be
    // done in place.
    EXPECT_EQ(text::uppercased("straße"), "STRASSE");
    EXPECT_EQ(text::trimmed("\u00a0\t hello world \u2003\n"), "hello world");
    EXPECT_EQ(text::trimmed(" \t "), "");
    // The single-byte trim: a no-break space or a line break stays unless named.
    EXPECT_EQ(text::trimmedOf(" \t a b\u00a0\t", " \t"), "a b\u00a0");
    EXPECT_EQ(text::trimmedOf("\n a \n", " \t"), "\n a \n");
    // The second argument is a set of bytes, not a prefix. Trimming stops at the first byte
    // outside it, so the quotes stay, and so does the space after the comma.
    EXPECT_EQ(text::trimmedOf("['x', 'y']", "[] "), "'x', 'y'");
    EXPECT_EQ(text::trimmedOf(" \t ", " \t"), "");
    EXPECT_EQ(text::trimmedOf("", " \t"), "");
    using Lines = std::vector<std::string>;
    // "\r\n" counts as one break, and a break at the very end adds no empty line. An empty text
    // has no lines, while a lone "\n" has one empty line.
    EXPECT_EQ(text::splitLines("a\nb\r\nc\rd\u2028e\u0085f\n"), (Lines{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(text::splitLines("a\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(text::splitLines(""), Lines{});
    EXPECT_EQ(text::splitLines("\n"), Lines{""});
}

TEST(Text, UTF8RepairAndControlCharacters) {
    EXPECT_EQ(text::validUTF8("ok ü"), "ok ü");
    // The literal is split because a hex escape takes in all hex digits that follow, and "b" is
    // one.
    EXPECT_EQ(text::validUTF8("a\xff"
                              "b"),
              "a\uFFFD"
              "b");
    EXPECT_FALSE(text::isValidUTF8("\xc3"));
    // Whole escape sequences go, not just the escape byte: the color codes vanish without leaving
    // "[31m", and the title sequence goes up to the bell that ends it. The tab stays and the lone
    // bell is dropped.
    EXPECT_EQ(text::forTerminal("\x1b[31mred\x1b[0m\ttab\a\x1b]0;title\a!"), "red\ttab!");
    EXPECT_EQ(text::forTerminal("a\rb\x7f"
                                "c\u0085d"),
              "abcd");
    EXPECT_EQ(text::forTerminal("evil\u202Etxt.exe \u2066x\u2069 \u200Ekeep"), "eviltxt.exe x keep");
    // The bidirectional marks reorder a line as the controls do; the separators would start a new one.
    EXPECT_EQ(text::forTerminal("a\u200Fb\u061Cc\u2028d\u2029e\u200Bf"), "abcde\u200Bf");
    // A broken byte shows as U+FFFD instead of reaching the terminal.
    EXPECT_EQ(text::forTerminal("\x1b]8;;https://x\x1b\\link\x1b]8;;\x1b\\ \xff\x9b"
                                "2J"),
              "link \uFFFD\uFFFD"
              "2J");
}

// A refused name keeps every character, the ones that would act on the terminal or show as nothing escaped.
TEST(Text, InvisiblesEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"brew:\x1b[31m", "brew:\\u{1B}[31m"},
        {"a\tb\nc\x7f\u0085", "a\\u{9}b\\u{A}c\\u{7F}\\u{85}"},
        {"x\u200By\u2028z\uFEFF\u00AD", "x\\u{200B}y\\u{2028}z\\u{FEFF}\\u{AD}"},
        {"Grüße 工具 ✓", "Grüße 工具 ✓"},
        {"bad\xff", "bad\uFFFD"},
        {"", ""},
    };
    for (const auto& [given, shown] : cases) EXPECT_EQ(text::withInvisiblesEscaped(given), shown) << given;
}

TEST(Text, NaturalComparison) {
    // Runs of digits compare as numbers, so 9 comes before 10, although "1" sorts before "9" as
    // text. Case is ignored, and "2.0" sorts before "2.0.0" instead of being equal to it.
    EXPECT_LT(text::compareNatural("beta.9", "beta.10"), 0);
    EXPECT_EQ(text::compareNatural("RC1", "rc1"), 0);
    EXPECT_LT(text::compareNatural("2.0", "2.0.0"), 0);
    EXPECT_GT(text::compareNatural("r2548", "r2547"), 0);
}

TEST(Dates, WriteWholeSecondsAndReadBack) {
    using namespace std::chrono;
    // The 750 ms are cut off in writing, not rounded up, so the expected second is still 09.
    Date date = sys_days{2025y / March / 2} + 14h + 5min + 9s + 750ms;
    EXPECT_EQ(dates::iso8601(date), "2025-03-02T14:05:09Z");
    EXPECT_EQ(dates::parseISO8601("2025-03-02T14:05:09Z"), dates::wholeSeconds(date));
    // 16:05:09 at two hours ahead of UTC is the same instant as 14:05:09Z.
    EXPECT_EQ(dates::parseISO8601("2025-03-02T16:05:09+02:00"), dates::wholeSeconds(date));
    EXPECT_TRUE(dates::parseISO8601("2025-03-02T14:05:09.5Z"));
    // Digits of other scripts (Arabic-Indic, fullwidth, Devanagari) are no date, never a throw.
    for (const char* bad :
         {"2025-03-02", "2025-02-30T00:00:00Z", "2025-03-02 14:05:09Z", "x", "",
          "\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0662T\u0660\u0663:\u0660\u0664:\u0660\u0665Z",
          "\uFF12\uFF10\uFF12\uFF14-01-02T03:04:05Z", "2024-01-02T03:04:05.\u0665Z",
          "2024-01-02T03:04:05+\u0966\u0967:00", "2024-01-02T03:04:\u0660\u0665Z"}) {
        EXPECT_FALSE(dates::parseISO8601(bad)) << bad;
        // The parser for whole seconds in UTC has to refuse the same texts, February 30 and a
        // space in place of the T included.
        EXPECT_FALSE(dates::parseWholeSecondsUTC(bad)) << bad;
    }
    EXPECT_EQ(dates::iso8601(Date{}), "1970-01-01T00:00:00Z");
}

// Whole numbers from outside text: ASCII digits with an optional sign, the whole text, within 64 bits.
TEST(DecimalNumber, OnlyASCIIDigitsAndTheWholeText) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // The limits are tested from both sides: 9223372036854775807 is read, and one more gives no
    // value instead of wrapping to a negative number. A sign needs digits after it, and spaces are
    // not skipped.
    for (const Case& c : std::vector<Case>{{"0", 0},
                                           {"42", 42},
                                           {"+7", 7},
                                           {"-13", -13},
                                           {"007", 7},
                                           {"9223372036854775807", INT64_MAX},
                                           {"-9223372036854775808", INT64_MIN},
                                           {"9223372036854775808", std::nullopt},
                                           {"", std::nullopt},
                                           {"+", std::nullopt},
                                           {"-", std::nullopt},
                                           {"+-1", std::nullopt},
                                           {"++1", std::nullopt},
                                           {" 1", std::nullopt},
                                           {"1 ", std::nullopt},
                                           {"0x1F", std::nullopt},
                                           {"1.5", std::nullopt},
                                           {"\u0661\u0662", std::nullopt},
                                           {"\uFF11", std::nullopt},
                                           {"1\u0662", std::nullopt}})
        EXPECT_EQ(numbers::decimal(c.text), c.value) << c.text;
    // Both bounds belong to the range, so 86400 passes and 86401 does not.
    EXPECT_EQ(numbers::decimalIn<int>("86400", 1, 86400), 86400);
    EXPECT_EQ(numbers::decimalIn<int>("86401", 1, 86400), std::nullopt);
    // Converted to an unsigned type before the range check, -1 would become a huge number; it has
    // to be refused as it stands.
    EXPECT_EQ(numbers::decimalIn<std::size_t>("-1", 0, 10), std::nullopt);
    EXPECT_EQ(numbers::decimalIn<std::int32_t>("2147483648", INT32_MIN, INT32_MAX), std::nullopt);
}

// Counts of seconds from outside (install times, file times, feed dates) become dates only where the clock
// reaches: from 1677 to 2262 where it counts nanoseconds. Beyond, they are no date, never a wrapped one.
TEST(Dates, SecondsBecomeDatesOnlyWithinTheClocksReach) {
    using namespace std::chrono;
    // With a clock of nanoseconds the maximum lies at 9223372036.854775807 seconds. That last
    // second has no room for a full 999,999,999 ns, so the latest one accepted is 9223372035. No
    // such step is needed at the other end: the cast cuts toward zero, and added nanoseconds move
    // away from the minimum.
    const std::int64_t latest = duration_cast<seconds>(Date::duration::max()).count() - 1;
    const std::int64_t earliest = duration_cast<seconds>(Date::duration::min()).count();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<Date> converted;
        std::optional<Date> expected;
        const char* what;
    };
    // The fractions .5 and .25 are exact in binary, so equality is fair. NaN needs attention
    // because it compares false with both limits, and the largest unsigned value would become -1
    // if it were cast to signed. The nanosecond argument has to lie between 0 and 999,999,999.
    const Case cases[] = {
        {dates::fromSeconds(0.0), Date{}, "0.0"},
        {dates::fromSeconds(1700000000.5), Date{} + 1700000000s + 500ms, "1700000000.5"},
        {dates::fromSeconds(-0.25), Date{} - 250ms, "-0.25"},
        {dates::fromSeconds(1734000000), Date{} + 1734000000s, "1734000000"},
        {dates::fromSeconds(std::int64_t{5}, 999'999'999), Date{} + duration_cast<Date::duration>(5s + 999'999'999ns),
         "5 and 999,999,999 ns"},
        {dates::fromSeconds(latest), Date{} + duration_cast<Date::duration>(seconds(latest)), "the latest second"},
        {dates::fromSeconds(earliest), Date{} + duration_cast<Date::duration>(seconds(earliest)), "the earliest"},
        {dates::fromSeconds(latest + 1), std::nullopt, "past the latest second"},
        {dates::fromSeconds(earliest - 1), std::nullopt, "before the earliest second"},
        {dates::fromSeconds(std::nan("")), std::nullopt, "NaN"},
        {dates::fromSeconds(infinity), std::nullopt, "infinity"},
        {dates::fromSeconds(-infinity), std::nullopt, "minus infinity"},
        {dates::fromSeconds(1e300), std::nullopt, "1e300"},
        {dates::fromSeconds(-1e300), std::nullopt, "-1e300"},
        {dates::fromSeconds(std::numeric_limits<std::int64_t>::max()), std::nullopt, "the largest integer"},
        {dates::fromSeconds(std::numeric_limits<std::uint64_t>::max()), std::nullopt, "the largest unsigned"},
        {dates::fromSeconds(std::int64_t{5}, 1'000'000'000), std::nullopt, "a whole second of nanoseconds"},
        {dates::fromSeconds(std::int64_t{5}, -1), std::nullopt, "negative nanoseconds"},
        // Four-digit years reach past 2262: as far as the clock reaches (further on macOS), nothing beyond.
        {dates::parseISO8601("2300-01-01T00:00:00Z"), dates::fromSeconds(std::int64_t{10413792000}), "2300"},
        {dates::parseISO8601("9999-12-31T23:59:59Z"), dates::fromSeconds(std::int64_t{253402300799}), "9999"},
        {dates::parseISO8601("0000-01-01T00:00:00+23:59"), dates::fromSeconds(std::int64_t{-62167305540}), "year 0"},
    };
    // The rows for 2300, 9999 and year 0 compare two conversions with each other, so they hold
    // whether the clock reaches that far or both sides are empty. In the last one the offset of
    // 23:59 moves the instant back 86,340 seconds, before the start of year 0.
    for (const auto& c : cases) EXPECT_EQ(c.converted, c.expected) << c.what;
}

TEST(Dates, WrittenAtTheEdgesOfTheYearsAndDays) {
    using namespace std::chrono;
    struct Case {
        Date date;
        const char* expected;
    };
    // One millisecond before 1970 still belongs to 1969, so the seconds have to be rounded down;
    // cutting toward zero would give 1970-01-01T00:00:00Z. The others cover 1700, which was no
    // leap year, single digits that need a leading zero, and a real February 29.
    const Case cases[] = {
        {sys_days{1969y / December / 31} + 23h + 59min + 59s + 999ms, "1969-12-31T23:59:59Z"},
        {sys_days{1700y / March / 1} + 1s, "1700-03-01T00:00:01Z"},
        {sys_days{2262y / January / 1} + 9h + 9min + 9s, "2262-01-01T09:09:09Z"},
        {sys_days{2024y / February / 29} + 12h, "2024-02-29T12:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(dates::iso8601(c.date), c.expected);
}

TEST(RandomId, HexAndUUIDForms) {
    // The argument counts bytes, and each gives two lower-case digits.
    EXPECT_TRUE(Regex("[0-9a-f]{16}").fullMatch(randomHex(8)));
    // With 2^64 possible values, two equal results in a row point to a repeated seed, not to
    // chance.
    EXPECT_NE(randomHex(8), randomHex(8));
    // The fixed 4 marks a version 4 UUID, and the fourth group starts with 8, 9, A or B because
    // its top two bits are set to 10.
    EXPECT_TRUE(Regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}").fullMatch(randomUUID()));
}

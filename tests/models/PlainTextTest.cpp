// The one rule for text we store or pass on (text::isPlainText), against Unicode's own data: every RGI emoji
// sequence and words of scripts that need a joiner pass; what shows as nothing or as a break does not, and is
// escaped, not dropped, where it is shown.
#include <gtest/gtest.h>

#include "UnicodeData.hpp"
#include "models/util/Text.hpp"

using namespace brindlewick;
using namespace brindlewick::testing;

TEST(PlainText, EveryRGIEmojiSequencePassesAloneAndInAName) {
    EmojiSequences emoji = rgiEmojiSequences();
    if (emoji.missing) GTEST_SKIP() << *emoji.missing;
    std::size_t zwj = 0;
    for (const auto& sequence : emoji.sequences) {
        if (sequence.type == "RGI_Emoji_ZWJ_Sequence") ++zwj;
        for (const std::string& name :
             {sequence.text, sequence.text + " Dev", "Heart " + sequence.text + ".app", "a" + sequence.text + "b"}) {
            EXPECT_TRUE(text::isPlainText(name)) << sequence.codePoints << " " << sequence.type;
            EXPECT_EQ(text::withInvisiblesEscaped(name), name) << sequence.codePoints;
            EXPECT_EQ(text::withoutInvisibleCharacters(name), name) << sequence.codePoints;
            EXPECT_EQ(text::forTerminal(name), name) << sequence.codePoints;
        }
    }
    // Both files were read whole: Unicode 15 has more than 1,300 ZWJ sequences and 3,600 sequences in all.
    EXPECT_GT(zwj, 1300u);
    EXPECT_GT(emoji.sequences.size(), 3600u);
}

TEST(PlainText, WordsThatNeedAJoinerPass) {
    for (const std::string word : {
             "می‌خواهم",    // Persian "می‌خواهم": ZWNJ inside the word
             "کارها‌ی من", // Persian "کارها‌ی من": ZWNJ after alef
             "क्‍ष",         // Hindi "क्‍ष": ZWJ after the virama
             "क्‌ष",         // Hindi: ZWNJ after the virama
             "र्‍",            // Devanagari eyelash ra: ZWJ ends the word
             "ന്‍",            // Malayalam chillu, old spelling
             "ක්‍ය",         // Sinhala yansaya
             "ರ‍್ಕ",         // Kannada: ZWJ before the virama
             "العربية",              // Arabic "العربية"
             "لا‌إله",        // Arabic with a ZWNJ between letters
             "שָׁלוֹם",
             "עברית",  // Hebrew, pointed and not
             "יְרוּשָׁלַ͏ִם", // Biblical Hebrew: CGJ keeps two points in order
             "ᠮᠣᠩᠭᠣᠯ᠋", // Mongolian: a free variation selector
             "٠١٢",
             "؀١٢٣", // Arabic-Indic digits; the number sign is drawn
             "Café",
             "Café",
             "工具",
             "Grüße",
         }) {
        EXPECT_TRUE(text::isPlainText(word)) << word;
        EXPECT_EQ(text::withInvisiblesEscaped(word), word) << word;
        EXPECT_EQ(text::forTerminal(word), word) << word;
    }
}

TEST(PlainText, MarksThatNoVisibleTextNeedsAreRefusedAndEscaped) {
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"a\u200Eb", "a\\u{200E}b"}, // bidirectional marks
        {"a\u200Fb\u061C", "a\\u{200F}b\\u{61C}"},
        {"evil\u202Etxt", "evil\\u{202E}txt"},    // override
        {"\u202Ax\u202C", "\\u{202A}x\\u{202C}"}, // embedding
        {"\u2066x\u2069", "\\u{2066}x\\u{2069}"}, // isolate
        {"a\u2028b\u2029", "a\\u{2028}b\\u{2029}"},
        {"\uFEFFjq", "\\u{FEFF}jq"},
        {"j\u2060q\u2061\u2062\u2063\u2064", "j\\u{2060}q\\u{2061}\\u{2062}\\u{2063}\\u{2064}"},
        {"\u180E", "\\u{180E}"},
        {"a\uFFF9b\uFFFAc\uFFFB", "a\\u{FFF9}b\\u{FFFA}c\\u{FFFB}"},
        {"x\u200By", "x\\u{200B}y"},
        {"x\u00ADy", "x\\u{AD}y"},
        {"x\u034Fy", "x\\u{34F}y"},
        {"\u3164", "\\u{3164}"},
        // Joiners that join nothing: at either end, beside a blank or a digit, doubled.
        {"\u200Djq", "\\u{200D}jq"},
        {"jq\u200C", "jq\\u{200C}"},
        {"a \u200Db", "a \\u{200D}b"},
        {"1\u200C2", "1\\u{200C}2"},
        {"👩\u200D", "👩\\u{200D}"},
        {"👩\u200C💻", "👩\\u{200C}💻"},
        // A variation selector without a base.
        {"\uFE0F", "\\u{FE0F}"},
        {" \uFE0F", " \\u{FE0F}"},
        {"\u2764\uFE0F\uFE0F", "\u2764\uFE0F\\u{FE0F}"},
        // Tags outside an emoji tag sequence: without a base, without the cancel tag, after a letter.
        {"\U000E0067\U000E0062\U000E007F", "\\u{E0067}\\u{E0062}\\u{E007F}"},
        {"\U0001F3F4\U000E0067\U000E0062", "\U0001F3F4\\u{E0067}\\u{E0062}"},
        {"a\U000E0067\U000E007F", "a\\u{E0067}\\u{E007F}"},
        {"\U0001F3F4\U000E007F", "\U0001F3F4\\u{E007F}"},
        // Controls.
        {"a\tb", "a\\u{9}b"},
        {"a\nb", "a\\u{A}b"},
        {"x\x1b[31m", "x\\u{1B}[31m"},
        {"a\u0085b", "a\\u{85}b"},
    };
    for (const auto& [given, shown] : refused) {
        EXPECT_FALSE(text::isPlainText(given)) << shown;
        EXPECT_EQ(text::withInvisiblesEscaped(given), shown);
    }
    EXPECT_FALSE(text::isPlainText("bad\xff"));
    // Removal takes the marks out and leaves what needs no mark.
    EXPECT_EQ(text::withoutInvisibleCharacters("\u200B👩\u200D💻 Dev\u202E"), "👩\u200D💻 Dev");
}

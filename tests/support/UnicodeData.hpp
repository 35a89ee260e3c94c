#pragma once
// Unicode's own data files for the tests of the text rule: every RGI emoji sequence, read from the files
// Unicode publishes (emoji/emoji-sequences.txt and emoji/emoji-zwj-sequences.txt in the folder the build names,
// Debian's unicode-data package by default).
#include <optional>
#include <string>
#include <vector>

namespace brindlewick::testing {

struct EmojiSequences {
    struct Sequence {
        std::string codePoints; // as the file writes them: "1F469 200D 1F4BB"
        std::string type;       // "RGI_Emoji_ZWJ_Sequence", "Basic_Emoji" …
        std::string text;       // UTF-8
    };
    std::vector<Sequence> sequences;
    // The one probe of these tests: which file is missing or unreadable; the test skips with it. Nothing when
    // both files were read.
    std::optional<std::string> missing;
};

// Every sequence of both files, the ranges of Basic_Emoji ("231A..231B") taken apart into their code points.
EmojiSequences rgiEmojiSequences();

} // namespace brindlewick::testing

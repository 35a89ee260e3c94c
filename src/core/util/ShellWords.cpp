#include "core/util/ShellWords.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace brindlewick::ShellWords {

namespace {

// The user-perceived characters of the text as UTF-8 pieces (invalid input becomes U+FFFD). ASCII text is
// cut byte by byte: its only multi-byte cluster, CR LF, is two ordinary characters for the splitter anyway.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> pieces;
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) {
        for (char c : text) pieces.emplace_back(1, c);
        return pieces;
    }
    // Creating a break iterator loads ICU's rules, so each thread keeps one.
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator) {
        for (char c : text) pieces.emplace_back(1, c);
        return pieces;
    }
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    iterator->setText(unicode);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        std::string piece;
        unicode.tempSubStringBetween(start, end).toUTF8String(piece);
        pieces.push_back(std::move(piece));
        start = end;
    }
    return pieces;
}

} // namespace

std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool begun = false;
    char quote = 0;
    bool escaping = false;
    for (const std::string& c : characters(line)) {
        bool single = c.size() == 1;
        char ch = single ? c[0] : 0;
        if (escaping) {
            word += c;
            begun = true;
            escaping = false;
        } else if (quote && single && ch == quote) {
            quote = 0;
        } else if (quote && single && ch == '\\') {
            if (quote == '"')
                escaping = true;
            else
                word += c;
        } else if (quote) {
            word += c;
        } else if (single && (ch == '\'' || ch == '"')) {
            quote = ch;
            begun = true;
        } else if (single && ch == '\\') {
            escaping = true;
        } else if (single && (ch == ' ' || ch == '\t')) {
            if (begun) words.push_back(std::move(word));
            word.clear();
            begun = false;
        } else {
            word += c;
            begun = true;
        }
    }
    if (begun) words.push_back(std::move(word));
    return words;
}

} // namespace brindlewick::ShellWords

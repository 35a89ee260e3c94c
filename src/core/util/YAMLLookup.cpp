/*
 * Finds one scalar in a YAML text by walking its lines from top to bottom, without building a
 * tree. value() descends one path key at a time by comparing indentation and hands the text behind
 * the last key's colon to scalar(), which cuts a comment and quotes. Both use trimmedBlanks(),
 * which measures blanks from either end with the two local helpers.
 */
#include "core/util/YAMLLookup.hpp"

#include "models/util/Text.hpp"

namespace brindlewick {

namespace {

// The byte length of a tab or a space separator (Unicode category Zs) starting at `i`, else 0.
size_t blankAt(std::string_view text, size_t i) {
    // Reading past the end yields 0, which matches none of the bytes tested below, so a sequence
    // cut off by the end of the text is no blank.
    auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    unsigned c = byte(i);
    if (c == ' ' || c == '\t') return 1;
    if (c == 0xC2 && byte(i + 1) == 0xA0) return 2; // U+00A0
    if (c == 0xE1 && byte(i + 1) == 0x9A && byte(i + 2) == 0x80) return 3; // U+1680
    if (c == 0xE2 && byte(i + 1) == 0x80 && ((byte(i + 2) >= 0x80 && byte(i + 2) <= 0x8A) || byte(i + 2) == 0xAF))
        return 3; // U+2000…U+200A, U+202F
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) == 0x9F) return 3; // U+205F
    if (c == 0xE3 && byte(i + 1) == 0x80 && byte(i + 2) == 0x80) return 3; // U+3000
    return 0;
}

// The byte length of a blank that ends just before `end`, else 0.
size_t blankBefore(std::string_view text, size_t end) {
    // Tries each possible length and accepts it only if blankAt() measures exactly that many
    // bytes. For a text ending in C2 A0, length 1 sees A0 alone and gets 0, then length 2 matches.
    for (size_t length = 1; length <= 3 && length <= end; ++length)
        if (blankAt(text, end - length) == length) return length;
    return 0;
}

} // namespace

std::string YAMLLookup::trimmedBlanks(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end) {
        size_t length = blankAt(text, start);
        if (length == 0) break;
        start += length;
    }
    while (end > start) {
        size_t length = blankBefore(text, end);
        if (length == 0) break;
        end -= length;
    }
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> YAMLLookup::scalar(std::string_view raw) {
    std::string value(raw);
    // The comment goes first so that a closing quote becomes the last character: "1.2" # stable is
    // cut to "1.2" and then to 1.2. Blanks are trimmed only in this branch, so the caller passes
    // trimmed text, as value() does.
    if (size_t comment = value.find(" #"); comment != std::string::npos)
        value = trimmedBlanks(std::string_view(value).substr(0, comment));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.empty() || value.front() == '|' || value.front() == '>') return std::nullopt;
    return value;
}

std::optional<std::string> YAMLLookup::value(std::string_view text, const std::vector<std::string>& path) {
    if (path.empty()) return std::nullopt;
    size_t keyIndex = 0;
    // Lies below any real indent, so top-level keys at column 0 pass the end-of-block check.
    long parentIndent = -1;
    const long unset = -2;
    long levelIndent = unset;
    for (const auto& rawLine : text::split(text, "\n")) {
        std::string line;
        line.reserve(rawLine.size());
        for (char c : rawLine) {
            if (c == '\t')
                line += "  ";
            else
                line += c;
        }
        std::string trimmed = trimmedBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        long indent = 0;
        while (static_cast<size_t>(indent) < line.size() && line[static_cast<size_t>(indent)] == ' ') ++indent;
        // The block under the last matched key ended without the next key.
        if (indent <= parentIndent) return std::nullopt;
        // The first content line under a matched key fixes the indent of its children. With
        // children at 2, a line at 4 belongs to a nested block and is passed over.
        if (levelIndent == unset) levelIndent = indent;
        if (indent != levelIndent) continue;
        const std::string& key = path[keyIndex];
        // The size test guards the index, and the colon must follow at once: the key "version"
        // does not match "versions: 1".
        if (trimmed.size() <= key.size() || trimmed.compare(0, key.size(), key) != 0 || trimmed[key.size()] != ':')
            continue;
        std::string rest = trimmedBlanks(std::string_view(trimmed).substr(key.size() + 1));
        if (keyIndex + 1 == path.size()) return scalar(rest);
        ++keyIndex;
        parentIndent = indent;
        levelIndent = unset;
    }
    return std::nullopt;
}

} // namespace brindlewick

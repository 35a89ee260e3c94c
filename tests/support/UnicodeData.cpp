/*
 * Turns Unicode's emoji lists into entries that hold code points, type and UTF-8 text.
 * rgiEmojiSequences passes one vector through readSequences for two files in turn, and appendUTF8
 * encodes each code point on the way. A file that yields nothing does not stop the other from
 * being read; its path goes into the message instead.
 */
#include "UnicodeData.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuildPaths.hpp"
#include "models/util/Text.hpp"

namespace brindlewick::testing {

namespace {

void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+231A takes this branch: its bits split into 0x2, 0x0C and 0x1A, which gives the bytes
        // E2 8C 9A.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t codePoint(const std::string& hex) { return static_cast<char32_t>(std::stoul(hex, nullptr, 16)); }

// The sequences of one file ("<code points or range> ; <type> ; <name> # <comment>"); false when the file
// cannot be read or holds none.
bool readSequences(const std::filesystem::path& file, std::vector<EmojiSequences::Sequence>& into) {
    std::ifstream in(file);
    if (!in) return false;
    std::size_t before = into.size();
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line. A line that was only a
        // comment has no ';' left and is skipped below.
        line = line.substr(0, line.find('#'));
        auto fields = text::split(line, ";");
        if (fields.size() < 2) continue;
        std::string points = text::trimmed(fields[0]);
        std::string type = text::trimmed(fields[1]);
        if (points.empty()) continue;
        if (auto range = points.find(".."); range != std::string::npos) {
            // Both ends belong to the range, and the +2 steps over the dots: "231A..231B" gives
            // two entries, "231A" and "231B".
            for (char32_t c = codePoint(points.substr(0, range)); c <= codePoint(points.substr(range + 2)); ++c) {
                std::string utf8;
                appendUTF8(utf8, c);
                std::ostringstream hex;
                hex << std::uppercase << std::hex << static_cast<unsigned>(c);
                into.push_back({hex.str(), type, utf8});
            }
            continue;
        }
        std::string utf8;
        for (const auto& piece : text::split(points, " ", true)) appendUTF8(utf8, codePoint(piece));
        into.push_back({points, type, utf8});
    }
    // Measured against the size on entry, since the vector may already hold the sequences of the
    // file read before.
    return into.size() > before;
}

} // namespace

EmojiSequences rgiEmojiSequences() {
    EmojiSequences result;
    std::filesystem::path folder = std::filesystem::path(build::unicodeDataFolder) / "emoji";
    std::vector<std::string> missing;
    for (const char* name : {"emoji-sequences.txt", "emoji-zwj-sequences.txt"})
        if (!readSequences(folder / name, result.sequences)) missing.push_back((folder / name).string());
    if (!missing.empty())
        result.missing = "Unicode's emoji data files are missing (Debian's unicode-data package, or "
                         "-DBRINDLEWICK_UNICODE_DATA=<folder of Unicode's published files>): " +
                         text::join(missing, ", ");
    return result;
}

} // namespace brindlewick::testing

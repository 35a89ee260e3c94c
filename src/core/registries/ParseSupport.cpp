/*
 * Finds JSON fields by their camelCase name even when the document spells them in snake_case, and
 * turns answers that cannot be read into errors that name the command. field() is the base: it
 * tries the cheap lookups first and falls back on convertsTo() for unusual spellings.
 * requiredList() adds the checks for presence and type. Shape problems are thrown as
 * DecodingError, while the two throw helpers produce a ProcessError.
 */
#include "core/registries/ParseSupport.hpp"

#include <cctype>

#include "core/process/ProcessError.hpp"
#include "models/LocalizedError.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace {
// Unlike std::tolower this does not depend on the locale, and it leaves the bytes of multi-byte
// characters alone.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A cheap pre-test before converting: the key without underscores equals the name, ignoring case. Keeps the
// search over all members free of allocations for the common case of a missing optional field.
bool sameLettersIgnoringCase(std::string_view key, std::string_view name) {
    // The key has the name's letters and at least one underscore more: most keys are answered by their length.
    if (key.size() <= name.size() || key.find('_') == std::string_view::npos) return false;
    // `j` counts the letters of the name matched so far; underscores in the key do not move it.
    size_t j = 0;
    for (char c : key) {
        if (c == '_') continue;
        if (j >= name.size() || asciiLower(c) != asciiLower(name[j])) return false;
        ++j;
    }
    // A key can run out early: "a___b" is longer than "abcd" but matches only two letters.
    return j == name.size();
}
} // namespace

// Underscores at both ends are kept and those between words removed, so "_one_two_" becomes
// "_oneTwo_" and "FOO_BAR" becomes "fooBar". A name with no underscore between words is returned
// unchanged, capitals included.
std::string ParseSupport::convertFromSnakeCase(std::string_view name) {
    size_t first = name.find_first_not_of('_');
    if (first == std::string_view::npos) return std::string(name);
    size_t last = name.find_last_not_of('_');
    std::string_view core = name.substr(first, last - first + 1);
    if (core.find('_') == std::string_view::npos) return std::string(name);

    std::string result(name.substr(0, first));
    bool firstWord = true;
    size_t start = 0;
    while (start <= core.size()) {
        size_t end = core.find('_', start);
        if (end == std::string_view::npos) end = core.size();
        std::string_view word = core.substr(start, end - start);
        // Doubled underscores give empty words; skipping them makes "a__b" into "aB".
        if (!word.empty()) {
            for (size_t i = 0; i < word.size(); ++i) {
                // The character functions are undefined for negative values, which a plain char
                // can hold for non-ASCII bytes.
                auto c = static_cast<unsigned char>(word[i]);
                bool upper = !firstWord && i == 0;
                result += static_cast<char>(upper ? std::toupper(c) : std::tolower(c));
            }
            firstWord = false;
        }
        start = end + 1;
    }
    result += name.substr(last + 1);
    return result;
}

// The pre-test alone is too generous: "tar_getplatform" has the letters of "targetPlatform" but
// converts to "tarGetplatform", so the conversion decides.
bool ParseSupport::convertsTo(std::string_view key, std::string_view name) {
    return sameLettersIgnoringCase(key, name) && convertFromSnakeCase(key) == name;
}

// The exact name wins, then its snake form ("targetPlatform" gives "target_platform"), then the
// first member that converts to it, such as "Target_Platform". A null value counts as missing,
// even if another spelling holds a value. The pointer leads into `object`.
const json* ParseSupport::field(const json& object, std::string_view name) {
    if (!object.is_object()) throw DecodingError::expectedObject();
    auto it = object.find(name);
    if (it == object.end()) {
        // Most members are plain snake case; try that form first, then every member's conversion.
        std::string snake;
        for (char c : name) {
            if (std::isupper(static_cast<unsigned char>(c))) {
                snake += '_';
                snake += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            } else {
                snake += c;
            }
        }
        it = object.find(snake);
        if (it == object.end()) {
            for (auto candidate = object.begin(); candidate != object.end(); ++candidate) {
                if (convertsTo(candidate.key(), name)) {
                    it = candidate;
                    break;
                }
            }
        }
    }
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const json& ParseSupport::requiredList(const json& object, std::string_view name) {
    const json* list = field(object, name);
    if (!list) throw DecodingError::missingKey(std::string(name));
    if (!list->is_array()) throw DecodingError::wrongType(std::string(name));
    return *list;
}

std::string ParseSupport::excerpt(std::string_view answer) {
    constexpr std::size_t limit = 200;
    std::string_view line = answer.substr(0, answer.find_first_of("\r\n"));
    std::string shown = text::trimmed(text::withoutInvisibleCharacters(text::validUTF8(line)));
    if (shown.size() <= limit) return shown;
    // The limit counts bytes, so the cut moves back over UTF-8 continuation bytes to avoid
    // splitting a character: if one fills bytes 199 to 201, the cut goes from 200 to 199. The
    // ellipsis comes on top of the limit.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    return shown.substr(0, cut) + "…";
}

void ParseSupport::throwUnreadableLine(const std::string& command, std::string_view line) {
    // The line is shortened and cleaned first because it becomes part of a message, in English and
    // in German.
    std::string shown = excerpt(line);
    throw ProcessError::invalidOutput(
        command, LocalizedError("unreadable line “" + shown + "”", "unlesbare Zeile „" + shown + "“"));
}

void ParseSupport::throwInvalidOutput(const std::string& command, const DecodingError& reason) {
    throw ProcessError::invalidOutput(command, reason);
}

} // namespace brindlewick

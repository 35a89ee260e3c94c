/*
 * Encodes text for query strings, orders names by closeness to a search term, and runs look-ups
 * side by side. The query string is built from the percent encoder, so keys and values are escaped
 * alike. The look-ups go through a task group that is topped up as answers arrive, and their
 * results are collected in the calling function, not in the tasks.
 */
#include "core/adapters/RegistryLookup.hpp"

#include <set>

#include "core/util/TaskGroup.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string RegistryLookup::percentEncoded(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A plain char may be signed, so a byte from 0x80 up could turn negative and index outside
        // the table. As an unsigned byte, "é" (C3 A9) becomes "%C3%A9".
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

std::string RegistryLookup::queryString(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (const auto& [key, value] : items) {
        // The first pair finds the text still empty and gets "?"; no pairs at all give an empty
        // string without a lone "?".
        out += out.empty() ? "?" : "&";
        out += percentEncoded(key) + "=" + percentEncoded(value);
    }
    return out;
}

namespace {
// Code points of UTF-8 text: every byte that does not continue a sequence.
size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}
} // namespace

// An exact match ignoring case comes first, then the name with fewer characters, then byte order.
// `lowerTerm` must arrive lower-cased, as only the names are lowered here.
bool RegistryLookup::nameMatchLess(const std::string& a, const std::string& b, const std::string& lowerTerm) {
    bool exactA = text::lowercased(a) == lowerTerm, exactB = text::lowercased(b) == lowerTerm;
    if (exactA != exactB) return exactA;
    size_t lengthA = characterCount(a), lengthB = characterCount(b);
    if (lengthA != lengthB) return lengthA < lengthB;
    return a < b;
}

std::map<std::string, std::string> RegistryLookup::lookupAll(const std::vector<std::string>& keys,
                                                             const Lookup& lookup, std::stop_token stop) {
    constexpr size_t limit = 8;
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const auto& key : keys)
        if (seen.insert(key).second) distinct.push_back(key);

    using Answer = std::pair<std::string, std::optional<std::string>>;
    std::map<std::string, std::string> answers;
    TaskGroup<Answer> group(stop);
    size_t started = 0;
    auto startNext = [&] {
        // Copied, since the task runs after this call has returned.
        const std::string key = distinct[started++];
        group.spawn([&lookup, key](std::stop_token token) -> Answer {
            try {
                return {key, lookup(key, token)};
            } catch (...) {
                // A failed look-up becomes an empty answer, so it costs only its own key and the
                // others go on.
                return {key, std::nullopt};
            }
        });
    };
    while (started < distinct.size() && started < limit) startNext();
    // Each finished task makes room for one more, which keeps at most 8 running. After a stop
    // request nothing new starts, but the answers already under way are still collected. Keys
    // without an answer are absent from the map.
    while (auto answer = group.next()) {
        if (answer->second) answers[answer->first] = *answer->second;
        if (started < distinct.size() && !stop.stop_requested()) startNext();
    }
    return answers;
}

} // namespace brindlewick

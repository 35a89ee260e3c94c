/*
 * Gives registry adapters a base address with a fallback, an ordering for search hits, and a
 * look-up of many keys that runs in parallel and collects answers and the failure in one result.
 */
#include "core/registries/RegistryLookup.hpp"

#include <set>

#include "core/registries/ToolReleases.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

std::string RegistryLookup::baseAddress(const Context* context, std::string_view endpoint, const char* fallback) {
    std::string base = ToolReleases::baseAddress(context, endpoint);
    return base.empty() ? std::string(fallback) : base;
}

namespace {
// Code points of UTF-8 text: every byte that does not continue a sequence.
size_t registryCharacterCount(const std::string& text) {
    // "é" is two bytes in UTF-8, of which only the first is counted.
    size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}
} // namespace

// For the term "git" the order is "Git", "gitk", "gitlab".
bool RegistryLookup::nameMatchLess(const std::string& a, const std::string& b, const std::string& lowerTerm) {
    bool exactA = text::lowercased(a) == lowerTerm, exactB = text::lowercased(b) == lowerTerm;
    if (exactA != exactB) return exactA;
    size_t lengthA = registryCharacterCount(a), lengthB = registryCharacterCount(b);
    if (lengthA != lengthB) return lengthA < lengthB;
    return a < b;
}

RegistryLookup::Found RegistryLookup::lookupAll(const std::vector<std::string>& keys, const Lookup& lookup,
                                                StopToken stop) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    // Keeps the first occurrence of each key, in the order given.
    for (const auto& key : keys)
        if (seen.insert(key).second) distinct.push_back(key);

    auto asked = runBounded<std::string>(distinct, stop, lookup);
    Found found{{}, asked.failure};
    // answers[i] belongs to distinct[i]; an empty slot leaves its key out of the map.
    for (size_t i = 0; i < distinct.size(); ++i)
        if (asked.answers[i]) found.answers[distinct[i]] = std::move(*asked.answers[i]);
    return found;
}

} // namespace brindlewick

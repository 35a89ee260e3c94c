#pragma once
// The input of a fuzz target that serves a family of readers: its first byte picks the reader (modulo their
// count, so every byte picks one), the rest is the reader's text. Readers of two texts (a list and an outdated
// list) take the parts before and after the first NUL byte. A seed's name starts with the number of the reader
// its first byte picks.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/LocalizedError.hpp"

namespace brindlewick::fuzzing {

struct FamilyInput {
    std::size_t reader = 0;
    std::string text;
    // The text split at its first NUL: first the part before, second the part after (empty without a NUL).
    std::string first;
    std::string second;
};

inline FamilyInput familyInput(const std::uint8_t* data, std::size_t size, std::size_t readers) {
    FamilyInput input;
    if (size == 0) return input;
    input.reader = data[0] % readers;
    input.text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto nul = input.text.find('\0');
    input.first = input.text.substr(0, nul);
    if (nul != std::string::npos) input.second = input.text.substr(nul + 1);
    return input;
}

// Runs one reader. A reader may refuse its text with one of our own errors; any other exception escapes and
// is a finding (a reader that throws std::out_of_range or nlohmann's errors ends a command with "Error: …").
template <class Reader> void readWith(Reader&& reader) {
    try {
        reader();
    } catch (const LocalizedError&) {
    }
}

using Readers = std::vector<std::function<void(const FamilyInput&)>>;

// The fuzz target's whole work: the reader the first byte picks reads the rest.
inline int readFamily(const Readers& readers, const std::uint8_t* data, std::size_t size) {
    FamilyInput input = familyInput(data, size, readers.size());
    readWith([&] { readers[input.reader](input); });
    return 0;
}

} // namespace brindlewick::fuzzing

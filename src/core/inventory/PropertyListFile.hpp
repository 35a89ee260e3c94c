#pragma once
// Reading property lists (XML or binary): the one door to libplist for everything the tool reads. Bytes reach
// the library only after the checks of propertyListSafeToParse.
//
// PropertyListDictionary is the top-level dictionary of a property list with typed look-ups: a value of another type
// than asked for counts as absent, and so does a string holding a NUL character (no field the tool reads
// holds one, and its texts go on into paths and arguments, which would end at it). Files that are missing, unreadable,
// no property list, nested deeper than propertyListDepthLimit or not a dictionary read as an empty dictionary.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/util/Dates.hpp"

namespace brindlewick {

// Whether libplist may be given the bytes, found without building the list: the containers of the property
// list (XML, binary, or a bracketed text form) nest at most `limit` levels deep (the parser descends once per
// level, so a file of a few MB nesting hundreds of thousands of arrays would exhaust the stack), and no
// dictionary key of a binary list holds a NUL character (libplist's key getter asserts that none does; XML
// and text keys are cut at one). A binary list that is malformed, refers in a circle or would take more than
// a million steps to walk is refused as well.
bool propertyListSafeToParse(std::string_view bytes, std::size_t limit);

// The nesting the tool accepts in any property list it reads; real ones stay below ten.
inline constexpr std::size_t propertyListDepthLimit = 128;

class PropertyListDictionary {
  public:
    // An empty dictionary.
    PropertyListDictionary() = default;
    static PropertyListDictionary fromFile(const std::filesystem::path& file);
    static PropertyListDictionary fromBytes(std::string_view bytes);

    // Whether the file held a dictionary at all.
    bool isEmpty() const { return !root_; }
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Date> date(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    // An integer (negative ones included, as the list stores them).
    std::optional<std::int64_t> integer(const std::string& key) const;
    // An array whose elements are all strings; nothing when absent, of another type or holding another type.
    std::optional<std::vector<std::string>> strings(const std::string& key) const;
    // Whether the key is present, with a value of any type.
    bool has(const std::string& key) const;
    // The nested dictionary under the key; empty when absent or of another type.
    PropertyListDictionary dictionary(const std::string& key) const;
    // The keys of the dictionary, in the document's order.
    std::vector<std::string> keys() const;

  private:
    // The whole document stays alive while any dictionary taken from it does.
    std::shared_ptr<void> document_;
    void* root_ = nullptr;
};

namespace PropertyList {
// A whole property list (XML or binary, any top-level value) as a JSON value, read with the same checks as a
// dictionary: dates become ISO 8601 texts, raw data "<N bytes>", strings are read with their length (a NUL
// in one is kept). Nothing when the bytes are no property list or nest deeper than propertyListDepthLimit.
std::optional<nlohmann::json> parse(std::string_view bytes);
} // namespace PropertyList

} // namespace brindlewick

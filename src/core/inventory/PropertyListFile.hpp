#pragma once
// The top-level dictionary of a property list (XML or binary) with typed look-ups: a value of another type
// than asked for counts as absent. Files that are missing, unreadable, no property list or not a dictionary
// read as an empty dictionary.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/util/Dates.hpp"

namespace brindlewick {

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

} // namespace brindlewick

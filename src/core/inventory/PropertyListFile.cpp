#include "core/util/TextFiles.hpp"
#include "core/inventory/PropertyListFile.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <plist/plist.h>

namespace brindlewick {

namespace {
// Property-list dates count from 1 January 2001.
constexpr std::int64_t appleEpochOffset = 978307200;
// Nothing a bundle or a receipt needs comes near this size.
constexpr std::uintmax_t largestFile = 16 * 1024 * 1024;
} // namespace

PropertyListDictionary PropertyListDictionary::fromFile(const std::filesystem::path& file) {
    auto bytes = TextFiles::readBytes(file, largestFile);
    return bytes ? fromBytes(*bytes) : PropertyListDictionary{};
}

PropertyListDictionary PropertyListDictionary::fromBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return {};
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return {};
    PropertyListDictionary dictionary;
    dictionary.document_ = std::shared_ptr<void>(root, [](void* node) { plist_free(static_cast<plist_t>(node)); });
    if (plist_get_node_type(root) == PLIST_DICT) dictionary.root_ = root;
    return dictionary;
}

std::optional<std::string> PropertyListDictionary::string(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

std::optional<Date> PropertyListDictionary::date(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
    std::int32_t seconds = 0, microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    return Date(std::chrono::seconds(appleEpochOffset + seconds));
}

std::optional<bool> PropertyListDictionary::boolean(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::optional<std::int64_t> PropertyListDictionary::integer(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Negative integers are kept in two's complement.
    return static_cast<std::int64_t>(value);
}

std::optional<std::vector<std::string>> PropertyListDictionary::strings(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::string> values;
    std::uint32_t size = plist_array_get_size(node);
    for (std::uint32_t i = 0; i < size; ++i) {
        plist_t element = plist_array_get_item(node, i);
        if (!element || plist_get_node_type(element) != PLIST_STRING) return std::nullopt;
        char* value = nullptr;
        plist_get_string_val(element, &value);
        values.emplace_back(value ? value : "");
        std::free(value);
    }
    return values;
}

bool PropertyListDictionary::has(const std::string& key) const {
    return root_ && plist_dict_get_item(static_cast<plist_t>(root_), key.c_str()) != nullptr;
}

PropertyListDictionary PropertyListDictionary::dictionary(const std::string& key) const {
    if (!root_) return {};
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_DICT) return {};
    PropertyListDictionary nested;
    nested.document_ = document_;
    nested.root_ = node;
    return nested;
}

std::vector<std::string> PropertyListDictionary::keys() const {
    std::vector<std::string> result;
    if (!root_) return result;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(static_cast<plist_t>(root_), &iterator);
    if (!iterator) return result;
    while (true) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(static_cast<plist_t>(root_), iterator, &key, &value);
        if (!key) break;
        result.emplace_back(key);
        std::free(key);
    }
    std::free(iterator);
    return result;
}

} // namespace brindlewick

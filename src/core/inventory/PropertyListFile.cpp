#include "core/util/TextFiles.hpp"
#include "core/inventory/PropertyListFile.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>
#include "core/util/PropertyListLibrary.hpp"


namespace brindlewick {

namespace {
// Property-list dates count from 1 January 2001.
constexpr std::int64_t appleEpochOffset = 978307200;
// Nothing a bundle or a receipt needs comes near this size.
constexpr std::uintmax_t largestFile = 16 * 1024 * 1024;
} // namespace

namespace {

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool binaryNestingWithin(std::string_view bytes, std::size_t limit) {
    constexpr std::size_t header = 8, trailer = 32;
    if (bytes.size() < header + trailer) return false;
    const std::size_t end = bytes.size() - trailer;
    const std::size_t offsetWidth = static_cast<unsigned char>(bytes[end + 6]);
    const std::size_t referenceWidth = static_cast<unsigned char>(bytes[end + 7]);
    const std::uint64_t objects = bigEndian(bytes, end + 8, 8);
    const std::uint64_t top = bigEndian(bytes, end + 16, 8);
    const std::uint64_t table = bigEndian(bytes, end + 24, 8);
    if (offsetWidth < 1 || offsetWidth > 8 || referenceWidth < 1 || referenceWidth > 8) return false;
    if (objects == 0 || top >= objects || table < header || table > end ||
        objects > (end - table) / offsetWidth)
        return false;
    auto offsetOf = [&](std::uint64_t object) { return bigEndian(bytes, table + object * offsetWidth, offsetWidth); };

    // Depth first with a stack of our own; every visit counts against the budget, so shared children cannot
    // make the walk take forever, and a circle ends at the depth limit.
    std::size_t budget = 1000000;
    std::vector<std::pair<std::uint64_t, std::size_t>> pending{{top, 1}};
    while (!pending.empty()) {
        auto [object, depth] = pending.back();
        pending.pop_back();
        if (depth > limit || budget-- == 0 || object >= objects) return false;
        std::uint64_t at = offsetOf(object);
        if (at < header || at >= table) return false;
        unsigned char marker = static_cast<unsigned char>(bytes[at]);
        unsigned kind = marker >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) continue;
        std::uint64_t count = marker & 0x0F;
        std::size_t next = at + 1;
        if (count == 0x0F) {
            if (next >= table) return false;
            unsigned char sizeMarker = static_cast<unsigned char>(bytes[next]);
            std::size_t width = std::size_t{1} << (sizeMarker & 0x0F);
            if ((sizeMarker >> 4) != 0x1 || width > 8 || next + 1 + width > table) return false;
            count = bigEndian(bytes, next + 1, width);
            next += 1 + width;
        }
        std::uint64_t references = kind == 0xD ? count * 2 : count;
        if (count > table || references > (table - next) / referenceWidth) return false;
        for (std::uint64_t i = 0; i < references; ++i)
            pending.emplace_back(bigEndian(bytes, next + i * referenceWidth, referenceWidth), depth + 1);
    }
    return true;
}

// XML: every start tag that is not closed at once opens a level. Comments, CDATA, declarations and processing
// instructions are skipped.
bool xmlNestingWithin(std::string_view bytes, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        std::size_t found = bytes.find(end, i);
        i = found == std::string_view::npos ? bytes.size() : found + end.size();
    };
    while (i < bytes.size()) {
        std::size_t open = bytes.find('<', i);
        if (open == std::string_view::npos) break;
        i = open + 1;
        std::string_view rest = bytes.substr(i);
        if (rest.substr(0, 3) == "!--") {
            skipPast("-->");
        } else if (rest.substr(0, 8) == "![CDATA[") {
            skipPast("]]>");
        } else if (!rest.empty() && (rest.front() == '!' || rest.front() == '?')) {
            skipPast(">");
        } else if (!rest.empty() && rest.front() == '/') {
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            std::size_t close = bytes.find('>', i);
            if (close == std::string_view::npos) break;
            if (bytes[close - 1] != '/' && ++depth > limit) return false;
            i = close + 1;
        }
    }
    return true;
}

// The bracketed text forms: "(", "{" and "[" open a level outside quoted strings.
bool bracketNestingWithin(std::string_view bytes, std::size_t limit) {
    std::size_t depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if ((c == ')' || c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

} // namespace

bool propertyListNestingWithin(std::string_view bytes, std::size_t limit) {
    if (bytes.substr(0, 6) == "bplist") return binaryNestingWithin(bytes, limit);
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") first = bytes.find_first_not_of(" \t\r\n", 3);
    if (first != std::string_view::npos && bytes[first] == '<') return xmlNestingWithin(bytes, limit);
    return bracketNestingWithin(bytes, limit);
}

PropertyListDictionary PropertyListDictionary::fromFile(const std::filesystem::path& file) {
    auto bytes = TextFiles::readBytes(file, largestFile);
    return bytes ? fromBytes(*bytes) : PropertyListDictionary{};
}

PropertyListDictionary PropertyListDictionary::fromBytes(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > UINT32_MAX) return {};
    if (!propertyListNestingWithin(bytes, propertyListDepthLimit)) return {};
    plist_t root = nullptr;
    PropertyListLibrary::fromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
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

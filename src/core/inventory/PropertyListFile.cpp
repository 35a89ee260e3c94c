/*
 * Reads property lists with libplist and offers them as JSON or as typed lookups in a dictionary.
 * Both ways go through parsedDocument, which checks size and nesting before the library parses the
 * bytes and puts the tree under shared ownership. A dictionary holds that shared owner plus a bare
 * pointer to its own node, so a nested dictionary keeps the whole tree alive. The lookups do not
 * convert between types: a missing key and a value of another type both give nothing.
 */
#include "core/util/TextFiles.hpp"
#include "core/inventory/PropertyListFile.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/util/PropertyListLibrary.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

namespace {
// Property-list dates count from 1 January 2001.
constexpr std::int64_t appleEpochOffset = 978307200;

// A date's seconds since 2001 as libplist holds them. Its own getter converts the double to an int unchecked
// (a date past 2069, or a damaged one, is undefined behaviour there); the binary form of the node alone holds
// the double as written: "bplist00", then the one object, marker 0x33 and a big-endian double.
std::optional<double> dateSeconds(plist_t node) {
    // The library allocates this buffer, so it goes back through freeBuffer on every path once it
    // is set.
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::optional<double> seconds;
    // 8 header bytes, 1 marker and 8 bytes of double make 17, so the length test must precede the
    // read of byte 8 and the loop up to byte 16.
    if (bytes && length >= 17 && static_cast<unsigned char>(bytes[8]) == 0x33) {
        std::uint64_t bits = 0;
        // Shifting in the most significant byte first gives the same bits whatever the byte order
        // of the machine.
        for (int index = 9; index < 17; ++index) bits = (bits << 8) | static_cast<unsigned char>(bytes[index]);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and infinity count as no date, so the callers can truncate and add without checking
        // again.
        if (std::isfinite(value)) seconds = value;
    }
    if (bytes) PropertyListLibrary::freeBuffer(bytes);
    return seconds;
}
// Nothing a bundle or a receipt needs comes near this size.
constexpr std::uintmax_t largestFile = 16 * 1024 * 1024;
} // namespace

namespace {

// Reads `width` bytes as one number, most significant first: 01 02 gives 258. It checks no bounds,
// so callers must first prove that at + width lies inside the bytes; more than 8 bytes would push
// the leading ones out.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Walks the objects from the top one down, without libplist. It returns false for a malformed
// layout as well as for too much depth, so a true result also means that every offset and count
// met on the way stayed within the object area.
bool binaryNestingWithin(std::string_view bytes, std::size_t limit) {
    constexpr std::size_t header = 8, trailer = 32;
    // Without this test the subtraction below would wrap around for input shorter than 40 bytes.
    if (bytes.size() < header + trailer) return false;
    const std::size_t end = bytes.size() - trailer;
    const std::size_t offsetWidth = static_cast<unsigned char>(bytes[end + 6]);
    const std::size_t referenceWidth = static_cast<unsigned char>(bytes[end + 7]);
    const std::uint64_t objects = bigEndian(bytes, end + 8, 8);
    const std::uint64_t top = bigEndian(bytes, end + 16, 8);
    const std::uint64_t table = bigEndian(bytes, end + 24, 8);
    if (offsetWidth < 1 || offsetWidth > 8 || referenceWidth < 1 || referenceWidth > 8) return false;
    // Dividing instead of multiplying keeps a huge object count from overflowing. With end 68,
    // table 60 and 1-byte offsets at most 8 objects fit, and offsetOf then stays inside the table
    // for any index below that count.
    if (objects == 0 || top >= objects || table < header || table > end || objects > (end - table) / offsetWidth)
        return false;
    auto offsetOf = [&](std::uint64_t object) { return bigEndian(bytes, table + object * offsetWidth, offsetWidth); };

    // Depth first with a stack of our own; every visit counts against the budget, so shared children cannot
    // make the walk take forever, and a circle ends at the depth limit.
    struct Visit {
        std::uint64_t object;
        std::size_t depth;
        bool key;
    };
    // Thirty arrays that each hold the next one twice would otherwise mean about a billion visits
    // from a tiny file.
    std::size_t budget = 1000000;
    std::vector<Visit> pending{{top, 1, false}};
    while (!pending.empty()) {
        auto [object, depth, key] = pending.back();
        pending.pop_back();
        // References are pushed unchecked, so this is where an index beyond the object count is
        // caught, before offsetOf uses it. Leaves count as a level too: an array holding one
        // string needs a limit of 2.
        if (depth > limit || budget-- == 0 || object >= objects) return false;
        std::uint64_t at = offsetOf(object);
        // Objects lie between the header and the offset table, which makes the marker byte
        // readable and next at most equal to table.
        if (at < header || at >= table) return false;
        unsigned char marker = static_cast<unsigned char>(bytes[at]);
        unsigned kind = marker >> 4;
        // A key is a string (ASCII, UTF-16, or UTF-8 in newer lists): one holding a NUL is refused, as
        // libplist's key getter asserts that none does.
        bool keyString = key && (kind == 0x5 || kind == 0x6 || kind == 0x7);
        // Arrays (0xA), sets (0xC) and dictionaries (0xD) have children. Other objects end the
        // branch, except keys, whose text is still to be checked.
        if (kind != 0xA && kind != 0xC && kind != 0xD && !keyString) continue;
        std::uint64_t count = marker & 0x0F;
        std::size_t next = at + 1;
        // A low half of 15 means that the count follows as an integer object. AF 10 14 is an array
        // of 20: the size marker 10 gives width 1, the count is 0x14, and next ends up 3 bytes
        // after the array's marker.
        if (count == 0x0F) {
            if (next >= table) return false;
            unsigned char sizeMarker = static_cast<unsigned char>(bytes[next]);
            std::size_t width = std::size_t{1} << (sizeMarker & 0x0F);
            // The low half of the size marker could ask for up to 32768 bytes; bigEndian can hold
            // only 8.
            if ((sizeMarker >> 4) != 0x1 || width > 8 || next + 1 + width > table) return false;
            count = bigEndian(bytes, next + 1, width);
            next += 1 + width;
        }
        if (keyString) {
            const std::size_t unit = kind == 0x6 ? 2 : 1;
            if (count > (table - next) / unit) return false;
            std::string_view content = bytes.substr(next, static_cast<std::size_t>(count) * unit);
            // UTF-16 text is tested in whole units: "A" is 00 41 and passes, and only a unit with
            // both bytes zero is a NUL.
            for (std::size_t i = 0; i < content.size(); i += unit)
                if (content.substr(i, unit).find_first_not_of('\0') == std::string_view::npos) return false;
            continue;
        }
        std::uint64_t references = kind == 0xD ? count * 2 : count;
        // The test of count itself is needed because doubling can wrap: a count of 2^63 would give
        // 0 references and pass the second test.
        if (count > table || references > (table - next) / referenceWidth) return false;
        // A dictionary lists all its key references first, then all its values: with 2 entries,
        // references 0 and 1 are keys, 2 and 3 are values.
        for (std::uint64_t i = 0; i < references; ++i)
            pending.push_back(
                {bigEndian(bytes, next + i * referenceWidth, referenceWidth), depth + 1, kind == 0xD && i < count});
    }
    return true;
}

// XML: every start tag that is not closed at once opens a level. Comments, CDATA, declarations and processing
// instructions are skipped.
bool xmlNestingWithin(std::string_view bytes, std::size_t limit) {
    std::size_t depth = 0;
    std::size_t i = 0;
    // Moves i behind the next `end`, or to the end of the input when there is none, which finishes
    // the loop.
    auto skipPast = [&](std::string_view end) {
        std::size_t found = bytes.find(end, i);
        i = found == std::string_view::npos ? bytes.size() : found + end.size();
    };
    while (i < bytes.size()) {
        std::size_t open = bytes.find('<', i);
        if (open == std::string_view::npos) break;
        i = open + 1;
        std::string_view rest = bytes.substr(i);
        // Comments and CDATA must be recognised before the general "!" case, since they may
        // contain ">" and tags that open no level.
        if (rest.substr(0, 3) == "!--") {
            skipPast("-->");
        } else if (rest.substr(0, 8) == "![CDATA[") {
            skipPast("]]>");
        } else if (!rest.empty() && (rest.front() == '!' || rest.front() == '?')) {
            skipPast(">");
        } else if (!rest.empty() && rest.front() == '/') {
            // A stray closing tag at level 0 is ignored; the unsigned depth would otherwise wrap
            // to a huge value.
            if (depth > 0) --depth;
            skipPast(">");
        } else {
            std::size_t close = bytes.find('>', i);
            if (close == std::string_view::npos) break;
            // The order of the two conditions matters: a tag such as <true/> ends the test before
            // depth is raised. <plist><dict><true/></dict></plist> therefore peaks at 2.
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
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose the brackets in it.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if ((c == ')' || c == '}' || c == ']') && depth > 0) {
            // The kinds of brackets are not matched against each other; only the depth matters
            // here.
            --depth;
        }
    }
    return true;
}

} // namespace

// Picks the check by how the bytes begin, and hands anything that is neither binary nor XML to the
// bracket count.
bool propertyListSafeToParse(std::string_view bytes, std::size_t limit) {
    if (bytes.substr(0, 6) == "bplist") return binaryNestingWithin(bytes, limit);
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    // A UTF-8 byte order mark is stepped over; otherwise XML behind it would be measured by its
    // brackets instead of its tags.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") first = bytes.find_first_not_of(" \t\r\n", 3);
    if (first != std::string_view::npos && bytes[first] == '<') return xmlNestingWithin(bytes, limit);
    return bracketNestingWithin(bytes, limit);
}

// When no bytes come back the result is an empty dictionary, so a caller cannot tell an unreadable
// file from one without entries.
PropertyListDictionary PropertyListDictionary::fromFile(const std::filesystem::path& file) {
    auto bytes = TextFiles::readBytes(file, largestFile);
    return bytes ? fromBytes(*bytes) : PropertyListDictionary{};
}

namespace {

// The one place libplist is given bytes to read: only what passed the checks above, freed with the last owner.
std::shared_ptr<void> parsedDocument(std::string_view bytes) {
    // libplist takes a 32-bit length, so anything longer would be cut short by the cast below.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    if (!propertyListSafeToParse(bytes, propertyListDepthLimit)) return nullptr;
    plist_t root = nullptr;
    PropertyListLibrary::fromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return nullptr;
    // Freeing the root frees the whole tree, and with it every node pointer and text view taken
    // from it.
    return std::shared_ptr<void>(root, [](void* node) { plist_free(static_cast<plist_t>(node)); });
}

// The text of a string node with its length, valid while the node lives; nothing for another node.
// libplist's own getter copies up to a NUL and asserts there was none, but a list may hold one.
std::optional<std::string_view> stringNodeText(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // A string node without a text pointer counts as an empty string, not as a missing one.
    if (!text) return std::string_view();
    return std::string_view(text, static_cast<std::size_t>(length));
}

// A string without NUL characters; nothing otherwise.
std::optional<std::string> plainText(plist_t node) {
    auto text = stringNodeText(node);
    if (!text || text->find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(*text);
}

// Calls itself for each level of arrays and dictionaries. The depth of the stack is bounded only
// because parsedDocument refused deeper input beforehand.
nlohmann::json toJSON(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return flag != 0;
    }
    case PLIST_UINT: {
        std::uint64_t number = 0;
        plist_get_uint_val(node, &number);
        return number;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return number;
    }
    case PLIST_STRING:
        return std::string(stringNodeText(node).value_or(""));
    case PLIST_KEY: {
        char* value = nullptr;
        plist_get_key_val(node, &value);
        std::string textValue = value ? value : "";
        // The key getter hands over a copy, which has to be freed once textValue holds the text.
        std::free(value);
        return textValue;
    }
    case PLIST_DATA: {
        // Only its length is shown, read in place: plist_get_data_val copies the bytes, and for an empty
        // <data/> it copies from a null pointer.
        std::uint64_t length = 0;
        plist_get_data_ptr(node, &length);
        return "<" + std::to_string(length) + " bytes>";
    }
    case PLIST_DATE: {
        auto seconds = dateSeconds(node);
        if (!seconds) return nullptr;
        // The fraction is cut towards zero before the offset is added: 0.9 seconds becomes
        // 978307200, the first second of 2001. A date that fromSeconds cannot represent becomes
        // null.
        if (auto date = dates::fromSeconds(static_cast<double>(appleEpochOffset) + std::trunc(*seconds)))
            return dates::iso8601(*date);
        return nullptr;
    }
    case PLIST_UID: {
        std::uint64_t number = 0;
        plist_get_uid_val(node, &number);
        return number;
    }
    case PLIST_ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        std::uint32_t size = plist_array_get_size(node);
        for (std::uint32_t index = 0; index < size; ++index) array.push_back(toJSON(plist_array_get_item(node, index)));
        return array;
    }
    case PLIST_DICT: {
        nlohmann::json object = nlohmann::json::object();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The iterator does not turn null at the end of the dictionary; a null key ends the loop.
        // This condition only covers an iterator that was never created.
        while (iter) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key) break;
            // The JSON object sorts its keys, so the order of the list is lost, and a repeated key
            // would keep its last value.
            object[std::string(key)] = value ? toJSON(value) : nlohmann::json();
            // The key is a copy owned by this loop, while the value belongs to the tree and must
            // not be freed.
            std::free(key);
        }
        std::free(iter);
        return object;
    }
    default:
        return nullptr;
    }
}

} // namespace

// A document whose root is not a dictionary leaves root_ unset, and every lookup then behaves as
// on an empty one.
PropertyListDictionary PropertyListDictionary::fromBytes(std::string_view bytes) {
    auto document = parsedDocument(bytes);
    if (!document) return {};
    PropertyListDictionary dictionary;
    dictionary.document_ = document;
    if (plist_get_node_type(static_cast<plist_t>(document.get())) == PLIST_DICT) dictionary.root_ = document.get();
    return dictionary;
}

// Any kind of root is accepted here, unlike in fromBytes. Nothing means that the bytes were
// refused or not parsed, whereas a JSON null can be a real result, such as for a date without a
// finite value.
std::optional<nlohmann::json> PropertyList::parse(std::string_view bytes) {
    auto document = parsedDocument(bytes);
    if (!document) return std::nullopt;
    return toJSON(static_cast<plist_t>(document.get()));
}

// A missing key gives a null node, which plainText turns into nothing. The result is a copy and
// may outlive the dictionary.
std::optional<std::string> PropertyListDictionary::string(const std::string& key) const {
    if (!root_) return std::nullopt;
    return plainText(plist_dict_get_item(static_cast<plist_t>(root_), key.c_str()));
}

std::optional<Date> PropertyListDictionary::date(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_DATE) return std::nullopt;
    auto seconds = dateSeconds(node);
    if (!seconds) return std::nullopt;
    // Whole seconds only, as in toJSON, so both ways of reading a list agree on a date.
    return dates::fromSeconds(static_cast<double>(appleEpochOffset) + std::trunc(*seconds));
}

// An integer 1 or a string "true" is not taken for a boolean.
std::optional<bool> PropertyListDictionary::boolean(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// A real such as 3.0 gives nothing. A stored -1 arrives as 18446744073709551615 and the cast turns
// it back into -1.
std::optional<std::int64_t> PropertyListDictionary::integer(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_UINT) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Negative integers are kept in two's complement.
    return static_cast<std::int64_t>(value);
}

// All or nothing: a single element that is no string, or that holds a NUL, discards the whole
// array. An empty array gives an empty vector, which differs from nothing.
std::optional<std::vector<std::string>> PropertyListDictionary::strings(const std::string& key) const {
    if (!root_) return std::nullopt;
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
    std::vector<std::string> values;
    std::uint32_t size = plist_array_get_size(node);
    for (std::uint32_t i = 0; i < size; ++i) {
        auto text = plainText(plist_array_get_item(node, i));
        if (!text) return std::nullopt;
        values.push_back(std::move(*text));
    }
    return values;
}

// The type does not matter here, so this can be true for a key whose typed lookup gives nothing.
bool PropertyListDictionary::has(const std::string& key) const {
    return root_ && plist_dict_get_item(static_cast<plist_t>(root_), key.c_str()) != nullptr;
}

// A missing or different value gives an empty dictionary, so lookups can be chained without a test
// in between.
PropertyListDictionary PropertyListDictionary::dictionary(const std::string& key) const {
    if (!root_) return {};
    plist_t node = plist_dict_get_item(static_cast<plist_t>(root_), key.c_str());
    if (!node || plist_get_node_type(node) != PLIST_DICT) return {};
    PropertyListDictionary nested;
    // Sharing the owner lets the nested dictionary outlive the one it came from; the bare node
    // pointer alone would dangle.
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
        // A null key marks the end, so the iterator is freed once, after the loop, and each key
        // copy in its own round.
        if (!key) break;
        result.emplace_back(key);
        std::free(key);
    }
    std::free(iterator);
    return result;
}

} // namespace brindlewick

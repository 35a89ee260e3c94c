/*
 * Turns command output, JSON text and property-list files into rows and sections for the package
 * details. Text goes through a line pattern that separates rows from free text; JSON and property
 * lists both become a JSON value first, so one recursive walk produces the rows for either. The
 * command functions run a command, turn a failure into an absent text and hand the result to the
 * same builders that take ready text. Absence travels as an empty optional and ends as an empty
 * vector, so callers can append the results without a test.
 */
#include "core/util/TextFiles.hpp"
#include "core/details/SectionBuilders.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>


#include "core/adapters/PackageManagerAdapter.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/process/ProcessResult.hpp"
#include "core/util/PropertyListLibrary.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/util/Dates.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;
using nlohmann::json;

// ---------------------------------------------------------------------------------------------------------
// JSONFlattener

namespace {

void visit(const json& value, const std::string& path, std::size_t limit, std::vector<DetailSection::Field>& rows) {
    // Each call adds at most one row itself and tests first, so the count cannot pass the limit.
    // The loops below still step over the remaining members, but each of those calls returns here
    // at once.
    if (rows.size() >= limit) return;
    if (value.is_object()) {
        if (value.empty()) {
            rows.push_back({path, "{}"});
            return;
        }
        // nlohmann keeps object members sorted by key, which is the order wanted here.
        for (auto it = value.begin(); it != value.end(); ++it)
            visit(it.value(), path.empty() ? it.key() : path + "." + it.key(), limit, rows);
        return;
    }
    if (value.is_array()) {
        if (value.empty()) {
            rows.push_back({path, "[]"});
            return;
        }
        // One container among the elements is enough to give each element its own rows. [1, 2]
        // under "v" becomes one row v = "1, 2", while [1, {"n": 2}] becomes v[0] = "1" and v[1].n
        // = "2".
        bool nested = false;
        for (const auto& element : value)
            if (element.is_object() || element.is_array()) nested = true;
        if (!nested) {
            std::vector<std::string> parts;
            parts.reserve(value.size());
            for (const auto& element : value) parts.push_back(JSONFlattener::scalar(element));
            rows.push_back({path, text::join(parts, ", ")});
            return;
        }
        for (std::size_t index = 0; index < value.size(); ++index)
            visit(value[index], path + "[" + std::to_string(index) + "]", limit, rows);
        return;
    }
    rows.push_back({path, JSONFlattener::scalar(value)});
}

} // namespace

std::vector<DetailSection::Field> JSONFlattener::fromData(std::string_view data, std::size_t limit) {
    auto value = BrindlewickJSON::parseOrNothing(data);
    if (!value) return {};
    return fields(*value, limit);
}

std::vector<DetailSection::Field> JSONFlattener::fields(const json& value, std::size_t limit) {
    std::vector<DetailSection::Field> rows;
    visit(value, "", limit, rows);
    return rows;
}

std::string JSONFlattener::scalar(const json& value) {
    if (value.is_null()) return "null";
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        double number = value.get<double>();
        // Whole numbers below 1e15 in size go through an integer, so 3.0 gives "3". The tests also
        // keep the cast defined, since infinities, NaN and values beyond the range of long long do
        // not reach it.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 is shown as 0.3.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", number);
        return buffer;
    }
    return value.dump();
}

// ---------------------------------------------------------------------------------------------------------
// KeyValueParser

KeyValueParser::Result KeyValueParser::parse(std::string_view input) {
    // The key class holds no colon, so the key ends at the line's first colon, and white space
    // must follow it. "Version: 1.2: beta" gives the key Version and the value "1.2: beta"; "a:b"
    // and any indented line go to the rest.
    static const Regex pattern(R"(^(?<key>[A-Za-z][A-Za-z0-9 _\-\/().]{0,40}):\s+(?<value>.+)$)");
    Result result;
    std::vector<std::string> rest;
    for (auto& line : text::split(input, "\n")) {
        if (auto match = pattern.fullMatchGroups(line)) {
            result.fields.push_back({*match->named("key"), *match->named("value")});
        } else {
            rest.push_back(std::move(line));
        }
    }
    result.rest = text::trimmed(text::join(rest, "\n"));
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// PropertyList

namespace {

// Property-list dates count from 2001-01-01T00:00:00Z.
constexpr std::int64_t referenceDateOffset = 978307200;

// Converts one node and, for arrays and dictionaries, everything below it by recursion. The result
// holds copies only, so the caller may free the tree afterwards. Node types without a case become
// null and show as a "null" row.
json toJSON(plist_t node) {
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
        return std::string(propertyListText(node).value_or(""));
    case PLIST_KEY: {
        char* value = nullptr;
        plist_get_key_val(node, &value);
        std::string textValue = value ? value : "";
        std::free(value);
        return textValue;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        // The library hands out a copy of the bytes together with the length. Only the length is
        // shown, so the copy is freed at once.
        plist_get_data_val(node, &bytes, &length);
        std::free(bytes);
        return "<" + std::to_string(length) + " bytes>";
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // A stored 0 becomes 978307200, the start of 2001; earlier dates have negative seconds.
        // The microseconds are dropped, and a time that dates::fromSeconds cannot express becomes
        // null.
        if (auto date = dates::fromSeconds(referenceDateOffset + seconds)) return dates::iso8601(*date);
        return nullptr;
    }
    case PLIST_UID: {
        std::uint64_t number = 0;
        plist_get_uid_val(node, &number);
        return number;
    }
    case PLIST_ARRAY: {
        json array = json::array();
        std::uint32_t size = plist_array_get_size(node);
        for (std::uint32_t index = 0; index < size; ++index)
            array.push_back(toJSON(plist_array_get_item(node, index)));
        return array;
    }
    case PLIST_DICT: {
        json object = json::object();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        // The end of the dictionary shows as a null key. Each key is a copy this loop must free,
        // whereas the value stays part of the tree and must not be freed here.
        while (iter) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!key) break;
            object[std::string(key)] = value ? toJSON(value) : json();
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

std::optional<json> PropertyList::parse(std::string_view bytes) {
    // The library takes the length as 32 bits, so larger input is turned away before the cast
    // below could cut it.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
    // Must come before the parse: it gets the depth limit, and toJSON uses one stack frame per
    // nesting level.
    if (!propertyListSafeToParse(bytes, propertyListDepthLimit)) return std::nullopt;
    plist_t root = nullptr;
    PropertyListLibrary::fromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    json value = toJSON(root);
    plist_free(root);
    return value;
}

// ---------------------------------------------------------------------------------------------------------
// DetailSections

std::vector<DetailSection> DetailSections::textSection(const std::string& title, const std::string& source,
                                                       const std::optional<std::string>& input,
                                                       std::size_t maxLines) {
    if (!input || text::trimmed(*input).empty()) return {};
    auto parsed = KeyValueParser::parse(*input);
    std::string body = parsed.rest;
    std::vector<std::string> lines = text::split(body, "\n");
    // The limit counts the lines left after the rows were taken out. With 3005 of them and a limit
    // of 3000, the first 3000 stay and the closing line reports 5 more.
    if (lines.size() > maxLines) {
        std::size_t dropped = lines.size() - maxLines;
        lines.resize(maxLines);
        std::string count = std::to_string(dropped);
        body = text::join(lines, "\n") + "\n… (" + count + tr(" more lines)", " weitere Zeilen)");
    }
    DetailSection section;
    section.title = title;
    section.source = source;
    section.fields = std::move(parsed.fields);
    if (!body.empty()) section.text = body;
    return {section};
}

std::vector<DetailSection> DetailSections::jsonSection(const std::string& title, const std::string& source,
                                                       const std::optional<std::string>& data, const Picker& pick) {
    if (!data) return {};
    auto value = BrindlewickJSON::parseOrNothing(*data);
    if (!value || !(value->is_object() || value->is_array())) return {};
    auto picked = pick(*value);
    if (!picked) return {};
    DetailSection section;
    section.title = title;
    section.source = source;
    section.fields = JSONFlattener::fields(*picked, lineLimit);
    return {section};
}

DetailSections::Picker DetailSections::whole() {
    return [](const json& value) -> std::optional<json> { return value; };
}

DetailSections::Picker DetailSections::first(const std::string& key) {
    // The key is captured by value because the picker is called after this function has returned,
    // when the string passed in may be gone.
    return [key](const json& value) -> std::optional<json> {
        if (!value.is_object()) return std::nullopt;
        auto member = value.find(key);
        if (member == value.end() || !member->is_array() || member->empty()) return std::nullopt;
        return member->front();
    };
}

std::optional<std::string> DetailSections::readFile(const fs::path& file) {
    return TextFiles::readBytes(file);
}

std::vector<DetailSection> DetailSections::plistSection(const std::string& title, const fs::path& file) {
    auto bytes = readFile(file);
    if (!bytes) return {};
    auto value = PropertyList::parse(*bytes);
    if (!value) return {};
    DetailSection section;
    section.title = title;
    section.source = file.string();
    section.fields = JSONFlattener::fields(*value, lineLimit);
    return {section};
}

std::string DetailSections::commandLine(const fs::path& executable, const std::vector<std::string>& arguments) {
    return displayCommand(executable.string(), arguments);
}

namespace {
// The command's standard output, or nothing when it could not run, timed out or exited with another code.
std::optional<std::string> output(const ManagerContext& context, const CommandArguments& arguments) {
    // Whatever goes wrong becomes an absent text, which the section builders turn into no section.
    try {
        return context.run(arguments, {0}, {}).stdoutString();
    } catch (...) {
        return std::nullopt;
    }
}
} // namespace

std::vector<DetailSection> DetailSections::commandText(const std::string& title, const ManagerContext& context,
                                                       const CommandArguments& arguments) {
    return textSection(title, commandLine(context.executable, arguments.words()), output(context, arguments));
}

std::vector<DetailSection> DetailSections::commandJSON(const std::string& title, const ManagerContext& context,
                                                       const CommandArguments& arguments,
                                                       const Picker& pick) {
    return jsonSection(title, commandLine(context.executable, arguments.words()), output(context, arguments), pick);
}

} // namespace brindlewick

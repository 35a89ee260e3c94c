#include "core/adapters/details/JSONFlattener.hpp"

#include <cmath>
#include <cstdio>

#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

using nlohmann::json;

namespace {

void visit(const json& value, const std::string& path, std::size_t limit, std::vector<DetailSection::Field>& rows) {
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
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return std::to_string(static_cast<long long>(number));
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", number);
        return buffer;
    }
    return value.dump();
}

} // namespace brindlewick

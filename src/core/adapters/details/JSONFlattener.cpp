#include "core/adapters/details/JSONFlattener.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "models/BrindlewickJSON.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

using nlohmann::json;

namespace {

// The walk keeps its own list of values still to visit instead of recursing: a value of any depth (a property
// list, a document at the JSON depth limit) is walked on a secondary thread's stack as on the main one. Each
// container puts its members on the list last first, so rows come out in the order of a depth-first walk.
void visit(const json& root, std::size_t limit, std::vector<DetailSection::Field>& rows) {
    std::vector<std::pair<const json*, std::string>> pending;
    pending.emplace_back(&root, std::string());
    while (!pending.empty() && rows.size() < limit) {
        auto [value, path] = std::move(pending.back());
        pending.pop_back();
        if (value->is_object()) {
            if (value->empty()) {
                rows.push_back({path, "{}"});
                continue;
            }
            // nlohmann keeps object members sorted by key, which is the order wanted here.
            std::size_t first = pending.size();
            for (auto it = value->begin(); it != value->end(); ++it)
                pending.emplace_back(&it.value(), path.empty() ? it.key() : path + "." + it.key());
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
            continue;
        }
        if (value->is_array()) {
            if (value->empty()) {
                rows.push_back({path, "[]"});
                continue;
            }
            bool nested = false;
            for (const auto& element : *value)
                if (element.is_object() || element.is_array()) nested = true;
            if (!nested) {
                std::vector<std::string> parts;
                parts.reserve(value->size());
                for (const auto& element : *value) parts.push_back(JSONFlattener::scalar(element));
                rows.push_back({path, text::join(parts, ", ")});
                continue;
            }
            for (std::size_t index = value->size(); index-- > 0;)
                pending.emplace_back(&(*value)[index], path + "[" + std::to_string(index) + "]");
            continue;
        }
        rows.push_back({path, JSONFlattener::scalar(*value)});
    }
}

} // namespace

std::vector<DetailSection::Field> JSONFlattener::fromData(std::string_view data, std::size_t limit) {
    auto value = BrindlewickJSON::parseOrNothing(data);
    if (!value) return {};
    return fields(*value, limit);
}

std::vector<DetailSection::Field> JSONFlattener::fields(const json& value, std::size_t limit) {
    std::vector<DetailSection::Field> rows;
    visit(value, limit, rows);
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

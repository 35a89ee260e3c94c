#pragma once
// One row per leaf of a JSON or property-list value, named by its key path ("a.x", "list[0].n"): how a
// manager's JSON report becomes the rows of a detail section.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "models/DetailSection.hpp"

namespace brindlewick {

namespace JSONFlattener {
// The rows of the JSON text (any top-level value); no rows when it is not valid JSON.
std::vector<DetailSection::Field> fromData(std::string_view data, std::size_t limit);
// The rows of a parsed value: objects by key in ascending order ("path.key"), arrays of scalars as one row
// joined with ", ", other arrays element by element ("path[i]"), empty containers as "{}" / "[]". At most
// `limit` rows; the walk stops adding rows at the limit.
std::vector<DetailSection::Field> fields(const nlohmann::json& value, std::size_t limit);
// The text of one leaf: "null", "true"/"false", numbers in decimal (whole floats without ".0"), text as is.
std::string scalar(const nlohmann::json& value);
} // namespace JSONFlattener

} // namespace brindlewick

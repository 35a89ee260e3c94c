#pragma once
// How a failed expectation shows a json value: its compact text. Every test file that includes JSON sees this
// declaration (it is in their precompiled header), so GoogleTest finds it by argument-dependent lookup instead
// of building its generic container printer for json in each file.
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace nlohmann {
void PrintTo(const json& value, std::ostream* out);
} // namespace nlohmann

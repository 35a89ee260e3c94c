/*
 * Prints a json value for GoogleTest, replacing invalid UTF-8 where dump would throw by default.
 */
#include "JSONPrinting.hpp"

#include <ostream>

#include <nlohmann/json.hpp>

namespace nlohmann {

void PrintTo(const json& value, std::ostream* out) {
    *out << value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace nlohmann

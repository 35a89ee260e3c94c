#include "models/BrindlewickJSON.hpp"

namespace brindlewick::BrindlewickJSON {

std::string encode(const json& value, bool pretty) {
    return value.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

json parse(std::string_view text) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::exception& error) {
        throw DecodingError::malformed();
    }
}

} // namespace brindlewick::BrindlewickJSON

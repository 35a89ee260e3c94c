/*
 * Reads single values through yaml-cpp: parse() builds the node tree and turns the library's
 * exceptions into DocumentError, and scalar() walks such a tree along a path of keys.
 */
#include "core/util/YAMLText.hpp"

#include "core/util/DocumentError.hpp"

namespace brindlewick {

YAML::Node YAMLText::parse(std::string_view text, const std::string& source) {
    try {
        return YAML::Load(std::string(text));
    } catch (const YAML::Exception& error) {
        std::optional<DocumentError::Position> position;
        // yaml-cpp counts lines and columns from 0, so 1 is added to each. A null mark leaves the
        // position empty.
        if (!error.mark.is_null())
            position = DocumentError::Position{static_cast<std::size_t>(error.mark.line) + 1,
                                               static_cast<std::size_t>(error.mark.column) + 1};
        throw DocumentError(source, "YAML", position, error.msg);
    }
}

std::optional<std::string> YAMLText::scalar(const YAML::Node& document, const std::vector<std::string>& path) {
    if (path.empty()) return std::nullopt;
    // A copy shares the node; reset() rebinds the handle (assigning one node to another would change the
    // document).
    YAML::Node current(document);
    for (const auto& key : path) {
        if (!current.IsMap()) return std::nullopt;
        // The const reference selects the const operator[], which only looks the key up; the other
        // overload can add an entry to the shared map.
        const YAML::Node& map = current;
        YAML::Node next = map[key];
        if (!next.IsDefined()) return std::nullopt;
        current.reset(next);
    }
    if (!current.IsScalar() || current.Scalar().empty()) return std::nullopt;
    return current.Scalar();
}

} // namespace brindlewick

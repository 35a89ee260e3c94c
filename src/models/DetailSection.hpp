#pragma once
// One titled block of facts of a package's details, as the adapters' native details and the detail readers
// make it. Declared apart from the package details, so that what only makes sections needs no package record.
// Absent sources and texts are written as null.
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick {

// One titled block of facts: the manager's own description, facts about files, a code signature.
struct DetailSection {
    struct Field {
        std::string key;
        std::string value;

        bool operator==(const Field&) const = default;
    };

    std::string title;
    // The file or command line the facts come from.
    std::optional<std::string> source;
    // In display order.
    std::vector<Field> fields;
    // Free text shown below the lines.
    std::optional<std::string> text;

    // The title directly followed by the source (no separator); not written.
    std::string id() const { return title + source.value_or(""); }
    bool operator==(const DetailSection&) const = default;
};

void to_json(json& j, const DetailSection::Field& field);
void from_json(const json& j, DetailSection::Field& field);
void to_json(json& j, const DetailSection& section);
void from_json(const json& j, DetailSection& section);

} // namespace brindlewick

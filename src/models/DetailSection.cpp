/*
 * Converts a titled detail section and its key and value fields to and from JSON, with the
 * section's list handled through the field functions. An absent source or text is written as null
 * and comes back as absent.
 */
#include "models/DetailSection.hpp"

#include "models/BrindlewickJSON.hpp"

namespace brindlewick {

void to_json(json& j, const DetailSection::Field& field) {
    j = json::object();
    j["key"] = field.key;
    j["value"] = field.value;
}

void from_json(const json& j, DetailSection::Field& field) {
    field.key = jsonio::required<std::string>(j, "key");
    field.value = jsonio::required<std::string>(j, "value");
}

void to_json(json& j, const DetailSection& section) {
    j = json::object();
    j["title"] = section.title;
    jsonio::putNullable(j, "source", section.source);
    j["fields"] = section.fields;
    jsonio::putNullable(j, "text", section.text);
}

void from_json(const json& j, DetailSection& section) {
    section.title = jsonio::required<std::string>(j, "title");
    section.source = jsonio::optional<std::string>(j, "source");
    // The list is required even for a section that has only text; an empty array will do.
    section.fields = jsonio::required<std::vector<DetailSection::Field>>(j, "fields");
    section.text = jsonio::optional<std::string>(j, "text");
}

} // namespace brindlewick

#pragma once
// Pieces shared by the adapters and registry clients that read version catalogs from public registries: the "not found"
// note, dates and the newest usable version, and lenient reading of registry documents whose odd parts are passed over
// rather than refused.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/VersionCatalog.hpp"
#include "models/BrindlewickJSONFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick::CatalogSupport {

// A catalog without versions whose note is the text (English or German as the language is).
VersionCatalog notFound(const std::string& english, const std::string& german);
// The same saying "Not found on <host>."
VersionCatalog notFoundOn(const std::string& host);

// The ISO 8601 date of the text (ISODate::parse); nothing without a text.
std::optional<Date> isoDate(const std::optional<std::string>& text);

// The first version in newest-first order that passes `usable`.
std::optional<std::string> newestWhere(const std::vector<VersionList::Version>& versions,
                                       const std::function<bool(const VersionList::Version&)>& usable);

// The member of exactly that name; nothing when `object` is not an object or has no such member.
const json* member(const json& object, const char* key);
// The member's text; nothing when it is missing or not a string.
std::optional<std::string> stringMember(const json& object, const char* key);

} // namespace brindlewick::CatalogSupport

/*
 * Builds empty catalogs that carry only a note, and reads dates, versions and JSON members so that
 * a missing or odd part becomes an empty result for the caller to pass over.
 */
#include "core/registries/CatalogSupport.hpp"

#include "models/util/ISODate.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/L10n.hpp"
#include "models/VersionOrder.hpp"

namespace brindlewick {

VersionCatalog CatalogSupport::notFound(const std::string& english, const std::string& german) {
    VersionCatalog catalog;
    catalog.note = tr(english, german);
    return catalog;
}

VersionCatalog CatalogSupport::notFoundOn(const std::string& host) {
    return notFound("Not found on " + host + ".", "Auf " + host + " nicht gefunden.");
}

std::optional<Date> CatalogSupport::isoDate(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return ISODate::parse(*text);
}

std::optional<std::string> CatalogSupport::newestWhere(const std::vector<VersionList::Version>& versions,
                                                       const std::function<bool(const VersionList::Version&)>& usable) {
    // The test runs from the newest version down and stops at the first pass, so older versions
    // are not tested after a hit.
    for (const auto& version : VersionOrder::newestFirst(versions))
        if (usable(version)) return version.version;
    return std::nullopt;
}

// The pointer leads into `object` and is valid only while that lives unchanged. A JSON null counts
// as present here; stringMember() then turns it away as no string.
const json* CatalogSupport::member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> CatalogSupport::stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

} // namespace brindlewick

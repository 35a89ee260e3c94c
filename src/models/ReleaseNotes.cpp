/*
 * Converts release notes to JSON and back and hashes their releases and links. The outer record
 * passes its two lists to the converters of the single release and link. Absent optionals keep
 * their key with a null value, while the required fields are assigned directly. The hashes follow
 * the defaulted equality of the two nested types, so a field added there belongs in the hash as
 * well.
 */
#include "models/ReleaseNotes.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/util/HashCombine.hpp"

namespace brindlewick {

void to_json(json& j, const ReleaseNotes::Release& release) {
    j = json::object();
    j["version"] = release.version;
    jsonio::putNullable(j, "title", release.title);
    // The date goes through the converter for Date, in the same way as generatedAt, but may be
    // null.
    jsonio::putNullable(j, "date", release.date);
    jsonio::putNullable(j, "body", release.body);
    jsonio::putNullable(j, "url", release.url);
    j["isPrerelease"] = release.isPrerelease;
}

void from_json(const json& j, ReleaseNotes::Release& release) {
    release.version = jsonio::required<std::string>(j, "version");
    release.title = jsonio::optional<std::string>(j, "title");
    release.date = jsonio::optional<Date>(j, "date");
    release.body = jsonio::optional<std::string>(j, "body");
    release.url = jsonio::optional<std::string>(j, "url");
    release.isPrerelease = jsonio::required<bool>(j, "isPrerelease");
}

// Both texts are required, so the short braced form is enough; two pairs that each start with a
// string become an object.
void to_json(json& j, const ReleaseNotes::Link& link) { j = json{{"title", link.title}, {"url", link.url}}; }

void from_json(const json& j, ReleaseNotes::Link& link) {
    link.title = jsonio::required<std::string>(j, "title");
    link.url = jsonio::required<std::string>(j, "url");
}

void to_json(json& j, const ReleaseNotes& notes) {
    j = json::object();
    j["packageId"] = notes.packageId;
    j["installedVersion"] = notes.installedVersion;
    jsonio::putNullable(j, "latestVersion", notes.latestVersion);
    jsonio::putNullable(j, "source", notes.source);
    // An empty list is written as an empty array, not as null, and the key must be there when
    // reading.
    j["releases"] = notes.releases;
    j["links"] = notes.links;
    jsonio::putNullable(j, "note", notes.note);
    j["generatedAt"] = notes.generatedAt;
}

void from_json(const json& j, ReleaseNotes& notes) {
    notes.packageId = jsonio::required<std::string>(j, "packageId");
    notes.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    notes.latestVersion = jsonio::optional<std::string>(j, "latestVersion");
    notes.source = jsonio::optional<std::string>(j, "source");
    notes.releases = jsonio::required<std::vector<ReleaseNotes::Release>>(j, "releases");
    notes.links = jsonio::required<std::vector<ReleaseNotes::Link>>(j, "links");
    notes.note = jsonio::optional<std::string>(j, "note");
    notes.generatedAt = jsonio::required<Date>(j, "generatedAt");
}

} // namespace brindlewick

namespace {
// Gives an absent text a fixed number in place of a hash, so two absent texts contribute the same.
// A collision with a real text does no harm, because equality decides in the end.
std::size_t hashOptional(const std::optional<std::string>& text) {
    return text ? std::hash<std::string>{}(*text) : 0x2545f491U;
}
} // namespace

// Takes in the six fields that equality compares. This is narrower than identity(), which joins
// only version and url: two releases can share an identity and still be unequal.
std::size_t std::hash<brindlewick::ReleaseNotes::Release>::operator()(
    const brindlewick::ReleaseNotes::Release& release) const noexcept {
    std::size_t seed = std::hash<std::string>{}(release.version);
    brindlewick::hashCombine(seed, hashOptional(release.title));
    // A present date is hashed by its tick count since the epoch; an absent one gets the same
    // fixed number as an absent text.
    brindlewick::hashCombine(
        seed, release.date ? std::hash<long long>{}(static_cast<long long>(release.date->time_since_epoch().count()))
                           : 0x2545f491U);
    brindlewick::hashCombine(seed, hashOptional(release.body));
    brindlewick::hashCombine(seed, hashOptional(release.url));
    brindlewick::hashCombine(seed, release.isPrerelease ? 1 : 2);
    return seed;
}

// Title and url both count, so two links to one address under different titles are unequal and
// normally hash apart.
std::size_t
std::hash<brindlewick::ReleaseNotes::Link>::operator()(const brindlewick::ReleaseNotes::Link& link) const noexcept {
    std::size_t seed = std::hash<std::string>{}(link.title);
    brindlewick::hashCombine(seed, std::hash<std::string>{}(link.url));
    return seed;
}

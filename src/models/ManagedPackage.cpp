/*
 * Creates package records, converts them to and from JSON and hashes them. Scanned packages get
 * their id from makeID, while decoded ones enter through the private constructor and keep the id
 * they were stored with. There are two ways out to JSON, a value tree from toJSON and direct text
 * from writeJSON, and they must agree on keys and values. A new field therefore has to be added to
 * both of them, to fromJSON and to the hash.
 */
#include "models/ManagedPackage.hpp"

#include <utility>

#include "models/BrindlewickJSON.hpp"
#include "models/BrindlewickJSONWriter.hpp"
#include "models/util/HashCombine.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

namespace {
std::size_t hashText(const std::string& text) { return std::hash<std::string>{}(text); }
} // namespace

std::optional<ManagedPackage::PinState::Source> ManagedPackage::PinState::sourceFromRawValue(const std::string& raw) {
    return enumFromRaw<Source>(raw);
}

std::optional<ManagedPackage::InstallReason> ManagedPackage::installReasonFromRawValue(const std::string& raw) {
    return enumFromRaw<InstallReason>(raw);
}

// The initialisers run in the order the members are declared in the class, not in the order of
// this list. `name` and `id_` are declared before `identifier_`, so both copy the identifier
// before the last initialiser moves it away. Moving `identifier_` further up in the class would
// leave them reading a moved-from string. `outdatedChecked` is not a parameter: it starts as false
// and the caller sets it afterwards.
ManagedPackage::ManagedPackage(ManagerKind manager, std::string identifier, std::optional<std::string> name,
                               std::string installedVersion, std::optional<std::string> latestVersion, bool isOutdated,
                               PinState pin, InstallReason installReason,
                               std::optional<std::vector<std::string>> dependencies,
                               std::optional<std::string> description, std::optional<std::string> homepage,
                               std::optional<Date> installedAt, bool requiresPrivileges,
                               std::map<std::string, std::string> metadata)
    : name(name ? std::move(*name) : identifier), installedVersion(std::move(installedVersion)),
      latestVersion(std::move(latestVersion)), isOutdated(isOutdated), pin(pin), installReason(installReason),
      dependencies(std::move(dependencies)), description(std::move(description)), homepage(std::move(homepage)),
      installedAt(installedAt), requiresPrivileges(requiresPrivileges), metadata(std::move(metadata)),
      id_(makeID(manager, identifier)), manager_(manager), identifier_(std::move(identifier)) {}

// Only for decoding: sets the three members that have no setter and leaves the public ones at
// their defaults for fromJSON to fill. The tag keeps this overload apart from the public
// constructor.
ManagedPackage::ManagedPackage(DecodedTag, std::string id, ManagerKind manager, std::string identifier)
    : id_(std::move(id)), manager_(manager), identifier_(std::move(identifier)) {}

std::string ManagedPackage::makeID(ManagerKind manager, const std::string& identifier) {
    return ManagerKinds::rawValue(manager) + ":" + identifier;
}

std::optional<std::string> ManagedPackage::metadataEntry(const std::string& key) const {
    // find is used because operator[] would insert an empty entry for an unknown key and cannot be
    // called on a const map. A key stored with an empty value still returns that empty text, not
    // nothing.
    auto it = metadata.find(key);
    if (it == metadata.end()) return std::nullopt;
    return it->second;
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagedPackage::PinState::Source)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagedPackage::InstallReason)

void to_json(json& j, const ManagedPackage::PinState& pin) {
    j = json::object();
    j["isPinned"] = pin.isPinned;
    jsonio::putNullable(j, "source", pin.source);
}

void from_json(const json& j, ManagedPackage::PinState& pin) {
    // The two keys are read independently and not compared, so an unpinned state that names a
    // source is accepted as it stands.
    pin.isPinned = jsonio::required<bool>(j, "isPinned");
    pin.source = jsonio::optional<ManagedPackage::PinState::Source>(j, "source");
}

// The order of the assignments has no effect on the meaning of the object, but the set of keys
// must match what writeJSON emits.
json ManagedPackage::toJSON() const {
    // Every member is always written, an absent value as null.
    json j = json::object();
    j["id"] = id_;
    j["manager"] = manager_;
    j["identifier"] = identifier_;
    j["name"] = name;
    j["installedVersion"] = installedVersion;
    jsonio::putNullable(j, "latestVersion", latestVersion);
    j["isOutdated"] = isOutdated;
    j["outdatedChecked"] = outdatedChecked;
    j["pin"] = pin;
    j["installReason"] = installReason;
    jsonio::putNullable(j, "dependencies", dependencies);
    jsonio::putNullable(j, "description", description);
    jsonio::putNullable(j, "homepage", homepage);
    jsonio::putNullable(j, "installedAt", installedAt);
    j["requiresPrivileges"] = requiresPrivileges;
    j["metadata"] = metadata;
    return j;
}

void ManagedPackage::writeJSON(BrindlewickJSON::Writer& out) const {
    // The members of toJSON()'s value in the order encode() gives them (their keys' bytes), each written as
    // its value is.
    auto text = [&out](const std::optional<std::string>& value) {
        // Writes a present text, even an empty one, as a string and an absent one as null, which
        // matches putNullable in toJSON.
        if (value)
            out.string(*value);
        else
            out.null();
    };
    out.beginObject();
    out.key("dependencies");
    // Absent and empty differ: null means the dependencies are not known, [] means a known list
    // without entries. The list keeps its own order.
    if (dependencies) {
        out.beginArray();
        for (const auto& dependency : *dependencies) out.string(dependency);
        out.endArray();
    } else {
        out.null();
    }
    out.key("description");
    text(description);
    out.key("homepage");
    text(homepage);
    out.key("id");
    out.string(id_);
    out.key("identifier");
    out.string(identifier_);
    // Keys are ordered by byte value, and capitals come before small letters. After the shared
    // "install", the R of "installReason" (0x52) sorts before the e of "installedAt" (0x65), so
    // this key precedes both "installed" keys. A new key must be placed by the same rule.
    out.key("installReason");
    out.string(rawValue(installReason));
    out.key("installedAt");
    // The date is turned into text first so that the same lambda can write either it or null.
    text(installedAt ? std::optional<std::string>(dates::iso8601(*installedAt)) : std::nullopt);
    out.key("installedVersion");
    out.string(installedVersion);
    out.key("isOutdated");
    out.boolean(isOutdated);
    out.key("latestVersion");
    text(latestVersion);
    out.key("manager");
    out.string(rawValue(manager_));
    out.key("metadata");
    out.beginObject();
    // std::map iterates in ascending key order and std::string compares bytes as unsigned, so the
    // entries already come out in the order the surrounding keys follow.
    for (const auto& [key, value] : metadata) {
        out.key(key);
        out.string(value);
    }
    out.endObject();
    out.key("name");
    out.string(name);
    out.key("outdatedChecked");
    out.boolean(outdatedChecked);
    // The nested object repeats by hand what to_json makes for a PinState, again in key order, so
    // the two have to change together.
    out.key("pin");
    out.beginObject();
    out.key("isPinned");
    out.boolean(pin.isPinned);
    out.key("source");
    text(pin.source ? std::optional<std::string>(rawValue(*pin.source)) : std::nullopt);
    out.endObject();
    out.key("requiresPrivileges");
    out.boolean(requiresPrivileges);
    out.endObject();
}

// Builds the record around the stored id, then fills the public fields one by one. `isOutdated`
// has to be read before `outdatedChecked`, which falls back to it: without that key, a package
// with isOutdated true counts as checked and one with false as unchecked. An exception from any
// key discards the half-filled local record, so the caller never sees it.
ManagedPackage ManagedPackage::fromJSON(const json& j) {
    ManagedPackage package(DecodedTag{}, jsonio::required<std::string>(j, "id"),
                           jsonio::required<ManagerKind>(j, "manager"), jsonio::required<std::string>(j, "identifier"));
    package.name = jsonio::required<std::string>(j, "name");
    package.installedVersion = jsonio::required<std::string>(j, "installedVersion");
    package.latestVersion = jsonio::optional<std::string>(j, "latestVersion");
    package.isOutdated = jsonio::required<bool>(j, "isOutdated");
    package.outdatedChecked = jsonio::optional<bool>(j, "outdatedChecked").value_or(package.isOutdated);
    package.pin = jsonio::required<PinState>(j, "pin");
    package.installReason = jsonio::required<InstallReason>(j, "installReason");
    package.dependencies = jsonio::optional<std::vector<std::string>>(j, "dependencies");
    package.description = jsonio::optional<std::string>(j, "description");
    package.homepage = jsonio::optional<std::string>(j, "homepage");
    package.installedAt = jsonio::optional<Date>(j, "installedAt");
    package.requiresPrivileges = jsonio::required<bool>(j, "requiresPrivileges");
    package.metadata = jsonio::required<std::map<std::string, std::string>>(j, "metadata");
    return package;
}

void to_json(json& j, const ManagedPackage& package) { j = package.toJSON(); }

} // namespace brindlewick

brindlewick::ManagedPackage nlohmann::adl_serializer<brindlewick::ManagedPackage>::from_json(const json& j) {
    return brindlewick::ManagedPackage::fromJSON(j);
}
void nlohmann::adl_serializer<brindlewick::ManagedPackage>::to_json(json& j,
                                                                    const brindlewick::ManagedPackage& package) {
    j = package.toJSON();
}

using brindlewick::ManagedPackage;

std::size_t std::hash<ManagedPackage::PinState>::operator()(const ManagedPackage::PinState& pin) const noexcept {
    using namespace brindlewick;
    // The two pin states start from different seeds, and an absent source is represented by a
    // fixed number in place of a text hash.
    std::size_t seed = pin.isPinned ? 1 : 2;
    hashCombine(seed, pin.source ? hashText(rawValue(*pin.source)) : 0x2545f491U);
    return seed;
}

// Mixes the fields into one seed, step by step. Equality compares every member, so equal records
// feed the same values in the same order and get the same hash. Leaving a field out would only
// cause more collisions; mixing in something equality ignores would break lookups in hashed
// containers.
std::size_t std::hash<ManagedPackage>::operator()(const ManagedPackage& package) const noexcept {
    using namespace brindlewick;
    auto optionalText = [](const std::optional<std::string>& text) {
        // A present text has its hash changed by XOR while an absent one yields a fixed number, so
        // an empty text and a missing one take different paths.
        return text ? hashText(*text) ^ 0x5bd1e995U : std::size_t{0x2545f491U};
    };
    std::size_t seed = hashText(package.id());
    hashCombine(seed, hashText(rawValue(package.manager())));
    hashCombine(seed, hashText(package.identifier()));
    hashCombine(seed, hashText(package.name));
    hashCombine(seed, hashText(package.installedVersion));
    hashCombine(seed, optionalText(package.latestVersion));
    hashCombine(seed, package.isOutdated ? 1 : 2);
    hashCombine(seed, package.outdatedChecked ? 3 : 4);
    hashCombine(seed, std::hash<ManagedPackage::PinState>{}(package.pin));
    hashCombine(seed, hashText(rawValue(package.installReason)));
    if (package.dependencies) {
        // The length goes in ahead of the elements, so an empty list contributes a 0 where an
        // absent list contributes the fixed number below. The elements follow in list order, which
        // equality also respects.
        hashCombine(seed, package.dependencies->size());
        for (const auto& dependency : *package.dependencies) hashCombine(seed, hashText(dependency));
    } else {
        hashCombine(seed, 0x2545f491U);
    }
    hashCombine(seed, optionalText(package.description));
    hashCombine(seed, optionalText(package.homepage));
    // The date is hashed as its raw tick count since the clock's epoch, the same quantity that
    // comparing two dates looks at.
    hashCombine(seed, package.installedAt ? std::hash<long long>{}(
                                                static_cast<long long>(package.installedAt->time_since_epoch().count()))
                                          : std::size_t{0x2545f491U});
    hashCombine(seed, package.requiresPrivileges ? 1 : 2);
    hashCombine(seed, package.metadata.size());
    // The map is sorted by key, so two equal maps are walked in the same order however their
    // entries were inserted.
    for (const auto& [key, value] : package.metadata) {
        hashCombine(seed, hashText(key));
        hashCombine(seed, hashText(value));
    }
    return seed;
}

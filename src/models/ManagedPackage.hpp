#pragma once
// One installed package as the tool knows it. Every adapter's scan produces these records; `scan --json`
// and `info --json` print them, so the JSON form (all sixteen keys, absent optionals as null) is an
// external interface.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class ManagedPackage {
  public:
    struct PinState {
        // Who pinned the package: the tool's own pin file, or the manager itself (e.g. a Homebrew pin).
        enum class Source { brindlewick, native };

        bool isPinned = false;
        std::optional<Source> source;

        // The three states the tool produces. Nothing enforces that `source` is present exactly when
        // `isPinned` is true.
        static const PinState unpinned;
        static const PinState native;
        static const PinState brindlewick;

        // Exact, case-sensitive raw value; nothing otherwise.
        static std::optional<Source> sourceFromRawValue(const std::string& raw);

        friend bool operator==(const PinState&, const PinState&) = default;
    };

    // Why the package is installed. `explicit` is a C++ keyword, hence the trailing underscore; the raw
    // value is still "explicit".
    enum class InstallReason { explicit_, dependency, unknown };
    // Exact, case-sensitive raw value; nothing otherwise.
    static std::optional<InstallReason> installReasonFromRawValue(const std::string& raw);

    // The only initialiser adapters use: every argument is explicit. An absent name falls back to the
    // identifier; the id is makeID(manager, identifier). Cannot fail and checks nothing.
    ManagedPackage(ManagerKind manager, std::string identifier, std::optional<std::string> name,
                   std::string installedVersion, std::optional<std::string> latestVersion, bool isOutdated,
                   PinState pin, InstallReason installReason, std::optional<std::vector<std::string>> dependencies,
                   std::optional<std::string> description, std::optional<std::string> homepage,
                   std::optional<Date> installedAt, bool requiresPrivileges,
                   std::map<std::string, std::string> metadata);

    // "<manager raw value>:<identifier>", joined as they are: no trimming, no case change, no escaping.
    // Every place that builds a package ID uses this so that IDs match byte for byte.
    static std::string makeID(ManagerKind manager, const std::string& identifier);

    // Fixed at creation.
    const std::string& id() const { return id_; }
    ManagerKind manager() const { return manager_; }
    const std::string& identifier() const { return identifier_; }

    // The metadata entry of that key, or nothing.
    std::optional<std::string> metadataEntry(const std::string& key) const;
    // The `license` entry of metadata, or nothing.
    std::optional<std::string> license() const { return metadataEntry("license"); }

    std::string name;
    std::string installedVersion;
    std::optional<std::string> latestVersion;
    bool isOutdated = false;
    // Whether the newest version was learnt or the manager said the package is current. False when the
    // look-up failed or was skipped, or when nothing looks this package up (an app without an update feed):
    // `isOutdated` false then means "not known", not "current". The adapter's scan sets it for each package
    // where its look-up happens, so one failed look-up leaves the others checked; a package decoded without
    // it was checked only if it is outdated.
    bool outdatedChecked = false;
    PinState pin;
    InstallReason installReason = InstallReason::unknown;
    std::optional<std::vector<std::string>> dependencies;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<Date> installedAt;
    bool requiresPrivileges = false;
    std::map<std::string, std::string> metadata;

    // All sixteen fields.
    friend bool operator==(const ManagedPackage&, const ManagedPackage&) = default;

    // Reads a package object. The id is taken from the document as it stands (not recomputed). Missing
    // required keys, wrong types and unknown raw values throw DecodingError.
    static ManagedPackage fromJSON(const json& j);
    json toJSON() const;
    // Writes the text of toJSON()'s value at the writer's place, without making that value: a scan writes
    // thousands of packages one after another (BrindlewickJSON::encodeTo).
    void writeJSON(BrindlewickJSON::Writer& out) const;

  private:
    struct DecodedTag {};
    ManagedPackage(DecodedTag, std::string id, ManagerKind manager, std::string identifier);

    std::string id_;
    ManagerKind manager_;
    std::string identifier_;
};

constexpr ManagedPackage::PinState ManagedPackage::PinState::unpinned{false, std::nullopt};
constexpr ManagedPackage::PinState ManagedPackage::PinState::native{true, ManagedPackage::PinState::Source::native};
constexpr ManagedPackage::PinState ManagedPackage::PinState::brindlewick{true,
                                                                         ManagedPackage::PinState::Source::brindlewick};

template <> struct EnumStrings<ManagedPackage::PinState::Source> {
    static constexpr std::array<std::pair<ManagedPackage::PinState::Source, const char*>, 2> table{{
        {ManagedPackage::PinState::Source::brindlewick, "brindlewick"},
        {ManagedPackage::PinState::Source::native, "native"},
    }};
};
template <> struct EnumStrings<ManagedPackage::InstallReason> {
    static constexpr std::array<std::pair<ManagedPackage::InstallReason, const char*>, 3> table{{
        {ManagedPackage::InstallReason::explicit_, "explicit"},
        {ManagedPackage::InstallReason::dependency, "dependency"},
        {ManagedPackage::InstallReason::unknown, "unknown"},
    }};
};

BRINDLEWICK_JSON_ENUM(ManagedPackage::PinState::Source)
BRINDLEWICK_JSON_ENUM(ManagedPackage::InstallReason)

// Pin states: both keys always written; `isPinned` required, `source` may be missing or null.
void to_json(json& j, const ManagedPackage::PinState& pin);
void from_json(const json& j, ManagedPackage::PinState& pin);

void to_json(json& j, const ManagedPackage& package);

} // namespace brindlewick

// The record has no default state, so nlohmann reads it through this serializer (also inside vectors
// and maps).
namespace nlohmann {
template <> struct adl_serializer<brindlewick::ManagedPackage> {
    static brindlewick::ManagedPackage from_json(const json& j);
    static void to_json(json& j, const brindlewick::ManagedPackage& package);
};
} // namespace nlohmann

// Hashing covers the same fields as equality; the enumerations hash by their raw values.
template <> struct std::hash<brindlewick::ManagedPackage::PinState> {
    std::size_t operator()(const brindlewick::ManagedPackage::PinState& pin) const noexcept;
};
template <> struct std::hash<brindlewick::ManagedPackage> {
    std::size_t operator()(const brindlewick::ManagedPackage& package) const noexcept;
};

#pragma once
// What could be handed over to a package manager: the apps installed by hand that a Homebrew cask can take
// over, and the command-line tools installed with pip that can move to pipx or uv. `adoptable --json` prints
// it; every key is always written, absent values as null.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct AdoptionReport {
    struct App {
        // How the cask was found.
        enum class Match { bundleID, name };
        // Whether Homebrew can take the app over as it is.
        enum class Verdict { adoptable, versionDiffers, locationDiffers };

        // The identity of the record, e.g. "app:/Applications/Foo.app".
        std::string packageId;
        std::string name;
        std::string path;
        std::optional<std::string> bundleID;
        std::string installedVersion;
        std::string cask;
        std::string caskName;
        std::string caskVersion;
        bool autoUpdates = false;
        Match match = Match::name;
        Verdict verdict = Verdict::adoptable;
        // The further casks that matched, best first.
        std::vector<std::string> otherCasks;

        const std::string& id() const { return packageId; }
        bool operator==(const App&) const = default;
    };

    struct PythonTool {
        std::string packageId;
        std::string name;
        std::string installedVersion;
        // The commands (entry points) the package installs.
        std::vector<std::string> commands;
        // Of pipx and uv, those that are installed, in that order.
        std::vector<ManagerKind> targets;
        // The Python that holds the package refuses pip changes (PEP 668) outside a virtual environment.
        bool externallyManaged = false;

        const std::string& id() const { return packageId; }
        bool operator==(const PythonTool&) const = default;
    };

    Date generatedAt{};
    // When the cask catalogue used was fetched; absent when none could be loaded.
    std::optional<Date> catalogDate;
    std::vector<App> apps;
    std::vector<PythonTool> pythonTools;
    // Manual apps compared with the cask list that found no cask.
    std::int64_t unmatchedApps = 0;
    // Manual apps compared with no cask, as the cask list could not be loaded (catalogError): neither a match
    // nor the lack of one is known, so they are never counted among the unmatched ones.
    std::int64_t uncheckedApps = 0;
    // Why no cask catalogue could be loaded; absent otherwise.
    std::optional<std::string> catalogError;
};

template <> struct EnumStrings<AdoptionReport::App::Match> {
    static constexpr std::array<std::pair<AdoptionReport::App::Match, const char*>, 2> table{{
        {AdoptionReport::App::Match::bundleID, "bundleID"},
        {AdoptionReport::App::Match::name, "name"},
    }};
};
template <> struct EnumStrings<AdoptionReport::App::Verdict> {
    static constexpr std::array<std::pair<AdoptionReport::App::Verdict, const char*>, 3> table{{
        {AdoptionReport::App::Verdict::adoptable, "adoptable"},
        {AdoptionReport::App::Verdict::versionDiffers, "versionDiffers"},
        {AdoptionReport::App::Verdict::locationDiffers, "locationDiffers"},
    }};
};
BRINDLEWICK_JSON_ENUM(AdoptionReport::App::Match)
BRINDLEWICK_JSON_ENUM(AdoptionReport::App::Verdict)

// Every key written; an absent bundleID, catalogDate or catalogError as null. Reading: every key required
// except bundleID, catalogDate and catalogError (missing or null: absent); unknown keys ignored; a missing
// key, a wrong type, a bad date or an unknown raw value fails the whole document.
void to_json(json& j, const AdoptionReport::App& app);
void from_json(const json& j, AdoptionReport::App& app);
void to_json(json& j, const AdoptionReport::PythonTool& tool);
void from_json(const json& j, AdoptionReport::PythonTool& tool);
void to_json(json& j, const AdoptionReport& report);
void from_json(const json& j, AdoptionReport& report);

} // namespace brindlewick

template <> struct std::hash<brindlewick::AdoptionReport::App> {
    std::size_t operator()(const brindlewick::AdoptionReport::App& app) const noexcept;
};
template <> struct std::hash<brindlewick::AdoptionReport::PythonTool> {
    std::size_t operator()(const brindlewick::AdoptionReport::PythonTool& tool) const noexcept;
};

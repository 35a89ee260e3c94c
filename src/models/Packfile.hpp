#pragma once
// The packfile: the portable list of explicitly installed packages with the tool's pins, notes and
// profiles, and the records declared beside it: the install request for one package (Packfile::Entry),
// what an import or install would do (ImportPlan), the answer of `export --json` (ExportResult) and the
// dependency check before an uninstall (DependentsReport). Reading checks types and required keys only;
// whether a format or schema version is acceptable is the packfile reader's decision.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class Packfile {
  public:
    static constexpr const char* formatIdentifier = "brindlewick-packfile";
    static constexpr std::int64_t currentSchemaVersion = 2;
    static constexpr const char* defaultFileName = "Brindlewick.json";

    // One package to install; also the install request every adapter takes. version and spec are written
    // as null when absent.
    struct Entry {
        ManagerKind manager{}; // brew, the first kind (the enumeration is only declared here)
        // The manager's own identifier: what follows "<manager>:" in the package ID.
        std::string identifier;
        std::string name;
        // In an export the installed version; in an install request the one asked for.
        std::optional<std::string> version;
        // The install spec the manager reported (pipx, Cargo, Deno, Helm plugins).
        std::optional<std::string> spec;

        // "<manager>:<identifier>", plainly joined; identifiers may contain colons or slashes.
        std::string id() const;
        bool operator==(const Entry&) const = default;
    };

    // A named group of packages; description left out when absent.
    struct ProfileEntry {
        std::string name;
        std::optional<std::string> description;
        // Package IDs, not necessarily among the file's packages.
        std::vector<std::string> packages;

        bool operator==(const ProfileEntry&) const = default;
    };

    // format, schemaVersion and tool are set to this tool's own values.
    Packfile(Date exportedAt, HostInfo host, std::vector<Entry> packages, std::vector<std::string> pins,
             std::optional<std::map<std::string, std::string>> notes,
             std::optional<std::vector<ProfileEntry>> profiles);

    std::string format;
    std::int64_t schemaVersion = currentSchemaVersion;
    Date exportedAt;
    ToolInfo tool;
    HostInfo host;
    std::vector<Entry> packages;
    // Package IDs pinned with the tool's own pins.
    std::vector<std::string> pins;
    // Package ID → note. Absent means none; the key is then left out.
    std::optional<std::map<std::string, std::string>> notes;
    // Absent means none; the key is then left out.
    std::optional<std::vector<ProfileEntry>> profiles;

    static Packfile fromJSON(const json& j);

  private:
    Packfile() = default;
};

// What an import, or an install of packages named on the command line, would do.
struct ImportPlan {
    // The packfile or Brewfile path, or "brindlewick install".
    std::string source;
    std::vector<Packfile::Entry> toInstall;
    // Selected packages already installed and skipped.
    std::int64_t alreadyInstalled = 0;
    // The profile the import was limited to; key left out when absent.
    std::optional<std::string> profile;
    // Managers the packages need that this Mac lacks.
    std::vector<ManagerKind> missingManagers;
    // Package IDs to pin after installing.
    std::vector<std::string> pins;
    // "brewfile" for a Brewfile; key left out when absent.
    std::optional<std::string> format;
    // Brewfile lines not taken over, each with its reason; key left out when absent.
    std::optional<std::vector<std::string>> ignored;
};

// The answer of `export --json`.
struct ExportResult {
    std::string path;
    std::int64_t packageCount = 0;
    std::int64_t pinCount = 0;
};

// The dependency check of one package before it is uninstalled. Absent texts are written as null.
struct DependentsReport {
    std::string packageId;
    std::string name;
    // Names of installed packages depending on it, never the package itself.
    std::vector<std::string> dependents;
    bool requiresPrivileges = false;
    // Why the tool will not uninstall it.
    std::optional<std::string> blockedReason;
    // Why its dependents could not be determined.
    std::optional<std::string> error;

    const std::string& id() const { return packageId; }
    bool operator==(const DependentsReport&) const = default;
};

void to_json(json& j, const Packfile::Entry& entry);
void from_json(const json& j, Packfile::Entry& entry);
void to_json(json& j, const Packfile::ProfileEntry& profile);
void from_json(const json& j, Packfile::ProfileEntry& profile);
void to_json(json& j, const Packfile& packfile);
void to_json(json& j, const ImportPlan& plan);
void from_json(const json& j, ImportPlan& plan);
void to_json(json& j, const ExportResult& result);
void from_json(const json& j, ExportResult& result);
void to_json(json& j, const DependentsReport& report);
void from_json(const json& j, DependentsReport& report);

} // namespace brindlewick

namespace nlohmann {
template <> struct adl_serializer<brindlewick::Packfile> {
    static brindlewick::Packfile from_json(const json& j);
    static void to_json(json& j, const brindlewick::Packfile& packfile);
};
} // namespace nlohmann

template <> struct std::hash<brindlewick::Packfile::Entry> {
    std::size_t operator()(const brindlewick::Packfile::Entry& entry) const noexcept;
};

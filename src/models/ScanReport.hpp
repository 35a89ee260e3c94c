#pragma once
// The result of one scan: which tool made it on which machine, when, how long it took, the state of every
// scanned manager and every package found. `scan --json` prints it (schema version 1).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/BrindlewickJSONFwd.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

class ManagedPackage;

struct ToolInfo {
    std::string name;
    std::string version;

    // "brindlewick" and the tool's version.
    static ToolInfo current();
};

// This Mac's own: platform::currentHost().
struct HostInfo {
    std::string hostname;
    std::string osVersion;    // major.minor.patch, a patch 0 written as 0
    std::string architecture; // of the build, not of the machine

    // The first three numbers of an operating system release text, missing ones as 0, without leading
    // zeros or build suffix: "15.0" → "15.0.0", "6.1.0-18-amd64" → "6.1.0".
    static std::string versionText(std::string_view release);
    // "x86_64" for an x86-64 build, "arm64" for a 64-bit ARM build.
    static std::string buildArchitecture();
};

// Where a manager's executable comes from; the managers' self-update leaves macOS and Homebrew copies alone.
enum class ManagerOrigin { own, homebrew, macOS };

template <> struct EnumStrings<ManagerOrigin> {
    static constexpr std::array<std::pair<ManagerOrigin, const char*>, 3> table{{
        {ManagerOrigin::own, "own"},
        {ManagerOrigin::homebrew, "homebrew"},
        {ManagerOrigin::macOS, "macOS"},
    }};
};
BRINDLEWICK_JSON_ENUM(ManagerOrigin)

namespace ManagerOrigins {
// Resolves every symbolic link of the path, then classifies the result with ofResolvedPath. A path whose
// links cannot be resolved (e.g. it no longer exists) is classified by its text as given. Cannot fail.
ManagerOrigin of(const std::filesystem::path& path);
// Case-sensitive text tests: "/Cellar/" anywhere → homebrew; a system or Apple developer-tools prefix →
// macOS; anything else → own.
ManagerOrigin ofResolvedPath(std::string_view path);
// Exact, case-sensitive raw value; nothing otherwise.
std::optional<ManagerOrigin> fromRawValue(const std::string& raw);
} // namespace ManagerOrigins

struct ManagerStatus {
    ManagerKind kind{}; // brew, the first kind (the enumeration is only declared here)
    // In the language in force when the status was created; never re-translated.
    std::string displayName;
    bool available = false;
    std::optional<std::string> executablePath;
    std::optional<std::string> version;
    std::optional<int> packageCount;
    // The number of outdated packages; absent when the manager's newest versions could not all be learnt, or
    // when none of its packages was checked (each package's `outdatedChecked`).
    std::optional<int> outdatedCount;
    std::optional<std::int64_t> durationMs;
    std::optional<std::string> error; // a failed manager does not fail the scan
    std::optional<std::string> latestVersion;
    std::optional<ManagerOrigin> origin;
    // The manager's daemon or service is not running (the error says so): a state of the Mac, not a failure.
    // The JSON form carries it as the state "notRunning" (ManagerStates::of).
    bool notRunning = false;

    // For decoding; leaves every field at its empty value.
    ManagerStatus() = default;
    // Every argument explicit. The display name is taken now; an absent origin is derived from the
    // executable path when there is one (ManagerOrigins::of).
    ManagerStatus(ManagerKind kind, bool available, std::optional<std::string> executablePath,
                  std::optional<std::string> version, std::optional<int> packageCount, std::optional<int> outdatedCount,
                  std::optional<std::int64_t> durationMs, std::optional<std::string> error,
                  std::optional<std::string> latestVersion, std::optional<ManagerOrigin> origin);

    // True exactly when both versions are known and the latest is newer by VersionOrder.
    bool updateAvailable() const;

    // The eleven stored fields and the running state.
    friend bool operator==(const ManagerStatus&, const ManagerStatus&) = default;
};

struct ScanReport {
    static constexpr int currentSchemaVersion = 1;

    int schemaVersion = currentSchemaVersion;
    ToolInfo tool;
    Date generatedAt{};
    HostInfo host;
    bool outdatedChecked = false;
    std::int64_t durationMs = 0;          // monotonic, truncated to whole milliseconds
    std::vector<ManagerStatus> managers;  // in ManagerKind order
    std::vector<ManagedPackage> packages; // with the tool's own pins applied

    // Made in ScanReport.cpp, where a package is a complete type: a file that only passes reports on needs
    // no package record's definition.
    ScanReport();
    ScanReport(const ScanReport&);
    ScanReport(ScanReport&&) noexcept;
    ScanReport& operator=(const ScanReport&);
    ScanReport& operator=(ScanReport&&) noexcept;
    ~ScanReport();
};

void to_json(json& j, const ToolInfo& tool);
void from_json(const json& j, ToolInfo& tool);
void to_json(json& j, const HostInfo& host);
void from_json(const json& j, HostInfo& host);
// Writes the eleven fields (absent as null) plus the computed `state` and `updateAvailable`; reading ignores
// `updateAvailable`, takes displayName and origin as they stand and notRunning from `state` (absent: false).
void to_json(json& j, const ManagerStatus& status);
void from_json(const json& j, ManagerStatus& status);
// All eight keys are required; the schema version is read, not checked.
void to_json(json& j, const ScanReport& report);
void from_json(const json& j, ScanReport& report);
// Writes to `out` exactly what BrindlewickJSON::encode(report, pretty) gives, but each package is converted and
// written on its own (BrindlewickJSON::encodeTo): a scan of many thousand packages never holds them as one json
// tree nor as one text.
void encodeTo(std::ostream& out, const ScanReport& report, bool pretty);

} // namespace brindlewick

template <> struct std::hash<brindlewick::ManagerStatus> {
    std::size_t operator()(const brindlewick::ManagerStatus& status) const noexcept;
};

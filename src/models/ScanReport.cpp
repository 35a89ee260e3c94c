/*
 * Carries a scan's result to and from JSON and works out what is derived from it: the normalised
 * system version, where a manager's executable comes from, its state and whether it can be
 * updated. A status settles its origin when it is constructed, while state and update flag are
 * computed anew whenever it is written. Two ways lead out, to_json for a whole tree and encodeTo
 * for a stream, and both start from reportHead so that they agree on the members.
 */
#include "models/ScanReport.hpp"

#include "models/BrindlewickJSON.hpp"
#include "models/BrindlewickJSONWriter.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerState.hpp"
#include "models/util/JSONIntegers.hpp"

#include <array>
#include <system_error>
#include <utility>

#include "models/BrindlewickInfo.hpp"
#include "models/VersionOrder.hpp"
#include "models/util/Text.hpp"
#include "models/util/HashCombine.hpp"
#include "models/ManagerKind.hpp"

namespace brindlewick {

ToolInfo ToolInfo::current() { return {BrindlewickInfo::name, BrindlewickInfo::version}; }

// Reads up to three runs of digits separated by single dots and stops at the first character that
// does not fit; parts not reached keep their 0. "6.1.0-18-amd64" gives 6, 1 and 0 and ends at the
// hyphen, "10." gives "10.0.0", and a text that is empty or does not begin with a digit gives
// "0.0.0".
std::string HostInfo::versionText(std::string_view release) {
    std::array<unsigned long long, 3> parts{0, 0, 0};
    std::size_t index = 0;
    std::size_t position = 0;
    while (index < parts.size()) {
        std::size_t start = position;
        unsigned long long value = 0;
        while (position < release.size() && release[position] >= '0' && release[position] <= '9') {
            value = value * 10 + static_cast<unsigned long long>(release[position] - '0');
            ++position;
        }
        if (position == start) break;
        parts[index++] = value;
        // The size test must come first: the number may end the text, and release[position] would
        // then lie outside it.
        if (position >= release.size() || release[position] != '.') break;
        ++position;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string HostInfo::buildArchitecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(__arm64__)
    return "arm64";
#elif defined(__i386__)
    return "i386";
#else
    return "unknown";
#endif
}

ManagerOrigin ManagerOrigins::ofResolvedPath(std::string_view path) {
    if (text::contains(path, "/Cellar/")) return ManagerOrigin::homebrew;
    // The closing slash of each prefix limits the match to whole directory names: /usr/bin/python3
    // matches, while /usr/local/bin/npm and /usr/bin2/tool do not and come out as own.
    static constexpr std::array<std::string_view, 6> systemPrefixes{"/usr/bin/",
                                                                    "/bin/",
                                                                    "/usr/sbin/",
                                                                    "/sbin/",
                                                                    "/Library/Developer/CommandLineTools/",
                                                                    "/Applications/Xcode.app/"};
    for (auto prefix : systemPrefixes)
        if (text::startsWith(path, prefix)) return ManagerOrigin::macOS;
    return ManagerOrigin::own;
}

// Homebrew puts symbolic links in its bin directory, so /opt/homebrew/bin/node shows its /Cellar/
// part only once resolved; by its text alone it would count as own.
ManagerOrigin ManagerOrigins::of(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports a missing file through `error` instead of throwing.
    // `resolved` is then empty, which is why the original text is classified: a deleted
    // /usr/bin/tool still counts as macOS.
    auto resolved = std::filesystem::canonical(path, error);
    return ofResolvedPath(error ? path.string() : resolved.string());
}

std::optional<ManagerOrigin> ManagerOrigins::fromRawValue(const std::string& raw) {
    return enumFromRaw<ManagerOrigin>(raw);
}

ManagerStatus::ManagerStatus(ManagerKind kind, bool available, std::optional<std::string> executablePath,
                             std::optional<std::string> version, std::optional<int> packageCount,
                             std::optional<int> outdatedCount, std::optional<std::int64_t> durationMs,
                             std::optional<std::string> error, std::optional<std::string> latestVersion,
                             std::optional<ManagerOrigin> origin)
    : kind(kind), displayName(ManagerKinds::displayName(kind)), available(available),
      executablePath(std::move(executablePath)), version(std::move(version)), packageCount(packageCount),
      outdatedCount(outdatedCount), durationMs(durationMs), error(std::move(error)),
      latestVersion(std::move(latestVersion)), origin(origin) {
    // `this->` matters here: the parameter `executablePath` has been moved from by now. Deriving
    // the origin touches the file system, which passing a known origin avoids. With neither origin
    // nor path, the origin stays absent.
    if (!this->origin && this->executablePath) this->origin = ManagerOrigins::of(*this->executablePath);
}

// The order decides: a manager that is not available is missing even if it carries an error, and
// notRunning counts only together with an error. Available with notRunning set but no error gives
// ok.
ManagerState ManagerStates::of(const ManagerStatus& status) {
    if (!status.available) return ManagerState::missing;
    if (status.error) return status.notRunning ? ManagerState::notRunning : ManagerState::error;
    return ManagerState::ok;
}

bool ManagerStatus::updateAvailable() const {
    if (!version || !latestVersion) return false;
    return VersionOrder::isNewer(*latestVersion, *version);
}

// Each inner pair starts with a string, which makes nlohmann::json build an object from the braces
// and not an array of arrays.
void to_json(json& j, const ToolInfo& tool) { j = json{{"name", tool.name}, {"version", tool.version}}; }

void from_json(const json& j, ToolInfo& tool) {
    tool.name = jsonio::required<std::string>(j, "name");
    tool.version = jsonio::required<std::string>(j, "version");
}

void to_json(json& j, const HostInfo& host) {
    j = json{{"hostname", host.hostname}, {"osVersion", host.osVersion}, {"architecture", host.architecture}};
}

void from_json(const json& j, HostInfo& host) {
    host.hostname = jsonio::required<std::string>(j, "hostname");
    host.osVersion = jsonio::required<std::string>(j, "osVersion");
    host.architecture = jsonio::required<std::string>(j, "architecture");
}

void to_json(json& j, const ManagerStatus& status) {
    j = json::object();
    j["kind"] = status.kind;
    j["displayName"] = status.displayName;
    j["available"] = status.available;
    jsonio::putNullable(j, "executablePath", status.executablePath);
    jsonio::putNullable(j, "version", status.version);
    jsonio::putNullable(j, "packageCount", status.packageCount);
    jsonio::putNullable(j, "outdatedCount", status.outdatedCount);
    jsonio::putNullable(j, "durationMs", status.durationMs);
    jsonio::putNullable(j, "error", status.error);
    jsonio::putNullable(j, "latestVersion", status.latestVersion);
    jsonio::putNullable(j, "origin", status.origin);
    j["state"] = ManagerStates::of(status);
    j["updateAvailable"] = status.updateAvailable();
}

// Each field is assigned, absent ones included, so a reused status keeps nothing of its former
// content. The constructor that derives an origin is not involved: a document without one leaves
// it absent even when it has an executable path.
void from_json(const json& j, ManagerStatus& status) {
    status.kind = jsonio::required<ManagerKind>(j, "kind");
    status.displayName = jsonio::required<std::string>(j, "displayName");
    status.available = jsonio::required<bool>(j, "available");
    status.executablePath = jsonio::optional<std::string>(j, "executablePath");
    status.version = jsonio::optional<std::string>(j, "version");
    status.packageCount = jsonio::optionalInteger<int>(j, "packageCount");
    status.outdatedCount = jsonio::optionalInteger<int>(j, "outdatedCount");
    status.durationMs = jsonio::optionalInteger<std::int64_t>(j, "durationMs");
    status.error = jsonio::optional<std::string>(j, "error");
    status.latestVersion = jsonio::optional<std::string>(j, "latestVersion");
    status.origin = jsonio::optional<ManagerOrigin>(j, "origin");
    // An absent state compares unequal to the wrapped value and gives false, as do the other
    // states; `available` and `error` come from their own keys.
    status.notRunning = jsonio::optional<ManagerState>(j, "state") == std::optional(ManagerState::notRunning);
}

ScanReport::ScanReport() = default;
ScanReport::ScanReport(const ScanReport&) = default;
ScanReport::ScanReport(ScanReport&&) noexcept = default;
ScanReport& ScanReport::operator=(const ScanReport&) = default;
ScanReport& ScanReport::operator=(ScanReport&&) noexcept = default;
ScanReport::~ScanReport() = default;

namespace {

// Every member of the report's document but `packages`.
json reportHead(const ScanReport& report) {
    // A new report member belongs here, where both to_json and encodeTo pick it up; added to
    // to_json alone, it would be missing from the streamed document.
    json j = json::object();
    j["schemaVersion"] = report.schemaVersion;
    j["tool"] = report.tool;
    j["generatedAt"] = report.generatedAt;
    j["host"] = report.host;
    j["outdatedChecked"] = report.outdatedChecked;
    j["durationMs"] = report.durationMs;
    j["managers"] = report.managers;
    return j;
}

} // namespace

void to_json(json& j, const ScanReport& report) {
    j = reportHead(report);
    j["packages"] = report.packages;
}

void encodeTo(std::ostream& out, const ScanReport& report, bool pretty) {
    // The head is built as a small tree, and the packages go in by index through the callback. The
    // text matches to_json only as long as ManagedPackage::writeJSON gives the same members as
    // that record's JSON conversion.
    BrindlewickJSON::encodeTo(
        out, reportHead(report), "packages", report.packages.size(),
        [&](std::size_t index, BrindlewickJSON::Writer& writer) { report.packages[index].writeJSON(writer); }, pretty);
}

void from_json(const json& j, ScanReport& report) {
    report.schemaVersion = jsonio::requiredInteger<int>(j, "schemaVersion");
    report.tool = jsonio::required<ToolInfo>(j, "tool");
    report.generatedAt = jsonio::required<Date>(j, "generatedAt");
    report.host = jsonio::required<HostInfo>(j, "host");
    report.outdatedChecked = jsonio::required<bool>(j, "outdatedChecked");
    report.durationMs = jsonio::requiredInteger<std::int64_t>(j, "durationMs");
    report.managers = jsonio::required<std::vector<ManagerStatus>>(j, "managers");
    report.packages = jsonio::required<std::vector<ManagedPackage>>(j, "packages");
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagerOrigin)
BRINDLEWICK_JSON_ENUM_DEFINITIONS(ManagerState)

} // namespace brindlewick

// The running flag takes no part. Equal statuses still hash equally, since equality compares all
// the fields mixed here and that flag besides; two that differ only in the flag share a hash and
// are told apart by ==.
std::size_t std::hash<brindlewick::ManagerStatus>::operator()(const brindlewick::ManagerStatus& status) const noexcept {
    using brindlewick::rawValue;
    std::size_t seed = 0;
    // An absent text gives a fixed number and a present one its hash xored with another, so that
    // absent and empty are kept apart.
    auto text = [](const std::optional<std::string>& value) {
        return value ? std::hash<std::string>{}(*value) ^ 0x5bd1e995U : std::size_t{0x2545f491U};
    };
    auto number = [](const auto& value) {
        return value ? std::hash<long long>{}(static_cast<long long>(*value)) ^ 0x5bd1e995U : std::size_t{0x2545f491U};
    };
    brindlewick::hashCombine(seed, std::hash<std::string>{}(rawValue(status.kind)));
    brindlewick::hashCombine(seed, std::hash<std::string>{}(status.displayName));
    brindlewick::hashCombine(seed, status.available ? 1 : 2);
    brindlewick::hashCombine(seed, text(status.executablePath));
    brindlewick::hashCombine(seed, text(status.version));
    brindlewick::hashCombine(seed, number(status.packageCount));
    brindlewick::hashCombine(seed, number(status.outdatedCount));
    brindlewick::hashCombine(seed, number(status.durationMs));
    brindlewick::hashCombine(seed, text(status.error));
    brindlewick::hashCombine(seed, text(status.latestVersion));
    brindlewick::hashCombine(seed, status.origin ? std::hash<std::string>{}(rawValue(*status.origin))
                                                 : std::size_t{0x2545f491U});
    return seed;
}

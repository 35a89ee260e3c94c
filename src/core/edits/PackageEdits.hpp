#pragma once
// Planners of the package edits: changes to what a package manager itself records about a package that is
// already installed — Homebrew's install reason (`brew tab`), the extra packages of pipx and uv tools, the
// build variants of MacPorts ports — and Homebrew's taps; with the two readers of what only the manager
// knows (`port -q variants`, `brew tap-info --json --installed`).
//
// The planners are pure: they run nothing and never throw. A package they refuse becomes a skipped entry
// with a reason in the current language and no remedy, never also a command. Every command they plan runs
// with the package's manager, carries exactly one ID and is built from checked operands only: a name from
// the scan, the command line or a manager's output that could act as an option or is not of its manager's
// form (a variant name, a tap, a Git address) is refused with the checking function's reason.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "models/HomebrewTap.hpp"
#include "models/PortVariants.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ManagedPackage;
class ProcessRunner;

namespace PackageEdits {

// The executable of the first status of that kind in the report that is available; nothing when that
// status has no path or no such status exists (a later one of the same kind is not tried).
std::optional<std::filesystem::path> executable(ManagerKind kind, const ScanReport& report);

// `brew tab --installed-on-request` (explicit) or `--no-installed-on-request` per Homebrew formula or cask,
// in the given order. Skipped: other managers, no Homebrew in the report, packages already in that state.
ActionPlanner::Plan planReason(const std::vector<ManagedPackage>& packages, bool explicitlyRequested,
                               const ScanReport& report);

// The extra packages of a tool: pipx's `injected` metadata, uv's `with`, split at ", ", trimmed of blanks
// and tabs, empty pieces dropped, in order. Empty when the entry is missing.
std::vector<std::string> extras(const ManagedPackage& package);
// What extras are compared by: the text up to the first of < > = ! ~ [ or blank, lower-cased, "_" and "."
// as "-" (Requests[socks]>=2.0 → requests, ruamel.yaml → ruamel-yaml).
std::string extraKey(std::string_view extra);
// pipx: `inject <tool> <added…>` then `uninject <tool> <removed…>`; uv: `tool install <tool>` with the
// complete new `--with` list. Additions already present and removals not present are dropped.
ActionPlanner::Plan planExtras(const ManagedPackage& package, const std::vector<std::string>& add,
                               const std::vector<std::string>& remove, const ScanReport& report);

// A variant name as MacPorts writes one: letters, digits and underscores, at least one.
bool isVariantName(std::string_view name);
// The names in the package's `variants` metadata (+universal+x11 → universal, x11).
std::set<std::string> activeVariants(const ManagedPackage& package);
// The variants in the text of `port -q variants`: variant lines ("[+]name: description"), conflicts lines
// ("* conflicts with a b") that belong to the variant before them; the header and other lines ignored.
std::vector<PortVariants::Variant> parseVariants(const std::string& output, const std::set<std::string>& active);
// Runs `port -q variants <name>` (60 seconds, exit codes 0 and 1). A package that is not a port, or no
// MacPorts in the report, gives an empty list without running anything. Throws the run's ProcessError, or
// the MacPorts migration error when the output says "platform mismatch".
PortVariants variants(const ManagedPackage& package, const ScanReport& report, const ProcessRunner& runner);
// `port upgrade --enforce-variants <name> +<wanted…> -<removed…>`: the wanted set is the active variants
// with the changes ("+name", "-name") applied. Skipped: not a port or no MacPorts, nothing changes, a name
// that is not a variant name. Privilege from the MacPorts adapter of `adapters` (root without one).
ActionPlanner::Plan planVariants(const ManagedPackage& package, const std::vector<std::string>& changes,
                                 const ScanReport& report, const ActionPlanner& adapters);

// Runs `brew tap-info --json --installed` (60 seconds) with Homebrew's program from the report. Throws
// VersionError::managerMissing(brew) without Homebrew, the run's ProcessError, or the decoding error.
std::vector<HomebrewTap> taps(const ScanReport& report, const ProcessRunner& runner);
// The taps in `brew tap-info --json` output, each with the installed formulae and casks whose `tap`
// metadata names it; the built-in taps first, then by name. Throws ProcessError::invalidOutput.
std::vector<HomebrewTap> parseTaps(std::string_view output, const std::vector<ManagedPackage>& packages);
// The tap of that name (Homebrew's tap names are lower case; the name is compared lower-cased), or nothing.
const HomebrewTap* installedTap(const std::string& name, const std::vector<HomebrewTap>& existing);
// `brew tap <name> [<url>]`, the name as requested. Empty without Homebrew; skipped when a tap of the
// lower-cased name is there, or when the name is not user/repo or the URL not a Git address.
ActionPlanner::Plan planTap(const std::string& name, const std::optional<std::string>& url,
                            const std::vector<HomebrewTap>& existing, const ScanReport& report);
// `brew untap <name>` with the tap's own name. Empty without Homebrew; skipped when not tapped, built in,
// or packages installed from it remain.
ActionPlanner::Plan planUntap(const std::string& name, const std::vector<HomebrewTap>& existing,
                              const ScanReport& report);

} // namespace PackageEdits

} // namespace brindlewick

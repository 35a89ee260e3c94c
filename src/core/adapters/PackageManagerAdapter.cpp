/*
 * Supplies the behaviour an adapter inherits when it does not override a method, mostly an empty
 * answer that stands for "not offered". The defaults that do work build on the adapter's other
 * virtual methods: version detection runs versionArguments and passes the output to
 * extractVersion, and switching versions goes through supportsExactVersion and installArguments.
 * Overriding one of those therefore changes the default built on it as well. Privileges are
 * derived from the flag each package record carries, except for ownFolderPrivilege, which tests
 * the file system.
 */
#include "core/adapters/PackageManagerAdapter.hpp"

#include "core/registries/ParseSupport.hpp"
#include "core/privileges/WriteAccess.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/util/ShellQuote.hpp"
#include "models/BrindlewickJSON.hpp"
#include "models/DetailSection.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/Regex.hpp"
#include "models/ManagerKinds.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

std::optional<fs::path> PackageManagerAdapter::locate(const ExecutableLocator& locator) const {
    return locator.locate(executableName_);
}

bool PackageManagerAdapter::identifierIsPath(const ManagedPackage& package) const {
    return !ManagerKinds::isPackageManager(package.manager());
}

std::optional<std::string> PackageManagerAdapter::detectVersion(const ManagerContext& context) const {
    // Its own limit: a version probe that hangs must not hold a scan for the scan's whole limit.
    try {
        ProcessResult result = context.runner->run(context.executable, versionArguments(), ProcessRunner::Duration(20),
                                                   {0}, {}, context.stop);
        // stdout goes first and extractVersion reads one line only, so stderr counts only when
        // stdout has no non-empty line. The added line break keeps the two streams from running
        // together into one line.
        return extractVersion(result.stdoutString() + "\n" + result.stderrString());
    } catch (...) {
        // A timeout, a failed start or an unaccepted exit code ends here as an unknown version,
        // which keeps the promise that detection never fails.
        return std::nullopt;
    }
}

std::optional<fs::path> PackageManagerAdapter::packageExecutable(const std::string&, const fs::path& manager) const {
    return manager;
}

std::string PackageManagerAdapter::missingExecutableReason(const std::string&) const {
    std::string name = ManagerKinds::displayName(kind_);
    return tr(name + " is not installed", name + " ist nicht installiert");
}

std::vector<CommandArguments> PackageManagerAdapter::cleanupArguments(bool) const { return {}; }

std::string PackageManagerAdapter::cleanupTitleWords(const CommandArguments& arguments) const {
    return shellJoined(arguments.words());
}

std::optional<ToolUpdate> PackageManagerAdapter::toolUpdate(const fs::path&) const { return std::nullopt; }

std::optional<std::string> PackageManagerAdapter::latestToolVersion(const ManagerContext&) const {
    return std::nullopt;
}

// The defaults answer root or none, never toolManaged; an adapter whose manager calls sudo itself
// has to override them.
PrivilegeRequirement PackageManagerAdapter::updatePrivilege(const ManagedPackage& package) const {
    return package.requiresPrivileges ? PrivilegeRequirement::root : PrivilegeRequirement::none;
}

PrivilegeRequirement PackageManagerAdapter::uninstallPrivilege(const ManagedPackage& package) const {
    return package.requiresPrivileges ? PrivilegeRequirement::root : PrivilegeRequirement::none;
}

namespace {
// One package that needs rights is enough for root, since the command is not tied to a single
// package. With an empty list the answer is none.
PrivilegeRequirement anyRequiresPrivileges(const std::vector<ManagedPackage>& packages) {
    for (const auto& package : packages)
        if (package.requiresPrivileges) return PrivilegeRequirement::root;
    return PrivilegeRequirement::none;
}
} // namespace

PrivilegeRequirement PackageManagerAdapter::installPrivilege(const std::vector<ManagedPackage>& existing) const {
    return anyRequiresPrivileges(existing);
}

PrivilegeRequirement PackageManagerAdapter::cleanupPrivilege(const std::vector<ManagedPackage>& existing) const {
    return anyRequiresPrivileges(existing);
}

std::optional<std::string> PackageManagerAdapter::updateBlockReason(const ManagedPackage&) const {
    return std::nullopt;
}

std::optional<std::string> PackageManagerAdapter::uninstallBlockReason(const ManagedPackage&) const {
    return std::nullopt;
}

std::vector<std::string> PackageManagerAdapter::dependents(const ManagedPackage&, const ManagerContext&) const {
    return {};
}

CommandArguments PackageManagerAdapter::installArguments(const Packfile::Entry&, bool) const { return {}; }

std::vector<DetailSection> PackageManagerAdapter::nativeDetails(const ManagedPackage&, const ManagerContext&) const {
    return {};
}

std::optional<CommandArguments> PackageManagerAdapter::switchVersionArguments(const ManagedPackage& package,
                                                                              const std::string& version) const {
    // Checked first because the entry below is only useful to an installArguments that honours an
    // exact version.
    if (!supportsExactVersion()) return std::nullopt;
    Packfile::Entry entry;
    entry.manager = package.manager();
    entry.identifier = package.identifier();
    entry.name = package.name;
    entry.version = version;
    // The flag asks for exactly the version set above, so the same argument builder serves
    // installing and switching.
    return installArguments(entry, true);
}

std::vector<SearchResult> PackageManagerAdapter::search(const std::string&, int, const ManagerContext&) const {
    return {};
}

UsageHints PackageManagerAdapter::usageHints(const ManagedPackage&, const fs::path&) const { return {}; }

VersionCatalog PackageManagerAdapter::versions(const std::string&, const ManagedPackage*, const ManagerContext&) const {
    return {};
}

std::optional<CommandArguments> PackageManagerAdapter::reinstallArguments(const ManagedPackage&) const {
    return std::nullopt;
}

// Cuts out the first non-empty line, then searches it for a version. For "\r\ntool 1.4.2-beta
// (x)\n" the two leading breaks only move the start to 2, the line becomes "tool 1.4.2-beta (x)"
// and the result is "1.4.2-beta".
std::optional<std::string> PackageManagerAdapter::extractVersion(std::string_view text) {
    // Every line break a program may use: LF, CR, CR LF, VT, FF, NEL, LS, PS.
    auto breakLength = [&](size_t i) -> size_t {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
        // NEL, LS and PS are matched as their UTF-8 bytes; the size tests come first so that a
        // sequence cut off at the end of the text is not read past it.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            unsigned char third = static_cast<unsigned char>(text[i + 2]);
            if (third == 0xA8 || third == 0xA9) return 3;
        }
        return 0;
    };
    size_t start = 0;
    std::string_view first;
    for (size_t i = 0; i <= text.size();) {
        // The position just past the end counts as a break, so a last line without a line break is
        // still taken.
        size_t length = i < text.size() ? breakLength(i) : 1;
        if (length == 0) {
            ++i;
            continue;
        }
        // An empty stretch is skipped, which also lets CR LF pass as two breaks in a row.
        if (i > start) {
            first = text.substr(start, i - start);
            break;
        }
        i += length;
        start = i;
    }
    if (first.empty()) return std::nullopt;
    static const Regex version(R"(\d+(?:\.\d+)+[0-9A-Za-z.+-]*)");
    auto match = version.firstMatch(first);
    // Later lines are not tried: when the first non-empty line holds no version, the answer is
    // nothing.
    if (!match) return std::nullopt;
    return match->group();
}

PrivilegeRequirement ownFolderPrivilege(const fs::path& executable,
                                        const std::function<bool(const fs::path&)>& isWritable) {
    std::error_code failure;
    fs::path resolved = fs::canonical(executable, failure);
    // canonical fails for a path that does not exist, for example; the folder of the path as given
    // is tested then.
    if (failure) resolved = executable;
    bool writable = isWritable ? isWritable(resolved.parent_path()) : WriteAccess::isWritable(resolved.parent_path());
    return writable ? PrivilegeRequirement::none : PrivilegeRequirement::root;
}

std::optional<std::filesystem::path> PackageManagerAdapter::trashedPath(const ManagedPackage&) const {
    return std::nullopt;
}

BRINDLEWICK_JSON_ENUM_DEFINITIONS(PrivilegeRequirement)

} // namespace brindlewick

#pragma once
// The packfile on disk and what an import makes of it: reading and checking a packfile, building one from a
// scan, planning what an import has to install, and the match keys that decide when two package records
// count as the same package (also used by search, install planning and the lookup of installed packages).
// Stateless; every operation is a plain function.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <map>
#include <utility>
#include <vector>

#include "models/ActionSummary.hpp"
#include "models/LibraryData.hpp"
#include "models/LocalizedError.hpp"
#include "models/ManagerKindFwd.hpp"
#include "models/Packfile.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ManagedPackage;

class PackfileError : public LocalizedError {
  public:
    enum class Kind { unreadable, unsupportedVersion, wrongFormat };
    Kind kind() const { return kind_; }

    // "The packfile could not be read: <message>"
    static PackfileError unreadable(const std::string& english, const std::string& german);
    // "Packfile schema version <n> is not supported by this version of Brindlewick."
    static PackfileError unsupportedVersion(std::int64_t version);
    // "This is not a Brindlewick packfile."
    static PackfileError wrongFormat();

  private:
    PackfileError(Kind kind, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
    Kind kind_;
};

struct PackfileService {
    // What loadAny read.
    struct Source {
        Packfile packfile;
        // Absent for a JSON packfile; for a Brewfile the lines that were not taken over.
        std::optional<std::vector<std::string>> brewfileIgnored;
        // Entries refused while loading (see entryProblem), each with its reason; they are not in `packfile`.
        std::vector<ActionSummary::Skipped> rejected;
    };

    // The bytes of a packfile, checked: not JSON (or a bare JSON value) → unreadable; JSON that is no
    // packfile (wrong shape, an unknown manager id, another `format`) → wrongFormat; schema version 3 or
    // more → unsupportedVersion. Entries that must not reach a manager's argument list are taken out and
    // listed in `rejected` with their reason; the rest of the file loads.
    static Packfile decode(std::string_view bytes, std::vector<ActionSummary::Skipped>& rejected);
    // A packfile file: decode of its bytes; a file that cannot be read → unreadable.
    static Packfile load(const std::filesystem::path& file, std::vector<ActionSummary::Skipped>& rejected);
    // The same without the entry checks, for callers that look an entry up and check what they take from it
    // themselves (rollback --from hands the version to the switch planner, which refuses unsafe ones with a
    // reason the user sees).
    static Packfile decode(std::string_view bytes);
    static Packfile load(const std::filesystem::path& file);
    // A packfile or a Brewfile, told apart by content (a Brewfile's entries pass entryProblem as well).
    // Throws PackfileError only.
    static Source loadAny(const std::filesystem::path& file);

    // Why the entry must not be installed, or nothing. An identifier or version that starts with "-" or holds
    // control characters; a Homebrew name that is neither <name> nor <user>/<tap>/<name>; an npm name that
    // is no registry package name, or an npm version or spec that would install from elsewhere (a URL, a
    // path, a Git host).
    static std::optional<std::string> entryProblem(const Packfile::Entry& entry);

    // The entry as it will be installed, for plans shown to the user: its identifier with the tap where it
    // has one (brew:evil/tap/wget reads "evil/tap/wget", never "wget"), and its spec in parentheses when the
    // spec differs from the identifier. Control characters removed.
    static std::string installText(const Packfile::Entry& entry);

    // "<manager>:<identifier>" split at the first ":" (empty pieces dropped): the manager and the rest (which
    // may hold further colons), or nothing when there are not two pieces or the manager id is unknown.
    static std::optional<std::pair<ManagerKind, std::string>> splitID(const std::string& id);

    // The packfile of this Mac: explicitly installed packages (no install sources, no dependencies, no
    // Homebrew-managed pip packages, no gems of the system Ruby) with the pins, notes and profiles that
    // belong to them; narrowed to one library profile when `profile` is given (LibraryError when the
    // library has none of that name). A package the packfile cannot carry (one that entryProblem refuses, as
    // loading the packfile again would) is left out, and listed in `refused` when given: export, compare and
    // import read every name by the one rule.
    static Packfile makePackfile(const ScanReport& report, const std::vector<std::string>& pins,
                                 const LibraryData& library, const std::optional<std::string>& profile, Date now,
                                 std::vector<ActionSummary::Skipped>* refused = nullptr);

    // What an import of the packfile would do on the Mac of `report`: the selected entries (by manager and
    // by a profile of the packfile itself) that are not installed under any of their match keys, sorted by
    // manager order and lower-cased name; the count of those installed; the managers they need that are
    // not available; the pins to re-apply. Throws LibraryError when the profile is not in the packfile.
    static ImportPlan planImport(const Packfile& packfile, const ScanReport& report, const std::string& source,
                                 const std::optional<std::set<ManagerKind>>& managers,
                                 const std::optional<std::string>& profile);
    // The same for a caller done with the packfile's entries: the plan is made in their place, and
    // `packfile.packages` is left empty, so a large packfile's entries are never held twice.
    static ImportPlan planImportTakingEntries(Packfile& packfile, const ScanReport& report, const std::string& source,
                                              const std::optional<std::set<ManagerKind>>& managers,
                                              const std::optional<std::string>& profile);

    // The keys under which a requested package of that manager is listed once its manager installed it, each
    // prefixed with the manager's raw value and ":", so packages of different managers never match. The name
    // is not used.
    // - pip, pipx, uv: the project name PEP 503 normalises, without extras or a version specifier
    //   (requests[socks] and Requests==2.31 are "requests", zope.interface is "zope-interface");
    // - brew, cask: the identifier, and its last "/"-component (a tapped formula or cask matches its short name);
    // - npm, pnpm, yarn, bun: the package name without its tag, range or version (typescript@next is
    //   "typescript", @scope/pkg@next is "@scope/pkg");
    // - go: the identifier before the first "@";
    // - every other manager: the identifier unchanged.
    static std::vector<std::string> matchKeys(ManagerKind manager, const std::string& identifier,
                                              const std::string& name);
    // The keys of an installed package: those of its identifier, and the other names its manager lists it
    // under — a formula's aliases and old names and a cask's old tokens (metadata "otherNames", as Homebrew's
    // `aliases`, `oldnames`/`oldname` and `old_tokens` give them), a Go program's module path and the file it
    // is installed as, a Deno program's package name from its JSR or npm module specifier.
    static std::vector<std::string> matchKeys(const ManagedPackage& package);

    // The installed package of that manager that counts as the same as the identifier by matchKeys (a tapped
    // formula also by its short name or an alias, Python names without extras and with "_", "." and case
    // ignored, npm names without a tag, Go modules without "@version"); nothing when the report lists none. The
    // identifier's keys are tried in order, so an exact match wins over a short-name one ("brew:user/tap/wget" finds
    // the installed user/tap/wget before a core wget); among packages sharing a key the first in the report wins.
    static std::optional<ManagedPackage> installedPackage(const ScanReport& report, ManagerKind manager,
                                                          const std::string& identifier);

    // The same look-up for many identifiers in one report (the check after an action of thousands of
    // packages): every package's keys are made once, not once per identifier. Holds pointers into the
    // report, which must outlive it.
    class InstalledPackages {
      public:
        explicit InstalledPackages(const ScanReport& report);
        // As installedPackage(); nothing when the report lists none.
        const ManagedPackage* find(ManagerKind manager, const std::string& identifier) const;

      private:
        // The first package of the report (in its order) with each key.
        std::map<std::pair<ManagerKind, std::string>, const ManagedPackage*> byKey_;
    };
};

} // namespace brindlewick

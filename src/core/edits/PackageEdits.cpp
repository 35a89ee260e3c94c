/*
 * Turns wished-for changes to installed software into plans: install reasons and taps for
 * Homebrew, extra packages for pipx and uv tools, build variants for MacPorts. The planners run
 * nothing; they fill a plan with commands to run or with skipped entries that carry a reason. Only
 * the two queries, variants() and taps(), start a process, and the taps they read are what
 * planTap() and planUntap() expect as the existing ones. Programs come from the scan report and
 * not from a new PATH search. A name or address that is refused while arguments are built arrives
 * as a LocalizedError, which the planners turn into a skipped entry.
 */
#include "core/edits/PackageEdits.hpp"

#include <algorithm>

#include "core/registries/ParseSupport.hpp"
#include "core/adapters/managers/MacPortsAdapter.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ProcessRunner.hpp"
#include "core/versions/VersionError.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/ManagerKind.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace PackageEdits {

namespace {

using Plan = ActionPlanner::Plan;

void skip(Plan& plan, const std::string& id, std::string reason) {
    plan.skipped.push_back(ActionSummary::Skipped{id, std::move(reason), std::nullopt});
}

std::string reasonOf(const LocalizedError& error) { return tr(error.english(), error.german()); }

// Every command planned here concerns exactly one id. For taps, which are not packages, the tap
// name takes that place.
PlannedCommand command(ManagerKind manager, const fs::path& program, const CommandArguments& arguments, std::string id,
                       std::string title, PrivilegeRequirement privilege = PrivilegeRequirement::none) {
    PlannedCommand planned;
    planned.manager = manager;
    planned.executable = program;
    planned.arguments = arguments;
    planned.privilege = privilege;
    planned.packageIDs = {std::move(id)};
    planned.title = std::move(title);
    return planned;
}

bool isHomebrew(ManagerKind kind) { return kind == ManagerKind::brew || kind == ManagerKind::cask; }

// The one `brew` program runs formulae, casks and taps alike.
std::optional<fs::path> homebrew(const ScanReport& report) {
    if (auto brew = executable(ManagerKind::brew, report)) return brew;
    return executable(ManagerKind::cask, report);
}

// The key must already have gone through extraKey(); a raw "Typing_Extensions" would never match,
// since the stored side is compared in its normalised form.
bool holdsKey(const std::vector<std::string>& extras, const std::string& key) {
    return std::any_of(extras.begin(), extras.end(), [&](const std::string& extra) { return extraKey(extra) == key; });
}

} // namespace

std::optional<fs::path> executable(ManagerKind kind, const ScanReport& report) {
    for (const auto& status : report.managers) {
        // An unavailable entry does not end the search, so a later entry of the same kind can
        // still supply the program.
        if (status.kind != kind || !status.available) continue;
        // The first available entry decides, even when it has no path.
        if (!status.executablePath) return std::nullopt;
        return fs::path(*status.executablePath);
    }
    return std::nullopt;
}

Plan planReason(const std::vector<ManagedPackage>& packages, bool explicitlyRequested, const ScanReport& report) {
    Plan plan;
    auto brew = homebrew(report);
    for (const auto& package : packages) {
        if (!isHomebrew(package.manager()) || !brew) {
            skip(plan, package.id(),
                 tr("only Homebrew records why something is installed",
                    "nur Homebrew merkt sich, warum etwas installiert ist"));
            continue;
        }
        // This test and the next only catch packages already in the wanted state. A package with
        // any other recorded reason passes both and gets its command in either direction.
        if (explicitlyRequested && package.installReason == ManagedPackage::InstallReason::explicit_) {
            skip(plan, package.id(), tr("already installed on request", "bereits auf Wunsch installiert"));
            continue;
        }
        if (!explicitlyRequested && package.installReason == ManagedPackage::InstallReason::dependency) {
            skip(plan, package.id(), tr("already a dependency", "bereits eine Abhängigkeit"));
            continue;
        }
        // The try block sits inside the loop, so a refused name skips that one package and the
        // rest are still planned.
        try {
            CommandArguments arguments{"tab"};
            arguments.add(explicitlyRequested ? Option("--installed-on-request") : Option("--no-installed-on-request"));
            arguments.add(Operand::name(package.identifier()));
            std::string title =
                explicitlyRequested
                    ? tr("Marking " + package.name + " as installed on request",
                         "Markiere " + package.name + " als auf Wunsch installiert")
                    : tr("Marking " + package.name + " as a dependency (Clean Up may remove it)",
                         "Markiere " + package.name + " als Abhängigkeit (Aufräumen darf es entfernen)");
            // The package keeps its own manager, so a cask's command is filed under cask although
            // the brew program runs it.
            plan.commands.push_back(command(package.manager(), *brew, arguments, package.id(), std::move(title)));
        } catch (const LocalizedError& refused) {
            skip(plan, package.id(), reasonOf(refused));
        }
    }
    return plan;
}

std::vector<std::string> extras(const ManagedPackage& package) {
    // pipx and uv tools keep their extras under different metadata keys. A missing entry reads as
    // empty text and gives an empty list.
    std::string text = package.metadataEntry(package.manager() == ManagerKind::pipx ? "injected" : "with").value_or("");
    std::vector<std::string> result;
    // The separator is a comma with a space, so a version range written without one stays whole:
    // "black>=23,<25, rich" gives "black>=23,<25" and "rich".
    for (const auto& piece : text::split(text, ", ")) {
        std::string trimmed = text::trimmedOf(piece, " \t");
        if (!trimmed.empty()) result.push_back(std::move(trimmed));
    }
    return result;
}

// Reduces a requirement to a bare name for comparison, close to how Python package names are
// normalised: "Typing_Extensions[x]>=4" becomes "typing-extensions" and "ruamel.yaml==0.18"
// becomes "ruamel-yaml". The result is for matching only; commands are built from the entry as
// written.
std::string extraKey(std::string_view extra) {
    std::string_view first = extra;
    std::size_t start = extra.find_first_not_of("<>=!~[ ");
    // Text made up only of separators has no name to cut out and is kept whole as its own key.
    if (start != std::string_view::npos) {
        std::size_t end = extra.find_first_of("<>=!~[ ", start);
        first = extra.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    std::string key = text::lowercased(first);
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), '.', '-');
    return key;
}

Plan planExtras(const ManagedPackage& package, const std::vector<std::string>& add,
                const std::vector<std::string>& remove, const ScanReport& report) {
    Plan plan;
    bool tool = package.manager() == ManagerKind::pipx || package.manager() == ManagerKind::uv;
    auto program = tool ? executable(package.manager(), report) : std::nullopt;
    if (!program) {
        skip(plan, package.id(),
             tr("only pipx and uv tools have their own environment",
                "nur pipx- und uv-Tools haben eine eigene Umgebung"));
        return plan;
    }
    std::vector<std::string> current = extras(package);
    std::vector<std::string> toAdd, toRemove;
    // Comparison is by name without version, so "rich>=13" is not added when "rich" is already
    // there. As additions must be absent and removals present, a name in both lists leads to only
    // one of the two changes.
    for (const auto& entry : add)
        if (!holdsKey(current, extraKey(entry))) toAdd.push_back(entry);
    for (const auto& entry : remove)
        if (holdsKey(current, extraKey(entry))) toRemove.push_back(entry);
    if (toAdd.empty() && toRemove.empty()) {
        skip(plan, package.id(), tr("nothing to change", "nichts zu ändern"));
        return plan;
    }
    std::vector<std::string> changes;
    for (const auto& entry : toAdd) changes.push_back("+" + entry);
    // The typographic minus sign is only for the title; the commands are built from the entries
    // themselves.
    for (const auto& entry : toRemove) changes.push_back("\u2212" + entry);
    std::string list = text::join(changes, " ");
    std::string title =
        tr("Extra packages of " + package.name + ": " + list, "Zusatzpakete von " + package.name + ": " + list);
    // Operand::name may refuse an entry by throwing, so this lambda must only be called inside the
    // try block below.
    auto operands = [](const std::vector<std::string>& entries) {
        std::vector<Operand> result;
        for (const auto& entry : entries) result.push_back(Operand::name(entry));
        return result;
    };
    try {
        Operand tool = Operand::name(package.identifier());
        if (package.manager() == ManagerKind::pipx) {
            // pipx changes extras one way at a time, so a mixed request becomes two commands,
            // inject first and uninject second.
            if (!toAdd.empty())
                plan.commands.push_back(command(package.manager(), *program,
                                                CommandArguments{"inject", tool}.add(operands(toAdd)), package.id(),
                                                title));
            if (!toRemove.empty())
                plan.commands.push_back(command(package.manager(), *program,
                                                CommandArguments{"uninject", tool}.add(operands(toRemove)),
                                                package.id(), title));
        } else {
            // uv has no separate commands for extras: the tool is installed again with the full
            // list, and whatever is not named by --with is gone. With rich and httpx present,
            // adding attrs and removing Rich gives "--with httpx --with attrs".
            std::vector<std::string> removedKeys;
            for (const auto& entry : toRemove) removedKeys.push_back(extraKey(entry));
            std::vector<std::string> kept;
            // Extras that stay are passed on as recorded, including their version limits, because
            // only the comparison uses the shortened key.
            for (const auto& extra : current)
                if (std::find(removedKeys.begin(), removedKeys.end(), extraKey(extra)) == removedKeys.end())
                    kept.push_back(extra);
            kept.insert(kept.end(), toAdd.begin(), toAdd.end());
            CommandArguments arguments{"tool", "install", tool};
            for (const auto& operand : operands(kept)) arguments.add("--with").add(operand);
            plan.commands.push_back(command(package.manager(), *program, arguments, package.id(), title));
        }
    } catch (const LocalizedError& refused) {
        // An inject command may already be in the plan when an uninject name is refused. Clearing
        // makes the request all or nothing.
        plan.commands.clear();
        skip(plan, package.id(), reasonOf(refused));
    }
    return plan;
}

bool isVariantName(std::string_view name) {
    // The ranges are spelled out in ASCII so that the locale has no say, and they match the name
    // pattern in parseVariants(). An empty name fails.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// MacPorts writes the variants in one string: "+ssl+x11" becomes ssl and x11. Being a set, the
// result can be compared directly with the wanted variants in planVariants().
std::set<std::string> activeVariants(const ManagedPackage& package) {
    std::set<std::string> names;
    for (auto& piece : text::split(package.metadataEntry("variants").value_or(""), "+", true))
        names.insert(std::move(piece));
    return names;
}

std::vector<PortVariants::Variant> parseVariants(const std::string& output, const std::set<std::string>& active) {
    // In "[+]ssl: Enable TLS" the mark sets default, the name is ssl and the rest is the
    // description. A line with only a name matches as well and leaves the description unset.
    static const Regex variantLine(R"(^\s*(?<default>\[\+\])?(?<name>[A-Za-z0-9_]+)(?::\s*(?<description>.*))?$)");
    static const Regex conflictsLine(R"(^\s*\*\s*conflicts with\s+(?<names>.+)$)");
    std::vector<PortVariants::Variant> variants;
    for (const auto& line : text::splitLines(output)) {
        if (line.empty()) continue;
        if (auto conflicts = conflictsLine.fullMatchGroups(line)) {
            // A conflicts line belongs to the variant read just before it. With none read yet it
            // falls through and is dropped, because its "*" does not fit the variant pattern.
            if (!variants.empty()) {
                for (auto& name : text::split(*conflicts->named("names"), " ", true))
                    variants.back().conflicts.push_back(std::move(name));
                continue;
            }
        }
        if (text::contains(line, " has the variants") || text::contains(line, " has no variants")) continue;
        auto match = variantLine.fullMatchGroups(line);
        if (!match) continue;
        PortVariants::Variant variant;
        variant.name = *match->named("name");
        variant.description = match->named("description");
        variant.isDefault = match->named("default").has_value();
        // Default and active are independent: "[+]ssl" on a port built with only x11 is a default
        // that is not active.
        variant.isActive = active.count(variant.name) > 0;
        variants.push_back(std::move(variant));
    }
    return variants;
}

PortVariants variants(const ManagedPackage& package, const ScanReport& report, const ProcessRunner& runner) {
    PortVariants result{package.id(), package.name, {}};
    auto port = package.manager() == ManagerKind::port ? executable(ManagerKind::port, report) : std::nullopt;
    // Another manager's package, or a missing port program, gives an empty list and not an error.
    if (!port) return result;
    CommandArguments arguments{"-q", "variants", Operand::name(package.identifier())};
    // The lambda, called at once, lets run be initialised from inside a try block; its catch path
    // always leaves by throwing.
    ProcessResult run = [&] {
        try {
            return runner.run(*port, arguments, std::chrono::seconds(60), {0, 1});
        } catch (const ProcessError& error) {
            // Throws the more telling migration error if the failure is of that sort; otherwise it
            // returns and the original error goes on unchanged.
            MacPortsAdapter::throwIfMigrationNeeded(error);
            throw;
        }
    }();
    std::string output = run.stdoutString();
    // The same complaint can come with an accepted exit status, where no ProcessError is thrown.
    // Without this test the message would be parsed as if it were a variant list.
    if (text::contains(output + run.stderrString(), "platform mismatch"))
        throw MacPortsAdapter::MacPortsError::migrationNeeded();
    result.variants = parseVariants(output, activeVariants(package));
    return result;
}

Plan planVariants(const ManagedPackage& package, const std::vector<std::string>& changes, const ScanReport& report,
                  const ActionPlanner& adapters) {
    Plan plan;
    auto port = package.manager() == ManagerKind::port ? executable(ManagerKind::port, report) : std::nullopt;
    if (!port) {
        skip(plan, package.id(), tr("only MacPorts has build variants", "nur MacPorts hat Build-Varianten"));
        return plan;
    }
    const std::set<std::string> active = activeVariants(package);
    std::set<std::string> wanted = active;
    // Erasing a name from the wanted set is not enough, as MacPorts turns a default variant on
    // unless it is given with a minus. With ssl active, "+x11" and "-ssl" lead to wanted {x11} and
    // removed [ssl].
    std::vector<std::string> removed;
    for (const auto& change : changes) {
        // Guards front() and substr(1) below, which need at least one character. A change that
        // begins with neither sign is ignored.
        if (change.empty()) continue;
        std::string name = change.substr(1);
        if (change.front() == '+') {
            wanted.insert(name);
        } else if (change.front() == '-') {
            wanted.erase(name);
            removed.push_back(name);
        }
    }
    // The sets are compared, not the requests, so adding an active variant or removing an inactive
    // one starts no rebuild.
    if (wanted == active) {
        skip(plan, package.id(), tr("these variants are already active", "diese Varianten sind schon aktiv"));
        return plan;
    }
    // The wanted set is already ordered; sorting the removals too makes the command the same for
    // any order of changes.
    std::sort(removed.begin(), removed.end());
    // The names reach MacPorts, which runs with administrator rights: only its own form passes.
    std::vector<std::string> every(wanted.begin(), wanted.end());
    every.insert(every.end(), removed.begin(), removed.end());
    // Active names are checked along with the requested ones, and a single bad name gives up the
    // whole plan.
    for (const auto& name : every)
        if (!isVariantName(name)) {
            // The rejected name may contain characters that cannot be seen, so they are made
            // visible in the message.
            std::string shown = text::withInvisiblesEscaped(name);
            skip(plan, package.id(),
                 tr("“" + shown + "” is not a variant name", "„" + shown + "“ ist kein Variantenname"));
            return plan;
        }
    try {
        CommandArguments arguments{"upgrade", "--enforce-variants", Operand::name(package.identifier())};
        std::string list;
        for (const auto& name : wanted) {
            arguments.add(Option("+"), Operand::name(name));
            list += "+" + name;
        }
        for (const auto& name : removed) arguments.add(Option("-"), Operand::name(name));
        // Root is assumed unless a MacPorts adapter is there to decide, which it does from all
        // installed ports and not just this one.
        PrivilegeRequirement privilege = PrivilegeRequirement::root;
        if (const PackageManagerAdapter* macports = adapters.adapter(ManagerKind::port)) {
            std::vector<ManagedPackage> ports;
            for (const auto& installed : report.packages)
                if (installed.manager() == ManagerKind::port) ports.push_back(installed);
            privilege = macports->installPrivilege(ports);
        }
        plan.commands.push_back(
            command(ManagerKind::port, *port, arguments, package.id(),
                    tr("Rebuilding " + package.name + " with " + list, "Baue " + package.name + " neu mit " + list),
                    privilege));
    } catch (const LocalizedError& refused) {
        skip(plan, package.id(), reasonOf(refused));
    }
    return plan;
}

std::vector<HomebrewTap> parseTaps(std::string_view output, const std::vector<ManagedPackage>& packages) {
    auto taps = ParseSupport::decode(output, "brew tap-info --json", [&](const json& document) {
        // Valid JSON of another shape is an error here, so it is not mistaken for having no taps.
        if (!document.is_array()) throw DecodingError::expectedList();
        std::vector<HomebrewTap> result;
        for (const auto& element : document) {
            HomebrewTap tap;
            tap.name = ParseSupport::required<std::string>(element, "name");
            tap.official = ParseSupport::optional<bool>(element, "official").value_or(false);
            (void)ParseSupport::optional<bool>(element, "installed");
            tap.remote = ParseSupport::optional<std::string>(element, "remote");
            tap.formulaCount =
                static_cast<std::int64_t>(ParseSupport::optional<std::vector<std::string>>(element, "formulaNames")
                                              .value_or(std::vector<std::string>{})
                                              .size());
            tap.caskCount =
                static_cast<std::int64_t>(ParseSupport::optional<std::vector<std::string>>(element, "caskTokens")
                                              .value_or(std::vector<std::string>{})
                                              .size());
            tap.builtIn = tap.name == "homebrew/core" || tap.name == "homebrew/cask";
            result.push_back(std::move(tap));
        }
        return result;
    });
    for (auto& tap : taps) {
        // Formulae and casks both count, matched by the exact tap name in their metadata; a
        // package without that entry belongs to none. planUntap() relies on this list to refuse a
        // tap that is still in use.
        for (const auto& package : packages)
            if (isHomebrew(package.manager()) && package.metadataEntry("tap") == tap.name)
                tap.installedPackages.push_back(package.id());
        std::sort(tap.installedPackages.begin(), tap.installedPackages.end());
    }
    // Built-in taps come first, then names in order: homebrew/cask, homebrew/core, acme/tools.
    std::stable_sort(taps.begin(), taps.end(), [](const HomebrewTap& a, const HomebrewTap& b) {
        if (a.builtIn != b.builtIn) return a.builtIn;
        return a.name < b.name;
    });
    return taps;
}

std::vector<HomebrewTap> taps(const ScanReport& report, const ProcessRunner& runner) {
    auto brew = homebrew(report);
    // Throwing keeps "no Homebrew" apart from "no taps", which an empty list would mean.
    if (!brew) throw VersionError::managerMissing(ManagerKind::brew);
    ProcessResult run =
        runner.run(*brew, CommandArguments{"tap-info", "--json", "--installed"}, std::chrono::seconds(60), {0});
    return parseTaps(run.stdoutString(), report.packages);
}

// Only the asked-for name is lowercased, so "Acme/Tools" finds "acme/tools" as long as the list
// holds lowercase names. The pointer leads into the given vector and is valid only while that
// vector lives unchanged.
const HomebrewTap* installedTap(const std::string& name, const std::vector<HomebrewTap>& existing) {
    std::string lowered = text::lowercased(name);
    auto tap =
        std::find_if(existing.begin(), existing.end(), [&](const HomebrewTap& tap) { return tap.name == lowered; });
    return tap == existing.end() ? nullptr : &*tap;
}

Plan planTap(const std::string& name, const std::optional<std::string>& url, const std::vector<HomebrewTap>& existing,
             const ScanReport& report) {
    Plan plan;
    auto brew = homebrew(report);
    // Without Homebrew the plan comes back with neither commands nor skipped entries.
    if (!brew) return plan;
    if (installedTap(name, existing)) {
        skip(plan, name, tr("already tapped", "bereits eingebunden"));
        return plan;
    }
    try {
        CommandArguments arguments{"tap", Operand::tap(name)};
        // The address is optional and must follow the name, as brew tap reads its arguments by
        // position.
        if (url) arguments.add(Operand::address(*url));
        plan.commands.push_back(command(ManagerKind::brew, *brew, arguments, name,
                                        tr("Adding the tap " + name, "Binde den Tap " + name + " ein")));
    } catch (const LocalizedError& refused) {
        skip(plan, name, reasonOf(refused));
    }
    return plan;
}

Plan planUntap(const std::string& name, const std::vector<HomebrewTap>& existing, const ScanReport& report) {
    Plan plan;
    auto brew = homebrew(report);
    if (!brew) return plan;
    const HomebrewTap* tap = installedTap(name, existing);
    // The order of these cases matters: tap is null in the first one and may only be dereferenced
    // after it.
    if (!tap) {
        skip(plan, name, tr("not tapped", "nicht eingebunden"));
    } else if (tap->builtIn) {
        skip(plan, name,
             tr("built into Homebrew – cannot be removed", "fest in Homebrew – kann nicht entfernt werden"));
    } else if (!tap->installedPackages.empty()) {
        // Names the packages in the way, so the user knows what to uninstall first. The list is
        // only as current as the scan report given to taps().
        std::string count = std::to_string(tap->installedPackages.size());
        std::string ids = text::join(tap->installedPackages, ", ");
        skip(plan, name,
             tr(count + " installed package(s) come from it: " + ids,
                count + " installierte(s) Paket(e) stammen daraus: " + ids));
    } else {
        try {
            // From here on the stored name is used, not the one typed, so the command has
            // Homebrew's own spelling.
            plan.commands.push_back(command(ManagerKind::brew, *brew,
                                            CommandArguments{"untap", Operand::tap(tap->name)}, tap->name,
                                            tr("Removing the tap " + tap->name, "Entferne den Tap " + tap->name)));
        } catch (const LocalizedError& refused) {
            skip(plan, name, reasonOf(refused));
        }
    }
    return plan;
}

} // namespace PackageEdits

} // namespace brindlewick

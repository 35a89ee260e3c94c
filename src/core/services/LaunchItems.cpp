/*
 * Lists the launchd agents and daemons of three folders and plans the commands that switch them
 * off or on or move their files to the Trash. list() puts four questions to launchctl at the same
 * time; parseServices() and parseDisabled() turn the answers into maps by label, and item() joins
 * these with each property list, using owner() and schedule() for the derived texts. plan() works
 * on such finished records without asking launchctl again, and the order of its commands for an
 * item matters. It takes folders and user id as arguments, while list() uses those stored in the
 * object.
 */
#include "core/services/LaunchItems.hpp"

#include <algorithm>
#include <set>
#include <unistd.h>

#include "core/background/BackgroundAgent.hpp"
#include "core/inventory/PropertyListFile.hpp"
#include "core/macos/LaunchControl.hpp"
#include "core/process/CommandArguments.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/util/FolderListing.hpp"
#include "core/util/TrashDestination.hpp"
#include "core/services/LogTail.hpp"
#include "core/util/TaskGroup.hpp"
#include "models/L10n.hpp"
#include "models/ManagedPackage.hpp"
#include "models/util/DecimalNumber.hpp"
#include "models/util/Regex.hpp"
#include "models/util/Text.hpp"

namespace brindlewick {

namespace fs = std::filesystem;

namespace {

// The first character of a UTF-8 text upper-cased, the rest unchanged.
std::string withCapitalFirst(const std::string& text) {
    // The first byte tells how many bytes the character has: 0xC3, which begins "é", gives 2, and
    // plain ASCII stays at 1.
    if (text.empty()) return text;
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0xF0)
        length = 4;
    else if (lead >= 0xE0)
        length = 3;
    else if (lead >= 0xC0)
        length = 2;
    // A text cut off inside its first character would otherwise make the second substr() start
    // beyond the end and throw.
    length = std::min(length, text.size());
    return text::uppercased(text.substr(0, length)) + text.substr(length);
}

ActionSummary::Skipped skip(const std::string& id, std::string reason) {
    return ActionSummary::Skipped{id, std::move(reason), std::nullopt};
}

// Why an item is skipped whose label, file or Trash place does not pass as an operand of launchctl or the move.
std::string notHandedOverSafely() {
    return tr("its label or file name cannot be handed to launchctl safely",
              "sein Label oder Dateiname kann launchctl nicht sicher übergeben werden");
}

// Built from the label alone, for example "launchd:com.example.helper", so files with the same
// label share one id. plan() uses it for commands and skipped entries alike.
std::string launchdID(const LaunchItem& item) { return "launchd:" + item.label; }

} // namespace

LaunchItems::LaunchItems(fs::path launchctl, LaunchdFolders folders, std::uint32_t uid, ProcessRunner runner)
    : launchctl_(std::move(launchctl)), folders_(std::move(folders)), uid_(uid), runner_(std::move(runner)) {}

LaunchItems LaunchItems::fromContext(const Context& context) {
    // The real user id picks the gui domain that is asked about. Each launchctl call gets 20
    // seconds.
    return LaunchItems(context.tools.launchctl, context.launchd, static_cast<std::uint32_t>(::getuid()),
                       ProcessRunner(ExecutableLocator::fromContext(context), ProcessRunner::Duration(20)));
}

// list() reads the folders in this order, and its stable sort keeps it between items of equal
// owner and label.
std::vector<LaunchItems::Folder> LaunchItems::folders() const {
    return {{folders_.userAgents, LaunchItem::Scope::user},
            {folders_.allUsersAgents, LaunchItem::Scope::allUsers},
            {folders_.systemDaemons, LaunchItem::Scope::system}};
}

// Agents for all users are loaded into the login session of each user, so they share the gui
// domain with the user's own: "gui/501" for user 501. Only daemons belong to "system".
std::string LaunchItems::domain(LaunchItem::Scope scope, std::uint32_t uid) {
    return scope == LaunchItem::Scope::system ? "system" : "gui/" + std::to_string(uid);
}

LaunchItemList LaunchItems::list(Date now) const {
    const std::string gui = domain(LaunchItem::Scope::user, uid_);
    const Operand guiDomain = Operand::name(gui);
    const Operand systemDomain = Operand::name("system");
    // The answers are read by position below, so this order and the indexes 0 to 3 must change
    // together.
    const std::vector<CommandArguments> questions = {
        {"print", guiDomain}, {"print", systemDomain}, {"print-disabled", guiDomain}, {"print-disabled", systemDomain}};
    // Sized before the tasks start: each one writes its own element, so no lock is needed and the
    // vector never moves under them.
    std::vector<std::string> answers(questions.size());
    {
        // The tasks hold references to the vectors above, so the group lives in an inner block
        // that ends before the answers are read.
        TaskGroup<std::size_t> group(runner_.runStop);
        for (std::size_t i = 0; i < questions.size(); ++i)
            group.spawn([this, &questions, &answers, i](StopToken) {
                answers[i] = LaunchControl::ask(runner_, launchctl_, questions[i]);
                return i;
            });
        // The body is empty because the tasks have stored their answers themselves; the loop is
        // there to wait for them all.
        while (group.next()) {
        }
    }
    const auto guiLoaded = parseServices(answers[0]);
    const auto systemLoaded = parseServices(answers[1]);
    const auto guiDisabled = parseDisabled(answers[2]);
    const auto systemDisabled = parseDisabled(answers[3]);

    LaunchItemList result;
    for (const auto& folder : folders()) {
        bool system = folder.scope == LaunchItem::Scope::system;
        // Hidden files count too, so a property list whose name begins with a dot is listed.
        auto listing = FolderListing::list(folder.path, FolderListing::Hidden::included, FolderListing::Order::byName);
        for (const auto& name : listing.names) {
            if (!text::endsWith(name, ".plist")) continue;
            fs::path file = folder.path / name;
            std::error_code error;
            // A link is an entry like a file (launchd reads what it points to); anything else that is no
            // regular file cannot be a property list.
            auto type = fs::symlink_status(file, error).type();
            // symlink_status() looks at the link itself, so a link whose target is gone still gets
            // an entry. A folder named like a property list does not.
            if (error || (type != fs::file_type::regular && type != fs::file_type::symlink)) continue;
            // Both agent folders are matched with the answers for the gui domain, the daemons with
            // those for the system domain.
            result.items.push_back(item(file, folder.scope, PropertyListDictionary::fromFile(file),
                                        system ? systemLoaded : guiLoaded, system ? systemDisabled : guiDisabled));
        }
    }
    // Sorts by owner without regard to letter case, then by label byte for byte.
    std::stable_sort(result.items.begin(), result.items.end(), [](const LaunchItem& a, const LaunchItem& b) {
        std::string ownerA = text::lowercased(a.owner), ownerB = text::lowercased(b.owner);
        if (ownerA != ownerB) return ownerA < ownerB;
        return a.label < b.label;
    });
    result.generatedAt = now;
    return result;
}

// Reads the rows between "services = {" and the next line that holds just "}"; the output has
// other blocks, which are passed over. The row "0 78 com.example.helper" gives a loaded service
// without a process and with last status 78. Text without such a block gives an empty map.
std::map<std::string, LaunchItems::Loaded> LaunchItems::parseServices(std::string_view text) {
    // The label runs to the end of the line and may hold blanks; white space behind it is dropped.
    static const Regex row(R"(^\s*(?<pid>-?[0-9]+)\s+(?<status>\S+)\s+(?<label>\S.*?)\s*$)");
    std::map<std::string, Loaded> loaded;
    bool open = false;
    for (const auto& line : text::split(text, "\n")) {
        if (!open) {
            open = text::trimmedOf(line, " \t") == "services = {";
            continue;
        }
        if (text::trimmedOf(line, " \t") == "}") break;
        auto match = row.firstMatch(line);
        if (!match) continue;
        Loaded entry;
        // A process number below 1 is dropped, so an entry without pid means loaded but not
        // running.
        if (auto pid = numbers::decimal(*match->named("pid")); pid && *pid >= 1) entry.pid = pid;
        entry.lastExitStatus = numbers::decimal(*match->named("status"));
        loaded[*match->named("label")] = entry;
    }
    return loaded;
}

// Needs no block search, as the quoted label followed by an arrow marks a row. A row with
// "com.example.helper" => disabled gives true, as does the word true; any other word gives false.
// That false is kept on purpose in the map, because item() lets it overrule the file.
std::map<std::string, bool> LaunchItems::parseDisabled(std::string_view text) {
    static const Regex row(R"re(^\s*"(?<label>[^"]+)"\s*=>\s*(?<value>\w+))re");
    std::map<std::string, bool> flags;
    for (const auto& line : text::split(text, "\n", true)) {
        auto match = row.firstMatch(line);
        if (!match) continue;
        std::string value = *match->named("value");
        flags[*match->named("label")] = value == "disabled" || value == "true";
    }
    return flags;
}

// Joins one property list with what launchctl said about its domain. The maps are looked up by
// label, so the label has to be settled first.
LaunchItem LaunchItems::item(const fs::path& file, LaunchItem::Scope scope, const PropertyListDictionary& plist,
                             const std::map<std::string, Loaded>& loaded, const std::map<std::string, bool>& disabled) {
    LaunchItem item;
    // A list without a label goes by its file name: "com.example.helper.plist" gives
    // "com.example.helper".
    item.label = plist.string("Label").value_or(file.stem().string());
    item.scope = scope;
    item.file = file.string();
    auto programArguments = plist.strings("ProgramArguments").value_or(std::vector<std::string>{});
    item.program = plist.string("Program");
    // An explicit Program wins; otherwise the first of the ProgramArguments is the program.
    if (!item.program && !programArguments.empty()) item.program = programArguments.front();
    // The first element is the program's own name by convention, so it is left out of the
    // arguments even when Program is given.
    if (programArguments.size() > 1) item.arguments.assign(programArguments.begin() + 1, programArguments.end());
    if (plist.isEmpty()) {
        // Nothing can be said of the program of a list that could not be read.
        item.unreadable = true;
    } else if (!item.program) {
        item.programMissing = true;
    } else if (text::startsWith(*item.program, "/")) {
        // Only absolute paths are looked up; a bare name is not reported missing. With an error
        // code exists() does not throw, and a path that cannot be examined counts as missing.
        std::error_code error;
        item.programMissing = !fs::exists(*item.program, error);
    }
    // KeepAlive is either a boolean or a dictionary of conditions; a dictionary with at least one
    // condition counts as on.
    item.keepAlive = plist.boolean("KeepAlive").value_or(!plist.dictionary("KeepAlive").isEmpty());
    item.runAtLoad = plist.boolean("RunAtLoad").value_or(false);
    // launchd keeps its switch outside the property list, and that switch wins: a file with
    // Disabled set to true is still on when launchctl reports it enabled. The file's own key
    // counts only for labels launchctl does not name.
    if (auto flag = disabled.find(item.label); flag != disabled.end())
        item.disabled = flag->second;
    else
        item.disabled = plist.boolean("Disabled").value_or(false);
    // Needs the program settled above, since the owner may be read from its path.
    auto facts = owner(item.label, item.program);
    item.owner = facts.name;
    item.appPath = facts.app;
    item.packageId = facts.packageId;
    item.kind = facts.kind;
    // A label that is missing from the answer leaves the item as not loaded, without process or
    // exit status.
    if (auto entry = loaded.find(item.label); entry != loaded.end()) {
        item.loaded = true;
        item.pid = entry->second.pid;
        item.lastExitStatus = entry->second.lastExitStatus;
    }
    item.schedule = schedule(plist);
    item.logPath = plist.string("StandardOutPath");
    item.errorLogPath = plist.string("StandardErrorPath");
    return item;
}

// Gives one text for what starts the item, taking the first rule that fits when a list has several
// such keys.
std::optional<std::string> LaunchItems::schedule(const PropertyListDictionary& plist) {
    // An interval of 0 or below starts nothing; such a list falls through to the other rules.
    if (auto interval = plist.integer("StartInterval"); interval && *interval > 0) {
        // The largest unit that divides evenly is used: 7200 gives "every 2 h", 5400 gives "every
        // 90 min" and 45 gives "every 45 s".
        std::int64_t n = *interval;
        if (n % 3600 == 0) {
            std::string hours = std::to_string(n / 3600);
            return tr("every " + hours + " h", "alle " + hours + " h");
        }
        if (n % 60 == 0) {
            std::string minutes = std::to_string(n / 60);
            return tr("every " + minutes + " min", "alle " + minutes + " min");
        }
        std::string seconds = std::to_string(n);
        return tr("every " + seconds + " s", "alle " + seconds + " s");
    }
    // From here on only the presence of a key counts; its times, paths or names are not read.
    if (plist.has("StartCalendarInterval")) return tr("on a schedule", "zeitgesteuert");
    if (plist.has("WatchPaths") || plist.has("QueueDirectories")) return tr("when files change", "bei Dateiänderungen");
    if (plist.has("Sockets") || plist.has("MachServices")) return tr("on demand", "bei Bedarf");
    return std::nullopt;
}

// Tries the label's fixed names first, then the program's path, and falls back to the vendor part
// of the label. The kind matters beyond display, because plan() refuses two of them.
LaunchItems::Owner LaunchItems::owner(const std::string& label, const std::optional<std::string>& program) {
    const std::string homebrewPrefix = "homebrew.mxcl.";
    if (text::startsWith(label, homebrewPrefix)) {
        // "homebrew.mxcl.redis" gives the owner "Homebrew redis" and the package "brew:redis".
        std::string formula = label.substr(homebrewPrefix.size());
        return {"Homebrew " + formula, std::nullopt, "brew:" + formula, LaunchItem::Kind::homebrewService};
    }
    if (label == BackgroundAgent::label)
        return {"Brindlewick", std::nullopt, std::nullopt, LaunchItem::Kind::brindleWick};
    if (program) {
        // The first match is the outermost bundle: for
        // "/Applications/Foo.app/Contents/Helpers/Bar.app/Contents/MacOS/Bar" the owner is Foo.
        // Adding 4 keeps ".app" and drops the slash.
        if (auto app = program->find(".app/"); app != std::string::npos) {
            std::string bundle = program->substr(0, app + 4);
            return {fs::path(bundle).stem().string(), bundle, "app:" + bundle, LaunchItem::Kind::other};
        }
        // The formula is the folder right below the Cellar, 8 being the length of "/Cellar/".
        // "/opt/homebrew/Cellar/node/22/bin/node" gives node. The kind stays other, so plan() can
        // switch such an item, unlike a homebrew.mxcl one.
        if (auto cellar = program->find("/Cellar/"); cellar != std::string::npos) {
            std::string formula;
            for (const auto& piece : text::split(std::string_view(*program).substr(cellar + 8), "/", true)) {
                formula = piece;
                break;
            }
            return {"Homebrew " + formula, std::nullopt, "brew:" + formula, LaunchItem::Kind::other};
        }
    }
    return {vendor(label), std::nullopt, std::nullopt, LaunchItem::Kind::other};
}

// Takes the second part of a reversed domain name: "com.example.helper" gives "Example". A label
// with a single part or an unlisted first part, such as "example.helper", is returned whole, which
// title() recognises.
std::string LaunchItems::vendor(const std::string& label) {
    static const std::set<std::string> generic = {"com", "org", "net", "io",  "ai", "at", "de",
                                                  "ch",  "co",  "app", "dev", "us", "uk", "me"};
    auto parts = text::split(label, ".", true);
    if (parts.size() < 2 || !generic.count(text::lowercased(parts[0]))) return label;
    const std::string& second = parts[1];
    // A capital letter shows that the name has its own spelling, which is then kept.
    if (text::lowercased(second) != second) return second;
    return withCapitalFirst(second);
}

// One action can lead to two commands, so the text goes by the command's first word. Switching off
// a loaded item reads "Switching off …" and then "Stopping … now". The action only decides between
// the two wordings for bootout, and a first word that matches none is taken as the move to the
// Trash.
std::string LaunchItems::title(Action action, const LaunchItem& item, const std::vector<std::string>& arguments) {
    // The owner is added in brackets only when it says more than the label.
    std::string name = item.owner == item.label ? item.label : item.label + " (" + item.owner + ")";
    name = text::forTerminal(name);
    std::string first = arguments.empty() ? std::string() : arguments.front();
    if (first == "disable") return tr("Switching off " + name, "Schalte " + name + " aus");
    if (first == "bootout" && action == Action::remove) return tr("Stopping " + name, "Stoppe " + name);
    if (first == "bootout") return tr("Stopping " + name + " now", "Stoppe " + name + " jetzt");
    if (first == "enable") return tr("Switching on " + name, "Schalte " + name + " ein");
    if (first == "bootstrap") return tr("Loading " + name, "Lade " + name);
    std::string file = text::forTerminal(fs::path(item.file).filename().string());
    return tr("Moving " + file + " to the Trash", "Lege " + file + " in den Papierkorb");
}

// Gives each item its commands or a skipped entry with the reason. The checks on kind, place and
// name come before the action is looked at, so they hold for all three actions.
ActionPlanner::Plan LaunchItems::plan(Action action, const std::vector<LaunchItem>& items, std::uint32_t uid,
                                      const PlanSetting& setting) {
    ActionPlanner::Plan plan;
    // Shared by all items of the plan: nothing is moved while planning, so two files of the same
    // name from different folders could otherwise be given the same Trash place.
    std::set<fs::path> reservedInTrash;
    for (const auto& item : items) {
        const std::string id = launchdID(item);
        if (item.kind == LaunchItem::Kind::homebrewService) {
            plan.skipped.push_back(skip(id, tr("a Homebrew service – switch it under Services (brindlewick services)",
                                               "ein Homebrew-Dienst – unter Dienste schalten (brindlewick services)")));
            continue;
        }
        if (item.kind == LaunchItem::Kind::brindleWick) {
            plan.skipped.push_back(
                skip(id, tr("Brindlewick's background check – switch it in Settings ▸ Background",
                            "Brindlewicks Hintergrundprüfung – in den Einstellungen unter Hintergrund schalten")));
            continue;
        }
        // Only a property list that lies in the launchd folder of its scope is ever switched or moved.
        const fs::path file(item.file);
        const fs::path& folder = item.scope == LaunchItem::Scope::user       ? setting.folders.userAgents
                                 : item.scope == LaunchItem::Scope::allUsers ? setting.folders.allUsersAgents
                                                                             : setting.folders.systemDaemons;
        // The path is put together again from the folder and the bare file name and must come out
        // the same. "/Library/LaunchAgents/old/a.plist" would become
        // "/Library/LaunchAgents/a.plist" and is therefore skipped.
        if (!file.is_absolute() || folder / file.filename() != file || !text::endsWith(item.file, ".plist")) {
            plan.skipped.push_back(
                skip(id, tr("not a property list of a launchd folder", "keine Property-List eines launchd-Ordners")));
            continue;
        }
        const std::string domainText = domain(item.scope, uid);
        auto label = Operand::tryName(item.label);
        std::optional<Operand> fileOperand;
        // Unlike tryName(), path() reports a refusal by throwing; it is turned into an empty value
        // so that both are handled in one place.
        try {
            fileOperand = Operand::path(file);
        } catch (const LocalizedError&) {
        }
        if (!label || !fileOperand) {
            plan.skipped.push_back(skip(id, notHandedOverSafely()));
            continue;
        }
        const Operand domainOperand = Operand::name(domainText);
        // Has the form "gui/501/com.example.helper". The bootstrap command takes domain and file
        // instead, as launchd does not know the label before loading.
        const Operand target = Operand::joined(domainOperand, "/", *label);
        // Agents for all users need no root here, because they are switched in the user's own gui
        // domain; moving their file is another matter, see remove.
        const PrivilegeRequirement launchctlPrivilege =
            item.scope == LaunchItem::Scope::system ? PrivilegeRequirement::root : PrivilegeRequirement::none;
        // The title is worked out from the arguments, so they have to be set before it.
        auto add = [&](const fs::path& executable, const CommandArguments& arguments, PrivilegeRequirement privilege) {
            PlannedCommand command;
            command.manager = item.appPath ? ManagerKind::app : ManagerKind::bin;
            command.executable = executable;
            command.arguments = arguments;
            command.privilege = privilege;
            command.packageIDs = {id};
            command.title = title(action, item, command.arguments.words());
            plan.commands.push_back(std::move(command));
        };
        try {
            switch (action) {
            case Action::disable:
                // An item that is switched off but still loaded is not done yet and goes on to the
                // commands.
                if (item.disabled && !item.loaded) {
                    plan.skipped.push_back(skip(id, tr("already off", "bereits aus")));
                    break;
                }
                // Both commands are needed: disable holds for later logins but leaves a loaded
                // service alone, and bootout ends the loaded one but would not last.
                add(setting.launchctl, {"disable", target}, launchctlPrivilege);
                if (item.loaded) add(setting.launchctl, {"bootout", target}, launchctlPrivilege);
                break;
            case Action::enable:
                if (!item.disabled && item.loaded) {
                    plan.skipped.push_back(skip(id, tr("already on", "bereits an")));
                    break;
                }
                // Must come before bootstrap, since launchd refuses to load a service that is
                // disabled. An item that is enabled but not loaded needs the bootstrap alone.
                if (item.disabled) add(setting.launchctl, {"enable", target}, launchctlPrivilege);
                if (!item.loaded)
                    add(setting.launchctl, {"bootstrap", domainOperand, *fileOperand}, launchctlPrivilege);
                break;
            case Action::remove: {
                // Destination and arguments are worked out before a command is added, so a Trash
                // place that is refused by an exception leaves no lone bootout in the plan.
                fs::path destination = TrashDestination::path(file, setting.now, setting.home, &reservedInTrash);
                CommandArguments move = TrashDestination::moveArguments(fileOperand->text(), destination);
                // Unloaded before its file goes, so that the service does not run on without its
                // property list.
                if (item.loaded) add(setting.launchctl, {"bootout", target}, launchctlPrivilege);
                add(TrashDestination::mover, move,
                    item.scope == LaunchItem::Scope::user ? PrivilegeRequirement::none : PrivilegeRequirement::root);
                // Refers to the move just added, so it has to follow that call directly; the
                // bootout does not act on the file.
                plan.commands.back().actsOn = {ActedPath::observed(fileOperand->text())};
                break;
            }
            }
        } catch (const LocalizedError&) {
            // A Trash place that cannot be named safely (the home folder's own path fails the checks).
            plan.skipped.push_back(skip(id, notHandedOverSafely()));
        }
    }
    return plan;
}

// Takes the paths from the property list, output before errors, and leaves out those it does not
// name.
ServiceLog LaunchItems::log(const LaunchItem& item, std::size_t lines) {
    std::vector<std::string> paths;
    if (item.logPath) paths.push_back(*item.logPath);
    if (item.errorLogPath) paths.push_back(*item.errorLogPath);
    return ServiceLog{item.label, LogTail::files(paths, lines)};
}

} // namespace brindlewick

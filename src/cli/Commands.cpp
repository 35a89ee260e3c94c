#include "cli/Commands.hpp"

#include "cli/AdoptCommands.hpp"
#include "cli/AskpassCommand.hpp"
#include "cli/AuditCommands.hpp"
#include "cli/AutoupdateCommands.hpp"
#include "cli/BackgroundCommands.hpp"
#include "cli/AutostartCommands.hpp"
#include "cli/ChangesCommand.hpp"
#include "cli/CleanupCommand.hpp"
#include "cli/CheckCommand.hpp"
#include "cli/CommandLine.hpp"
#include "cli/CompareCommand.hpp"
#include "cli/ConflictsCommands.hpp"
#include "cli/DoctorCommands.hpp"
#include "cli/DiskCommand.hpp"
#include "cli/EditCommands.hpp"
#include "cli/ExportCommand.hpp"
#include "cli/GuideCommand.hpp"
#include "cli/HistoryCommand.hpp"
#include "cli/ImportCommand.hpp"
#include "cli/InfoCommand.hpp"
#include "cli/InstallCommand.hpp"
#include "cli/LeftoversCommand.hpp"
#include "cli/LibraryCommands.hpp"
#include "cli/ManagersCommands.hpp"
#include "cli/NpxCacheCommand.hpp"
#include "cli/PinCommands.hpp"
#include "cli/RemedyCommand.hpp"
#include "cli/ResumeCommand.hpp"
#include "cli/ScanCommand.hpp"
#include "cli/SearchCommand.hpp"
#include "cli/ServicesCommands.hpp"
#include "cli/UninstallCommand.hpp"
#include "cli/UnusedCommand.hpp"
#include "cli/UpdateCommand.hpp"
#include "cli/VersionCommands.hpp"
#include "cli/WhyCommand.hpp"

namespace brindlewick {

// The one registration table. Commands appear in the root's help in this order, which is fixed:
//   scan, managers, info, search, install, versions, reinstall, rollback, link, unlink, adoptable, adopt,
//   migrate, audit, services, autostart, leftovers, disk, conflicts, doctor, history, note, notes, profile,
//   library, reason, extras, variants, tap, changes, check, background, update, update-managers, uninstall,
//   dependents, cleanup, unused, export, import, pin, unpin, pins, autoupdate, why, compare, licenses,
//   npx-cache, resume, remedy, guide, askpass.
// To add a command: write `void registerXCommand(CommandLine&, cli::App& root)` beside the command (it
// calls commandLine.addCommand, or addGroup for a command with subcommands and a default), include its
// header above and put its line, with the command's name, into the table at its place in that order. Only
// commands that exist are listed. `scan` is the root's default subcommand (see Brindlewick.cpp); its line goes first.
const std::vector<NamedRegistration>& commandRegistrations() {
    static const std::vector<NamedRegistration> table = {
        {"scan", registerScanCommand},
        {"managers", registerManagersCommand},
        {"info", registerInfoCommand},
        {"search", registerSearchCommand},
        {"install", registerInstallCommand},
        {"versions", registerVersionsCommand},
        {"reinstall", registerReinstallCommand},
        {"rollback", registerRollbackCommand},
        {"link", registerLinkCommand},
        {"unlink", registerUnlinkCommand},
        {"adoptable", registerAdoptableCommand},
        {"adopt", registerAdoptCommand},
        {"migrate", registerMigrateCommand},
        {"audit", registerAuditCommand},
        {"services", registerServicesCommand},
        {"autostart", registerAutostartCommand},
        {"leftovers", registerLeftoversCommand},
        {"disk", registerDiskCommand},
        {"conflicts", registerConflictsCommand},
        {"doctor", registerDoctorCommand},
        {"history", registerHistoryCommand},
        {"note", registerNoteCommand},
        {"notes", registerNotesCommand},
        {"profile", registerProfileCommand},
        {"library", registerLibraryCommand},
        {"reason", registerReasonCommand},
        {"extras", registerExtrasCommand},
        {"variants", registerVariantsCommand},
        {"tap", registerTapCommand},
        {"changes", registerChangesCommand},
        {"check", registerCheckCommand},
        {"background", registerBackgroundCommand},
        {"update", registerUpdateCommand},
        {"update-managers", registerUpdateManagersCommand},
        {"uninstall", registerUninstallCommand},
        {"dependents", registerDependentsCommand},
        {"cleanup", registerCleanupCommand},
        {"unused", registerUnusedCommand},
        {"export", registerExportCommand},
        {"import", registerImportCommand},
        {"pin", registerPinCommand},
        {"unpin", registerUnpinCommand},
        {"pins", registerPinsCommand},
        {"autoupdate", registerAutoupdateCommand},
        {"why", registerWhyCommand},
        {"compare", registerCompareCommand},
        {"licenses", registerLicensesCommand},
        {"npx-cache", registerNpxCacheCommand},
        {"resume", registerResumeCommand},
        {"remedy", registerRemedyCommand},
        {"guide", registerGuideCommand},
        {"askpass", registerAskpassCommand},
    };
    return table;
}

} // namespace brindlewick

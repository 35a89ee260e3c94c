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
// header above and put its line into the table at its place in that order. Only commands that exist are
// listed. `scan` is the root's default subcommand (see Brindlewick.cpp); its line goes first.
const std::vector<CommandRegistration>& commandRegistrations() {
    static const std::vector<CommandRegistration> table = {
        registerScanCommand,
        registerManagersCommand,
        registerInfoCommand,
        registerSearchCommand,
        registerInstallCommand,
        registerVersionsCommand,
        registerReinstallCommand,
        registerRollbackCommand,
        registerLinkCommand,
        registerUnlinkCommand,
        registerAdoptableCommand,
        registerAdoptCommand,
        registerMigrateCommand,
        registerAuditCommand,
        registerServicesCommand,
        registerAutostartCommand,
        registerLeftoversCommand,
        registerDiskCommand,
        registerConflictsCommand,
        registerDoctorCommand,
        registerHistoryCommand,
        registerNoteCommand,
        registerNotesCommand,
        registerProfileCommand,
        registerLibraryCommand,
        registerReasonCommand,
        registerExtrasCommand,
        registerVariantsCommand,
        registerTapCommand,
        registerChangesCommand,
        registerCheckCommand,
        registerBackgroundCommand,
        registerUpdateCommand,
        registerUpdateManagersCommand,
        registerUninstallCommand,
        registerDependentsCommand,
        registerCleanupCommand,
        registerUnusedCommand,
        registerExportCommand,
        registerImportCommand,
        registerPinCommand,
        registerUnpinCommand,
        registerPinsCommand,
        registerAutoupdateCommand,
        registerWhyCommand,
        registerCompareCommand,
        registerLicensesCommand,
        registerNpxCacheCommand,
        registerResumeCommand,
        registerRemedyCommand,
        registerGuideCommand,
        registerAskpassCommand,
    };
    return table;
}

} // namespace brindlewick

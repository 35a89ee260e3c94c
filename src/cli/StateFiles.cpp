/*
 * Names the tool's state files in English and German, words the messages about files that could
 * not be read or written, and decides what such a failure does to the action. An unreadable file
 * ends it with exit code 1 unless `yes` was given; unwritten rollback points become a warning in
 * the summary and a status of 1 for the caller to pass on.
 */
#include "cli/StateFiles.hpp"

#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "core/config/ConfigFolder.hpp"
#include "core/history/VersionStore.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

// Every German name here is feminine, because the messages below put "Die" in front of it; a new
// kind of file needs a name that fits.
StateFile StateFile::pins() { return {"pins file", "Pin-Datei"}; }
StateFile StateFile::library() { return {"library file", "Bibliotheksdatei"}; }
StateFile StateFile::rollback() { return {"file of rollback points", "Datei der Rücksetzpunkte"}; }
StateFile StateFile::lastCheck() { return {"file of the last check", "Datei der letzten Prüfung"}; }
StateFile StateFile::journal() { return {"journal of the running action", "Journaldatei der laufenden Aktion"}; }

std::string StateFile::unreadable(const std::filesystem::path& file, const LocalizedError& error) const {
    std::string path = file.string();
    return tr("The " + english + " “" + path + "” could not be read (" + error.message() + ")",
              "Die " + german + " „" + path + "“ konnte nicht gelesen werden (" + error.message() + ")");
}

std::string StateFile::unwritable(const std::filesystem::path& file, const LocalizedError& error) const {
    std::string path = file.string();
    return tr("The " + english + " “" + path + "” could not be written (" + error.message() + ")",
              "Die " + german + " „" + path + "“ konnte nicht geschrieben werden (" + error.message() + ")");
}

void StateFile::stopUnlessYes(const Context& context, const std::filesystem::path& file, const LocalizedError& error,
                              bool yes, const std::string& stopped, const std::string& goingOn) const {
    // `stopped` is a whole sentence with its own full stop, while `goingOn` is a fragment that
    // follows a semicolon and gets its full stop here.
    if (!yes) {
        Console::warning(context, unreadable(file, error) + ". " + stopped);
        throw ExitCodeError(1);
    }
    Console::warning(context, unreadable(file, error) + "; " + goingOn + ".");
}

std::optional<std::int32_t> recordRollbackPoints(const Context& context, ActionSummary& summary,
                                                 const ScanReport& report,
                                                 const std::map<std::string, std::optional<std::string>>& newVersions) {
    VersionStore store(ConfigFolder::resolve(context) / "previous-versions.json", context.now);
    auto failure = store.recordSucceeded(summary, report, newVersions);
    if (!failure) return std::nullopt;
    return rollbackPointsUnwritten(summary, store.fileURL(), *failure);
}

std::int32_t rollbackPointsUnwritten(ActionSummary& summary, const std::filesystem::path& file,
                                     const LocalizedError& error) {
    // The entry goes by the bare file name; the full path is in the message text.
    summary.warnings.push_back(
        ActionSummary::Skipped{file.filename().string(), StateFile::rollback().unwritable(file, error), std::nullopt});
    return 1;
}

} // namespace brindlewick

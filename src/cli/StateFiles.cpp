#include "cli/StateFiles.hpp"

#include "cli/CLIError.hpp"
#include "cli/Console.hpp"
#include "models/L10n.hpp"

namespace brindlewick {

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

void StateFile::stopUnlessYes(const Context& context, const std::filesystem::path& file, const LocalizedError& error,
                              bool yes, const std::string& stopped, const std::string& goingOn) const {
    if (!yes) {
        Console::warning(context, unreadable(file, error) + ". " + stopped);
        throw ExitCodeError(1);
    }
    Console::warning(context, unreadable(file, error) + "; " + goingOn + ".");
}

} // namespace brindlewick

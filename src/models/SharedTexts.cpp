#include "models/SharedTexts.hpp"

#include "models/L10n.hpp"

namespace brindlewick::texts {

std::string confirmationRequired() { return tr("Confirmation required: pass --yes.", "Bestätigung nötig: --yes angeben."); }
std::string nothingToDo() { return tr("Nothing to do.", "Nichts zu tun."); }
std::string nothingWasDone() { return tr("Nothing was done.", "Nichts wurde getan."); }
std::string nothingToInstall() { return tr("Nothing to install.", "Nichts zu installieren."); }
std::string notRunCancelled() { return tr("not run (cancelled)", "nicht ausgeführt (abgebrochen)"); }
std::string noScannerAvailable() { return tr("No scanner is available.", "Kein Scanner verfügbar."); }
std::string searchFailed() { return tr("The search failed.", "Die Suche ist fehlgeschlagen."); }
std::string onlyShowTheCommands() { return tr("Only show the commands.", "Nur die Befehle anzeigen."); }
std::string onlyShowTheCommand() { return tr("Only show the command.", "Nur den Befehl anzeigen."); }
std::string onlyShowWhatWouldRun() { return tr("Only show what would run.", "Nur zeigen, was laufen würde."); }
std::string packageIDsExample() { return tr("Package IDs, e.g. brew:wget.", "Paket-IDs, z. B. brew:wget."); }

} // namespace brindlewick::texts

/*
 * Answers each shared text through tr, which gets the English wording first and the German second.
 * Nothing is cached here: each call asks tr again, so a string kept by a caller stays in the
 * language it was fetched in.
 */
#include "models/SharedTexts.hpp"

#include "models/L10n.hpp"

namespace brindlewick::texts {

// The option name stands literally in both wordings, so renaming it means changing both.
std::string confirmationRequired() {
    return tr("Confirmation required: pass --yes.", "Bestätigung nötig: --yes angeben.");
}
std::string nothingToDo() { return tr("Nothing to do.", "Nichts zu tun."); }
std::string nothingWasDone() { return tr("Nothing was done.", "Nichts wurde getan."); }
std::string nothingToInstall() { return tr("Nothing to install.", "Nichts zu installieren."); }
// Lower case and no full stop: a fragment to set beside a command, unlike the full sentences
// around it.
std::string notRunCancelled() { return tr("not run (cancelled)", "nicht ausgeführt (abgebrochen)"); }
std::string noScannerAvailable() { return tr("No scanner is available.", "Kein Scanner verfügbar."); }
std::string searchFailed() { return tr("The search failed.", "Die Suche ist fehlgeschlagen."); }
std::string onlyShowTheCommands() { return tr("Only show the commands.", "Nur die Befehle anzeigen."); }
// Singular and plural are whole sentences of their own because German changes article and noun
// together: "die Befehle", "den Befehl".
std::string onlyShowTheCommand() { return tr("Only show the command.", "Nur den Befehl anzeigen."); }
std::string onlyShowWhatWouldRun() { return tr("Only show what would run.", "Nur zeigen, was laufen würde."); }
std::string packageIDsExample() { return tr("Package IDs, e.g. brew:wget.", "Paket-IDs, z. B. brew:wget."); }
std::string passAtLeastOnePackageID() {
    return tr("Pass at least one package ID.", "Mindestens eine Paket-ID angeben.");
}
std::string packageID() { return tr("Package ID.", "Paket-ID."); }
std::string packageIDs() { return tr("Package IDs.", "Paket-IDs."); }
std::string onlyShowWhatWouldBeInstalled() {
    return tr("Only show what would be installed (with --json: an ImportPlan object).",
              "Nur zeigen, was installiert würde (mit --json: ein ImportPlan-Objekt).");
}
std::string numberOfLines() { return tr("Number of lines.", "Anzahl Zeilen."); }
std::string notChecked() { return tr("not checked", "nicht geprüft"); }
std::string noUseRecorded() { return tr("no use recorded", "keine Nutzung erfasst"); }
std::string notInstalledAfterTheInstall() {
    return tr("not installed after the install", "nach der Installation nicht installiert");
}
// This text and the next lack a subject; the path has to be printed before them.
std::string doesNotExist() { return tr("does not exist", "existiert nicht"); }
std::string isAFileNotAFolder() { return tr("is a file, not a folder", "ist eine Datei, kein Ordner"); }

} // namespace brindlewick::texts

#pragma once
// The texts that more than one part of the program prints, each written once in English and German and
// answered in the current language: a rewording changes every place that shows it, and tests assert the
// same words.
#include <string>

namespace brindlewick::texts {

// An action that needs an answer got none: no --yes, and no terminal to ask on (or --json).
std::string confirmationRequired();
// An action whose plan holds no command.
std::string nothingToDo();
// A question answered no.
std::string nothingWasDone();
// An install or import with every package already there.
std::string nothingToInstall();
// A planned command the stop reached before it started.
std::string notRunCancelled();
// A search or scan that has no adapter to ask.
std::string noScannerAvailable();
// A search in which no manager answered.
std::string searchFailed();
// Help of --dry-run where several commands would run.
std::string onlyShowTheCommands();
// Help of --dry-run where one command would run.
std::string onlyShowTheCommand();
// Help of --dry-run of an action with its own steps.
std::string onlyShowWhatWouldRun();
// Help of a package-ID argument.
std::string packageIDsExample();
// A command that acts on packages given none.
std::string passAtLeastOnePackageID();
// Help of an argument that takes one package ID.
std::string packageID();
// Help of an argument that takes several package IDs.
std::string packageIDs();
// Help of --dry-run of an install from a list of packages.
std::string onlyShowWhatWouldBeInstalled();
// Help of a log command's --lines.
std::string numberOfLines();
// A package whose newer versions its manager was not asked for (or could not tell).
std::string notChecked();
// A package that no use of was found for.
std::string noUseRecorded();
// A package the listing after its install does not show.
std::string notInstalledAfterTheInstall();
// A search path entry that is not there.
std::string doesNotExist();
// A search path entry that is a file.
std::string isAFileNotAFolder();

} // namespace brindlewick::texts

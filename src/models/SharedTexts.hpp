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

} // namespace brindlewick::texts

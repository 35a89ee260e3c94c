#pragma once
// The library's commands: `note` (write, show or remove the note of a package), `notes` (all notes),
// `library` (notes and profiles as JSON) and the `profile` group (list, show, create, rename, delete, add,
// remove, install). They reach library.json only through LibraryStore; only `profile show` scans and only
// `profile install` acts on packages (through the `install` command).
namespace brindlewick::cli {
class App;
} // namespace brindlewick::cli

namespace brindlewick {

class CommandLine;

void registerNoteCommand(CommandLine& commandLine, cli::App& root);
void registerNotesCommand(CommandLine& commandLine, cli::App& root);
void registerProfileCommand(CommandLine& commandLine, cli::App& root);
void registerLibraryCommand(CommandLine& commandLine, cli::App& root);

} // namespace brindlewick

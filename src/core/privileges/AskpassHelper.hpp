#pragma once
// The password helper handed to managers that call sudo themselves, when there is no terminal: a two-line
// script in a private folder that replaces itself with this tool's hidden `askpass` command. sudo finds it
// through SUDO_ASKPASS.
#include <filesystem>

namespace brindlewick {

class AskpassHelper {
  public:
    // Creates "<temporaryFolder>/brindlewick-askpass-<UUID>" (mode 0700; the parent is not created) and the
    // script "askpass" in it (mode 0700). Throws std::filesystem::filesystem_error or FileError on failure.
    AskpassHelper(const std::filesystem::path& temporaryFolder, const std::filesystem::path& cliExecutable);

    // The script text: "#!/bin/sh", then exec of the tool (path in single quotes) with "askpass" "$@".
    static std::string script(const std::filesystem::path& cliExecutable);

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& scriptPath() const { return scriptPath_; }
    // Deletes the folder with everything in it; failures are ignored.
    void remove() const;

  private:
    std::filesystem::path directory_;
    std::filesystem::path scriptPath_;
};

} // namespace brindlewick

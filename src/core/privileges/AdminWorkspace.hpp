#pragma once
// The private folder of one command run through the administrator dialog: the script that runs it as root,
// the log its output is appended to, and the file its exit status is written to.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brindlewick {

class AdminWorkspace {
  public:
    // Creates "<temporaryFolder>/brindlewick-<UUID>" (mode 0700), an empty "output.log" (0644) and "run.sh"
    // (0700). Throws on failure of the folder or the script.
    AdminWorkspace(const std::filesystem::path& temporaryFolder, const std::filesystem::path& executable,
                   const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment);

    // The script: "#!/bin/sh", "cd /", one "export NAME='value'" line per variable sorted by name (names that
    // are not plain shell names are left out), the quoted command with its output appended to the log and
    // standard input from /dev/null, then "echo $? > '<status>'". No final line break.
    static std::string script(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                              const std::map<std::string, std::string>& environment,
                              const std::filesystem::path& logPath, const std::filesystem::path& statusPath);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path scriptPath() const { return directory_ / "run.sh"; }
    std::filesystem::path logPath() const { return directory_ / "output.log"; }
    std::filesystem::path statusPath() const { return directory_ / "status"; }

    // The status the script wrote: a decimal 32-bit integer after trimming white space; nothing when the
    // file is missing, unreadable, empty or not such a number.
    std::optional<std::int32_t> readStatus() const;
    // Deletes the folder with everything in it; failures are ignored.
    void remove() const;

  private:
    std::filesystem::path directory_;
};

// Creates a folder with mode 0700 whatever the umask; its parent is not created. Throws filesystem_error.
void createPrivateFolder(const std::filesystem::path& folder);

} // namespace brindlewick

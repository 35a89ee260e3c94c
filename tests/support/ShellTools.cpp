/*
 * Links cat and sleep into a folder and builds a two-folder PATH from it, with the fakes' bin
 * before the tools.
 */
#include "ShellTools.hpp"

#include <system_error>

namespace brindlewick::testing {

std::filesystem::path linkShellTools(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const char* tool : {"cat", "sleep"}) {
        for (const char* base : {"/bin/", "/usr/bin/"}) {
            std::filesystem::path source = std::string(base) + tool;
            std::error_code error;
            if (!std::filesystem::exists(source, error)) continue;
            // The error is ignored, so a link that already exists stays and the call can be
            // repeated for one folder.
            std::filesystem::create_symlink(source, folder / tool, error);
            break;
        }
    }
    return folder;
}

std::string fakeProgramPath(const std::filesystem::path& dir) {
    return (dir / "bin").string() + ":" + linkShellTools(dir / "tools").string();
}

} // namespace brindlewick::testing

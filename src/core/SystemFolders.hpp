#pragma once
// The system's own folders on a Mac, named here and nowhere else: the Applications and Library folders for
// all users, Homebrew's two prefixes and MacPorts'. The Context carries one; the program entry keeps these
// defaults and tests put temporary folders in their place. Never taken from the environment: nothing may
// redirect what a privileged program acts on.
#include <filesystem>

namespace brindlewick {

struct SystemFolders {
    // The Applications folder of all users.
    std::filesystem::path applications = "/Applications";
    // The Library folder of all users (frameworks, Java runtimes, the Command Line Tools, receipts).
    std::filesystem::path library = "/Library";
    // Homebrew's prefix on Apple silicon.
    std::filesystem::path homebrew = "/opt/homebrew";
    // Homebrew's prefix on Intel, also where installers such as Go's and .NET's put their files.
    std::filesystem::path usrLocal = "/usr/local";
    // MacPorts' prefix.
    std::filesystem::path macPorts = "/opt/local";
};

} // namespace brindlewick

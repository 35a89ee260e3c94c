#pragma once
// What an adapter knows about the paths and command names of one installed package: enough to tell whether,
// when and how much it is used, how big it is and when it was installed.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

struct UsageHints {
    // The package's program files; their access times can show use.
    std::vector<std::filesystem::path> executables;
    // Command names looked for in shell histories.
    std::vector<std::string> commands;
    // Application bundles that belong to the package.
    std::vector<std::filesystem::path> apps;
    // Files and folders whose sizes add up to the package's disk use.
    std::vector<std::filesystem::path> sizePaths;
    // A file or folder whose date stands for the moment of installation.
    std::optional<std::filesystem::path> installMarker;

    // The "date added" the system's metadata index knows for an application bundle, or nothing. The index
    // exists on macOS only; elsewhere, and when no reader is given, bundles count by their creation date.
    using DateAddedReader = std::function<std::optional<Date>(const std::filesystem::path&)>;

    // The first date found among the install marker, the size paths and the apps, in that order: a path
    // whose extension is exactly ".app" counts from its date added when the reader knows one, every path
    // from its file-system creation date otherwise. Unreadable paths are passed over; nothing when no
    // candidate gives a date. Executables are never candidates.
    std::optional<Date> installDate(const DateAddedReader& dateAdded = nullptr) const;

    // True when executables, apps or commands hold anything; size paths and the marker do not count.
    bool canJudgeUsage() const { return !executables.empty() || !apps.empty() || !commands.empty(); }

    // The entries of one folder that are executable files (isExecutableFile: symbolic links followed, folders
    // left out), sorted by name; empty when the folder cannot be listed.
    static std::vector<std::filesystem::path> executablesIn(const std::filesystem::path& directory);

    // The file system's creation date of a path (a symbolic link by its target's), or nothing when it cannot be read.
    static std::optional<Date> creationDate(const std::filesystem::path& path);

    // Helpers of the adapters' own hints; none of them fails.
    // Whether something exists at the path; false when that cannot be told.
    static bool pathExists(const std::filesystem::path& path);
    // The two folders that hold applications; only the system one when the home folder is unknown (no
    // context).
    static std::vector<std::filesystem::path> applicationFolders(const Context* context);
    // The context's environment variable; nothing without a context or when it is not set.
    static std::optional<std::string> variable(const Context* context, const std::string& name);
};

} // namespace brindlewick

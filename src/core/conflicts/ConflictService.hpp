#pragma once
// The conflicts analysis: the PATH of a new login shell explained entry by entry (which start-up file and
// line add each folder, which entries are repeated, missing or files), the commands present in several PATH
// folders with the owner of every copy, and the software installed through several package managers. The
// operations are pure functions of their arguments and of the files they read; report() puts everything
// together with the fixes and the record of shell-file edits.
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/conflicts/LoginShellPath.hpp"
#include "models/ConflictReport.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

class ManagedPackage;

// One shell start-up file: `name` is "~/<relative path>" for a file of the home folder and the full path
// for a file under /etc; `text` the whole file.
struct ShellFile {
    std::string name;
    std::string text;
    bool operator==(const ShellFile&) const = default;
};

namespace ConflictService {

// The macOS system folders, in this order.
inline constexpr std::array<const char*, 9> systemPrefixes{"/usr/bin",
                                                           "/bin",
                                                           "/usr/sbin",
                                                           "/sbin",
                                                           "/usr/libexec",
                                                           "/System/",
                                                           "/Library/Apple/",
                                                           "/var/run/com.apple.security.cryptexd/",
                                                           "/Library/Developer/CommandLineTools/"};

// The short name of the Python the Python project's own macOS installer puts under
// /Library/Frameworks/Python.framework, in owner texts, fix ids and fix texts.
inline constexpr const char* pythonLabel = "python.org";

// Whether the path is one of the system folders or lies under one.
bool isSystemPath(std::string_view path);

// The readable start-up files, in this order: ~/.zshenv, ~/.zprofile, ~/.zshrc, ~/.zlogin, ~/.bash_profile,
// ~/.bashrc, ~/.profile, ~/.config/fish/config.fish, /etc/paths, /etc/zshenv, /etc/zprofile, /etc/zshrc,
// /etc/profile, then every entry of /etc/paths.d by name. Files that are missing, not regular files, too
// large or not UTF-8 are left out.
std::vector<ShellFile> shellFiles(const std::string& home);

// The places ("<name>:<line>", or the bare name of a file of /etc/paths.d) of the lines that name the
// folder, written as it is or, under the home folder, as $HOME…, ${HOME}… or ~…; commented lines never
// count, and a line counts once.
std::vector<std::string> definitions(const std::string& folder, const std::vector<ShellFile>& files,
                                     const std::string& home);

// One entry per non-empty PATH element, with its position counting empty elements too.
std::vector<ConflictReport::PathEntry> pathEntries(const std::vector<std::string>& path,
                                                   const std::vector<ShellFile>& files, const std::string& home);

// The commands present as executable files in two or more of the folders (given in PATH order, without
// repeats), copies reaching the same file counted once; `installations` before `overridesSystem`, each by
// command name.
std::vector<ConflictReport::CommandConflict>
conflicts(const std::vector<std::string>& folders, const std::set<std::string>& knownPackages, const std::string& home);

// The owner of one copy, judged by its resolved path; the package id only when the scan knows it.
ConflictReport::Provider provider(const std::string& path, const std::string& target,
                                  const std::set<std::string>& knownPackages, const std::string& home);

// The name under which packages of different managers count as the same software.
std::string normalizedName(const ManagedPackage& package);

// The software installed through two or more package managers, by name. Install sources, software that
// Homebrew put in place and dependencies never count.
std::vector<ConflictReport::Duplicate> duplicates(const std::vector<ManagedPackage>& packages);

// What a report is built from: the scan of all managers (run at the same time as the login shell), the
// login shell, the start-up files, the home folder, the configuration folder (for the edit record) and the
// clock.
struct ReportSources {
    std::function<ScanReport()> scan;
    std::function<LoginShellPath::Result()> loginShell;
    std::function<std::vector<ShellFile>()> shellFiles;
    std::string home;
    std::filesystem::path configDirectory;
    std::function<Date()> now;
};

// The whole report. Fails only when the scan itself throws (a run that was stopped).
ConflictReport report(const ReportSources& sources);

} // namespace ConflictService
} // namespace brindlewick

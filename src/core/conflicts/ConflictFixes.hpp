#pragma once
// The fix catalogue: turns the findings of a conflict report (repeated, missing and non-folder PATH entries,
// commands hidden by other copies, software installed through several managers) into suggested fixes with
// their ids, the problems each resolves, titles and explanations in the user's language, and what carries
// each out: a start-up-file line to comment out, a line to append, a package to uninstall or link, or the
// shell lines of a manual step. Pure: it reads no file and runs nothing.
//
// Two rules beyond a plain reading of the report keep the fixes sound:
// - a repeated PATH entry is only removed from start-up files the user's login shell reads: commenting out a
//   line in a file that shell never reads would leave the repeat and change another shell;
// - the Python version of a framework install reaches a removal command only when it reads as a version
//   (digits separated by dots); any other folder name gets no Python fix.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/conflicts/ConflictService.hpp"
#include "models/ConflictReport.hpp"

namespace brindlewick::ConflictFixes {

// One line of a home-folder start-up file that only puts a folder in PATH.
struct Location {
    std::string file;
    std::int64_t line = 0;
    std::string text;
    bool operator==(const Location&) const = default;
};

// The catalogue for the report's shell, path, conflicts and duplicates, merged and with the recommended
// fixes first. `home` is the home folder without a trailing slash.
std::vector<ConflictReport::Fix> fixes(const ConflictReport& report, const std::vector<ShellFile>& files,
                                       const std::string& home);

// The places among `definedIn` whose line only puts the folder in PATH, by start-up file order, then line.
std::vector<Location> simpleLocations(const std::string& folder, const std::vector<std::string>& definedIn,
                                      const std::vector<ShellFile>& files, const std::string& home);

// Whether the line is `[export ]PATH=<folder>:$PATH` or `…=$PATH:<folder>` (quotes, ${…}, $HOME, ~ allowed)
// and nothing else.
bool isSimplePathLine(std::string_view line, const std::string& folder, const std::string& home);

// A definedIn entry split at its last colon when a decimal line number follows; otherwise the whole entry.
std::pair<std::string, std::optional<std::int64_t>> parseLocation(const std::string& entry);

// Fixes of the same id joined (the first keeps its fields; later keys and recommendation added), then the
// recommended ones first.
std::vector<ConflictReport::Fix> merge(const std::vector<ConflictReport::Fix>& fixes);

// Whether a new login shell of `shell` reads the home start-up file `file` ("~/…"): zsh its four files;
// bash ~/.bash_profile (or ~/.profile without one) and ~/.bashrc when that file mentions it; fish its
// config.fish; any other shell ~/.profile.
bool readByLoginShell(const std::string& shell, const std::string& file, const std::vector<ShellFile>& files);

// Digits separated by single dots, at most 32 characters ("3.12").
bool isVersion(std::string_view text);

} // namespace brindlewick::ConflictFixes

#pragma once
// The tool's own state files (pins, library, rollback points) as actions rely on them. A file that is there
// but cannot be read must not silently count as empty: the action would upgrade pinned packages, export
// without notes, or lose the versions to go back to.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "models/ActionSummary.hpp"
#include "models/LocalizedError.hpp"
#include "models/ScanReport.hpp"

namespace brindlewick {

struct Context;

struct StateFile {
    // "pins file" / "Pin-Datei" and so on: how the messages name the kind of file.
    std::string english;
    std::string german;

    static StateFile pins();
    static StateFile library();
    static StateFile rollback();
    static StateFile journal();
    static StateFile lastCheck();

    // "The <kind> “<file>” could not be read (<error>)" in the current language.
    std::string unreadable(const std::filesystem::path& file, const LocalizedError& error) const;
    // "The <kind> “<file>” could not be written (<error>)" in the current language.
    std::string unwritable(const std::filesystem::path& file, const LocalizedError& error) const;

    // The file exists but could not be read. Without `yes` the action stops before it changes anything: a
    // warning names the file and says `stopped` (e.g. "Nothing was updated; use --yes to update without
    // pins."), and the process ends with exit code 1. With `yes` a warning says `goingOn` (e.g. "updating
    // without pins") and the action goes on.
    void stopUnlessYes(const Context& context, const std::filesystem::path& file, const LocalizedError& error, bool yes,
                       const std::string& stopped, const std::string& goingOn) const;
};

// The warning of rollback points that could not be written to `file` (`error`), added to the summary; returns
// the exit status the action then ends with, 1.
std::int32_t rollbackPointsUnwritten(ActionSummary& summary, const std::filesystem::path& file,
                                     const LocalizedError& error);
// Records the rollback points of the action's succeeded packages in previous-versions.json
// (VersionStore::recordSucceeded). When one cannot be written, a warning of the summary names the file and
// the answer is 1: the exit status the action then ends with (EventPrinter::finish's `failure`).
std::optional<std::int32_t> recordRollbackPoints(const Context& context, ActionSummary& summary,
                                                 const ScanReport& report,
                                                 const std::map<std::string, std::optional<std::string>>& newVersions);

} // namespace brindlewick

#pragma once
// The daily background check as a per-user launch agent: launchd starts the tool once a day as
// `check --notify --auto-update` (plus `--audit` when asked) at the chosen hour and minute.
//
// The agent owns where its property list and its log live, the property list's content, loading it into and
// removing it from the user's launchd domain (through LaunchControl, never when BRINDLEWICK_NO_LAUNCHCTL is
// set and not empty), reading its state back as a BackgroundStatus, parsing the time of day the user gives
// and keeping the log small. Nothing else is stored; no locks are taken.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "models/CheckResult.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

struct Context;

class BackgroundError : public LocalizedError {
  public:
    enum class Kind { invalidTime, launchctl, unsuitableValue };

    // "“<text>” is not a time – use HH:MM, e.g. 09:30."
    static BackgroundError invalidTime(const std::string& text);
    // "launchd did not accept the job: <message>"
    static BackgroundError launchctl(const std::string& message);
    // "The background check was not set up: <what> holds a control character or is not valid UTF-8, …"
    static BackgroundError unsuitableValue(const std::string& what);

    Kind kind() const noexcept { return kind_; }

  private:
    BackgroundError(Kind kind, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
    Kind kind_;
};

class BackgroundAgent {
  public:
    static constexpr const char* label = "at.ferzum.brindlewick.check";
    static constexpr int defaultHour = 9;
    static constexpr int defaultMinute = 0;
    // Where the check's log is cut back when the check runs with --notify.
    static constexpr std::size_t logLimit = 262144;

    // From the context's environment and home folder:
    // - directory: BRINDLEWICK_LAUNCHAGENTS_DIR when set and not empty ("~" expanded, a relative value taken
    //   against the working folder), else ~/Library/LaunchAgents;
    // - logDirectory: BRINDLEWICK_LOG_DIR under the same rule, else ~/Library/Logs/Brindlewick;
    // - usesLaunchctl: false when BRINDLEWICK_NO_LAUNCHCTL is set and not empty.
    // The context must outlive the agent.
    explicit BackgroundAgent(const Context& context);

    const std::filesystem::path& directory() const { return directory_; }
    // directory / "at.ferzum.brindlewick.check.plist"
    std::filesystem::path plistURL() const;
    // logDirectory / "check.log"
    std::filesystem::path logURL() const;

    // "7", "07:30", "23:59", "9:5" (09:05): an hour 0–23 and an optional minute 0–59, decimal digits only, no
    // blanks. Throws BackgroundError::invalidTime with the whole text otherwise.
    static std::pair<int, int> parseTime(const std::string& text);

    // The environment launchd gives the daily run: PATH (the search folders of the executable locator for
    // the context, each once, in order), the resolved log folder as BRINDLEWICK_LOG_DIR (so the run trims the
    // very log launchd writes), and each of BRINDLEWICK_LANG, BRINDLEWICK_CONFIG_DIR, BRINDLEWICK_CACHE_DIR
    // and BRINDLEWICK_NOTIFY_LOG that is set and not empty, the three paths resolved as the log folder is
    // ("~" expanded, a relative one taken against the working folder).
    std::map<std::string, std::string> agentEnvironment() const;
    // The agent's property list in the XML format: Label, ProgramArguments, StartCalendarInterval (Hour,
    // Minute), EnvironmentVariables, StandardOutPath and StandardErrorPath (the log), ProcessType
    // "Background", LowPriorityIO true, Nice 10. Throws BackgroundError::unsuitableValue when a value it would
    // hold has a control character or is not valid UTF-8.
    std::string propertyList(const std::string& executable, int hour, int minute, bool audit) const;

    // Creates both folders, writes the property list atomically and, with launchctl, boots the old job out
    // (its outcome ignored) and bootstraps the new one. Throws FileError when a folder or the file cannot be
    // written, BackgroundError::launchctl when bootstrapping fails (the written file then stays).
    void enable(const std::string& executable, int hour, int minute, bool audit) const;
    // Boots the job out (with launchctl; outcome ignored) and deletes the property list. True when the file
    // existed. Throws FileError when it cannot be deleted.
    bool disable() const;
    // The state as it is now; never throws. `lastCheck` is carried into it unchanged.
    BackgroundStatus status(std::optional<CheckResult> lastCheck) const;
    // The same with the stored result of the last check (last-check.json in the configuration folder).
    BackgroundStatus status() const;

    // When the log is larger than `limit` bytes, keeps its last limit / 2 bytes from the first line start on
    // (the whole tail when it holds no line feed), written over the start of the same file, which is then
    // cut: the output of the running check still reaches it. Never throws; a log that cannot be read or
    // written (or a link in its place) is left alone.
    void trimLog(std::size_t limit) const;

  private:
    const Context* context_;
    std::filesystem::path directory_;
    std::filesystem::path logDirectory_;
    bool usesLaunchctl_ = true;
};

} // namespace brindlewick

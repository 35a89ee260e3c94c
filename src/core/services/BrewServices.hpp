#pragma once
// Homebrew's background services: the one listing (`brew services info --all --json`), the plans that start,
// stop, restart, run or kill services through `brew services <action> <name>`, their titles and log tails.
// Only listing runs anything; planning, titles and log tails work on the records they are given.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/process/ExecutableLocator.hpp"
#include "core/process/ProcessRunner.hpp"
#include "models/BrewService.hpp"

namespace brindlewick {

class BrewServices {
  public:
    // The `brew services` subcommands, in this order.
    enum class Action { start, stop, restart, run, kill };
    // Exactly "start", "stop", "restart", "run" or "kill"; nothing for any other text.
    static std::optional<Action> action(std::string_view raw);
    static std::string rawValue(Action action);

    // The runner gets the locator's child environment and a default time limit of 60 seconds.
    explicit BrewServices(ExecutableLocator locator);

    // Where `brew` is, or nothing when Homebrew is not installed.
    std::optional<std::filesystem::path> brew() const;

    // Every service Homebrew knows, by name. Never throws: Homebrew missing (nothing is run), a launch
    // failure, the time limit, an exit code other than 0 or unreadable output give no services and the
    // message in `error`. `now` dates the list.
    ServiceList list(const std::function<Date()>& now) const;

    // Homebrew's JSON array as services sorted by name (letter case ignored, digit runs by value, a fixed
    // order between names that differ only in case; identical names keep Homebrew's order). Blank output is
    // the empty list. Anything else that is not an array of objects with a text "name" and fields of the
    // expected types throws ProcessError::invalidOutput naming "brew services info --json"; an unknown status
    // word does not.
    static std::vector<BrewService> parse(std::string_view output);

    // One `brew services <action> <name>` per service that the action would change, in service order, as
    // root for services that run as root; the others skipped with "already running" / "not running". A name
    // that could act as an option or holds control characters is skipped too. Runs nothing.
    static ActionPlanner::Plan plan(Action action, const std::vector<BrewService>& services,
                                    const std::filesystem::path& brew);
    static std::string title(Action action, const std::string& name);
    // The tails of the service's log and error log files (one entry when both are the same file).
    static ServiceLog log(const BrewService& service, std::size_t lines);

  private:
    ExecutableLocator locator_;
    ProcessRunner runner_;
};

} // namespace brindlewick

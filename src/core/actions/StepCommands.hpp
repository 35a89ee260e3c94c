#pragma once
// Work handed to the tool as text: the shell lines of a fix step (health checks, conflicts) and the remedy
// ids that the output checks suggest. Both become planned commands the executor runs like any other.
#include <optional>
#include <string>
#include <vector>

#include "core/actions/ActionPlanner.hpp"
#include "core/actions/PlannedCommand.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

struct Context;

namespace StepCommands {

class RemedyError : public LocalizedError {
  public:
    enum class Kind { unknown, missingTool };
    // "Unknown remedy: <id>"
    static RemedyError unknown(const std::string& id);
    // "<name> is not installed."
    static RemedyError missingTool(const std::string& name);
    Kind kind() const { return kind_; }

  private:
    RemedyError(Kind kind, std::string english, std::string german)
        : LocalizedError(std::move(english), std::move(german)), kind_(kind) {}
    Kind kind_;
};

// One command per line: /bin/sh -c <line>. A line starting with exactly "sudo " runs the rest as root.
// The manager is the given one, else guessed from the first word. Every command is booked under `id`.
std::vector<PlannedCommand> plan(const std::vector<ShellLine>& lines, const std::string& id,
                                 std::optional<ManagerKind> manager);

// The command that carries out a remedy id: rustup-update, pnpm-setup, command-line-tools or
// npm-allow-scripts:<package>. Throws RemedyError for another id, a bad package name, or a program the
// locator cannot find. `xcodeSelect` is the system's xcode-select (the context's tool path).
PlannedCommand remedy(const std::string& id, const ExecutableLocator& locator, const ActionPlanner& planner,
                      const std::filesystem::path& xcodeSelect = "/usr/bin/xcode-select");

// The manager a shell line belongs to, by its first word (brew, port, npm, pnpm, yarn, bun, pip/pip3,
// rustup/cargo); sdk otherwise.
ManagerKind guessManager(const std::string& line);

} // namespace StepCommands
} // namespace brindlewick

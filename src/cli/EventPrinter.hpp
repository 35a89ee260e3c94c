#pragma once
// Prints the event stream of an action: as steps with the tools' output indented under them, or with
// --json as one compact JSON object per line (NDJSON). Every event also goes into the running action
// (ActionContext) so that it can be recorded in the history. At the end, finish() prints the summary block
// (or the final "result" event), records the action and ends the process with the summary's exit code.
//
// Human layout (colours per stream, from the Terminal when the printer is created):
//   ⏺ Step title                      a "progress" event (accent marker, bold title)
//     ⎿  first line under the step   dim corner on the first indented line of a step
//        further lines               five spaces after that
// Tool output printed this way has its terminal control characters (other than tab) removed; NDJSON
// carries the text unchanged as JSON strings.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/output/Terminal.hpp"
#include "models/ActionSummary.hpp"
#include "models/LogEvent.hpp"

namespace brindlewick {

struct Context;

class EventPrinter {
  public:
    static constexpr const char* stepMarker = "⏺ ";
    static constexpr const char* firstIndent = "  ⎿  ";
    static constexpr const char* nextIndent = "     ";

    // `json`: the --json flag of the action's options. The context must outlive the printer.
    EventPrinter(const Context& context, bool json);

    // The way in for executors, runners and commands; callable from any thread. Appends the event to the
    // running action, then prints it.
    std::function<void(const LogEvent&)> sink();
    // Prints one event (one whole write per line, never interleaved with another event of this printer).
    void emit(const LogEvent& event);
    // Ends the action: a "result" event with the message (describe(summary) when none) is appended and
    // printed, the action is recorded in the history, and a summary exit code other than 0 is thrown as
    // ExitCodeError so that the process ends with it and prints nothing more. A run stopped by a signal
    // ends with 128 + the signal number instead.
    // `failure`: an exit code for a failure the summary cannot hold (a named package that is not installed);
    // it counts only when the summary's own exit code is 0.
    void finish(const ActionSummary& summary, const std::optional<std::string>& message = std::nullopt,
                std::optional<std::int32_t> failure = std::nullopt);

    // "<s> succeeded, <f> failed, <k> skipped" in the current language.
    static std::string describe(const ActionSummary& summary);

    bool json() const { return json_; }

    // What the summary says beside a failed entry that is no package (a manager): "✗ docker: <reason>".
    void failureReason(const std::string& id, const std::string& reason);

  private:
    void emitLocked(const LogEvent& event);
    // The summary block of a result event with its line and exit code.
    void printSummary(const ActionSummary& summary, const std::optional<std::string>& line, std::int32_t exitCode);
    std::string indent(bool colors);
    void writeOut(const std::string& line);
    void writeErr(const std::string& line);

    const Context& context_;
    bool json_;
    bool colors_;
    bool errorColors_;
    Terminal::ColorDepth depth_;
    std::mutex lock_;
    bool stepHasOutput_ = false;
    std::map<std::string, std::string> failureReasons_;
};

} // namespace brindlewick

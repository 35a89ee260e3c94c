#pragma once
// The errors of the process layer. Every message exists in English and German; the display command stands
// in backquotes, as users copy it from there.
#include <cstdint>
#include <string>

#include "models/LocalizedError.hpp"

namespace brindlewick {

class ProcessError : public LocalizedError {
  public:
    enum class Kind { launchFailed, timedOut, nonZeroExit, invalidOutput, killed, tooMuchOutput };

    // The program could not be started; `reason` is the system's description of the failure.
    static ProcessError launchFailed(const std::string& command, const std::string& reason);
    // The time limit ran out and the child was ended; `seconds` is the whole-second part of the limit.
    static ProcessError timedOut(const std::string& command, std::int64_t seconds);
    // The exit code is not one the caller allows. The message carries the first three non-empty lines of
    // `stderr`, joined by " | ".
    static ProcessError nonZeroExit(const std::string& command, std::int32_t code, const std::string& stderrText);
    // A caller could not understand the output (raised by callers, never by the runner).
    static ProcessError invalidOutput(const std::string& command, const std::string& reason);
    // The same with a reason in both languages (a DecodingError): the message follows the language too.
    static ProcessError invalidOutput(const std::string& command, const LocalizedError& reason);
    // The child was ended by a signal that neither a time-out nor a cancellation sent. Never mistaken for an
    // exit code, so an allowed code cannot hide a crash.
    static ProcessError killed(const std::string& command, int signal);
    // The child printed more than a collected run keeps (`megabytes`); it was ended, its output dropped.
    static ProcessError tooMuchOutput(const std::string& command, std::int64_t megabytes);

    Kind kind() const noexcept { return kind_; }
    const std::string& command() const noexcept { return command_; }
    // launchFailed and invalidOutput: the reason; nonZeroExit: the whole standard error.
    const std::string& detail() const noexcept { return detail_; }
    // timedOut: seconds; nonZeroExit: exit code; killed: signal number; tooMuchOutput: megabytes.
    std::int64_t number() const noexcept { return number_; }

  private:
    ProcessError(Kind kind, std::string command, std::string detail, std::int64_t number, std::string english,
                 std::string german);
    Kind kind_;
    std::string command_;
    std::string detail_;
    std::int64_t number_;
};

// The calling task was cancelled (its stop token was triggered) while a child ran. The child has been ended.
class CancellationError : public LocalizedError {
  public:
    CancellationError() : LocalizedError("The operation was cancelled.", "Der Vorgang wurde abgebrochen.") {}
};

} // namespace brindlewick

#pragma once
// The errors a command throws to end the process in a particular way. The program entry is the only place
// that turns them into output and exit codes:
// - CLIError: a wrong use that only shows when the command runs; "Error: <message>", exit code 1.
// - ValidationError: a command line that does not pass a command's checks; "Error: <message>" with the
//   command's usage and a --help hint, exit code 64 (like the parser's own usage errors).
// - ExitCodeError: ends the process silently with the carried code (an action's summary already said why).
#include <cstdint>
#include <string>

#include "core/Context.hpp"
#include "models/LocalizedError.hpp"

namespace brindlewick {

class CLIError : public LocalizedError {
  public:
    // The message is already in the current language.
    explicit CLIError(std::string message) : LocalizedError(message, message) {}
};

class ValidationError : public LocalizedError {
  public:
    explicit ValidationError(std::string message) : LocalizedError(message, message) {}
    ValidationError(std::string english, std::string german) : LocalizedError(std::move(english), std::move(german)) {}
};

class ExitCodeError : public std::exception {
  public:
    explicit ExitCodeError(std::int32_t code) : code_(code) {}
    std::int32_t code() const noexcept { return code_; }
    const char* what() const noexcept override { return "exit code"; }

  private:
    std::int32_t code_;
};

// Ends the command quietly when the run was asked to stop (a signal, a closed output): what it gathered
// since is cut short and not worth showing. The program entry gives the process the stop's exit code.
inline void endIfStopped(const Context& context) {
    if (context.stopRequested()) throw ExitCodeError(context.stop->exitCode().value_or(1));
}

} // namespace brindlewick

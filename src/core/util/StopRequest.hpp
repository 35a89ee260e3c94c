#pragma once
// The run's one request to stop, which the signal handlers and the output path trigger and every child and
// long loop of the run watches through its token.
#include <atomic>
#include <optional>

#include "core/util/Stop.hpp"

namespace brindlewick {

// How a run is asked to stop before its end: by a signal (SIGINT, SIGTERM, SIGHUP) or by standard output
// that can no longer be written (a closed pipe, a full disk). Every child process of the run is ended
// through the token; the command then records what ran and the process ends with exitCode().
class StopRequest {
  public:
    StopToken token() const { return source_.token(); }
    bool requested() const { return source_.stopRequested(); }
    // The first cause wins; later requests change nothing.
    void bySignal(int signal);
    void byFailedOutput();
    // The signal that stopped the run; 0 when none did.
    int signal() const { return signal_.load(); }
    bool outputFailed() const { return outputFailed_.load(); }
    // 128 + the signal number, 1 for an output that failed without a signal, nothing without a stop.
    std::optional<int> exitCode() const;

  private:
    StopSource source_;
    std::atomic<int> signal_{0};
    std::atomic<bool> outputFailed_{false};
};

} // namespace brindlewick

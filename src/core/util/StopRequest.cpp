/*
 * Stores the cause before requesting the stop, so code that the token wakes can already read it.
 */
#include "core/util/StopRequest.hpp"

namespace brindlewick {

void StopRequest::bySignal(int signal) {
    if (source_.stopRequested()) return;
    signal_.store(signal);
    source_.requestStop();
}

void StopRequest::byFailedOutput() {
    if (source_.stopRequested()) return;
    outputFailed_.store(true);
    source_.requestStop();
}

std::optional<int> StopRequest::exitCode() const {
    // SIGINT (2) gives 130; a recorded signal outranks failed output.
    if (int number = signal_.load(); number > 0) return 128 + number;
    if (outputFailed_.load()) return 1;
    return std::nullopt;
}

} // namespace brindlewick

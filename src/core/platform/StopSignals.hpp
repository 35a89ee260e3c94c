#pragma once
// The signals that end a run of the tool: SIGINT (Ctrl-C), SIGTERM and SIGHUP. They do not end the process
// on the spot; they trigger the run's stop request, so that the children of the run are ended, the tool
// waits for them, records what ran and then ends with 128 + the signal number. SIGPIPE is ignored, so that
// a write to a closed pipe fails with EPIPE and the output path turns it into the same stop.
//
// The handler only writes the signal number into a pipe; a thread of its own reads it and triggers the
// request, which is not safe to do inside a signal handler.
#include <memory>

namespace brindlewick {

class StopRequest;

namespace platform {

// Installs the handlers once per process; later calls change nothing. The request must live as long as the
// process (the program entry's context).
void installStopSignals(std::shared_ptr<StopRequest> request);

} // namespace platform
} // namespace brindlewick

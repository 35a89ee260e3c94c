#include "core/platform/StopSignals.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "core/util/StopRequest.hpp"
#include "core/platform/Pipes.hpp"
#include "core/util/StoppableThread.hpp"

namespace brindlewick::platform {

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a stop; the byte may be dropped.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void watch(std::shared_ptr<StopRequest> request) {
    while (true) {
        unsigned char byte = 0;
        ssize_t got = ::read(signalPipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        request->bySignal(byte);
    }
}

} // namespace

void installStopSignals(std::shared_ptr<StopRequest> request) {
    static bool installed = false;
    if (installed || !request) return;
    if (openPipe(signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    installed = true;
    startDetachedThread([request = std::move(request)]() mutable { watch(std::move(request)); });

    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Reads and waits of the run go on after the handler; the stop reaches them through the request.
    action.sa_flags = SA_RESTART;
    for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

} // namespace brindlewick::platform

#include "core/macos/KeepAwake.hpp"

#include <csignal>
#include <string>
#include <unistd.h>

#include "core/Context.hpp"
#include "core/platform/MacOS.hpp"
#include "core/process/ChildProcess.hpp"

namespace brindlewick {

// caffeinate -i holds the idle-sleep assertion; -w ends it should this process die first. The reason text
// is not passed: caffeinate names itself as the holder. Started like every other child, so it inherits no
// descriptor of ours (a pipe held open by it would keep another child's output from ending).
KeepAwake::KeepAwake(const Context& context, const std::string&) {
    if (!platform::isMacOS()) return;
    SpawnRequest request;
    request.executable = context.tools.caffeinate;
    request.arguments = {"-i", "-w", std::to_string(::getpid())};
    request.captureStdout = false;
    request.captureStderr = false;
    try {
        caffeinate_ = std::make_unique<ChildProcess>(request);
    } catch (const std::exception&) {
        caffeinate_.reset();
    }
}

KeepAwake::~KeepAwake() {
    if (!caffeinate_) return;
    caffeinate_->signal(SIGTERM);
    caffeinate_->wait();
}

} // namespace brindlewick

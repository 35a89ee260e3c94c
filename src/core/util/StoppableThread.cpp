#include "core/util/StoppableThread.hpp"

#include <system_error>
#include <thread>

namespace brindlewick {

struct StoppableThread::Running {
    std::thread thread;
};

StoppableThread::StoppableThread() = default;

StoppableThread::~StoppableThread() { finish(); }

StoppableThread::StoppableThread(StoppableThread&&) noexcept = default;

StoppableThread& StoppableThread::operator=(StoppableThread&& other) noexcept {
    if (this != &other) {
        finish();
        source_ = std::move(other.source_);
        running_ = std::move(other.running_);
    }
    return *this;
}

bool StoppableThread::joinable() const noexcept { return running_ && running_->thread.joinable(); }

void StoppableThread::join() {
    if (!running_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    running_->thread.join();
}

StoppableThread::StoppableThread(Starting, std::unique_ptr<Body> body) : running_(std::make_unique<Running>()) {
    running_->thread = std::thread([body = std::move(body), token = source_.token()]() mutable {
        body->run(std::move(token));
    });
}

void StoppableThread::finish() noexcept {
    if (!joinable()) return;
    source_.requestStop();
    running_->thread.join();
}

} // namespace brindlewick

#include "core/util/StoppableThread.hpp"

#include <pthread.h>

#include <system_error>

namespace brindlewick {

namespace {

// What a new thread is handed, and owns from its start.
struct Launch {
    std::function<void()> work;
};

// Runs the work; an exception that leaves it ends the process, as one leaving a std::thread's function.
void runLaunch(Launch& launch) noexcept { launch.work(); }

extern "C" void* startLaunch(void* raw) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(raw));
    runLaunch(*launch);
    return nullptr;
}

// A thread with threadStackBytes of stack running `work`; throws std::system_error when none can be started.
pthread_t startThread(std::function<void()> work, bool detached) {
    pthread_attr_t attributes;
    if (int error = ::pthread_attr_init(&attributes)) throw std::system_error(error, std::generic_category());
    struct AttributesRelease {
        pthread_attr_t* attributes;
        ~AttributesRelease() { ::pthread_attr_destroy(attributes); }
    } release{&attributes};
    if (int error = ::pthread_attr_setstacksize(&attributes, threadStackBytes))
        throw std::system_error(error, std::generic_category());
    if (detached) ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto launch = std::make_unique<Launch>(Launch{std::move(work)});
    pthread_t thread{};
    if (int error = ::pthread_create(&thread, &attributes, &startLaunch, launch.get()))
        throw std::system_error(error, std::generic_category());
    launch.release(); // the thread owns it now
    return thread;
}

} // namespace

struct StoppableThread::Running {
    pthread_t thread{};
    bool joinable = false; // set once the thread started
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

bool StoppableThread::joinable() const noexcept { return running_ && running_->joinable; }

void StoppableThread::join() {
    if (!joinable()) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    if (int error = ::pthread_join(running_->thread, nullptr)) throw std::system_error(error, std::generic_category());
    running_->joinable = false;
}

// The new thread alone owns the body and destroys it when the work ends, never the thread that started it: a
// body the two threads shared would be destroyed by whichever let go last, which may be the starting thread
// after the work ended, reading what the work wrote (a packaged_task's result) with only the reference
// count's atomic ordering between them, which thread checkers (helgrind) do not follow. Until the thread
// runs, the body is ours: nothing has started when anything before pthread_create throws.
StoppableThread::StoppableThread(Starting, std::unique_ptr<Body> body) : running_(std::make_unique<Running>()) {
    Body* owned = body.get();
    running_->thread = startThread(
        [owned, token = source_.token()]() mutable {
            std::unique_ptr<Body> ours(owned);
            ours->run(std::move(token));
        },
        false);
    body.release(); // the thread owns it now
    running_->joinable = true;
}

void StoppableThread::finish() noexcept {
    if (!joinable()) return;
    source_.requestStop();
    ::pthread_join(running_->thread, nullptr);
    running_->joinable = false;
}

void startDetachedThread(std::function<void()> work) { startThread(std::move(work), true); }

} // namespace brindlewick

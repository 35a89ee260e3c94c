/*
 * Each start() gives a new thread a promise and keeps the matching future at the index it returns,
 * where wait() finds it. The threads share context_, a copy whose stop token is replaced by that
 * of source_. One requestStop() therefore reaches every run, whether it comes from a failed wait,
 * the destructor or the caller's own token.
 */
#include "core/adapters/ConcurrentRuns.hpp"

#include <functional>

namespace brindlewick {

ConcurrentRuns::ConcurrentRuns(const ManagerContext& context) : context_(context) {
    context_.stop = source_.token();
    if (context.stop.stopPossible()) {
        forwardStop_ = std::make_unique<StopCallback<std::function<void()>>>(
            context.stop, std::function<void()>([this] { source_.requestStop(); }));
    }
}

ConcurrentRuns::~ConcurrentRuns() {
    // Before the joins, which would otherwise last until the commands end by themselves.
    source_.requestStop();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

size_t ConcurrentRuns::start(CommandArguments arguments, std::set<std::int32_t> allowedExitCodes,
                             std::map<std::string, std::string> environment) {
    std::promise<ProcessResult> promise;
    results_.push_back(promise.get_future());
    threads_.emplace_back([this, promise = std::move(promise), arguments = std::move(arguments),
                           allowedExitCodes = std::move(allowedExitCodes),
                           environment = std::move(environment)]() mutable {
        try {
            promise.set_value(context_.run(arguments, allowedExitCodes, environment));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return results_.size() - 1;
}

ProcessResult ConcurrentRuns::wait(size_t handle) {
    try {
        // An unknown handle makes at() throw, which cancels the runs too.
        return results_.at(handle).get();
    } catch (...) {
        source_.requestStop();
        throw;
    }
}

} // namespace brindlewick

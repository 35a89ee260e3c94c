/*
 * Passes log events from a producer to one reader through a bounded queue, with one mutex and one
 * condition serving both directions. EventStream is the reader's end: next() pulls from the
 * channel, and cancel() abandons it before running onCancel_. Abandoning wakes a producer blocked
 * on a full queue, which is why release() cancels before it joins the thread.
 */
#include "core/process/EventStream.hpp"

namespace brindlewick {

void EventChannel::push(LogEvent event) {
    {
        std::unique_lock lock(mutex_);
        // The empty stop token leaves three ways out of this wait: room in the queue, abandon() or
        // finish().
        changed_.wait(lock, StopToken(), [&] { return events_.size() < capacity || abandoned_ || finished_; });
        if (abandoned_ || finished_) return;
        events_.push_back(std::move(event));
    }
    changed_.notifyAll();
}

void EventChannel::finish(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        // The first call decides how the sequence ends; a later error is ignored.
        if (finished_) return;
        finished_ = true;
        error_ = std::move(error);
    }
    changed_.notifyAll();
}

std::optional<LogEvent> EventChannel::next(StopToken stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] { return !events_.empty() || finished_; });
    // Queued events go out before the end or the error is reported, so a failure after three
    // unread events surfaces on the fourth call.
    if (!events_.empty()) {
        LogEvent event = std::move(events_.front());
        events_.pop_front();
        lock.unlock();
        changed_.notifyAll();
        return event;
    }
    if (finished_ && error_) std::rethrow_exception(error_);
    return std::nullopt;
}

void EventChannel::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        events_.clear();
    }
    changed_.notifyAll();
}

bool EventChannel::abandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

EventStream::EventStream(std::shared_ptr<EventChannel> channel, std::function<void()> onCancel,
                         StoppableThread producer)
    : channel_(std::move(channel)), onCancel_(std::move(onCancel)), producer_(std::move(producer)) {}

EventStream EventStream::failed(std::exception_ptr error) {
    auto channel = std::make_shared<EventChannel>();
    channel->finish(std::move(error));
    return EventStream(channel, {}, StoppableThread());
}

EventStream& EventStream::operator=(EventStream&& other) noexcept {
    if (this != &other) {
        // Ends the old stream and joins its thread while its channel and callback still exist.
        release();
        channel_ = std::move(other.channel_);
        onCancel_ = std::move(other.onCancel_);
        ended_ = other.ended_;
        producer_ = std::move(other.producer_);
    }
    return *this;
}

EventStream::~EventStream() { release(); }

void EventStream::release() {
    if (channel_ && !ended_) cancel();
    if (producer_.joinable()) producer_.join();
}

std::optional<LogEvent> EventStream::next(StopToken stop) {
    if (!channel_ || ended_) return std::nullopt;
    try {
        auto event = channel_->next(stop);
        if (!event) {
            if (stop.stopRequested())
                cancel();
            else
                ended_ = true;
        }
        return event;
    } catch (...) {
        ended_ = true;
        throw;
    }
}

void EventStream::cancel() {
    if (!channel_ || ended_) return;
    // Set before onCancel_ runs, so a second cancel() or the destructor cannot run it again.
    ended_ = true;
    channel_->abandon();
    if (onCancel_) onCancel_();
}

} // namespace brindlewick

#pragma once
// A sequence of log events produced by a running child and consumed by one reader. Nothing is dropped: when
// `capacity` events wait unread, the producer waits for the consumer (and a chatty child then waits on its
// full pipe), so memory stays flat however much a child prints. The consumer blocks in next() until an
// event, the normal end or the failure arrives.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include "core/util/Stop.hpp"
#include "core/util/StoppableThread.hpp"
#include "core/util/StoppableCondition.hpp"

#include "models/LogEvent.hpp"

namespace brindlewick {

// The shared buffer between one producer and one consumer.
class EventChannel {
  public:
    static constexpr std::size_t capacity = 4096;

    // Waits while `capacity` events are unread, unless the consumer has gone.
    void push(LogEvent event);
    // Ends the sequence normally (error empty) or with an error.
    void finish(std::exception_ptr error = nullptr);
    // The next event; nothing after the normal end; rethrows the failure. With a stop token, a triggered
    // stop ends the wait and answers nothing.
    std::optional<LogEvent> next(StopToken stop = {});
    // The consumer has gone: later pushes are dropped.
    void abandon();
    bool abandoned() const;

  private:
    mutable std::mutex mutex_;
    StoppableCondition changed_;
    std::deque<LogEvent> events_;
    bool finished_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;
};

class EventStream {
  public:
    // `onCancel` runs once when the consumer stops early (cancel() or destruction before the end); it sends
    // the child its termination request. The producer thread is joined on destruction.
    EventStream(std::shared_ptr<EventChannel> channel, std::function<void()> onCancel, StoppableThread producer);
    // A stream that fails at once with `error` and yields no event.
    static EventStream failed(std::exception_ptr error);
    EventStream(EventStream&&) noexcept = default;
    EventStream& operator=(EventStream&&) noexcept;
    ~EventStream();

    // The next event, nothing after the normal end, or the failure rethrown. A triggered stop token cancels
    // the stream (as cancel()) and answers nothing.
    std::optional<LogEvent> next(StopToken stop = {});
    // Stops consuming: a child still running is sent its termination request; later events are dropped.
    void cancel();

  private:
    void release();
    std::shared_ptr<EventChannel> channel_;
    std::function<void()> onCancel_;
    bool ended_ = false;
    StoppableThread producer_;
};

} // namespace brindlewick

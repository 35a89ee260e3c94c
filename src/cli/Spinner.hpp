#pragma once
// The one-line progress indicator on standard error: a pulsing star, a message and the elapsed seconds,
// redrawn in place every 120 ms by a timer thread. Show it only when standard error is a terminal and no
// JSON was asked for, replace its message as work goes on, and stop it before printing results.
//
// The timer thread is stopped and joined on every way out: by stop(), by the destructor, and — for a
// process that ends through exit() while a spinner runs — by an exit handler registered on the first
// show(), which also clears the half-drawn line.
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/output/Terminal.hpp"
#include "core/util/Stop.hpp"
#include "core/util/StoppableCondition.hpp"
#include "core/util/StoppableThread.hpp"
#include "models/util/Dates.hpp"

namespace brindlewick {

struct Context;

class Spinner {
  public:
    // The glyphs shown in turn.
    static const std::array<std::string_view, 10> frames;
    static constexpr std::chrono::milliseconds interval{120};

    // Writes to the context's standard error and takes the width, colours and clock from it. The context
    // must outlive the spinner. Tests that want no redraws in between pass a long tick interval.
    explicit Spinner(const Context& context, std::chrono::milliseconds tickInterval = interval);
    ~Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    // Sets the message and draws at once. The first show of a run starts the timer and the elapsed time;
    // while running, show only replaces the message. Does nothing when standard error cannot redraw a line
    // (Terminal::stderrRedraws).
    void show(const std::string& message);
    // Stops the timer, joins its thread and clears the line ("\r" ESC "[2K"). Does nothing, and writes
    // nothing, when the spinner is not running.
    void stop();
    bool isRunning() const;

    // One drawing: "\r" ESC "[2K", the frame's glyph in `accent`, a space, the message — cut to fit the
    // width (80 when unknown) — and " (<seconds>s)" in `dim` once a whole second has passed.
    static std::string line(std::string_view message, int frame, std::chrono::milliseconds elapsed,
                            std::optional<int> width, bool colors, Terminal::ColorDepth depth);

  private:
    void draw(); // with mutex_ held
    void tick(StopToken token);

    const Context& context_;
    const std::chrono::milliseconds tickInterval_;
    mutable std::mutex mutex_;
    StoppableCondition wake_;
    std::string message_;
    int frame_ = 0;
    Date started_;
    StoppableThread timer_; // joinable exactly while the spinner runs
};

} // namespace brindlewick

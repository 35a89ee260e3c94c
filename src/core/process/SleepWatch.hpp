#pragma once
// Measures how long the machine slept since the watch started: the difference between a clock that keeps
// counting in sleep and one that stands still. The scanner and the executor retry a failed attempt only
// when the machine slept during it.
#include <chrono>

namespace brindlewick {

class SleepWatch {
  public:
    // Starts now.
    SleepWatch();
    // Starts at the given readings of the two clocks (nanoseconds since their own origins).
    SleepWatch(std::chrono::nanoseconds continuous, std::chrono::nanoseconds suspending)
        : continuous_(continuous), suspending_(suspending) {}

    // Whole seconds slept since the start, never negative.
    double sleptSeconds() const;
    // True when more than 9 whole seconds were slept (10 s or more; 9.9 s does not count).
    bool slept() const;

    // The same for given readings of the clocks now.
    double sleptSeconds(std::chrono::nanoseconds continuousNow, std::chrono::nanoseconds suspendingNow) const;
    bool slept(std::chrono::nanoseconds continuousNow, std::chrono::nanoseconds suspendingNow) const;

  private:
    std::chrono::nanoseconds continuous_;
    std::chrono::nanoseconds suspending_;
};

} // namespace brindlewick

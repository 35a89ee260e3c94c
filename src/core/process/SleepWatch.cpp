/*
 * Subtracts the advance of the suspending clock from that of the continuous one; the forms without
 * arguments read both clocks first.
 */
#include "core/process/SleepWatch.hpp"

#include "core/platform/Clocks.hpp"

namespace brindlewick {

SleepWatch::SleepWatch() : continuous_(clocks::continuousNow()), suspending_(clocks::suspendingNow()) {}

double SleepWatch::sleptSeconds(std::chrono::nanoseconds continuousNow, std::chrono::nanoseconds suspendingNow) const {
    auto slept = (continuousNow - continuous_) - (suspendingNow - suspending_);
    // The cast drops fractions: advances of 100 s and 90.1 s give 9, which slept() does not count.
    auto whole = std::chrono::duration_cast<std::chrono::seconds>(slept).count();
    return whole < 0 ? 0.0 : static_cast<double>(whole);
}

bool SleepWatch::slept(std::chrono::nanoseconds continuousNow, std::chrono::nanoseconds suspendingNow) const {
    return sleptSeconds(continuousNow, suspendingNow) > 9;
}

double SleepWatch::sleptSeconds() const {
    // Continuous clock first, as in the constructor, so the gaps between the paired readings
    // offset each other.
    auto continuous = clocks::continuousNow();
    return sleptSeconds(continuous, clocks::suspendingNow());
}

bool SleepWatch::slept() const { return sleptSeconds() > 9; }

} // namespace brindlewick

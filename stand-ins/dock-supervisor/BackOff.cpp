/*
 * Quick exits wait 0.25, 0.5, 1 and so on, with 32 cut to 30; a steady run resets this.
 */
#include "BackOff.h"

#include <algorithm>

namespace dock {

double BackOff::afterExit(double ranSeconds) {
    if (ranSeconds >= kSteadyRun)
        delay_ = 0;
    else
        delay_ = delay_ == 0 ? kFirstDelay : std::min(delay_ * 2, kLongestDelay);
    return delay_;
}

} // namespace dock

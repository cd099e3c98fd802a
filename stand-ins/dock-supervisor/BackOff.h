// How long the supervisor waits before it starts the Dock again.
#pragma once

namespace dock {

class BackOff {
  public:
    // A Dock that ran at least this long had a normal life: start it again at once.
    static constexpr double kSteadyRun = 1.0;
    static constexpr double kFirstDelay = 0.25;
    static constexpr double kLongestDelay = 30.0;

    // The delay before the next start, after a Dock that ran for ranSeconds;
    // quick exits in a row double it up to kLongestDelay.
    double afterExit(double ranSeconds);

  private:
    double delay_ = 0;
};

} // namespace dock

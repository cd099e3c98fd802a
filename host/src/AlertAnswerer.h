// For unattended runs: presses the default button of an alert or sheet that
// has been shown for a while.
#pragma once

namespace host {

// Starts watching (the application must exist); delayMs is how long an
// alert or sheet stays up before it is answered.
void startAlertAnswerer(int delayMs);

} // namespace host

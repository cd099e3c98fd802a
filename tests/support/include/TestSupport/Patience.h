// How long a test waits for something that is bound to happen: far longer
// than a loaded machine running the sanitized build can stall. A wait that
// runs out means it never came; nothing is asserted about how long it took.
// Checks that something has not happened do not wait this long: they hold
// it back by other means (a far fire date, a stopped process, the order of
// messages).
#pragma once

namespace xtest {

constexpr int kPatienceSeconds = 120;
constexpr int kPatienceMs = kPatienceSeconds * 1000;

} // namespace xtest

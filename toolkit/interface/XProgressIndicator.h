// NSProgressIndicator (XProgressIndicator): progress arithmetic.
#pragma once

class NSProgressIndicator;

namespace XProgressIndicator {

// maxValue - minValue.
double valueWidth(const NSProgressIndicator *receiver);
// doubleValue / valueWidth. The minimum is not subtracted, on purpose (callers
// count from 0 in a range that starts higher): a range of 50...150 at 100 gives
// 1.0, not 0.5. A range of width 0 gives 0 rather than a division by zero.
double valueRate(const NSProgressIndicator *receiver);

} // namespace XProgressIndicator

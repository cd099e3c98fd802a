/*
 * Computes the length of an indicator's range and its current value as a fraction of that length.
 */
#include <Toolkit/XProgressIndicator.h>

#include <AppKit/NSProgressIndicator.h>

namespace XProgressIndicator {

double valueWidth(const NSProgressIndicator *receiver) {
    return receiver ? receiver->maxValue() - receiver->minValue() : 0;
}

double valueRate(const NSProgressIndicator *receiver) {
    const double width = valueWidth(receiver);
    // The zero test also covers a null receiver, for which valueWidth gives 0, so the receiver is
    // not dereferenced then.
    return width == 0 ? 0 : receiver->doubleValue() / width;
}

} // namespace XProgressIndicator

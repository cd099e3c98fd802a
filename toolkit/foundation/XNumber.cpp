#include <Toolkit/XNumber.h>

#include <Toolkit/XRetainPool.h>

namespace XNumber {

namespace {

// Made on first use and handed to the retain pool, which then holds the
// only reference; when the pool could not take it, the creating reference
// keeps it alive instead.
NSNumber *shared(NSNumber *&number, BOOL value) {
    if (!number) {
        number = NSNumber::alloc()->initWithBool(value);
        XRetainPoolAddObject(number);
        if (XObjectRetainPool) XRelease(number);
    }
    return number;
}

} // namespace

NSNumber *YESNumber() {
    static NSNumber *number = nil;
    return shared(number, YES);
}

NSNumber *NONumber() {
    static NSNumber *number = nil;
    return shared(number, NO);
}

} // namespace XNumber

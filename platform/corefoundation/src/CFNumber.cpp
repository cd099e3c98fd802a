/*
 * Converts between number objects and raw C values, and reports whether a conversion kept the
 * value exactly. The requested type code selects an integer or floating-point template, which then
 * branches on how the object stores its value: signed, unsigned or floating. An inexact conversion
 * still writes its nearest, clamped or truncated result and returns false, so callers must not
 * take false to mean that the output is untouched.
 */
#include <CoreFoundation/CFNumber.h>

#include "ValueSupport.h"

#include <Foundation/NSNumber.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const NSNumber *number(CFNumberRef n) { return XCast<NSNumber>(XBridge<NSObject>(n)); }

// Must agree with the types CFNumberGetValue writes, since callers size their buffers by it. The
// long group follows the platform: 8 bytes where long is 64 bits, 4 where it is 32. An unknown
// code gives 0.
CFIndex byteSize(CFNumberType type) {
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return 1;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return 2;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return 4;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return sizeof(long);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return 8;
    default:
        return 0;
    }
}

// Copies bytes because the caller's pointer is untyped and may not be aligned for T.
template <class T> void put(void *out, T v) { std::memcpy(out, &v, sizeof v); }

// Stores the number as the integer type T; true when the value is exactly T's.
template <class T> bool getInteger(const NSNumber *n, void *out) {
    using L = std::numeric_limits<T>;
    switch (n->kind()) {
    // A value that doesn't fit is cut to its low bits, not clamped: 300 read as int8_t stores 44
    // and returns false.
    case NSNumber::Kind::Signed: {
        long long v = n->signedStorage();
        put(out, static_cast<T>(v));
        return v >= static_cast<long long>(L::min()) && v <= static_cast<long long>(L::max());
    }
    // The unsigned kind is treated as above the range of every T used here, so it stores the
    // maximum and is never exact.
    case NSNumber::Kind::Unsigned:
        put(out, L::max());
        return false;
    case NSNumber::Kind::Float: {
        double d = n->floatStorage();
        long long v = n->longLongValue();
        // T's range is [min, -min): both ends are powers of two, exact as doubles.
        bool inRange = d >= static_cast<double>(L::min()) && d < -static_cast<double>(L::min());
        // NaN fails both range comparisons and becomes 0; other values clamp to the nearer end.
        // For int8_t the range is [-128, 128), so 200.7 stores 127.
        if (!inRange)
            v = std::isnan(d) ? 0 : d < 0 ? static_cast<long long>(L::min()) : static_cast<long long>(L::max());
        put(out, static_cast<T>(v));
        // A fraction makes the result inexact: 2.0 returns true, 2.5 returns false.
        return inRange && std::trunc(d) == d;
    }
    }
    return false;
}

// Stores the number as T, rounding where T lacks the precision, and returns true when nothing was
// lost.
template <class T> bool getFloating(const NSNumber *n, void *out) {
    switch (n->kind()) {
    case NSNumber::Kind::Signed: {
        long long v = n->signedStorage();
        // May round: 16777217 becomes 16777216 as a float, and converting back shows the
        // difference. The limit is tested before that conversion because casting an out-of-range
        // value to an integer is undefined.
        T f = static_cast<T>(v);
        put(out, f);
        // Exact when the value converts back (2^63 itself is out of range).
        return f < static_cast<T>(9223372036854775808.0) && static_cast<long long>(f) == v;
    }
    // Same round trip as for signed values, with 2^64 as the limit.
    case NSNumber::Kind::Unsigned: {
        unsigned long long v = n->unsignedStorage();
        T f = static_cast<T>(v);
        put(out, f);
        return f < static_cast<T>(18446744073709551616.0) && static_cast<unsigned long long>(f) == v;
    }
    case NSNumber::Kind::Float: {
        double d = n->floatStorage();
        T f = static_cast<T>(d);
        put(out, f);
        // NaN never equals itself, so it is accepted by name. As a float, 0.5 survives and 0.1
        // does not.
        return std::isnan(d) || static_cast<double>(f) == d;
    }
    }
    return false;
}

} // namespace

const CFBooleanRef kCFBooleanTrue = XToCF<CFBooleanRef>(CFBoolean::trueValue());
const CFBooleanRef kCFBooleanFalse = XToCF<CFBooleanRef>(CFBoolean::falseValue());

CFTypeID CFBooleanGetTypeID(void) { return cfvalue::kTypeBoolean; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    const NSNumber *n = XCast<NSNumber>(XBridge<NSObject>(boolean));
    return n && n->boolValue();
}

CFTypeID CFNumberGetTypeID(void) { return cfvalue::kTypeNumber; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void *valuePtr) {
    return XToCF<CFNumberRef>(NSNumber::create(theType, valuePtr));
}

// Returns 0, which is no valid type code, when there is no number.
CFNumberType CFNumberGetType(CFNumberRef number_) {
    const NSNumber *n = number(number_);
    return n ? n->numberType() : 0;
}

CFIndex CFNumberGetByteSize(CFNumberRef number_) {
    const NSNumber *n = number(number_);
    return n ? byteSize(n->numberType()) : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number_) {
    const NSNumber *n = number(number_);
    return n && n->kind() == NSNumber::Kind::Float;
}

// A null number, null pointer or unknown type returns false without writing. Otherwise the buffer
// must hold the full width of theType, whatever type the number was created with.
Boolean CFNumberGetValue(CFNumberRef number_, CFNumberType theType, void *valuePtr) {
    const NSNumber *n = number(number_);
    if (!n || !valuePtr) return false;
    switch (theType) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        return getInteger<int8_t>(n, valuePtr);
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        return getInteger<int16_t>(n, valuePtr);
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        return getInteger<int32_t>(n, valuePtr);
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        return getInteger<int64_t>(n, valuePtr);
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        return getInteger<long>(n, valuePtr);
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        return getFloating<float>(n, valuePtr);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        return getFloating<double>(n, valuePtr);
    default:
        return false;
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef number_, CFNumberRef otherNumber, void *) {
    const NSNumber *a = number(number_), *b = number(otherNumber);
    // Gives a missing number a fixed place: below any real number, and equal to another missing
    // one.
    if (!a || !b) return a ? kCFCompareGreaterThan : b ? kCFCompareLessThan : kCFCompareEqualTo;
    return static_cast<CFComparisonResult>(a->compare(b));
}

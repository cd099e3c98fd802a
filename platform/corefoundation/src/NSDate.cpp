/*
 * Holds a point in time as one double, t_, in seconds from the reference date, and offers it both
 * as NSDate and through the CFDate C functions. The factories allocate, run an initialiser that
 * sets t_ and autorelease the result, while comparisons and intervals work on t_ directly. Times
 * given from 1970 or from now are shifted to the reference date on entry, so stored values compare
 * without conversion.
 */
#include <Foundation/NSDate.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>

#include <cmath>
#include <ctime>
#include <sys/time.h>

X_IMPLEMENT_CLASS(NSDate, NSObject, X_METHOD("timeIntervalSinceReferenceDate", &NSDate::timeIntervalSinceReferenceDate),
                  X_METHOD("compare:", &NSDate::compare), X_TYPE_ID(cfvalue::kTypeDate))

NSTimeInterval NSDate::currentTimeIntervalSinceReferenceDate() {
    // The system clock counts from 1970, so NSTimeIntervalSince1970 is subtracted to move the zero
    // point. Nanoseconds become a fraction: 500000000 adds 0.5.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) - NSTimeIntervalSince1970 + static_cast<double>(ts.tv_nsec) * 1e-9;
}

NSDate *NSDate::date() { return XAutorelease(alloc()->init()); }
NSDate *NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
    return XAutorelease(alloc()->initWithTimeIntervalSinceNow(seconds));
}
NSDate *NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
    return XAutorelease(alloc()->initWithTimeIntervalSinceReferenceDate(seconds));
}
NSDate *NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
    return XAutorelease(alloc()->initWithTimeIntervalSince1970(seconds));
}
NSDate *NSDate::distantFuture() { return dateWithTimeIntervalSinceReferenceDate(63113904000.0); }
NSDate *NSDate::distantPast() { return dateWithTimeIntervalSinceReferenceDate(-63114076800.0); }

NSDate *NSDate::init() {
    t_ = currentTimeIntervalSinceReferenceDate();
    return this;
}
NSDate *NSDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
    t_ = seconds;
    return this;
}
NSDate *NSDate::initWithTimeIntervalSince1970(NSTimeInterval seconds) {
    t_ = seconds - NSTimeIntervalSince1970;
    return this;
}
NSDate *NSDate::initWithTimeIntervalSinceNow(NSTimeInterval seconds) {
    t_ = currentTimeIntervalSinceReferenceDate() + seconds;
    return this;
}

NSTimeInterval NSDate::timeIntervalSinceNow() const { return t_ - currentTimeIntervalSinceReferenceDate(); }

// A null other counts as the reference date itself, so the result is then t_ alone.
NSTimeInterval NSDate::timeIntervalSinceDate(const NSDate *other) const { return other ? t_ - other->t_ : t_; }

NSDate *NSDate::dateByAddingTimeInterval(NSTimeInterval seconds) const {
    return dateWithTimeIntervalSinceReferenceDate(t_ + seconds);
}

// On a tie, or with a null other, this object is the result.
NSDate *NSDate::earlierDate(NSDate *other) const {
    return other && other->t_ < t_ ? other : const_cast<NSDate *>(this);
}

NSDate *NSDate::laterDate(NSDate *other) const { return other && other->t_ > t_ ? other : const_cast<NSDate *>(this); }

NSComparisonResult NSDate::compare(const NSDate *other) const {
    // Null sorts before any date, so this object counts as the later one.
    if (!other) return NSOrderedDescending;
    return t_ < other->t_ ? NSOrderedAscending : t_ > other->t_ ? NSOrderedDescending : NSOrderedSame;
}

BOOL NSDate::isEqualToDate(const NSDate *other) const { return other && other->t_ == t_; }

BOOL NSDate::isEqual(const NSObject *other) const { return isEqualToDate(XCast<NSDate>(other)); }

// Drops the fraction, so dates within one second share a hash: 10.2 and 10.9 both give 10. Equal
// dates have equal t_ and therefore still hash alike.
NSUInteger NSDate::hash() const { return static_cast<NSUInteger>(static_cast<long long>(t_)); }

NSString *NSDate::description() const {
    // Rounds down, not towards zero, so that times before 1970 land in the right second: -0.5
    // becomes -1, printed as 1969-12-31 23:59:59.
    double seconds = std::floor(t_ + NSTimeIntervalSince1970);
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    gmtime_r(&t, &tm);
    char buf[64];
    strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return cfvalue::stringFromUTF8(buf);
}

// ---- CFDate ----

const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = NSTimeIntervalSince1970;
const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) { return NSDate::currentTimeIntervalSinceReferenceDate(); }

CFTypeID CFDateGetTypeID(void) { return cfvalue::kTypeDate; }

// The object is not autoreleased: the caller owns it and must release it.
CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) { return XToCF<CFDateRef>(new NSDate(at)); }

namespace {
const NSDate *date(CFDateRef d) { return XCast<NSDate>(XBridge<NSObject>(d)); }
} // namespace

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate) {
    const NSDate *d = date(theDate);
    return d ? d->timeIntervalSinceReferenceDate() : 0;
}

CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate) {
    const NSDate *d = date(theDate), *o = date(otherDate);
    return d && o ? d->timeIntervalSinceDate(o) : 0;
}

CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void *) {
    const NSDate *d = date(theDate), *o = date(otherDate);
    // A date that is present sorts above a missing one, and two missing dates are equal, so
    // compare below runs only when both exist.
    if (!d || !o) return d ? kCFCompareGreaterThan : o ? kCFCompareLessThan : kCFCompareEqualTo;
    return static_cast<CFComparisonResult>(d->compare(o));
}

// Dates: NSDate, the object behind CFDateRef; a time in seconds since the
// reference date 2001-01-01 00:00:00 UTC.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFDate.h>
#include <Runtime/XClass.h>

// Wraps one double, a count of seconds that is negative before the reference date, and converts it
// to and from other starting points. Nothing public sets the time apart from the init methods,
// which belong right after allocation. Copies share the object, so a later change to t_ would show
// through each of them.
typedef double NSTimeInterval;
// The 11323 days from 1970-01-01 to 2001-01-01, times 86400 seconds.
inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class X_EXPORT NSDate : public NSObject {
    X_OBJECT(NSDate, NSObject)
  public:
    NSDate() = default;
    explicit NSDate(NSTimeInterval sinceReferenceDate) : t_(sinceReferenceDate) {}

    // Autoreleased.
    static NSDate *date();
    static NSDate *dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static NSDate *dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
    static NSDate *dateWithTimeIntervalSince1970(NSTimeInterval seconds);
    static NSDate *distantFuture();
    static NSDate *distantPast();
    // The current time since the reference date.
    static NSTimeInterval currentTimeIntervalSinceReferenceDate();

    // init sets the current time.
    NSDate *init();
    NSDate *initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
    NSDate *initWithTimeIntervalSince1970(NSTimeInterval seconds);
    NSDate *initWithTimeIntervalSinceNow(NSTimeInterval seconds);

    NSTimeInterval timeIntervalSinceReferenceDate() const { return t_; }
    // A t_ of 0 gives 978307200; the 1970 epoch itself is stored as -978307200.
    NSTimeInterval timeIntervalSince1970() const { return t_ + NSTimeIntervalSince1970; }
    NSTimeInterval timeIntervalSinceNow() const;
    NSTimeInterval timeIntervalSinceDate(const NSDate *other) const;
    // Autoreleased.
    NSDate *dateByAddingTimeInterval(NSTimeInterval seconds) const;
    // The receiver or the other date, not retained.
    NSDate *earlierDate(NSDate *other) const;
    NSDate *laterDate(NSDate *other) const;
    NSComparisonResult compare(const NSDate *other) const;
    BOOL isEqualToDate(const NSDate *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    // "2001-01-01 00:00:00 +0000"
    NSString *description() const override;
    // Returns this same object with one more reference, which the caller must release; the cast is
    // needed because retain() is not const.
    id copy() const override { return const_cast<NSDate *>(this)->retain(); }

  protected:
    ~NSDate() override = default;
    // Default construction leaves the reference date itself, whereas init() replaces it with the
    // current time.
    NSTimeInterval t_ = 0;
};

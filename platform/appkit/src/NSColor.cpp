/*
 * Holds a colour as four components clamped to 0 to 1, with NaN read as 0, and hands out
 * autoreleased instances of it. The constructor does the clamping, so the copies with another
 * alpha, the text form and the comparisons start from values in range. Equality and hashing go
 * through the same rounding to 0 to 255, so colours that compare equal also hash alike.
 */
#include <AppKit/NSColor.h>

#include <Foundation/NSString.h>

#include <algorithm>
#include <cmath>

X_IMPLEMENT_CLASS(NSColor, NSObject, )

static CGFloat unit(CGFloat v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }
// Rounds to the nearest of 256 steps, halves upward: 0.5 gives 127.5 and so 128. The result fits
// eight bits only because the constructor has clamped the component.
static int byte(CGFloat v) { return int(std::lround(v * 255)); }

NSColor::NSColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) : r_(unit(r)), g_(unit(g)), b_(unit(b)), a_(unit(a)) {}

NSColor *NSColor::colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return make(r, g, b, a).autorelease();
}
NSColor *NSColor::blackColor() { return colorWithCalibratedRed(0, 0, 0, 1); }
NSColor *NSColor::whiteColor() { return colorWithCalibratedRed(1, 1, 1, 1); }
NSColor *NSColor::redColor() { return colorWithCalibratedRed(1, 0, 0, 1); }
NSColor *NSColor::greenColor() { return colorWithCalibratedRed(0, 1, 0, 1); }
NSColor *NSColor::blueColor() { return colorWithCalibratedRed(0, 0, 1, 1); }
NSColor *NSColor::clearColor() { return colorWithCalibratedRed(0, 0, 0, 0); }

void NSColor::getRed(CGFloat *r, CGFloat *g, CGFloat *b, CGFloat *a) const {
    if (r) *r = r_;
    if (g) *g = g_;
    if (b) *b = b_;
    if (a) *a = a_;
}

NSColor *NSColor::colorWithAlphaComponent(CGFloat a) const { return colorWithCalibratedRed(r_, g_, b_, a); }

BOOL NSColor::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    if (!other || !other->getClass()->isSubclassOf(NSColor::class_())) return NO;
    auto *c = static_cast<const NSColor *>(other);
    return byte(c->r_) == byte(r_) && byte(c->g_) == byte(g_) && byte(c->b_) == byte(b_) && byte(c->a_) == byte(a_);
}

// Opaque red gives 0xFF0000FF: red in the top byte, alpha in the lowest.
NSUInteger NSColor::hash() const {
    return NSUInteger(byte(r_)) << 24 | NSUInteger(byte(g_)) << 16 | NSUInteger(byte(b_)) << 8 | NSUInteger(byte(a_));
}

NSString *NSColor::description() const {
    return NSString::stringWithFormat("NSCalibratedRGBColorSpace %g %g %g %g", r_, g_, b_, a_);
}

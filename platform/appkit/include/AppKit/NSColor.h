// Colours as text attributes: red, green, blue and alpha, each 0 to 1.
#pragma once

#include <Runtime/XExport.h>

#include <AppKit/CoreGraphics.h>
#include <Runtime/XClass.h>

// Holds one colour as four components that are fixed at construction, since no method changes them
// afterwards. The device and white factories funnel into colorWithCalibratedRed, so its clamping
// covers them too: a red of 1.5 becomes 1.
class X_EXPORT NSColor : public NSObject {
    X_OBJECT(NSColor, NSObject)
  public:
    NSColor() = default;
    NSColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);

    // Autoreleased; components are clamped to 0...1.
    static NSColor *colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static NSColor *colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
        return colorWithCalibratedRed(r, g, b, a);
    }
    // Grey is equal red, green and blue: white 0.5 with alpha 1 gives (0.5, 0.5, 0.5, 1).
    static NSColor *colorWithCalibratedWhite(CGFloat white, CGFloat a) {
        return colorWithCalibratedRed(white, white, white, a);
    }
    static NSColor *blackColor();
    static NSColor *whiteColor();
    static NSColor *redColor();
    static NSColor *greenColor();
    static NSColor *blueColor();
    static NSColor *clearColor();
    static NSColor *textColor() { return blackColor(); }

    CGFloat redComponent() const { return r_; }
    CGFloat greenComponent() const { return g_; }
    CGFloat blueComponent() const { return b_; }
    CGFloat alphaComponent() const { return a_; }
    void getRed(CGFloat *r, CGFloat *g, CGFloat *b, CGFloat *a) const;
    NSColor *colorWithAlphaComponent(CGFloat a) const;

    // Equal when the components agree to 1/255 (what an 8-bit file keeps).
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    // An unchanging object can stand in for its own copy; the extra retain gives the caller the
    // reference it must release.
    id copy() const override { return const_cast<NSColor *>(this)->retain(); }

  protected:
    ~NSColor() override = default;

  private:
    // A default-constructed colour is opaque black, not clear.
    CGFloat r_ = 0, g_ = 0, b_ = 0, a_ = 1;
};

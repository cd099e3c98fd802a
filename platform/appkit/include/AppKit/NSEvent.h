// Events: the mouse position and the modifier keys.
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

// Modifier keys, as key equivalents name them. Command stands for Qt's
// Control key, Control for its Meta key.
enum : NSUInteger {
    NSAlphaShiftKeyMask = 1u << 16,
    NSShiftKeyMask = 1u << 17,
    NSControlKeyMask = 1u << 18,
    NSAlternateKeyMask = 1u << 19,
    NSCommandKeyMask = 1u << 20,
};

class X_EXPORT NSEvent : public NSObject {
    X_OBJECT(NSEvent, NSObject)
  public:
    // The mouse in screen coordinates.
    static NSPoint mouseLocation();

  protected:
    NSEvent() = default;
    ~NSEvent() override = default;
};

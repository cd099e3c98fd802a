// Screens, in screen coordinates (y-up, origin at the main screen's
// bottom-left corner).
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class NSArray;

class X_EXPORT NSScreen : public NSObject {
    X_OBJECT(NSScreen, NSObject)
  public:
    // The screen with the key window, else the primary screen; nil without
    // a display. Autoreleased.
    static NSScreen *mainScreen();
    // The primary screen first. Autoreleased.
    static NSArray *screens();
    NSRect frame() const { return frame_; }
    // Without the areas the desktop reserves (panels, docks).
    NSRect visibleFrame() const { return visibleFrame_; }

  protected:
    NSScreen() = default;
    NSScreen(NSRect frame, NSRect visible) : frame_(frame), visibleFrame_(visible) {}
    ~NSScreen() override = default;

  private:
    NSRect frame_ = NSZeroRect;
    NSRect visibleFrame_ = NSZeroRect;
};

// Events: the mouse position.
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class X_EXPORT NSEvent : public NSObject {
    X_OBJECT(NSEvent, NSObject)
  public:
    // The mouse in screen coordinates.
    static NSPoint mouseLocation();

  protected:
    NSEvent() = default;
    ~NSEvent() override = default;
};

// Carbon windows made from interface files.
#pragma once

#include <Carbon/HIToolbox.h>

// A new window (the caller disposes of it) made from the window of that
// name in "<nibName>.nib" of the bundle (null: the main bundle); null when
// the file, the window or the display is missing.
WindowRef WindowCreateFromNibNameInBundle(CFStringRef nibName, CFStringRef windowName, CFBundleRef bundle);
WindowRef WindowCreateFromNibName(CFStringRef nibName, CFStringRef windowName);

// The Carbon menu bar from an interface file.
#pragma once

#include <Carbon/HIToolbox.h>

// Sets the menu bar of that name in "<nibName>.nib" of the main bundle;
// false when either name is null or the file or the menu bar is missing.
Boolean MenuBarSetFromNibName(CFStringRef nibName, CFStringRef menuBarName);

// The sheet alert on the installer's front window and its event handler.
#pragma once

#include <Carbon/CarbonEvents.h>
#include <CoreFoundation/CFString.h>

// The alert on screen has a cancel button, so its default button means go on.
extern Boolean gCanContinue;
// The answer of the last alert.
extern Boolean gDoContinue;
// What the handler receives: a click on one of the sheet's buttons.
extern const EventTypeSpec controlEvent;

// True when the user chose the default button of a two-button alert; false
// for its cancel button, for any answer of a one-button alert, and when
// there is no front window or the sheet cannot be made.
Boolean ShowSheetAlert(CFStringRef title, CFStringRef message, CFStringRef defaultText, CFStringRef cancelText);
OSStatus AlertHandler(EventHandlerCallRef handlerCallRef, EventRef event, void *userData);

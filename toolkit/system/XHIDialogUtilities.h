// A standard alert in one call: application-modal, or as a sheet on a
// parent window.
#pragma once

#include <Carbon/HIToolbox.h>
#include <CoreFoundation/CFString.h>

typedef void (*DialogGenericAlertProc)(DialogRef dialog, void *userData);

// Without a parent window the alert runs application-modal and the answer
// is the number of the button hit; with one it is shown as a sheet and the
// answer is 1 at once (the button arrives later at the notification
// target). 0 when the alert cannot be made, run or shown.
//
// Null button texts, zero button numbers, position and flags keep the
// platform's defaults. beforeShow is called before the alert is shown,
// afterShow after a successful run or show; neither when the alert cannot
// be made. The dialog handed to afterShow is still a valid reference: an
// application-modal alert is already dismissed (hidden) then, and is
// destroyed when afterShow returns.
UInt16 DialogRunGenericAlert(AlertType alertType, WindowRef parentWindow, Boolean movable, CFStringRef message,
                             CFStringRef explanation, Boolean helpButton, CFStringRef defaultText,
                             CFStringRef cancelText, CFStringRef otherText, SInt16 defaultButton, SInt16 cancelButton,
                             UInt16 position, OptionBits flags, ModalFilterUPP filterProc, EventTargetRef notifyTarget,
                             DialogGenericAlertProc beforeShow, DialogGenericAlertProc afterShow, void *userData);

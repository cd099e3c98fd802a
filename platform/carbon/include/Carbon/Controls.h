// Controls: the buttons of alerts and sheets and wrapped widgets.
#pragma once

#include <Carbon/HIToolboxTypes.h>

enum : UInt32 {
    kHICommandOK = XFourCC("ok  "),
    kHICommandCancel = XFourCC("not!"),
    kHICommandOther = XFourCC("othr"),
};

enum : ControlPartCode { kControlNoPart = 0, kControlButtonPart = 10 };

enum : OSStatus { errUnknownControl = -30584, errItemNotControl = -30560 };

CF_EXTERN_C_BEGIN
// errUnknownControl for a null control; a control without a command
// answers 0.
CF_EXPORT OSStatus GetControlCommandID(ControlRef control, UInt32 *outCommandID);
CF_EXPORT OSStatus SetControlCommandID(ControlRef control, UInt32 commandID);
// The window that holds the control, or null.
CF_EXPORT WindowRef GetControlOwner(ControlRef control);
// Clicks the control as the user would (a button sends its control-hit event).
CF_EXPORT OSStatus HIViewSimulateClick(HIViewRef view, HIViewPartCode partToClick, UInt32 modifiers,
                                       ControlPartCode *outPartClicked);
CF_EXTERN_C_END

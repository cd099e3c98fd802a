// Controls: the buttons of alerts and sheets, wrapped widgets and the
// controls of windows made from interface files.
//
// Bounds are in the coordinates of the control's window content (y
// downwards from its top-left corner). A button clicked sends a control-hit
// event through its chain; a control from an interface file or a wrapped
// widget whose control-hit event nobody takes sends its command, if it has
// one, as a command-process event (an HICommand from a control) through the
// same chain.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/Files.h> // Rect
#include <Carbon/HIToolboxTypes.h>

enum : UInt32 {
    kHICommandOK = XFourCC("ok  "),
    kHICommandCancel = XFourCC("not!"),
    kHICommandOther = XFourCC("othr"),
};

enum : ControlPartCode {
    kControlNoPart = 0,
    kControlEntireControl = 0,
    kControlEditTextPart = 5,
    kControlButtonPart = 10,
};

enum : OSStatus {
    errUnknownControl = -30584,
    errItemNotControl = -30560,
    errDataNotSupported = -30583,
    errDataSizeMismatch = -30598,
};

// A control's identity within its window: a signature and a number.
struct X_EXPORT ControlID {
    OSType signature;
    SInt32 id;
};
typedef ControlID HIViewID;

// Data tags. 'cfst' is the text of an edit-text or static-text control as a
// CFStringRef: GetControlData hands out a new string that the caller
// releases; SetControlData copies the text of the string it is given.
// 'sele' is the selection of an edit-text control.
enum : ResType {
    kControlEditTextCFStringTag = XFourCC("cfst"),
    kControlStaticTextCFStringTag = XFourCC("cfst"),
    kControlEditTextSelectionTag = XFourCC("sele"),
};

// Start and end of the selection (equal: the insertion point), in UTF-16
// units.
struct X_EXPORT ControlEditTextSelectionRec {
    SInt16 selStart;
    SInt16 selEnd;
};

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

// Identity and lookup. A control's ID starts at {0, 0}. HIViewFindByID looks
// at the start view and every view below it, depth first;
// GetControlByID at every control of the window. errUnknownControl when
// nothing matches (the result is null then).
CF_EXPORT OSStatus GetControlID(ControlRef control, ControlID *outID);
CF_EXPORT OSStatus SetControlID(ControlRef control, const ControlID *inID);
CF_EXPORT OSStatus HIViewFindByID(HIViewRef startView, HIViewID inID, HIViewRef *outView);
CF_EXPORT OSStatus GetControlByID(WindowRef window, const ControlID *inID, ControlRef *outControl);
// The view that holds the window's content (its top level); null without a
// window.
CF_EXPORT HIViewRef HIViewGetRoot(WindowRef window);

// Control data. The part is kControlEntireControl or kControlEditTextPart;
// an unknown tag or a control that does not keep it answers
// errDataNotSupported, a buffer of another size errDataSizeMismatch.
// GetControlData's outActualSize may be null. 'sele' values are clamped
// to the text, an end before the start to the start.
CF_EXPORT OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tagName, Size *outMaxSize);
CF_EXPORT OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tagName, Size bufferSize,
                                  void *buffer, Size *outActualSize);
CF_EXPORT OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tagName, Size size,
                                  const void *data);

// Bounds. GetBestControlRect answers the widget's preferred size at the
// control's place, or the empty rectangle {0, 0, 0, 0} for a control
// without one (a user pane); the baseline offset may be null.
CF_EXPORT Rect *GetControlBounds(ControlRef control, Rect *outBounds);
CF_EXPORT void SetControlBounds(ControlRef control, const Rect *inBounds);
CF_EXPORT OSStatus GetBestControlRect(ControlRef control, Rect *outRect, SInt16 *outBaseLineOffset);

// The value of a check box or radio button (0 off, 1 on), 0 for others.
CF_EXPORT SInt32 GetControl32BitValue(ControlRef control);
CF_EXPORT void SetControl32BitValue(ControlRef control, SInt32 value);
CF_EXTERN_C_END

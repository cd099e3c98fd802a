// Standard alerts and sheets.
//
// An alert is a dialog with a message, an informative text and up to three
// buttons: the OK button (item 1, command 'ok  '), the Cancel button (item 2,
// 'not!') and the Other button (item 3, 'othr'). RunStandardAlert shows it
// application-modal and answers the item that was clicked. A sheet is shown
// on a parent window (ShowSheetWindow) and is modal to it; a click on one of
// its buttons sends a control-hit event (class 'cntl', kind 1, the button as
// kEventParamDirectObject) through the button's target chain: the sheet
// window's target, then the notification target given at creation, then
// the application's. If no handler takes it, a command-process event
// ('cmds', 1, an HICommand of the button) goes to the notification target;
// if that is not handled either, the sheet hides itself and ends a modal
// loop run for it. A sheet is disposed of by its owner (DisposeDialog).
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/HIToolboxTypes.h>

typedef SInt16 AlertType;
enum : AlertType { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };

enum : SInt16 {
    kAlertStdAlertOKButton = 1,
    kAlertStdAlertCancelButton = 2,
    kAlertStdAlertOtherButton = 3,
    kAlertStdAlertHelpButton = 4,
};

enum : UInt32 { kStdCFStringAlertVersionOne = 1 };

// The platform's texts for the button at that position ("OK", "Cancel",
// "Don't Save").
#define kAlertDefaultOKText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultCancelText ((CFStringRef)(intptr_t)-1)
#define kAlertDefaultOtherText ((CFStringRef)(intptr_t)-1)

struct X_EXPORT AlertStdCFStringAlertParamRec {
    UInt32 version;
    Boolean movable;
    Boolean helpButton;
    CFStringRef defaultText; // null: no such button
    CFStringRef cancelText;
    CFStringRef otherText;
    SInt16 defaultButton; // which button answers Return
    SInt16 cancelButton;  // which button answers Escape
    UInt16 position;      // kWindowDefaultPosition and friends
    OptionBits flags;
};
typedef AlertStdCFStringAlertParamRec *AlertStdCFStringAlertParamPtr;

struct EventRecord;
typedef Boolean (*ModalFilterProcPtr)(DialogRef dialog, EventRecord *event, DialogItemIndex *itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

CF_EXTERN_C_BEGIN
// Defaults of version 1: an OK button, no cancel or other button, the OK
// button as the default, the default position. paramErr for another version.
CF_EXPORT OSStatus GetStandardAlertDefaultParams(AlertStdCFStringAlertParamPtr param, UInt32 version);
// Without an interface (no display) both answer errAENoUserInteraction. An alert
// whose record names no button at all gets an OK button, so that it can be
// answered.
CF_EXPORT OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                                       const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert);
CF_EXPORT OSStatus CreateStandardSheet(AlertType alertType, CFStringRef error, CFStringRef explanation,
                                       const AlertStdCFStringAlertParamRec *param, EventTargetRef notifyTarget,
                                       DialogRef *outSheet);
// Runs the alert application-modal until a button is clicked, stores its
// item number and disposes of the alert. The filter is not called. An alert
// ended without a click (the application quitting) answers userCanceledErr
// and item 0.
CF_EXPORT OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filterProc, DialogItemIndex *outItemHit);
CF_EXPORT WindowRef GetDialogWindow(DialogRef dialog);
CF_EXPORT DialogRef GetDialogFromWindow(WindowRef window);
CF_EXPORT void DisposeDialog(DialogRef dialog);
CF_EXTERN_C_END

/*
 * Runs a standard alert as a window-modal sheet and turns the clicked button into a yes or no.
 * ShowSheetAlert blocks in a modal loop while AlertHandler, installed on the sheet, records the
 * answer, ends the loop and disposes of the sheet. The two share their state through globals, so
 * one alert at a time can be tracked. gCanContinue has to be set before the loop starts, and
 * gDoContinue is read after it ends.
 */
#include "SheetAlert.h"

#include "EC_Debug.h"

#include <Carbon/Controls.h>
#include <Carbon/Dialogs.h>
#include <Carbon/MacWindows.h>

Boolean gCanContinue = false;
Boolean gDoContinue = false;
const EventTypeSpec controlEvent = {kEventClassControl, kEventControlHit};

namespace {

// The sheet that runs now, until the handler has disposed of it.
WindowRef gSheetOnScreen = nullptr;

} // namespace

Boolean ShowSheetAlert(CFStringRef title, CFStringRef message, CFStringRef defaultText, CFStringRef cancelText) {
    const char *name = "ShowSheetAlert";
    EC_Debug debug;
    WindowRef parent = FrontWindow();
    if (!parent) return false;

    AlertStdCFStringAlertParamRec param;
    if (GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne) != noErr) {
        debug.Print("%s : GetStandardAlertDefaultParamsPtr()\n", name);
        return false;
    }
    param.defaultText = defaultText;
    param.defaultButton = kAlertStdAlertOKButton;
    AlertType type;
    // The cancel text alone decides the kind of alert: with it the sheet has two buttons and can
    // be answered with yes, without it the sheet only informs.
    if (cancelText) {
        param.cancelText = cancelText;
        param.cancelButton = kAlertStdAlertCancelButton;
        gCanContinue = true;
        type = kAlertNoteAlert;
    } else {
        gCanContinue = false;
        type = kAlertCautionAlert;
    }
    DialogRef sheet = nullptr;
    if (CreateStandardSheet(type, title, message, &param, GetWindowEventTarget(parent), &sheet) != noErr || !sheet) {
        debug.Print("%s : CreateStandardSheet()\n", name);
        return false;
    }
    // Cleared before the loop, so that a loop that ends without a click returns false and not the
    // answer of an earlier alert.
    gDoContinue = false;
    WindowRef sheetWindow = GetDialogWindow(sheet);
    EventHandlerUPP handler = NewEventHandlerUPP(AlertHandler);
    InstallEventHandler(GetWindowEventTarget(sheetWindow), handler, 1, &controlEvent, nullptr, nullptr);
    gSheetOnScreen = sheetWindow;
    ShowSheetWindow(sheetWindow, parent);
    RunAppModalLoopForWindow(sheetWindow);
    // A loop ended otherwise (the application quitting) leaves the sheet to us.
    if (gSheetOnScreen == sheetWindow) {
        HideSheetWindow(sheetWindow);
        DisposeDialog(sheet);
    }
    gSheetOnScreen = nullptr;
    DisposeEventHandlerUPP(handler);
    return gDoContinue;
}

OSStatus AlertHandler(EventHandlerCallRef, EventRef event, void *) {
    const char *name = "AlertHandler";
    EC_Debug debug;
    ControlRef control = nullptr;
    if (GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control) !=
        noErr) {
        debug.Print("%s : GetEventParameter()\n", name);
        return eventNotHandledErr;
    }
    UInt32 command = 0;
    if (GetControlCommandID(control, &command) != noErr) {
        debug.Print("%s : GetControlCommandID()\n", name);
        return eventNotHandledErr;
    }
    // Other controls are left to the handlers further down the chain, and the sheet stays open.
    if (command != kHICommandCancel && command != kHICommandOK) return eventNotHandledErr;
    // In a one-button alert the OK command arrives too, but gCanContinue is false, so the answer
    // is still false.
    gDoContinue = command == kHICommandOK && gCanContinue;

    WindowRef sheet = GetControlOwner(control);
    QuitAppModalLoopForWindow(sheet);
    HideSheetWindow(sheet);
    // Tells ShowSheetAlert that the sheet is gone; otherwise it would dispose of the same dialog a
    // second time after the loop.
    if (sheet == gSheetOnScreen) gSheetOnScreen = nullptr;
    DisposeDialog(GetDialogFromWindow(sheet));
    return noErr;
}

/*
 * Builds a standard alert from the platform's default parameters plus the caller's overrides, then
 * takes one of two paths. Without a parent the alert runs modally with filterProc and the call
 * waits for the button; with one, a sheet is shown that reports to notifyTarget and the call
 * returns at once. On both paths a DialogHold is made right after creation and before the first
 * callback, so the dialog reference stays valid until the function returns.
 */
#include <Toolkit/XHIDialogUtilities.h>

#include <Toolkit/XGestaltUtilities.h>

namespace {

// Holds a reference to the dialog's window, so that the dialog outlives
// its disposal (by RunStandardAlert, or by a callback) until the scope ends.
class DialogHold {
  public:
    explicit DialogHold(DialogRef dialog) : window_(GetDialogWindow(dialog)) { RetainWindow(window_); }
    ~DialogHold() { ReleaseWindow(window_); }
    // A copy would release the window a second time for a single retain.
    DialogHold(const DialogHold &) = delete;
    DialogHold &operator=(const DialogHold &) = delete;

  private:
    WindowRef window_;
};

} // namespace

UInt16 DialogRunGenericAlert(AlertType alertType, WindowRef parentWindow, Boolean movable, CFStringRef message,
                             CFStringRef explanation, Boolean helpButton, CFStringRef defaultText,
                             CFStringRef cancelText, CFStringRef otherText, SInt16 defaultButton, SInt16 cancelButton,
                             UInt16 position, OptionBits flags, ModalFilterUPP filterProc, EventTargetRef notifyTarget,
                             DialogGenericAlertProc beforeShow, DialogGenericAlertProc afterShow, void *userData) {
    // Fills the process's system version cache on the way, as a query would.
    GestaltSystemVersion();

    AlertStdCFStringAlertParamRec param{};
    if (GetStandardAlertDefaultParams(&param, kStdCFStringAlertVersionOne) != noErr) return 0;
    // These two are copied unconditionally because false is a real choice; for the values below,
    // null or zero means keep the default.
    param.movable = movable;
    param.helpButton = helpButton;
    if (defaultText) param.defaultText = defaultText;
    if (cancelText) param.cancelText = cancelText;
    if (otherText) param.otherText = otherText;
    if (defaultButton) param.defaultButton = defaultButton;
    if (cancelButton) param.cancelButton = cancelButton;
    if (position) param.position = position;
    if (flags) param.flags = flags;

    if (!parentWindow) {
        DialogRef alert = nullptr;
        if (CreateStandardAlert(alertType, message, explanation, &param, &alert) != noErr || !alert) return 0;
        DialogHold hold(alert);
        if (beforeShow) beforeShow(alert, userData);
        DialogItemIndex hit = 0;
        if (RunStandardAlert(alert, filterProc, &hit) != noErr) return 0;
        if (afterShow) afterShow(alert, userData);
        return UInt16(hit);
    }

    DialogRef sheet = nullptr;
    if (CreateStandardSheet(alertType, message, explanation, &param, notifyTarget, &sheet) != noErr || !sheet) return 0;
    DialogHold hold(sheet);
    if (beforeShow) beforeShow(sheet, userData);
    // On failure DisposeDialog gives up the dialog while hold still keeps its window, and that
    // last reference goes when the function returns.
    if (ShowSheetWindow(GetDialogWindow(sheet), parentWindow) != noErr) {
        DisposeDialog(sheet); // nobody else will: it was never shown
        return 0;
    }
    if (afterShow) afterShow(sheet, userData);
    return 1;
}

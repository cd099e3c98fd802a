/*
 * Maps an alert kind and an optional parent window to one of six AppKit alert functions. With a
 * parent the call returns while the sheet is still up; without one it blocks until a button is
 * pressed and returns that function's result.
 */
#include <Toolkit/XPanel.h>

#include <AppKit/NSWindow.h>
#include <Foundation/NSString.h>

namespace XPanel {

int32_t runGenericAlert(uint32_t kind, NSWindow *parent, id modalDelegate, SEL didEndSelector, SEL didDismissSelector,
                        void *contextInfo, NSString *title, NSString *message, NSString *defaultButton,
                        NSString *alternateButton, NSString *otherButton) {
    // kind is unsigned, so this one comparison also catches a negative number converted by the
    // caller. Past it only the three known kinds remain, and the default branches below therefore
    // mean critical.
    if (kind > kAlertCritical) return -2;
    // The alert functions take a printf-style format. Passing the message as the argument of "%@"
    // keeps a text such as "50% done" from being parsed for directives.
    NSString *const format = XSTR("%@");
    if (parent) {
        switch (kind) {
        case kAlertPlain:
            NSBeginAlertSheet(title, defaultButton, alternateButton, otherButton, parent, modalDelegate, didEndSelector,
                              didDismissSelector, contextInfo, format, message);
            break;
        case kAlertInformational:
            NSBeginInformationalAlertSheet(title, defaultButton, alternateButton, otherButton, parent, modalDelegate,
                                           didEndSelector, didDismissSelector, contextInfo, format, message);
            break;
        default:
            NSBeginCriticalAlertSheet(title, defaultButton, alternateButton, otherButton, parent, modalDelegate,
                                      didEndSelector, didDismissSelector, contextInfo, format, message);
            break;
        }
        return 1;
    }
    switch (kind) {
    case kAlertPlain:
        // The panel functions take the format right after the title and the message last, while
        // the sheet functions take the format just before the message.
        return int32_t(NSRunAlertPanel(title, format, defaultButton, alternateButton, otherButton, message));
    case kAlertInformational:
        return int32_t(
            NSRunInformationalAlertPanel(title, format, defaultButton, alternateButton, otherButton, message));
    default:
        return int32_t(NSRunCriticalAlertPanel(title, format, defaultButton, alternateButton, otherButton, message));
    }
}

} // namespace XPanel

// NSPanel (XPanel): the standard alert in one call.
#pragma once

#include <Runtime/XClass.h>

#include <cstdint>

class NSString;
class NSWindow;

namespace XPanel {
// Alert kinds.
enum : uint32_t { kAlertPlain = 0, kAlertInformational = 1, kAlertCritical = 2 };

// With a parent window: an alert sheet of the kind on it; answers 1 at once
// (the button reaches the delegate's selectors). Without one: the
// application-modal alert panel's result (1 default, 0 alternate, -1
// other). An unknown kind shows nothing and answers -2. The message is shown
// as it is ("%" in it is no format directive).
int32_t runGenericAlert(uint32_t kind, NSWindow *parent, id modalDelegate, SEL didEndSelector, SEL didDismissSelector,
                        void *contextInfo, NSString *title, NSString *message, NSString *defaultButton,
                        NSString *alternateButton, NSString *otherButton);
} // namespace XPanel

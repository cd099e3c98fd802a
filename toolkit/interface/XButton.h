// NSButton (XButton): the button's state as a check mark.
#pragma once

#include <Runtime/NSObject.h>

class NSButton;

namespace XButton {

// YES when the state is not off (on and mixed both count).
BOOL checked(const NSButton *receiver);
// On for YES, else off.
void setChecked(NSButton *receiver, BOOL flag);

} // namespace XButton

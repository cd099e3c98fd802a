#include <Toolkit/XButton.h>

#include <AppKit/NSControl.h>

namespace XButton {

BOOL checked(const NSButton *receiver) { return receiver && receiver->state() != NSOffState ? YES : NO; }

void setChecked(NSButton *receiver, BOOL flag) {
    if (receiver) receiver->setState(flag ? NSOnState : NSOffState);
}

} // namespace XButton

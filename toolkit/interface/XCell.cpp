#include <Toolkit/XCell.h>

#include <AppKit/NSControl.h>

namespace XCell {

BOOL checked(const NSCell *receiver) { return receiver && receiver->state() != NSOffState ? YES : NO; }

void setChecked(NSCell *receiver, BOOL flag) {
    if (receiver) receiver->setState(flag ? NSOnState : NSOffState);
}

} // namespace XCell

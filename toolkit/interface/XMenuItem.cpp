#include <Toolkit/XMenuItem.h>

#include <AppKit/NSControl.h>
#include <AppKit/NSMenu.h>
#include <Foundation/NSString.h>

namespace XMenuItem {

void setShortcutString(NSMenuItem *receiver, uint32_t modifierMask, const NSString *key) {
    if (!receiver) return;
    receiver->setKeyEquivalent(key);
    receiver->setKeyEquivalentModifierMask(modifierMask);
}

void setShortcutCharacter(NSMenuItem *receiver, uint32_t modifierMask, char16_t character) {
    setShortcutString(receiver, modifierMask, NSString::stringWithUnits(std::u16string(1, character)));
}

BOOL checked(const NSMenuItem *receiver) { return receiver && receiver->state() != NSOffState ? YES : NO; }

void setChecked(NSMenuItem *receiver, BOOL flag) {
    if (receiver) receiver->setState(flag ? NSOnState : NSOffState);
}

BOOL toggleChecked(NSMenuItem *receiver) {
    if (!receiver) return NO;
    setChecked(receiver, !checked(receiver));
    return checked(receiver);
}

} // namespace XMenuItem

// NSMenuItem (XMenuItem): keyboard shortcuts and check marks.
#pragma once

#include <Runtime/NSObject.h>

#include <cstdint>

class NSMenuItem;
class NSString;

namespace XMenuItem {

// Sets the key equivalent, then its modifier mask.
void setShortcutString(NSMenuItem *receiver, uint32_t modifierMask, const NSString *key);
// The same with a one-character key.
void setShortcutCharacter(NSMenuItem *receiver, uint32_t modifierMask, char16_t character);
// YES when the state is not off (on and mixed both count).
BOOL checked(const NSMenuItem *receiver);
// On for YES, else off.
void setChecked(NSMenuItem *receiver, BOOL flag);
// Checks an unchecked item, unchecks a checked one; answers checked.
BOOL toggleChecked(NSMenuItem *receiver);

} // namespace XMenuItem

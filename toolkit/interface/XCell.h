// NSCell (XCell): the cell's state as a check mark.
#pragma once

#include <Runtime/NSObject.h>

class NSCell;

namespace XCell {

// YES when the state is not off (on and mixed both count).
BOOL checked(const NSCell *receiver);
// On for YES, else off.
void setChecked(NSCell *receiver, BOOL flag);

} // namespace XCell

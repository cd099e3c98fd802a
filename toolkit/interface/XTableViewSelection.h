// NSTableView (XTableViewSelection): the first and last selected rows, and
// selecting one row safely, with editing if asked.
#pragma once

#include <Runtime/NSObject.h>

#include <cstdint>

class NSTableView;

namespace XTableViewSelection {

// The lowest (highest) selected row, or -1 when none is or the table has
// no rows.
NSInteger topSelectedRow(const NSTableView *receiver);
NSInteger bottomSelectedRow(const NSTableView *receiver);
// Selects the row, clamped into the table (past the end: the last row;
// negative: row 0), as the only selected row or added to the selection,
// and scrolls it into view; nothing on a table without rows. With edit,
// every editable column of the row is started in turn, so that editing is
// left in the last of them.
void selectRow(NSTableView *receiver, int32_t row, BOOL extend, BOOL edit);

} // namespace XTableViewSelection

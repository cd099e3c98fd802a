// NSTableView (XTableView): the row under the mouse and the columns'
// identifiers.
#pragma once

#include <Runtime/NSObject.h>

class NSArray;
class NSTableView;

namespace XTableView {

// rowAtPoint: of the mouse in the table (see XViewPoint::mouseLocation);
// -1 for none, a table without a window included.
NSInteger mouseOverRow(const NSTableView *receiver);
// A new array of the identifiers in column order. A column without an
// identifier is there as NSNull, so that the array stays in step with the
// columns.
NSArray *tableColumnIdentifiers(const NSTableView *receiver);

} // namespace XTableView

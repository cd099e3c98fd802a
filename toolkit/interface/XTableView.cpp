/*
 * Answers two questions about a table: which row lies under the mouse, and what its columns are
 * called. A null table gives -1 for the first and an empty array, not null, for the second.
 */
#include <Toolkit/XTableView.h>
#include <Toolkit/XViewPoint.h>

#include <AppKit/NSTableView.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNull.h>

namespace XTableView {

NSInteger mouseOverRow(const NSTableView *receiver) {
    if (!receiver) return -1;
    return receiver->rowAtPoint(XViewPoint::mouseLocation(receiver));
}

NSArray *tableColumnIdentifiers(const NSTableView *receiver) {
    NSMutableArray *identifiers = NSMutableArray::array();
    if (!receiver) return identifiers;
    NSArray *columns = receiver->tableColumns();
    for (NSUInteger i = 0; i < columns->count(); ++i) {
        auto *column = XCast<NSTableColumn>(columns->objectAtIndex(i));
        id identifier = column ? column->identifier() : nullptr;
        // An array cannot hold nil, and skipping the column would shift later entries: columns
        // "a", none, "c" give "a", NSNull, "c", so index 2 is still the third column.
        identifiers->addObject(identifier ? identifier : NSNull::null());
    }
    return identifiers;
}

} // namespace XTableView

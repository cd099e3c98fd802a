/*
 * Finds the ends of a table's selection by asking row by row, and selects a single row with
 * optional editing. The searches start from opposite ends and stop at the first selected row.
 */
#include <Toolkit/XTableViewSelection.h>

#include <AppKit/NSTableView.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSIndexSet.h>

namespace XTableViewSelection {

NSInteger topSelectedRow(const NSTableView *receiver) {
    if (!receiver) return -1;
    for (NSInteger row = 0; row < receiver->numberOfRows(); ++row)
        if (receiver->isRowSelected(row)) return row;
    return -1;
}

NSInteger bottomSelectedRow(const NSTableView *receiver) {
    if (!receiver) return -1;
    for (NSInteger row = receiver->numberOfRows() - 1; row >= 0; --row)
        if (receiver->isRowSelected(row)) return row;
    return -1;
}

void selectRow(NSTableView *receiver, int32_t row, BOOL extend, BOOL edit) {
    if (!receiver) return;
    const NSInteger rows = receiver->numberOfRows();
    // Without this return an empty table would clamp to -1 and then to row 0, which does not
    // exist.
    if (rows <= 0) return;
    NSInteger target = row;
    // With 5 rows, 9 becomes 4 and -3 becomes 0.
    if (target >= rows) target = rows - 1;
    if (target < 0) target = 0;
    // The index-set method is used where the table answers it, otherwise the older single-row one;
    // both get the same clamped row and extend flag.
    if (receiver->respondsToSelector(X_SEL("selectRowIndexes:byExtendingSelection:")))
        receiver->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(target)), extend);
    else
        receiver->selectRow(target, extend);
    receiver->scrollRowToVisible(target);
    if (!edit) return;
    NSArray *columns = receiver->tableColumns();
    for (NSUInteger i = 0; i < columns->count(); ++i) {
        auto *column = XCast<NSTableColumn>(columns->objectAtIndex(i));
        // editColumn needs its row to be selected already, which is why editing comes after the
        // selection.
        if (column && column->isEditable()) receiver->editColumn(NSInteger(i), target, nullptr, YES);
    }
}

} // namespace XTableViewSelection

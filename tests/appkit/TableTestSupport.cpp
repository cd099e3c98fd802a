/*
 * Serves a table view from rows of strings held in memory and records what the table hands back. A
 * column's identifier is its decimal position, which ties the table builder to the cell lookups.
 * For a drag, the index-set and array forms each store the requested rows in written, then share
 * one step that puts them on the pasteboard.
 */
#include "TableTestSupport.h"

#include <AppKit/NSPasteboard.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSIndexSet.h>
#include <Foundation/NSNumber.h>

X_IMPLEMENT_CLASS(XTestRows, NSObject, X_METHOD("numberOfRowsInTableView:", &XTestRows::numberOfRowsInTableView),
                  X_METHOD("tableView:objectValueForTableColumn:row:", &XTestRows::objectValue),
                  X_METHOD("tableView:setObjectValue:forTableColumn:row:", &XTestRows::setObjectValue))

X_IMPLEMENT_CLASS(XTestRowWriter, XTestRows,
                  X_METHOD("tableView:writeRowsWithIndexes:toPasteboard:", &XTestRowWriter::writeRowsWithIndexes))
X_IMPLEMENT_CLASS(XTestOldRowWriter, XTestRowWriter,
                  X_METHOD("tableView:writeRows:toPasteboard:", &XTestOldRowWriter::writeRows))

namespace {
// Identifier "1" gives 1; one that is not a string gives -1. Text that does not start with a
// number makes std::stol throw.
NSInteger columnOf(NSTableColumn *column) {
    auto *identifier = XCast<NSString>(column->identifier());
    return identifier ? NSInteger(std::stol(identifier->utf8())) : -1;
}
} // namespace

id XTestRows::objectValue(NSTableView *, NSTableColumn *column, NSInteger row) {
    const NSInteger c = columnOf(column);
    // The row is checked first because the column's limit is the length of that row, and rows may
    // differ in length.
    if (row < 0 || size_t(row) >= rows.size() || c < 0 || size_t(c) >= rows[size_t(row)].size()) return nullptr;
    return NSString::stringWithUTF8(rows[size_t(row)][size_t(c)]);
}

void XTestRows::setObjectValue(NSTableView *, id value, NSTableColumn *column, NSInteger row) {
    auto *s = XCast<NSString>(value);
    // Only recorded: rows keeps its old string, so the table goes on showing it.
    edits.push_back({s ? s->utf8() : "(nil)", columnOf(column), row});
}

rt::Owned<NSTableView *> XTestRows::table(NSTableView *made, XTestRows *rows, std::vector<const char *> columns) {
    rt::Owned<NSTableView *> table = rt::owned(made);
    for (size_t i = 0; i < columns.size(); ++i) {
        auto column =
            rt::owned(NSTableColumn::alloc()->initWithIdentifier(NSString::stringWithUTF8(std::to_string(i))));
        column->setTitle(NSString::stringWithUTF8String(columns[i]));
        table->addTableColumn(column.get());
    }
    table->setDataSource(rows);
    return table;
}

BOOL XTestRowWriter::write(NSPasteboard *pasteboard) {
    // written is already set here, so a declined drag still tells which rows were asked for.
    if (decline) return NO;
    std::string text;
    // Indexes 0 and 2 give the first strings of those rows with a newline between. Each index must
    // be within rows, and its row must not be empty.
    for (NSUInteger r : written)
        text += (text.empty() ? "" : "\n") + rows[r][0];
    // A type has to be declared before its string can be set.
    pasteboard->declareTypes(NSArray::arrayWithObject(NSStringPboardType), nullptr);
    return pasteboard->setString(NSString::stringWithUTF8(text), NSStringPboardType);
}

BOOL XTestRowWriter::writeRowsWithIndexes(NSTableView *, NSIndexSet *indexes, NSPasteboard *pasteboard) {
    written = indexes->indexes();
    return write(pasteboard);
}

BOOL XTestOldRowWriter::writeRows(NSTableView *, NSArray *numbers, NSPasteboard *pasteboard) {
    // The loop appends, so rows from an earlier drag would otherwise stay in the list.
    written.clear();
    for (NSUInteger i = 0; i < numbers->count(); ++i)
        written.push_back(NSUInteger(XCast<NSNumber>(numbers->objectAtIndex(i))->integerValue()));
    return write(pasteboard);
}

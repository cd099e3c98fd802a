#include "TableTestSupport.h"

#include <Foundation/NSArray.h>

X_IMPLEMENT_CLASS(XTestRows, NSObject, X_METHOD("numberOfRowsInTableView:", &XTestRows::numberOfRowsInTableView),
                  X_METHOD("tableView:objectValueForTableColumn:row:", &XTestRows::objectValue),
                  X_METHOD("tableView:setObjectValue:forTableColumn:row:", &XTestRows::setObjectValue))

namespace {
NSInteger columnOf(NSTableColumn *column) {
    auto *identifier = XCast<NSString>(column->identifier());
    return identifier ? NSInteger(std::stol(identifier->utf8())) : -1;
}
} // namespace

id XTestRows::objectValue(NSTableView *, NSTableColumn *column, NSInteger row) {
    const NSInteger c = columnOf(column);
    if (row < 0 || size_t(row) >= rows.size() || c < 0 || size_t(c) >= rows[size_t(row)].size()) return nullptr;
    return NSString::stringWithUTF8(rows[size_t(row)][size_t(c)]);
}

void XTestRows::setObjectValue(NSTableView *, id value, NSTableColumn *column, NSInteger row) {
    auto *s = XCast<NSString>(value);
    edits.push_back({s ? s->utf8() : "(nil)", columnOf(column), row});
}

rt::Owned<NSTableView *> XTestRows::table(NSTableView *made, XTestRows *rows, std::vector<const char *> columns) {
    rt::Owned<NSTableView *> table = rt::owned(made);
    for (size_t i = 0; i < columns.size(); ++i) {
        auto column = rt::owned(NSTableColumn::alloc()->initWithIdentifier(NSString::stringWithUTF8(std::to_string(i))));
        column->setTitle(NSString::stringWithUTF8String(columns[i]));
        table->addTableColumn(column.get());
    }
    table->setDataSource(rows);
    return table;
}

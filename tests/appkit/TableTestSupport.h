// A table view's data source for the tests: rows of strings, one column per
// identifier "0", "1", ...; what is typed into a cell is recorded.
#pragma once

#include <AppKit/NSTableView.h>
#include <Foundation/NSString.h>

#include <string>
#include <vector>

class XTestRows : public NSObject {
    X_OBJECT(XTestRows, NSObject)
  public:
    std::vector<std::vector<std::string>> rows;
    struct Edit {
        std::string value;
        NSInteger column;
        NSInteger row;
    };
    std::vector<Edit> edits;

    NSInteger numberOfRowsInTableView(NSTableView *) { return NSInteger(rows.size()); }
    id objectValue(NSTableView *, NSTableColumn *column, NSInteger row);
    void setObjectValue(NSTableView *table, id value, NSTableColumn *column, NSInteger row);

    // A table in the given frame with a column per name (identifier "0",
    // "1", ...; all editable), showing these rows.
    static rt::Owned<NSTableView *> table(NSTableView *made, XTestRows *rows, std::vector<const char *> columns);

  protected:
    XTestRows() = default;
    ~XTestRows() override = default;
};

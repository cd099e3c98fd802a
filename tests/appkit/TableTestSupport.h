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

// Rows that can be dragged: the first column of each row, one a line, as a
// string on the pasteboard. The index-set form, or with older the array
// form; declines when told to.
class XTestRowWriter : public XTestRows {
    X_OBJECT(XTestRowWriter, XTestRows)
  public:
    bool decline = false;
    std::vector<NSUInteger> written;
    BOOL writeRowsWithIndexes(NSTableView *table, NSIndexSet *rows, NSPasteboard *pasteboard);
    BOOL write(NSPasteboard *pasteboard);

  protected:
    XTestRowWriter() = default;
    ~XTestRowWriter() override = default;
};

class XTestOldRowWriter : public XTestRowWriter {
    X_OBJECT(XTestOldRowWriter, XTestRowWriter)
  public:
    BOOL writeRows(NSTableView *table, NSArray *rows, NSPasteboard *pasteboard);

  protected:
    XTestOldRowWriter() = default;
    ~XTestOldRowWriter() override = default;
};

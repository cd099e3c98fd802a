// Table views on Qt's item views. The rows come from a data source, an
// object that publishes some of these methods (row and column counted from
// 0; the row may be an int or an NSInteger):
//   NSInteger numberOfRowsInTableView:(NSTableView *)
//   id tableView:objectValueForTableColumn:row:(NSTableView *, NSTableColumn *, row)
//   void tableView:setObjectValue:forTableColumn:row:(NSTableView *, id, NSTableColumn *, row)
//   BOOL tableView:writeRowsWithIndexes:toPasteboard:(NSTableView *, NSIndexSet *, NSPasteboard *)
//   BOOL tableView:writeRows:toPasteboard:(NSTableView *, NSArray *of NSNumber, NSPasteboard *)
// A cell shows its object's stringValue (or description); what is typed
// into an editable column comes back as a string. A data source that writes
// rows lets the selected rows be dragged: they are written to the drag
// pasteboard and carried by the drag.
//
// Coordinates: a table view is flipped. y grows downwards from the view's
// top edge, where the column header sits (headerHeight tall); the rows
// follow, each rowHeight tall, moved up by what is scrolled away, so
// rowAtPoint: names the row shown under a point of the view.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSDragging.h>

#include <memory>
#include <optional>
#include <vector>

class NSArray;
class NSEvent;
class NSIndexSet;
class NSMutableIndexSet;
class NSPasteboard;
class NSTableView;
class QTableView;

class X_EXPORT NSTableColumn : public NSObject {
    X_OBJECT(NSTableColumn, NSObject)
  public:
    NSTableColumn *initWithIdentifier(id identifier);
    // Retained; nil when none was given.
    id identifier() const { return identifier_.get(); }
    void setIdentifier(id identifier) { identifier_.assign(identifier); }
    // Columns are editable unless told otherwise.
    BOOL isEditable() const { return editable_; }
    void setEditable(BOOL flag) { editable_ = flag; }
    // The header's cell; its string value is the column's title.
    NSCell *headerCell() const { return headerCell_.get(); }
    void setHeaderCell(NSCell *cell);
    NSString *title() const;
    void setTitle(const NSString *title);
    double width() const { return width_; }
    void setWidth(double width);
    // The table the column is in (not retained), or nil.
    NSTableView *tableView() const { return tableView_; }
    void setTableView(NSTableView *table) { tableView_ = table; }

  protected:
    NSTableColumn();
    ~NSTableColumn() override = default;

  private:
    rt::Owned<id> identifier_;
    rt::Owned<NSCell *> headerCell_;
    NSTableView *tableView_ = nullptr;
    double width_ = 100;
    bool editable_ = true;
};

class X_EXPORT NSTableView : public NSControl {
    X_OBJECT(NSTableView, NSControl)
  public:
    NSTableView *initWithFrame(NSRect frame);
    BOOL isFlipped() const override { return YES; }
    BOOL acceptsFirstResponder() const override { return YES; }

    // Not retained.
    id dataSource() const { return dataSource_; }
    void setDataSource(id source);

    // Retained; a column belongs to one table at a time.
    void addTableColumn(NSTableColumn *column);
    void removeTableColumn(NSTableColumn *column);
    // Autoreleased copy, in column order.
    NSArray *tableColumns() const;
    NSInteger numberOfColumns() const { return NSInteger(columns_.size()); }
    // The first column with an equal identifier; -1 or nil when none has it.
    NSInteger columnWithIdentifier(id identifier) const;
    NSTableColumn *tableColumnWithIdentifier(id identifier) const;

    // The data source's count, asked once until reloadData (0 without a
    // data source or for a negative answer).
    NSInteger numberOfRows() const;
    // Asks the data source again; selected rows past the new end are
    // dropped.
    void reloadData();

    // Selection by rows. Rows outside the table are ignored.
    void selectRow(NSInteger row, BOOL extend);
    void selectRowByExtendingSelection(NSInteger row, BOOL extend) { selectRow(row, extend); }
    void selectRowIndexes(const NSIndexSet *indexes, BOOL extend);
    void deselectRow(NSInteger row);
    void deselectAll(id sender);
    BOOL isRowSelected(NSInteger row) const;
    // The row selected last, or -1.
    NSInteger selectedRow() const;
    NSInteger numberOfSelectedRows() const;
    // Autoreleased copy.
    NSIndexSet *selectedRowIndexes() const;
    BOOL allowsMultipleSelection() const { return multiple_; }
    void setAllowsMultipleSelection(BOOL flag);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    // 0 when the header is hidden.
    double headerHeight() const;
    void setHeaderHidden(BOOL hidden);
    // The rectangle of a row in the view's coordinates (see above).
    NSRect rectOfRow(NSInteger row) const;
    // The row under a point of the view, or -1.
    NSInteger rowAtPoint(NSPoint point) const;
    // Scrolls the least that shows the whole row.
    void scrollRowToVisible(NSInteger row);

    // Opens the editor of a cell of an editable column (select: its text
    // selected); editing another cell ends the editing before, keeping what
    // was typed. The event is not used.
    void editColumn(NSInteger column, NSInteger row, NSEvent *event, BOOL select);
    // The cell being edited, or -1.
    NSInteger editedColumn() const { return editedColumn_; }
    NSInteger editedRow() const { return editedRow_; }
    // Ends the editing, keeping what was typed.
    void endEditing();

    // What a drag of rows may do: by default every operation inside the
    // application, and copying out of it.
    virtual NSDragOperation draggingSourceOperationMaskForLocal(BOOL isLocal);
    void setDraggingSourceOperationMask(NSDragOperation mask, BOOL isLocal);

    // The data source writes rows to a pasteboard (the index-set form
    // first); NO when it has neither method, declines, or no rows are given.
    BOOL dataSourceWritesRows() const;
    BOOL writeRowsToPasteboard(const NSIndexSet *rows, NSPasteboard *pasteboard);
    // Writes the selected rows to the drag pasteboard and drags them from
    // the table (the source; the operations its non-local mask allows, as Qt
    // cannot tell where the drop will be). Nothing without selected rows or
    // when the data source declines.
    void dragSelectedRows();

    // Internal: the model and the editor ask these.
    id objectValue(NSInteger column, NSInteger row) const;
    bool setObjectValue(id value, NSInteger column, NSInteger row);
    bool canEdit(NSInteger column) const;
    void editorClosed();
    void selectionChangedByUser();

  protected:
    NSTableView();
    ~NSTableView() override;

  private:
    struct QtParts;
    void pushSelection();
    void columnsChanged();
    QTableView *tableWidget() const;
    std::unique_ptr<QtParts> qt_;
    std::vector<rt::Owned<NSTableColumn *>> columns_;
    rt::Owned<NSMutableIndexSet *> selection_;
    id dataSource_ = nullptr;
    mutable std::optional<NSInteger> rows_;
    NSInteger lastSelected_ = -1;
    NSInteger editedColumn_ = -1;
    NSInteger editedRow_ = -1;
    double rowHeight_ = 17;
    double headerHeight_ = 17;
    bool headerHidden_ = false;
    bool multiple_ = YES;
    bool pushing_ = false;
    NSDragOperation localMask_ = NSDragOperationEvery;
    NSDragOperation remoteMask_ = NSDragOperationCopy;
};

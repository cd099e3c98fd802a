// Table views: the data source behind Qt's model, selection by rows and
// index sets kept in step with Qt's selection, the row at a point, scrolling
// a row into view, editing cells and the drag masks.
#include "TableTestSupport.h"

#include <AppKit/AppKit.h>
#include <Foundation/NSIndexSet.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds n rows of two cells whose text tells where each cell belongs: numbered(4) ends with "name
// 3" and "kind 3", so a wrong row or column shows in the failed comparison. Zero gives no rows.
std::vector<std::vector<std::string>> numbered(int n) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({"name " + std::to_string(i), "kind " + std::to_string(i)});
    return rows;
}

// Gives the whole selection as a vector, so that one comparison checks which rows are selected and
// not just how many.
std::vector<NSUInteger> selected(const NSTableView *t) { return t->selectedRowIndexes()->indexes(); }

// Each test starts from a fresh table of ten rows and two columns. Members are destroyed in
// reverse order of declaration: the table goes first, then its data source, then the pool, so the
// data source outlives the table that refers to it.
class Table : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no widget is used without
        // a graphical application.
        ASSERT_TRUE(NSApplicationLoad());
        rows_ = XTestRows::make();
        rows_->rows = numbered(10);
        table_ = XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 100)), rows_.get(),
                                  {"Name", "Kind"});
    }
    // The cast gives null if the table's widget is not a QTableView; the first test asserts that
    // it is one.
    QTableView *qt() const { return qobject_cast<QTableView *>(table_->widget()); }
    rt::AutoreleasePool pool_;
    rt::Owned<XTestRows *> rows_;
    rt::Owned<NSTableView *> table_;
};

} // namespace

TEST_F(Table, TheDataSourceFeedsTheViewAndIsAskedAgainOnReload) {
    ASSERT_NE(qt(), nullptr);
    // The pointer is fetched once and used again after the reload and after the data source is
    // removed, so the model has to live through both.
    QAbstractItemModel *model = qt()->model();
    EXPECT_EQ(model->rowCount(), 10);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->data(model->index(3, 1)).toString().toStdString(), "kind 3");
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString().toStdString(), "Name");
    EXPECT_EQ(table_->numberOfColumns(), 2);
    // The columns made by the support code answer to their index as text: "1" finds column 1,
    // while "9" belongs to no column and gives null.
    EXPECT_EQ(table_->columnWithIdentifier(XSTR("1")), 1);
    EXPECT_EQ(table_->tableColumnWithIdentifier(XSTR("9")), nullptr);

    // The count is kept until reloadData; rows past the new end leave the
    // selection.
    table_->selectRowIndexes(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(2, 6)), NO);
    // The range is a location and a length, so (2, 6) selected rows 2 to 7. With four rows left,
    // only 2 and 3 survive the reload.
    rows_->rows = numbered(4);
    EXPECT_EQ(table_->numberOfRows(), 10);
    table_->reloadData();
    EXPECT_EQ(table_->numberOfRows(), 4);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{2, 3}));
    // Row 7, the end of the old selection, no longer exists, so the answer is the last row still
    // selected.
    EXPECT_EQ(table_->selectedRow(), 3);

    // Without a data source there are no rows.
    table_->setDataSource(nullptr);
    EXPECT_EQ(table_->numberOfRows(), 0);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(Table, SelectionByRowsAndIndexSetsFollowsQtBothWays) {
    // The second argument says whether to extend: NO replaces the selection, YES adds to it.
    // Selecting 2 and then 5 therefore leaves both, and selectedRow answers 5.
    table_->selectRow(2, NO);
    table_->selectRow(5, YES);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{2, 5}));
    EXPECT_EQ(table_->selectedRow(), 5);
    EXPECT_TRUE(table_->isRowSelected(5));
    EXPECT_FALSE(table_->isRowSelected(3));
    // selectedRow answers -1 when nothing is selected, so that value has to be accepted here and
    // count as not selected.
    EXPECT_FALSE(table_->isRowSelected(-1));
    QItemSelectionModel *qsel = qt()->selectionModel();
    EXPECT_TRUE(qsel->isRowSelected(2, QModelIndex()));
    EXPECT_TRUE(qsel->isRowSelected(5, QModelIndex()));
    // Qt lists a row here only when all its columns are selected, so this also checks that whole
    // rows were selected and not single cells.
    EXPECT_EQ(qsel->selectedRows().size(), 2);

    table_->selectRow(7, NO);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{7}));
    // Rows outside the table are ignored.
    table_->selectRow(10, NO);
    // Row 10 is one past the last, as rows run from 0 to 9. It was passed with NO, so ignoring it
    // also means not clearing the selection of row 7 first.
    table_->selectRow(-1, YES);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{7}));

    NSMutableIndexSet *set = NSMutableIndexSet::indexSet();
    set->addIndex(1);
    set->addIndex(3);
    // Index 40 lies outside the ten rows and is dropped, while 1 and 3 from the same set still
    // join row 7.
    set->addIndex(40);
    table_->selectRowIndexes(set, YES);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{1, 3, 7}));
    table_->deselectRow(3);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{1, 7}));

    // A selection made in the view comes back.
    qsel->select(qt()->model()->index(4, 0),
                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows | QItemSelectionModel::Current);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{4}));

    table_->deselectAll(nullptr);
    EXPECT_EQ(table_->numberOfSelectedRows(), 0);
    EXPECT_EQ(table_->selectedRow(), -1);
    EXPECT_FALSE(qsel->hasSelection());

    table_->setAllowsMultipleSelection(NO);
    // The range covers rows 1, 2 and 3, but only one row may be selected now, so the last of them
    // stays.
    table_->selectRowIndexes(NSIndexSet::indexSetWithIndexesInRange(NSMakeRange(1, 3)), NO);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{3}));
    // Even with YES the new row replaces the old one while multiple selection is off.
    table_->selectRow(6, YES);
    EXPECT_EQ(selected(table_.get()), (std::vector<NSUInteger>{6}));
}

// Points are in the table's own coordinates, with y growing downwards from the top of the header.
// With header and rows 17 high, row r covers y from 17 + 17r up to, but not including, 17 + 17(r +
// 1).
TEST_F(Table, RowAtPointCountsFromTheTopBelowTheHeaderAndFollowsScrolling) {
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(50, 50, 200, 100), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->contentView()->addSubview(table_.get());
    window->orderFront(nullptr);
    // Qt lays the shown widgets out while handling events; the viewport and scroll positions
    // measured below depend on that.
    QApplication::processEvents();
    const double header = table_->headerHeight(), row = table_->rowHeight();
    EXPECT_EQ(header, 17);
    EXPECT_EQ(row, 17);
    // For y = 17 + 2 * 17 + 1 = 52, (52 - 17) / 17 is a little over 2, so row 2 is hit; y = 33.5
    // is still row 0. The right edge, x = 200, already lies outside. 2147483648 is one more than a
    // 32-bit int holds, so the range must be checked before any conversion to int.
    const struct {
        double x, y;
        NSInteger expected;
    } cases[] = {
        {10, 5, -1},                      // the header
        {10, header, 0},                  // the first row's top edge
        {10, header + 2 * row + 1, 2},    // inside row 2
        {199, header + row - 0.5, 0},     // the last point of row 0
        {200, header + 1, -1},            // right of the table
        {-1, header + 1, -1},             // left of it
        {10, header + 10 * row, -1},      // below the last row
        {2147483648.0, 2147483648.0, -1}, // no location
    };
    for (const auto &c : cases)
        EXPECT_EQ(table_->rowAtPoint(NSMakePoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
    // The widget agrees about what is where.
    EXPECT_EQ(qt()->rowAt(int(2 * row + 1)), 2);
    // The row starts at 17 + 34 = 51 and is as wide as the table.
    EXPECT_TRUE(NSEqualRects(table_->rectOfRow(2), NSMakeRect(0, header + 2 * row, 200, row)));

    // Scrolling the last row into view: it is then under the bottom of the
    // view, and the rows scrolled away are no longer hit.
    table_->scrollRowToVisible(9);
    EXPECT_GT(qt()->verticalScrollBar()->value(), 0);
    // The rectangle moves with the scrolling, so its middle can be passed straight back to
    // rowAtPoint.
    const NSRect last = table_->rectOfRow(9);
    EXPECT_LE(NSMaxY(last), header + qt()->viewport()->height());
    EXPECT_EQ(table_->rowAtPoint(NSMakePoint(10, NSMidY(last))), 9);
    // Below the rows' area (the horizontal scroll bar) there is no row.
    EXPECT_EQ(table_->rowAtPoint(NSMakePoint(10, header + qt()->viewport()->height())), -1);
    // The same point gave row 0 before the scrolling and gives it again once row 0 is scrolled
    // back.
    EXPECT_NE(table_->rowAtPoint(NSMakePoint(10, header + 1)), 0);
    table_->scrollRowToVisible(0);
    EXPECT_EQ(qt()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(table_->rowAtPoint(NSMakePoint(10, header + 1)), 0);

    table_->setHeaderHidden(YES);
    // Without the header the rows begin at y = 0, so a point that used to be in the header now
    // hits row 0.
    EXPECT_EQ(table_->rowAtPoint(NSMakePoint(10, 1)), 0);
    window->orderOut(nullptr);
}

TEST_F(Table, EditingACellEndsTheEditingBeforeAndKeepsWhatWasTyped) {
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(50, 50, 200, 100), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->contentView()->addSubview(table_.get());
    window->orderFront(nullptr);
    QApplication::processEvents();

    // The column comes before the row, and the last argument says whether the text starts out
    // selected.
    table_->editColumn(0, 1, nullptr, YES);
    EXPECT_EQ(table_->editedColumn(), 0);
    EXPECT_EQ(table_->editedRow(), 1);
    // Qt creates a cell's editor as a child of the viewport, which is how the test reaches it.
    auto *editor = qt()->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), "name 1");
    EXPECT_EQ(editor->selectedText().toStdString(), "name 1");
    editor->setText(QStringLiteral("renamed"));

    // Opening the next cell first ends the open one. The text typed must be written to column 0,
    // row 1, where it was entered, and not to the cell now being opened.
    table_->editColumn(1, 1, nullptr, NO);
    EXPECT_EQ(table_->editedColumn(), 1);
    ASSERT_EQ(rows_->edits.size(), 1u);
    EXPECT_EQ(rows_->edits[0].value, "renamed");
    EXPECT_EQ(rows_->edits[0].column, 0);
    EXPECT_EQ(rows_->edits[0].row, 1);

    // A column that is not editable is not opened; the editing goes on.
    XCast<NSTableColumn>(table_->tableColumns()->objectAtIndex(0))->setEditable(NO);
    // The refusal has to come before the current editing is ended, or column 1 would be closed for
    // nothing.
    table_->editColumn(0, 2, nullptr, YES);
    EXPECT_EQ(table_->editedColumn(), 1);
    // Nothing was typed in column 1, yet ending its editing still hands the value to the data
    // source, which makes the second edit.
    table_->endEditing();
    EXPECT_EQ(table_->editedColumn(), -1);
    EXPECT_EQ(rows_->edits.size(), 2u);
    window->orderOut(nullptr);
}

TEST_F(Table, DragMasksAreEveryOperationInsideAndCopyOutside) {
    EXPECT_EQ(table_->draggingSourceOperationMaskForLocal(YES), NSDragOperationEvery);
    EXPECT_EQ(table_->draggingSourceOperationMaskForLocal(NO), NSDragOperationCopy);
    // The flag picks which of two separate masks is set: NO changes the one for other applications
    // and leaves the local one alone.
    table_->setDraggingSourceOperationMask(NSDragOperationMove, NO);
    EXPECT_EQ(table_->draggingSourceOperationMaskForLocal(NO), NSDragOperationMove);
    EXPECT_EQ(table_->draggingSourceOperationMaskForLocal(YES), NSDragOperationEvery);
}

TEST(TableRows, AreWrittenToAPasteboardThroughEitherForm) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    NSPasteboard *pasteboard = NSPasteboard::pasteboardWithName(XSTR("org.example.tablerows"));
    NSMutableIndexSet *rows = NSMutableIndexSet::indexSetWithIndex(1);
    rows->addIndex(3);

    auto writer = XTestRowWriter::make();
    auto oldWriter = XTestOldRowWriter::make();
    // Both writers go through the same checks. The cast gives the list a single element type.
    for (XTestRowWriter *source : {writer.get(), static_cast<XTestRowWriter *>(oldWriter.get())}) {
        source->rows = numbered(5);
        auto table =
            XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 100)), source, {"Name"});
        EXPECT_TRUE(table->dataSourceWritesRows());
        auto *view = qobject_cast<QTableView *>(table->widget());
        EXPECT_TRUE(view->dragEnabled());
        // Qt starts a drag only if the view has dragging enabled and the item's flags permit it,
        // so both are checked.
        EXPECT_TRUE(view->model()->flags(view->model()->index(0, 0)) & Qt::ItemIsDragEnabled);
        // Rows 1 and 3 are passed to the data source as an index set and come out as lines with a
        // newline between them and none at the end.
        ASSERT_TRUE(table->writeRowsToPasteboard(rows, pasteboard));
        EXPECT_EQ(source->written, (std::vector<NSUInteger>{1, 3}));
        EXPECT_EQ(pasteboard->stringForType(NSStringPboardType)->utf8(), "name 1\nname 3");
        // The data source's refusal becomes the table's own answer.
        source->decline = true;
        EXPECT_FALSE(table->writeRowsToPasteboard(rows, pasteboard));
        EXPECT_FALSE(table->writeRowsToPasteboard(NSIndexSet::indexSet(), pasteboard));
    }

    // A data source that cannot write rows offers no drag.
    auto plain = XTestRows::make();
    plain->rows = numbered(2);
    auto table = XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 100)), plain.get(), {"A"});
    // The source has rows, so it is the lack of a writing method, not an empty table, that turns
    // dragging off.
    EXPECT_FALSE(table->dataSourceWritesRows());
    EXPECT_FALSE(table->writeRowsToPasteboard(rows, pasteboard));
    EXPECT_FALSE(qobject_cast<QTableView *>(table->widget())->dragEnabled());
}

// Destroys the table while a cell editor is open. Unlike endEditing, this must discard the typed
// text.
TEST(TableGoing, WhileEditingWritesNothingToTheDataSource) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    auto rows = XTestRows::make();
    rows->rows = numbered(3);
    auto table =
        XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 100)), rows.get(), {"Name"});
    table->widget()->show();
    QApplication::processEvents();
    table->editColumn(0, 1, nullptr, YES);
    auto *editor = qobject_cast<QTableView *>(table->widget())->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // The text differs from the cell's "name 1", so there is a pending change that a write would
    // carry to the data source.
    editor->setText(QStringLiteral("typed"));
    // The data source may be gone by the time its table goes: the table
    // going writes nothing.
    table.reset();
    // The test still owns the data source, so its record can be read after the table has gone.
    EXPECT_TRUE(rows->edits.empty());
}

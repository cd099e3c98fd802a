// Table view selection: the first and last selected rows, selecting one row
// clamped into the table with editing, the row under the mouse, the column
// identifiers, and TableView's drag mask on the emulated 10.4 system.
#include "../../appkit/TableTestSupport.h"

#include <Toolkit/TableView.h>
#include <Toolkit/XGestaltUtilities.h>
#include <Toolkit/XTableView.h>
#include <Toolkit/XTableViewSelection.h>

#include <AppKit/AppKit.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Provides a table of ten rows and two columns whose cell texts name their place, such as a2 for
// row 2 of the first column. At 60 points high it cannot show all the rows, which the scrolling
// test depends on.
class TableSelection : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NSApplicationLoad());
        rows_ = XTestRows::make();
        for (int i = 0; i < 10; ++i)
            rows_->rows.push_back({"a" + std::to_string(i), "b" + std::to_string(i)});
        table_ =
            XTestRows::table(NSTableView::alloc()->initWithFrame(NSMakeRect(0, 0, 200, 60)), rows_.get(), {"A", "B"});
    }
    // An index set lists its rows in ascending order, so the result can be compared with a sorted
    // list whatever order the rows were selected in.
    std::vector<NSUInteger> selected() const { return table_->selectedRowIndexes()->indexes(); }
    // Declared first and therefore destroyed last: the table and its data are released while the
    // pool is still in place.
    rt::AutoreleasePool pool_;
    rt::Owned<XTestRows *> rows_;
    rt::Owned<NSTableView *> table_;
};

} // namespace

TEST_F(TableSelection, TopAndBottomSelectedRows) {
    const struct {
        std::vector<NSUInteger> rows;
        NSInteger top, bottom;
    } cases[] = {{{0}, 0, 0}, {{2, 5}, 2, 5}, {{}, -1, -1}, {{9}, 9, 9}, {{1, 4, 8}, 1, 8}};
    for (const auto &c : cases) {
        NSMutableIndexSet *set = NSMutableIndexSet::indexSet();
        for (NSUInteger r : c.rows)
            set->addIndex(r);
        // NO replaces the previous selection, so the cases do not build on one another.
        table_->selectRowIndexes(set, NO);
        EXPECT_EQ(XTableViewSelection::topSelectedRow(table_.get()), c.top);
        EXPECT_EQ(XTableViewSelection::bottomSelectedRow(table_.get()), c.bottom);
    }
    // The last case left three rows selected. Reloading with no data must drop them, and both
    // functions then give -1 as for an empty selection.
    rows_->rows.clear();
    table_->reloadData();
    EXPECT_EQ(XTableViewSelection::topSelectedRow(table_.get()), -1);
    EXPECT_EQ(XTableViewSelection::bottomSelectedRow(table_.get()), -1);
}

TEST_F(TableSelection, SelectRowClampsIntoTheTableAndScrollsToIt) {
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(50, 50, 200, 60), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->contentView()->addSubview(table_.get());
    window->orderFront(nullptr);
    // Lets the window lay out the table first; the scroll position checked below depends on that
    // layout.
    QApplication::processEvents();

    const struct {
        int32_t row;
        BOOL extend;
        std::vector<NSUInteger> expected;
    } cases[] = {
        {99, NO, {9}}, {-4, NO, {0}}, {3, YES, {0, 3}}, {INT32_MIN, YES, {0, 3}}, {INT32_MAX, YES, {0, 3, 9}},
        {4, NO, {4}},
    };
    // The order of the cases matters, because an extending one adds to the selection left by the
    // case before. -4 is clamped to 0, adding 3 gives {0, 3}, INT32_MIN is clamped to row 0 which
    // is already selected, and INT32_MAX adds row 9. The extreme values would expose arithmetic
    // that overflows before clamping.
    for (const auto &c : cases) {
        XTableViewSelection::selectRow(table_.get(), c.row, c.extend, NO);
        EXPECT_EQ(selected(), c.expected) << c.row;
        EXPECT_EQ(table_->editedColumn(), -1);
    }
    // Row 9 was scrolled into view when it was selected; row 4 is now.
    XTableViewSelection::selectRow(table_.get(), 99, NO, NO);
    const int scrolled = qobject_cast<QTableView *>(table_->widget())->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    // The rectangle is given relative to the visible part of the table, so a lower edge under 60
    // means that row 9 is in view.
    const NSRect last = table_->rectOfRow(9);
    EXPECT_LT(NSMaxY(last), 60);
    EXPECT_EQ(table_->rowAtPoint(NSMakePoint(5, NSMidY(last))), 9);

    rows_->rows.clear();
    table_->reloadData();
    // With no rows there is nothing to clamp to. Even with editing asked for, nothing may be
    // selected or opened.
    XTableViewSelection::selectRow(table_.get(), 0, NO, YES);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(table_->editedColumn(), -1);
    window->orderOut(nullptr);
}

TEST_F(TableSelection, EditingStartsEveryEditableColumnAndEndsInTheLast) {
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(50, 50, 200, 60), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->contentView()->addSubview(table_.get());
    window->orderFront(nullptr);
    QApplication::processEvents();

    // Editing is started in each editable column in turn, and starting one ends the one before.
    // The editor therefore stays open in column 1, and the only recorded edit is that of column 0.
    XTableViewSelection::selectRow(table_.get(), 2, NO, YES);
    EXPECT_EQ(selected(), (std::vector<NSUInteger>{2}));
    EXPECT_EQ(table_->editedColumn(), 1);
    EXPECT_EQ(table_->editedRow(), 2);
    // The first column was opened and closed on the way (committing its
    // text unchanged).
    ASSERT_EQ(rows_->edits.size(), 1u);
    EXPECT_EQ(rows_->edits[0].column, 0);
    EXPECT_EQ(rows_->edits[0].value, "a2");

    // With the second column read-only, editing stays in the first.
    table_->endEditing();
    XCast<NSTableColumn>(table_->tableColumns()->objectAtIndex(1))->setEditable(NO);
    XTableViewSelection::selectRow(table_.get(), 3, NO, YES);
    EXPECT_EQ(table_->editedColumn(), 0);
    EXPECT_EQ(table_->editedRow(), 3);
    window->orderOut(nullptr);
}

TEST_F(TableSelection, MouseOverRowNamesTheRowUnderThePointer) {
    // The table sits above the bottom of a taller window, so that its
    // flipped rows and the window's y-up coordinates must both be right.
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(50, 50, 200, 100), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    table_->setFrameOrigin(NSMakePoint(0, 40));
    window->contentView()->addSubview(table_.get());
    window->orderFront(nullptr);
    QApplication::processEvents();
    const NSRect row = table_->rectOfRow(1);
    // Qt's widget coordinates run downwards, as the table's rows do, so the middle of the row can
    // be used directly before it is mapped to the screen.
    const QPoint global = table_->widget()->mapToGlobal(QPoint(20, int(NSMidY(row))));
    QCursor::setPos(global);
    // Some platforms ignore a request to move the pointer. The test is then skipped, as it would
    // otherwise check whatever row happens to be under the real pointer.
    if (QCursor::pos() != global) GTEST_SKIP() << "the pointer cannot be placed here";
    EXPECT_EQ(XTableView::mouseOverRow(table_.get()), 1);
    QCursor::setPos(table_->widget()->mapToGlobal(QPoint(20, 2))); // the header
    EXPECT_EQ(XTableView::mouseOverRow(table_.get()), -1);
    window->orderOut(nullptr);
}

// Without a window the screen position cannot be related to the table, so the result is -1, the
// same as for the header and for a null table.
TEST_F(TableSelection, MouseOverRowWithoutAWindowIsNone) {
    EXPECT_EQ(XTableView::mouseOverRow(table_.get()), -1);
    EXPECT_EQ(XTableView::mouseOverRow(nullptr), -1);
}

TEST_F(TableSelection, ColumnIdentifiersInOrderWithNullForAColumnWithout) {
    auto bare = NSTableColumn::make();
    table_->addTableColumn(bare.get());
    auto named = rt::owned(NSTableColumn::alloc()->initWithIdentifier(XSTR("last")));
    table_->addTableColumn(named.get());
    // An array cannot hold nil, so a column without an identifier is represented by NSNull. This
    // keeps each index in the array equal to the column's index in the table.
    NSArray *ids = XTableView::tableColumnIdentifiers(table_.get());
    ASSERT_EQ(ids->count(), 4u);
    EXPECT_TRUE(ids->objectAtIndex(0)->isEqual(XSTR("0")));
    EXPECT_TRUE(ids->objectAtIndex(1)->isEqual(XSTR("1")));
    EXPECT_EQ(ids->objectAtIndex(2), NSNull::null());
    EXPECT_TRUE(ids->objectAtIndex(3)->isEqual(XSTR("last")));
    // A new array each time.
    EXPECT_NE(XTableView::tableColumnIdentifiers(table_.get()), ids);
    // A null table gives an empty array, not null.
    EXPECT_EQ(XTableView::tableColumnIdentifiers(nullptr)->count(), 0u);
}

TEST(TableViewDragMask, FromTenFourOnTheTablesOwnMaskIsUsed) {
    ASSERT_TRUE(NSApplicationLoad());
    // Gestalt writes the version with one hexadecimal digit per decimal digit, so 0x1040 means
    // 10.4.0.
    ASSERT_GE(GestaltSystemVersion(), 0x1040);
    auto table = rt::owned(TableView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100)));
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(YES), NSDragOperationEvery);
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(NO), NSDragOperationCopy);
    // Changing the mask shows that TableView passes on the table's stored value and does not
    // answer with a constant.
    table->setDraggingSourceOperationMask(NSDragOperationNone, NO);
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(NO), NSDragOperationNone);
}

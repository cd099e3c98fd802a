// The drag mask of TableView when the system cannot tell its version
// (X_GESTALT_SYSTEM_VERSION=none): every operation, local or not.
#include <Toolkit/TableView.h>
#include <Toolkit/XGestaltUtilities.h>

#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

TEST(TableViewOnAnUnknownSystem, EveryDragOperationIsAllowed) {
    ASSERT_TRUE(NSApplicationLoad());
    ASSERT_EQ(GestaltSystemVersion(), 0);
    auto table = rt::owned(TableView::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 100)));
    // The plain table's own masks differ, so the answer is TableView's.
    ASSERT_NE(table->NSTableView::draggingSourceOperationMaskForLocal(NO), NSDragOperationEvery);
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(NO), NSDragOperationEvery);
    EXPECT_EQ(table->draggingSourceOperationMaskForLocal(YES), NSDragOperationEvery);
}

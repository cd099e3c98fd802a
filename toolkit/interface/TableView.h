// TableView: a table view whose rows can be dragged to other applications
// on systems before 10.4, where the table's own mask allowed none.
#pragma once

#include <AppKit/NSTableView.h>

class TableView : public NSTableView {
    X_OBJECT(TableView, NSTableView)
  public:
    // Every operation, local or not, when the system version (Gestalt
    // 'sysv') is below 0x1040 or cannot be had; the table's own mask from
    // 10.4 on.
    NSDragOperation draggingSourceOperationMaskForLocal(BOOL isLocal) override;

  protected:
    TableView() = default;
    ~TableView() override = default;
};

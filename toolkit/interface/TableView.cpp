#include <Toolkit/TableView.h>
#include <Toolkit/XGestaltUtilities.h>

X_IMPLEMENT_CLASS(TableView, NSTableView)

NSDragOperation TableView::draggingSourceOperationMaskForLocal(BOOL isLocal) {
    if (GestaltSystemVersion() <= 0x103F) return NSDragOperationEvery;
    return NSTableView::draggingSourceOperationMaskForLocal(isLocal);
}

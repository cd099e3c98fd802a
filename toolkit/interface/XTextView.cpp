/*
 * Prints a text view after changing its width to fill the page between the margins, then puts the
 * old frame back. The modal path does this in one call. The sheet path is split over two
 * callbacks: the page layout sheet ends, the view is fitted and the print sheet begins; when that
 * ends, the frame is restored. What must survive between the steps travels as a retained object in
 * contextInfo, and each callback takes over that reference.
 */
#include <Toolkit/XTextView.h>

#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSText.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <cmath>

namespace {

// Categories are namespaces here, so a sheet's delegate is this forwarder:
// it answers the callback's selector for the view, and lives as long as its
// one sheet (retained when the sheet begins, released by the callback).
class XTextViewPrintSheet : public NSObject {
    X_OBJECT(XTextViewPrintSheet, NSObject)
  public:
    void pageLayoutDidEnd(NSPageLayout *pageLayout, int returnCode, void *contextInfo) {
        // Taking the reference into a local keeps the forwarder, and with it view_, alive until
        // the call below has returned, and then releases it. The callback must therefore run once
        // per sheet.
        rt::Owned<XTextViewPrintSheet *> done(this); // the sheet's reference
        XTextView::runPrintSheetPageLayoutDidEnd(view_.get(), pageLayout, returnCode, contextInfo);
    }
    void printOperationDidRun(NSPrintOperation *operation, BOOL success, void *contextInfo) {
        rt::Owned<XTextViewPrintSheet *> done(this);
        XTextView::runPrintSheetPrintOperationDidRun(view_.get(), operation, success, contextInfo);
    }
    // A forwarder with one reference for its sheet.
    static XTextViewPrintSheet *forSheet(NSTextView *view) {
        auto *f = new XTextViewPrintSheet();
        f->view_.assign(view);
        return f;
    }

  protected:
    XTextViewPrintSheet() = default;
    ~XTextViewPrintSheet() override = default;

  private:
    rt::Owned<NSTextView *> view_;
};

} // namespace

// These names must match the selectors given when the sheets are begun, since that is how the
// callbacks are found.
X_IMPLEMENT_CLASS(XTextViewPrintSheet, NSObject,
                  X_METHOD("runPrintSheetPageLayoutDidEnd:returnCode:contextInfo:",
                           &XTextViewPrintSheet::pageLayoutDidEnd),
                  X_METHOD("runPrintSheetPrintOperationDidRun:success:contextInfo:",
                           &XTextViewPrintSheet::printOperationDidRun))

namespace XTextView {

// Widens or narrows the view so that, once scaled, it spans the printable width, and returns the
// frame from before, which the caller has to restore. The height is left alone.
NSRect fitToPage(NSTextView *view, NSPrintInfo *info) {
    const NSRect frame = view->frame();
    NSNumber *factor = XCast<NSNumber>(info->dictionary()->objectForKey(NSPrintScalingFactor));
    const float scale = factor ? float(factor->doubleValue()) : 1.0f;
    // This is set before the early return below, so it applies even when the width is not changed.
    info->setVerticallyCentered(NO);
    const float paperWidth = float(info->paperSize().width);
    const float leftMargin = float(info->leftMargin());
    const float rightMargin = float(info->rightMargin());
    const float width = float(frame.size.width);
    // No factor can be computed: print at the current width.
    if (!(scale > 0) || !std::isfinite(scale) || !(width > 0)) return frame;
    // With paper 600, margins of 50 each, scale 0.5 and a view 400 wide, f is 500 / 0.5 / 400 =
    // 2.5. The view becomes 1000 wide and prints at half size as 500.
    const float f = (paperWidth - (leftMargin + rightMargin)) / scale / width;
    view->setFrame(NSMakeRect(frame.origin.x, frame.origin.y, width * f, frame.size.height));
    return frame;
}

BOOL runPrintModal(NSTextView *view) {
    if (!view) return NO;
    NSPrintInfo *info = NSPrintInfo::sharedPrintInfo();
    if (NSPageLayout::pageLayout()->runModalWithPrintInfo(info) != NSOKButton) return NO;
    const NSRect before = fitToPage(view, info);
    // print: works from the shared print info, the same object the layout panel and fitToPage have
    // just used. The frame can be restored on the next line because the call returns after
    // printing.
    view->print(nullptr);
    view->setFrame(before);
    return YES;
}

void runPrintSheet(NSTextView *view) {
    if (!view) return;
    // The sheet outlives this function, so the print info needs a reference of its own until the
    // callback gets it back as contextInfo.
    NSPrintInfo *info = XRetain(NSPrintInfo::sharedPrintInfo()); // released by the callback
    NSPageLayout::pageLayout()->beginSheetWithPrintInfo(info, view->window(), XTextViewPrintSheet::forSheet(view),
                                                        X_SEL("runPrintSheetPageLayoutDidEnd:returnCode:contextInfo:"),
                                                        info);
}

void runPrintSheetPageLayoutDidEnd(NSTextView *view, NSPageLayout *, int returnCode, void *contextInfo) {
    // Ownership is taken before the return code is looked at, so a cancelled layout releases the
    // print info too.
    rt::Owned<NSPrintInfo *> info(static_cast<NSPrintInfo *>(contextInfo)); // the sheet's reference
    if (returnCode != NSOKButton || !view || !info) return;
    // A cancelled layout has returned by now with the frame untouched. From here on the frame is
    // changed, and only the print callback puts it back.
    const NSRect before = fitToPage(view, info.get());
    NSPrintOperation *operation = NSPrintOperation::printOperationWithView(view, info.get());
    // The old frame is kept as a string because contextInfo carries a single pointer and the local
    // rectangle is gone when the sheet ends.
    NSString *saved = XRetain(NSStringFromRect(before)); // released by the print callback
    // The layout sheet's forwarder is released when its callback returns, so the print sheet gets
    // a new one.
    operation->runOperationModalForWindow(view->window(), XTextViewPrintSheet::forSheet(view),
                                          X_SEL("runPrintSheetPrintOperationDidRun:success:contextInfo:"), saved);
}

// The success flag is not looked at: the frame goes back after a cancelled or failed print as
// well.
void runPrintSheetPrintOperationDidRun(NSTextView *view, NSPrintOperation *, BOOL, void *contextInfo) {
    rt::Owned<NSString *> saved(static_cast<NSString *>(contextInfo));
    if (!saved) return;
    const NSRect before = NSRectFromString(saved.get());
    if (view) view->setFrame(before);
}

} // namespace XTextView

// NSTextView (XTextView): printing a text view so that its text wraps at the
// page's width. Before printing, the view is made as wide as the page's
// printable width at the chosen scale; afterwards it gets its frame back.
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class NSPageLayout;
class NSPrintInfo;
class NSPrintOperation;
class NSTextView;

namespace XTextView {

// Page setup, then print, both application-modal. NO when the user cancels
// the page setup (the view untouched), else YES once printing has run.
BOOL runPrintModal(NSTextView *view);
// Page setup, then print, both as sheets on the view's window.
void runPrintSheet(NSTextView *view);
// The page-setup sheet's callback; contextInfo is the print info, retained
// for the sheet and released here.
void runPrintSheetPageLayoutDidEnd(NSTextView *view, NSPageLayout *pageLayout, int returnCode, void *contextInfo);
// The print sheet's callback; contextInfo is the frame from before the
// resize as a string (NSStringFromRect), retained for the sheet and released
// here. The frame comes back whether or not anything was printed.
void runPrintSheetPrintOperationDidRun(NSTextView *view, NSPrintOperation *printOperation, BOOL success,
                                       void *contextInfo);
// Fits the view to the print info's page and answers the frame it had:
// width = (paper width - margins) / NSPrintScalingFactor (1 when absent),
// in single precision. Vertical centring is switched off. A view of no width
// or a factor that is not a positive number keeps its width.
NSRect fitToPage(NSTextView *view, NSPrintInfo *info);

} // namespace XTextView

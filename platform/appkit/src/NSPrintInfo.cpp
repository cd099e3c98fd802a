// Print info, page layout and print operations on Qt's print support.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <QDir>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <memory>

// Keeps print settings in one dictionary per NSPrintInfo and carries them to and from Qt's
// QPrinter. Page setup and the print panel follow one path: configurePrinter writes the settings
// into a fresh printer, a Qt dialog edits that printer, and updateFromPrinter reads it back only
// if the dialog was accepted. Printing then goes through printOnto, which cuts the view's height
// into pages and draws each slice scaled and offset. Modal runs answer by return value, sheet runs
// through the delegate's selector.
NSString *const NSPrintScalingFactor = XSTR("NSScalingFactor");
NSString *const NSPrintPaperSize = XSTR("NSPaperSize");
NSString *const NSPrintLeftMargin = XSTR("NSLeftMargin");
NSString *const NSPrintRightMargin = XSTR("NSRightMargin");
NSString *const NSPrintTopMargin = XSTR("NSTopMargin");
NSString *const NSPrintBottomMargin = XSTR("NSBottomMargin");
NSString *const NSPrintHorizontallyCentered = XSTR("NSHorizontallyCentered");
NSString *const NSPrintVerticallyCentered = XSTR("NSVerticallyCentered");
NSString *const NSPrintOrientation = XSTR("NSOrientation");
NSString *const NSPrintJobDisposition = XSTR("NSJobDisposition");
NSString *const NSPrintSavePath = XSTR("NSSavePath");
NSString *const NSPrintPrinterName = XSTR("NSPrinterName");
NSString *const NSPrintSpoolJob = XSTR("NSPrintSpoolJob");
NSString *const NSPrintSaveJob = XSTR("NSPrintSaveJob");

X_IMPLEMENT_CLASS(NSPrintInfo, NSObject)
X_IMPLEMENT_CLASS(NSPageLayout, NSObject)
X_IMPLEMENT_CLASS(NSPrintOperation, NSObject)

namespace {

// Held through a pointer that is never deleted, so the owned info is not released by static
// destructors at exit.
rt::Owned<NSPrintInfo *> &sharedInfo() {
    static auto *info = new rt::Owned<NSPrintInfo *>;
    return *info;
}

// A4 in points, unless a default printer says otherwise.
NSSize defaultPaper() {
    // Qt is asked for printers only when widgets are available. A size that is zero or negative on
    // either side falls through to A4.
    if (xappkit::haveWidgets()) {
        const QPrinterInfo def = QPrinterInfo::defaultPrinter();
        if (!def.isNull()) {
            const QSizeF s = def.defaultPageSize().size(QPageSize::Point);
            if (s.width() > 0 && s.height() > 0) return NSMakeSize(s.width(), s.height());
        }
    }
    return NSMakeSize(595, 842);
}

// The page setup works on paper and margins only: it is given a printer
// of the native kind even where the job would go to a file.
void forPageSetup(QPrinter &printer) {
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
}

} // namespace

// The setters below all write into dictionary_, so it has to exist before the first of them runs.
NSPrintInfo::NSPrintInfo() : dictionary_(rt::retained(NSMutableDictionary::dictionary())) {
    setPaperSize(defaultPaper());
    setLeftMargin(72);
    setRightMargin(72);
    setTopMargin(90);
    setBottomMargin(90);
    setHorizontallyCentered(YES);
    setVerticallyCentered(YES);
    setOrientation(NSPortraitOrientation);
    setJobDisposition(NSPrintSpoolJob);
}

NSPrintInfo *NSPrintInfo::sharedPrintInfo() {
    // Created on first use, so the default printer's paper is looked up then and not again for
    // this object.
    if (!sharedInfo()) sharedInfo() = NSPrintInfo::make();
    return sharedInfo().get();
}

void NSPrintInfo::setSharedPrintInfo(NSPrintInfo *info) {
    // Null is ignored, so the current shared info stays in place.
    if (info) sharedInfo().assign(info);
}

NSPrintInfo *NSPrintInfo::initWithDictionary(NSMutableDictionary *dictionary) {
    // Merged over the constructor's defaults: a dictionary holding just NSPrintLeftMargin = 36
    // changes that margin and leaves the right one at 72.
    if (dictionary) dictionary_->addEntriesFromDictionary(dictionary);
    return this;
}

id NSPrintInfo::copy() const {
    NSPrintInfo *c = NSPrintInfo::alloc();
    // alloc has already filled in the defaults. setDictionary replaces them all, so a key the
    // source lacks is missing in the copy too. The result is not autoreleased; the caller owns it.
    c->dictionary_->setDictionary(dictionary_.get());
    return c;
}

CGFloat NSPrintInfo::number(NSString *key, CGFloat fallback) const {
    // A missing entry, or one that is not a number object, gives the fallback.
    NSNumber *n = XCast<NSNumber>(dictionary_->objectForKey(key));
    return n ? n->doubleValue() : fallback;
}

void NSPrintInfo::setNumber(NSString *key, CGFloat value) {
    dictionary_->setObject(NSNumber::numberWithDouble(value), key);
}

NSSize NSPrintInfo::paperSize() const {
    // The size is stored as a string by setPaperSize and parsed here. Without one the answer is
    // fixed A4, not the default printer's paper.
    NSString *s = XCast<NSString>(dictionary_->objectForKey(NSPrintPaperSize));
    return s ? NSSizeFromString(s) : NSMakeSize(595, 842);
}

void NSPrintInfo::setPaperSize(NSSize size) { dictionary_->setObject(NSStringFromSize(size), NSPrintPaperSize); }
CGFloat NSPrintInfo::leftMargin() const { return number(NSPrintLeftMargin, 72); }
void NSPrintInfo::setLeftMargin(CGFloat v) { setNumber(NSPrintLeftMargin, v); }
CGFloat NSPrintInfo::rightMargin() const { return number(NSPrintRightMargin, 72); }
void NSPrintInfo::setRightMargin(CGFloat v) { setNumber(NSPrintRightMargin, v); }
CGFloat NSPrintInfo::topMargin() const { return number(NSPrintTopMargin, 90); }
void NSPrintInfo::setTopMargin(CGFloat v) { setNumber(NSPrintTopMargin, v); }
CGFloat NSPrintInfo::bottomMargin() const { return number(NSPrintBottomMargin, 90); }
void NSPrintInfo::setBottomMargin(CGFloat v) { setNumber(NSPrintBottomMargin, v); }
// Stored as a boolean number but read as a double: anything except zero counts as yes, and so does
// a missing entry.
BOOL NSPrintInfo::isHorizontallyCentered() const { return number(NSPrintHorizontallyCentered, 1) != 0; }
void NSPrintInfo::setHorizontallyCentered(BOOL f) {
    dictionary_->setObject(NSNumber::numberWithBool(f), NSPrintHorizontallyCentered);
}
BOOL NSPrintInfo::isVerticallyCentered() const { return number(NSPrintVerticallyCentered, 1) != 0; }
void NSPrintInfo::setVerticallyCentered(BOOL f) {
    dictionary_->setObject(NSNumber::numberWithBool(f), NSPrintVerticallyCentered);
}
NSPrintingOrientation NSPrintInfo::orientation() const { return NSPrintingOrientation(number(NSPrintOrientation, 0)); }
void NSPrintInfo::setOrientation(NSPrintingOrientation o) { setNumber(NSPrintOrientation, CGFloat(o)); }
// Handed out as stored. printOnto replaces a zero, negative or non-finite factor with 1.
CGFloat NSPrintInfo::scalingFactor() const { return number(NSPrintScalingFactor, 1.0); }

NSString *NSPrintInfo::jobDisposition() const {
    NSString *s = XCast<NSString>(dictionary_->objectForKey(NSPrintJobDisposition));
    return s ? s : NSPrintSpoolJob;
}

void NSPrintInfo::setJobDisposition(NSString *disposition) {
    if (disposition) dictionary_->setObject(disposition, NSPrintJobDisposition);
}

// The origin is the left and bottom margin. With the default margins A4 gives 451 by 662, from 595
// - 72 - 72 and 842 - 90 - 90. Margins wider than the paper give a negative size, which is not
// clamped.
NSRect NSPrintInfo::imageablePageBounds() const {
    const NSSize p = paperSize();
    return NSMakeRect(leftMargin(), bottomMargin(), p.width - leftMargin() - rightMargin(),
                      p.height - topMargin() - bottomMargin());
}

void NSPrintInfo::configurePrinter(QPrinter &printer) const {
    const NSSize p = paperSize();
    // The paper as given, in portrait; the orientation turns it.
    const QSizeF portrait(std::min(p.width, p.height), std::max(p.width, p.height));
    // Qt wants the portrait size plus a separate orientation. Paper of 842 x 595 is passed as 595
    // x 842, and the next call turns it to landscape because the given width exceeds the height.
    printer.setPageSize(QPageSize(portrait, QPageSize::Point));
    printer.setPageOrientation(orientation() == NSLandscapeOrientation || p.width > p.height ? QPageLayout::Landscape
                                                                                             : QPageLayout::Portrait);
    // Margins come after size and orientation because Qt checks them against the page layout in
    // force.
    printer.setPageMargins(QMarginsF(leftMargin(), topMargin(), rightMargin(), bottomMargin()), QPageLayout::Point);
    NSString *path = XCast<NSString>(dictionary_->objectForKey(NSPrintSavePath));
    // The first match decides the destination: a save job with a path writes a PDF there, then a
    // stored printer name picks that printer, then a system without printers gets a PDF. Otherwise
    // Qt's default printer stays. A save job without a path falls through to the later choices.
    if (jobDisposition()->isEqualToString(NSPrintSaveJob) && path) {
        // Set explicitly, so a path without a pdf suffix still produces PDF.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(xappkit::toQString(path));
    } else if (NSString *name = XCast<NSString>(dictionary_->objectForKey(NSPrintPrinterName))) {
        printer.setPrinterName(xappkit::toQString(name));
    } else if (QPrinterInfo::availablePrinters().isEmpty()) {
        // No printer: the job goes to a PDF file.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path ? xappkit::toQString(path) : QDir::homePath() + QStringLiteral("/print.pdf"));
    }
}

void NSPrintInfo::updateFromPrinter(const QPrinter &printer, bool destination) {
    const QPageLayout layout = printer.pageLayout();
    // This is the page as turned, so landscape A4 is stored as 842 x 595; configurePrinter sorts
    // the sides again on the way back.
    const QRectF full = layout.fullRectPoints();
    setPaperSize(NSMakeSize(full.width(), full.height()));
    const QMarginsF m = layout.margins(QPageLayout::Point);
    setLeftMargin(m.left());
    setRightMargin(m.right());
    setTopMargin(m.top());
    setBottomMargin(m.bottom());
    setOrientation(layout.orientation() == QPageLayout::Landscape ? NSLandscapeOrientation : NSPortraitOrientation);
    // Page setup passes false. forPageSetup has wiped the file destination from the printer, and
    // reading it back could turn a save job into a spool job.
    if (!destination) return;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        dictionary_->setObject(xappkit::fromQString(printer.outputFileName()), NSPrintSavePath);
        setJobDisposition(NSPrintSaveJob);
    } else if (!printer.printerName().isEmpty()) {
        // An earlier save path stays in the dictionary, but the spool disposition and the printer
        // name keep configurePrinter from choosing it.
        dictionary_->setObject(xappkit::fromQString(printer.printerName()), NSPrintPrinterName);
        setJobDisposition(NSPrintSpoolJob);
    }
}

// Page layout.

NSPageLayout *NSPageLayout::pageLayout() { return XAutorelease(NSPageLayout::alloc()); }

NSInteger NSPageLayout::runModal() { return runModalWithPrintInfo(NSPrintInfo::sharedPrintInfo()); }

NSInteger NSPageLayout::runModalWithPrintInfo(NSPrintInfo *info) {
    if (!info || !xappkit::haveWidgets()) return NSCancelButton;
    printInfo_.assign(info);
    // The dialog edits only this local printer, so cancelling leaves the info as it was.
    QPrinter printer(QPrinter::HighResolution);
    info->configurePrinter(printer);
    forPageSetup(printer);
    QPageSetupDialog dialog(&printer, xappkit::mainWindowWidget());
    dialog.setObjectName(QStringLiteral("pageLayout"));
    if (dialog.exec() != QDialog::Accepted) return NSCancelButton;
    info->updateFromPrinter(printer, false);
    return NSOKButton;
}

void NSPageLayout::beginSheetWithPrintInfo(NSPrintInfo *info, NSWindow *docWindow, id delegate, SEL didEndSelector,
                                           void *contextInfo) {
    // The delegate's callback may drop the last outside reference to this object, so one is held
    // for the call and copied into the handler below.
    rt::Owned<NSPageLayout *> keep = rt::retained(this);
    if (!info || !xappkit::haveWidgets() || !docWindow || !docWindow->widget()) {
        xappkit::sendDidEnd(delegate, didEndSelector, this, NSCancelButton, contextInfo);
        return;
    }
    printInfo_.assign(info);
    // Shared with the handler, since open() returns at once while the dialog still points at the
    // printer.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    info->configurePrinter(*printer);
    forPageSetup(*printer);
    auto *dialog = new QPageSetupDialog(printer.get(), docWindow->widget());
    dialog->setObjectName(QStringLiteral("pageLayout"));
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [keep, printer, dialog, delegate, didEndSelector, contextInfo](int r) {
            const bool ok = r == QDialog::Accepted;
            if (ok) keep->printInfo()->updateFromPrinter(*printer, false);
            // The dialog is still emitting finished here, so its deletion waits for the event
            // loop.
            dialog->deleteLater();
            xappkit::sendDidEnd(delegate, didEndSelector, keep.get(), ok ? NSOKButton : NSCancelButton, contextInfo);
        });
    dialog->open();
}

// Print operations.

NSPrintOperation *NSPrintOperation::printOperationWithView(NSView *view, NSPrintInfo *info) {
    NSPrintOperation *op = XAutorelease(NSPrintOperation::alloc());
    op->view_.assign(view);
    op->printInfo_.assign(info ? info : NSPrintInfo::sharedPrintInfo());
    return op;
}

NSPrintOperation *NSPrintOperation::printOperationWithView(NSView *view) {
    return printOperationWithView(view, NSPrintInfo::sharedPrintInfo());
}

bool NSPrintOperation::printOnto(QPrinter &printer) {
    // Counts the pages drawn and tells the first from later ones in the loop; reset so that a
    // second run starts over.
    pageCount_ = 0;
    if (!view_) return false;
    NSPrintInfo *info = printInfo_.get();
    const NSSize paper = info->paperSize();
    const double printableW = paper.width - info->leftMargin() - info->rightMargin();
    const double printableH = paper.height - info->topMargin() - info->bottomMargin();
    double s = info->scalingFactor();
    // The negated test also catches NaN, for which s > 0 is false.
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    const double width = view_->frame().size.width;
    const double height = std::max(0.0, view_->printingHeight());
    // Margins that use up the paper leave nothing to draw on, so stop before the painter starts a
    // job.
    if (!(printableW > 0) || !(printableH > 0)) return false;
    // Page height in the view's own units: at a scale of 0.5, a 662 point area holds 1324 points
    // of the view.
    const double pageH = printableH / s;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Device dots per point: 600 dpi gives 600 / 72, about 8.33.
    const double pt = printer.resolution() / 72.0;
    // Offsets are in paper points from the corner of the margins, where Qt puts the painter's
    // origin. A view 300 wide on 451 gets (451 - 300) / 2 = 75.5. One that is too wide starts at
    // the left margin, and vertical centering applies only when everything fits on one page.
    const double xOffset = info->isHorizontallyCentered() && width * s < printableW ? (printableW - width * s) / 2 : 0;
    const bool onePage = height <= pageH;
    const double yOffset = info->isVerticallyCentered() && onePage ? (printableH - height * s) / 2 : 0;
    double top = 0;
    // Bounded: each page moves on by at least one point of the view.
    const int maxPages = 10000;
    // Runs at least once, so a view of no height still yields a page. With height 1500 and pageH
    // 662 the slices are 0-662, 662-1324 and 1324-1500, unless the view moves a cut.
    do {
        double bottom = std::min(top + pageH, height);
        // Only a cut inside the view is offered to it for adjustment; the end of the view stays
        // put.
        if (bottom < height) bottom = view_->adjustPageBottom(top, bottom);
        // A cut at or above top would not advance, so fall back to a full page. For height 0 and
        // pageH 662 this gives min(662, max(0, 1)) = 1, and that one point slice ends the loop.
        if (!(bottom > top)) bottom = std::min(top + std::max(pageH, 1.0), std::max(height, top + 1));
        // begin() has already opened the first page.
        if (pageCount_ > 0) printer.newPage();
        painter.save();
        // The order matters: the offset is applied in points before the view's scale, so s does
        // not shrink it.
        painter.scale(pt, pt);
        painter.translate(xOffset, yOffset);
        painter.scale(s, s);
        // Whatever reaches past the cut is left for the next page.
        painter.setClipRect(QRectF(0, 0, width, bottom - top));
        view_->drawForPrinting(painter, top, bottom - top);
        painter.restore();
        ++pageCount_;
        top = bottom;
    } while (top < height && pageCount_ < maxPages);
    painter.end();
    return true;
}

BOOL NSPrintOperation::runOperation() {
    if (!view_ || !xappkit::haveWidgets()) return NO;
    // exec() runs a nested event loop, during which outside references to the operation may go
    // away.
    rt::Owned<NSPrintOperation *> keep = rt::retained(this);
    QPrinter printer(QPrinter::HighResolution);
    printInfo_->configurePrinter(printer);
    if (showsPrintPanel_) {
        NSWindow *w = view_->window();
        QPrintDialog dialog(&printer, w ? w->widget() : xappkit::mainWindowWidget());
        dialog.setObjectName(QStringLiteral("printPanel"));
        if (dialog.exec() != QDialog::Accepted) return NO;
        // Read back before printing, because printOnto takes paper and margins from the info and
        // not from the printer.
        printInfo_->updateFromPrinter(printer);
    }
    return printOnto(printer) ? YES : NO;
}

void NSPrintOperation::runOperationModalForWindow(NSWindow *docWindow, id delegate, SEL didRunSelector,
                                                  void *contextInfo) {
    rt::Owned<NSPrintOperation *> keep = rt::retained(this);
    if (!view_ || !xappkit::haveWidgets() || !docWindow || !docWindow->widget()) {
        // Refusal is reported through the delegate too, so a caller that waits for the callback is
        // not left waiting.
        xappkit::sendDidEnd(delegate, didRunSelector, this, NO, contextInfo);
        return;
    }
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printInfo_->configurePrinter(*printer);
    if (!showsPrintPanel_) {
        // Without a panel, the job is printed and the delegate told before this method returns.
        const bool ok = printOnto(*printer);
        xappkit::sendDidEnd(delegate, didRunSelector, this, ok, contextInfo);
        return;
    }
    auto *dialog = new QPrintDialog(printer.get(), docWindow->widget());
    dialog->setObjectName(QStringLiteral("printPanel"));
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [keep, printer, dialog, delegate, didRunSelector, contextInfo](int r) {
                         bool ok = false;
                         if (r == QDialog::Accepted) {
                             keep->printInfo()->updateFromPrinter(*printer);
                             // Drawing happens inside the handler, where the captured references
                             // keep the operation and the printer alive.
                             ok = keep->printOnto(*printer);
                         }
                         dialog->deleteLater();
                         xappkit::sendDidEnd(delegate, didRunSelector, keep.get(), ok, contextInfo);
                     });
    dialog->open();
}

// Printing: the print info (paper, margins, centring, scaling and the job's
// destination), the page layout panel and the print operation, on Qt's
// print support. Lengths are in points (1/72 inch).
#pragma once

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class NSMutableDictionary;
class NSString;
class NSView;
class NSWindow;
class QPrinter;

// Keys of the print info's dictionary. Numbers hold lengths, flags and the
// factor; the paper size is held as its string form ("{w, h}").
X_EXPORT extern NSString *const NSPrintScalingFactor;
X_EXPORT extern NSString *const NSPrintPaperSize;
X_EXPORT extern NSString *const NSPrintLeftMargin;
X_EXPORT extern NSString *const NSPrintRightMargin;
X_EXPORT extern NSString *const NSPrintTopMargin;
X_EXPORT extern NSString *const NSPrintBottomMargin;
X_EXPORT extern NSString *const NSPrintHorizontallyCentered;
X_EXPORT extern NSString *const NSPrintVerticallyCentered;
X_EXPORT extern NSString *const NSPrintOrientation;
X_EXPORT extern NSString *const NSPrintJobDisposition;
X_EXPORT extern NSString *const NSPrintSavePath;
X_EXPORT extern NSString *const NSPrintPrinterName;
// Values of NSPrintJobDisposition.
X_EXPORT extern NSString *const NSPrintSpoolJob;
X_EXPORT extern NSString *const NSPrintSaveJob;

typedef NSUInteger NSPrintingOrientation;
enum : NSPrintingOrientation { NSPortraitOrientation = 0, NSLandscapeOrientation = 1 };

class X_EXPORT NSPrintInfo : public NSObject {
    X_OBJECT(NSPrintInfo, NSObject)
  public:
    // The application's print info: A4 (or the default printer's paper),
    // margins 72 left and right and 90 top and bottom, centred both ways.
    static NSPrintInfo *sharedPrintInfo();
    static void setSharedPrintInfo(NSPrintInfo *info);
    NSPrintInfo *initWithDictionary(NSMutableDictionary *dictionary);
    // The live dictionary: what is set here is what the accessors answer.
    NSMutableDictionary *dictionary() const { return dictionary_.get(); }

    NSSize paperSize() const;
    void setPaperSize(NSSize size);
    CGFloat leftMargin() const;
    void setLeftMargin(CGFloat value);
    CGFloat rightMargin() const;
    void setRightMargin(CGFloat value);
    CGFloat topMargin() const;
    void setTopMargin(CGFloat value);
    CGFloat bottomMargin() const;
    void setBottomMargin(CGFloat value);
    BOOL isHorizontallyCentered() const;
    void setHorizontallyCentered(BOOL flag);
    BOOL isVerticallyCentered() const;
    void setVerticallyCentered(BOOL flag);
    NSPrintingOrientation orientation() const;
    void setOrientation(NSPrintingOrientation orientation);
    // NSPrintScalingFactor, 1.0 when the dictionary has none.
    CGFloat scalingFactor() const;
    NSString *jobDisposition() const;
    void setJobDisposition(NSString *disposition);
    // The page inside the margins, in points from the paper's bottom-left.
    NSRect imageablePageBounds() const;

    id copy() const override;

    // Internal: the printer set up as the info says, and the info taken back
    // from a printer the user set up.
    void configurePrinter(QPrinter &printer) const;
    // destination: the printer or file too, not only paper and margins.
    void updateFromPrinter(const QPrinter &printer, bool destination = true);

  protected:
    NSPrintInfo();
    ~NSPrintInfo() override = default;

  private:
    CGFloat number(NSString *key, CGFloat fallback) const;
    void setNumber(NSString *key, CGFloat value);
    rt::Owned<NSMutableDictionary *> dictionary_;
};

class X_EXPORT NSPageLayout : public NSObject {
    X_OBJECT(NSPageLayout, NSObject)
  public:
    // Autoreleased; a new panel each time.
    static NSPageLayout *pageLayout();
    // NSOKButton when the user accepted (the info then holds the choice),
    // NSCancelButton otherwise.
    NSInteger runModalWithPrintInfo(NSPrintInfo *info);
    NSInteger runModal();
    // A sheet on the window; the delegate's didEndSelector gets
    // (pageLayout, returnCode, contextInfo).
    void beginSheetWithPrintInfo(NSPrintInfo *info, NSWindow *docWindow, id delegate, SEL didEndSelector,
                                 void *contextInfo);
    NSPrintInfo *printInfo() const { return printInfo_.get(); }

  protected:
    NSPageLayout() = default;
    ~NSPageLayout() override = default;

  private:
    rt::Owned<NSPrintInfo *> printInfo_;
};

class X_EXPORT NSPrintOperation : public NSObject {
    X_OBJECT(NSPrintOperation, NSObject)
  public:
    // Autoreleased.
    static NSPrintOperation *printOperationWithView(NSView *view, NSPrintInfo *info);
    static NSPrintOperation *printOperationWithView(NSView *view);
    NSView *view() const { return view_.get(); }
    NSPrintInfo *printInfo() const { return printInfo_.get(); }
    BOOL showsPrintPanel() const { return showsPrintPanel_; }
    void setShowsPrintPanel(BOOL flag) { showsPrintPanel_ = flag; }
    // The print panel (unless turned off), then the pages: YES when they
    // were printed.
    BOOL runOperation();
    // The print panel as a sheet on the window; the delegate's
    // didRunSelector gets (operation, success, contextInfo).
    void runOperationModalForWindow(NSWindow *docWindow, id delegate, SEL didRunSelector, void *contextInfo);
    // The pages of the last run.
    NSInteger pageCount() const { return pageCount_; }

    // Internal: renders the view's pages onto the printer.
    bool printOnto(QPrinter &printer);

  protected:
    NSPrintOperation() = default;
    ~NSPrintOperation() override = default;

  private:
    rt::Owned<NSView *> view_;
    rt::Owned<NSPrintInfo *> printInfo_;
    bool showsPrintPanel_ = true;
    NSInteger pageCount_ = 0;
};

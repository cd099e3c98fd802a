// The text system: NSTextStorage holds the text (a Qt text document);
// NSText and NSTextView show and edit it. Rich text is read and written as
// RTF, RTFD packages or plain text.
#pragma once

#include <AppKit/NSView.h>

class NSString;
class QTextDocument;

class X_EXPORT NSTextStorage : public NSObject {
    X_OBJECT(NSTextStorage, NSObject)
  public:
    // Autoreleased plain text (paragraphs separated by "\n").
    NSString *string() const;
    void setString(const NSString *s);
    NSUInteger length() const;
    // The attributed contents as HTML (Qt's rich-text form), for callers
    // that compare styles; setting replaces the contents.
    NSString *richText() const;
    void setRichText(const NSString *html);
    QTextDocument *document() const { return document_; }
    // Takes the document in place of the current one (which is deleted).
    void replaceDocument(QTextDocument *document);

  protected:
    NSTextStorage();
    ~NSTextStorage() override;

  private:
    QTextDocument *document_;
};

class X_EXPORT NSText : public NSView {
    X_OBJECT(NSText, NSView)
  public:
    NSText *initWithFrame(NSRect frame);
    NSString *string() const;
    void setString(const NSString *s);
    BOOL isEditable() const { return editable_; }
    void setEditable(BOOL flag);
    BOOL isSelectable() const { return selectable_; }
    void setSelectable(BOOL flag);
    BOOL isRichText() const { return richText_; }
    void setRichText(BOOL flag) { richText_ = flag; }
    BOOL isFlipped() const override { return YES; }
    BOOL acceptsFirstResponder() const override { return editable_ || selectable_; }
    // Reads an RTF file, an RTFD package or plain text; NO (the text left
    // as it was) when the file cannot be read.
    BOOL readRTFDFromFile(const NSString *path);
    // Writes an RTFD package (path ends in ".rtfd") or an RTF file.
    BOOL writeRTFDToFile(const NSString *path, BOOL atomically) const;
    NSTextStorage *textStorage() const { return storage_.get(); }
    // The text's height laid out at the view's width.
    double printingHeight() const override;
    void drawForPrinting(QPainter &painter, double top, double height) const override;
    double adjustPageBottom(double top, double proposedBottom) const override;
    // An editable text takes dragged strings (NSStringPboardType), inserted
    // where they are dropped.
    NSDragOperation draggingEntered(NSDraggingInfo *sender) override;
    BOOL performDragOperation(NSDraggingInfo *sender) override;

  protected:
    NSText();
    ~NSText() override;
    void frameDidChange(NSSize oldSize) override;

  private:
    void applyMode();
    rt::Owned<NSTextStorage *> storage_;
    bool editable_ = true;
    bool selectable_ = true;
    bool richText_ = true;
};

class X_EXPORT NSTextView : public NSText {
    X_OBJECT(NSTextView, NSText)
  public:
    NSTextView *initWithFrame(NSRect frame);

  protected:
    NSTextView() = default;
    ~NSTextView() override = default;
};

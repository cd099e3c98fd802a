// Pasteboards: typed data passed between applications. The general
// pasteboard is the desktop's clipboard; the others (the drag pasteboard and
// those made by name) live in the process. Types map onto the clipboard's MIME
// types through the table the Scrap Manager uses too:
//   NSStringPboardType     text/plain (data: UTF-8)
//   NSFilenamesPboardType  text/uri-list of file URLs (property list: an
//                          array of paths; data: that list as XML)
//   NSURLPboardType        text/uri-list (property list: the URL's string and
//                          an empty string, as on the platform)
//   NSRTFPboardType text/rtf, NSRTFDPboardType text/x-rtfd, NSTIFFPboardType
//   image/tiff, NSPNGPboardType image/png, NSHTMLPboardType text/html,
//   NSPDFPboardType application/pdf
//   a Scrap flavour's type "CorePasteboardFlavorType 0xXXXXXXXX" its flavour
//   any other type         application/x-nspasteboard-<name percent-encoded>
// Property lists of other types travel as their XML form; reading one back is
// bounded (16 MiB, the property-list reader's own limits).
#pragma once

#include <Runtime/XClass.h>

#include <QPointer>

#include <memory>
#include <vector>

class NSArray;
class NSData;
class NSString;
class QMimeData;

X_EXPORT extern NSString *const NSGeneralPboard;
X_EXPORT extern NSString *const NSDragPboard;
X_EXPORT extern NSString *const NSFindPboard;

X_EXPORT extern NSString *const NSStringPboardType;
X_EXPORT extern NSString *const NSFilenamesPboardType;
X_EXPORT extern NSString *const NSURLPboardType;
X_EXPORT extern NSString *const NSRTFPboardType;
X_EXPORT extern NSString *const NSRTFDPboardType;
X_EXPORT extern NSString *const NSTIFFPboardType;
X_EXPORT extern NSString *const NSPNGPboardType;
X_EXPORT extern NSString *const NSHTMLPboardType;
X_EXPORT extern NSString *const NSPDFPboardType;

class X_EXPORT NSPasteboard : public NSObject {
    X_OBJECT(NSPasteboard, NSObject)
  public:
    // The shared pasteboards, one per name for the life of the process.
    static NSPasteboard *generalPasteboard();
    static NSPasteboard *pasteboardWithName(const NSString *name);
    NSString *name() const { return name_.get(); }

    // Empties the pasteboard and declares what it will hold; answers the new
    // change count. The owner is not kept (data is never asked for later).
    NSInteger declareTypes(const NSArray *types, id owner);
    // Adds types to those declared (declares them when the pasteboard's
    // contents are another's now).
    NSInteger addTypes(const NSArray *types, id owner);
    // Grows with each declaration, and on the general pasteboard whenever
    // another program takes the clipboard.
    NSInteger changeCount() const { return changeCount_; }

    // Autoreleased: the declared types, then those the contents carry.
    virtual NSArray *types() const;
    // The first of the types that the pasteboard holds, or nil.
    NSString *availableTypeFromArray(const NSArray *types) const;

    // Writing needs a declared type; NO otherwise.
    BOOL setData(const NSData *data, const NSString *type);
    BOOL setPropertyList(id plist, const NSString *type);
    BOOL setString(const NSString *string, const NSString *type);
    // Autoreleased, or nil when the pasteboard holds no such type.
    virtual NSData *dataForType(const NSString *type) const;
    virtual id propertyListForType(const NSString *type) const;
    virtual NSString *stringForType(const NSString *type) const;

    // Internal, for dragging: a copy of the contents (the caller owns it),
    // and taking a drop's contents in place of the current ones.
    QMimeData *copyContents() const;
    void takeContents(const QMimeData *data);

  protected:
    NSPasteboard();
    ~NSPasteboard() override;

  private:
    static NSPasteboard *named(const NSString *name, bool onClipboard);
    const QMimeData *contents() const;
    bool contentsAreOurs() const;
    // A writable copy of the contents (empty when they are another's).
    QMimeData *nextContents() const;
    void publish(QMimeData *next);
    bool declares(const NSString *type) const;

    rt::Owned<NSString *> name_;
    bool onClipboard_ = false;
    std::vector<rt::Owned<NSString *>> declared_;
    std::unique_ptr<QMimeData> local_;
    // What this pasteboard last put on the clipboard (the clipboard owns it).
    QPointer<QMimeData> published_;
    NSInteger changeCount_ = 0;
    bool publishing_ = false;
};

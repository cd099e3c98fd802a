// An attachment in attributed text: a file of an RTFD package (its name
// inside the package and its bytes), shown in place of the attachment
// character U+FFFC. Pictures of plain RTF become attachments named
// "image<N>.png" or ".jpg".
#pragma once

#include <Runtime/XExport.h>

#include <AppKit/NSGeometry.h>
#include <Runtime/XClass.h>

class NSData;
class NSString;

enum : uint16_t { NSAttachmentCharacter = 0xFFFC };

class X_EXPORT NSTextAttachment : public NSObject {
    X_OBJECT(NSTextAttachment, NSObject)
  public:
    NSTextAttachment() = default;
    // Owned by the caller. The name is the file's name inside the package.
    NSTextAttachment *initWithFileName(const NSString *fileName, const NSData *contents);

    NSString *fileName() const { return fileName_.get(); }
    NSData *contents() const { return contents_.get(); }
    // The size it is shown at, in points; zero: the picture's own size.
    NSSize displaySize() const { return size_; }
    void setDisplaySize(NSSize size) { size_ = size; }

    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;

  protected:
    ~NSTextAttachment() override = default;

  private:
    rt::Owned<NSString *> fileName_;
    rt::Owned<NSData *> contents_;
    NSSize size_ = NSZeroSize;
};

// Images and the view that shows one.
#pragma once

#include <AppKit/NSControl.h>

class NSData;
class NSString;
class QImage;

class X_EXPORT NSImage : public NSObject {
    X_OBJECT(NSImage, NSObject)
  public:
    // PNG, JPEG and the other formats Qt reads; nil when the bytes are not
    // an image. Files are read bounded (64 MiB), regular files only.
    NSImage *initWithContentsOfFile(const NSString *path);
    NSImage *initWithData(const NSData *data);
    NSImage *initWithSize(NSSize size);
    // Internal: an image of those pixels, of that size (the pixels' own
    // size when zero).
    NSImage *initWithQImage(const QImage &pixels, NSSize size);
    NSSize size() const;
    void setSize(NSSize size) { size_ = size; }
    BOOL isValid() const;
    const QImage &image() const { return *image_; }

  protected:
    NSImage();
    ~NSImage() override;

  private:
    QImage *image_;
    NSSize size_ = NSZeroSize;
};

class X_EXPORT NSImageView : public NSControl {
    X_OBJECT(NSImageView, NSControl)
  public:
    NSImageView *initWithFrame(NSRect frame);
    NSImage *image() const { return image_.get(); }
    void setImage(NSImage *image);

  protected:
    NSImageView();
    ~NSImageView() override = default;
    void frameDidChange(NSSize oldSize) override;

  private:
    void showImage();
    rt::Owned<NSImage *> image_;
};

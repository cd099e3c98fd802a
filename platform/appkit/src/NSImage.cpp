// Images on QImage, and the image view.
#include "AppKitPrivate.h"

#include <AppKit/NSImage.h>
#include <Foundation/NSData.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

X_IMPLEMENT_CLASS(NSImage, NSObject)
X_IMPLEMENT_CLASS(NSImageView, NSControl)

namespace {
// 67,108,864 bytes, which also keeps the lengths below within the int that loadFromData() takes.
constexpr off_t kMaxImageFile = 64 << 20;

// The bytes of a regular file, opened without blocking; false when it is
// not one or is too large.
bool readBounded(const std::string &path, std::vector<unsigned char> &out) {
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one. What was opened is then examined through
    // the descriptor, so the check and the reads concern the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxImageFile;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        // read() may return less than was asked for, so it is repeated until the buffer is full,
        // the file ends or an error occurs.
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // Trims the buffer if the file gave less than its stated size. This still counts as
        // success, and the decoder judges the bytes.
        out.resize(got);
    }
    ::close(fd);
    return ok;
}
} // namespace

// A null QImage, not a null pointer, stands for "no pixels", so the other methods use image_
// without a check.
NSImage::NSImage() : image_(new QImage) {}

NSImage::~NSImage() { delete image_; }

NSImage *NSImage::initWithContentsOfFile(const NSString *path) {
    std::vector<unsigned char> bytes;
    if (!path || !readBounded(path->utf8(), bytes) || !image_->loadFromData(bytes.data(), int(bytes.size())))
        return rt::initFailed(this);
    size_ = NSMakeSize(image_->width(), image_->height());
    return this;
}

NSImage *NSImage::initWithQImage(const QImage &pixels, NSSize size) {
    if (pixels.isNull()) return rt::initFailed(this);
    *image_ = pixels;
    // The size may differ from the pixel count, as with 32 by 32 pixels shown at 16 by 16. If
    // either side is not positive, the pixel dimensions are used.
    size_ = size.width > 0 && size.height > 0 ? size : NSMakeSize(pixels.width(), pixels.height());
    return this;
}

NSImage *NSImage::initWithData(const NSData *data) {
    // The length is tested before the cast to int, which could otherwise cut it short.
    if (!data || data->length() > size_t(kMaxImageFile) ||
        !image_->loadFromData(static_cast<const uchar *>(data->bytes()), int(data->length())))
        return rt::initFailed(this);
    size_ = NSMakeSize(image_->width(), image_->height());
    return this;
}

// Records the size only. The pixels stay null, so isValid() answers NO.
NSImage *NSImage::initWithSize(NSSize size) {
    size_ = size;
    return this;
}

NSSize NSImage::size() const { return size_; }

BOOL NSImage::isValid() const { return image_->isNull() ? NO : YES; }

NSImageView::NSImageView() : NSControl(xappkit::haveWidgets() ? new QLabel : nullptr) {
    if (auto *l = qobject_cast<QLabel *>(widget())) l->setAlignment(Qt::AlignCenter);
}

NSImageView *NSImageView::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

void NSImageView::setImage(NSImage *image) {
    image_.assign(image);
    showImage();
}

// The fit depends on the label's size, so the pixmap is made anew from the original pixels;
// repeated resizing does not add up losses.
void NSImageView::frameDidChange(NSSize oldSize) {
    NSControl::frameDidChange(oldSize);
    showImage();
}

void NSImageView::showImage() {
    auto *l = qobject_cast<QLabel *>(widget());
    if (!l) return;
    if (!image_ || !image_->isValid()) {
        l->clear();
        return;
    }
    // Scaled down to fit, never up.
    QImage img = image_->image();
    // In a room of 100 by 100, an image of 200 by 100 becomes 100 by 50, while one of 50 by 50
    // stays as it is.
    const QSize room = l->size();
    if (img.width() > room.width() || img.height() > room.height())
        img = img.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    l->setPixmap(QPixmap::fromImage(img));
}

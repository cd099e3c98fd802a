/*
 * Decodes PNG and JPEG data into Qt images behind the CGDataProvider and CGImage functions. A
 * provider wraps CFData, loaded from a URL or handed in by the caller; the image constructors run
 * its bytes through Qt's reader and wrap the decoded pixels in a new object, which no longer needs
 * the provider. References cross the C interface as CF types and are cast back to the wrapper
 * class on entry, and a null result of that cast is answered with null or 0. Retain and release go
 * through CFRetain and CFRelease.
 */
#include <AppKit/CoreGraphicsInternal.h>

#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>
#include <Runtime/XClass.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

class XCGDataProvider : public NSObject {
    X_OBJECT_NOALLOC(XCGDataProvider, NSObject)
  public:
    // Takes its own reference, so the caller may release the data once the provider is made.
    explicit XCGDataProvider(CFDataRef data) : data_(rt::retained(data)) {}
    CFDataRef data() const { return data_.get(); }

  private:
    rt::Owned<CFDataRef> data_;
};

class XCGImage : public NSObject {
    X_OBJECT_NOALLOC(XCGImage, NSObject)
  public:
    explicit XCGImage(QImage image) : image_(std::move(image)) {}
    const QImage &image() const { return image_; }

  private:
    QImage image_;
};

XCGDataProvider *provider(CGDataProviderRef ref) { return XCast<XCGDataProvider>(XBridge<NSObject>(ref)); }
XCGImage *image(CGImageRef ref) { return XCast<XCGImage>(XBridge<NSObject>(ref)); }

CGImageRef decode(CGDataProviderRef source, const char *format) {
    XCGDataProvider *p = provider(source);
    if (!p) return nullptr;
    CFDataRef data = p->data();
    // fromRawData does not copy: the bytes stay those of the CFData, which the provider must keep
    // alive until read() is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                                               static_cast<qsizetype>(CFDataGetLength(data)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the named format: no fallback to what the bytes look like.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage decoded = reader.read();
    // Bytes that are damaged or not in the named format give a null image, and the caller gets
    // null instead of an empty CGImage.
    if (decoded.isNull()) return nullptr;
    // The caller owns the new image and balances it with CGImageRelease.
    return XToCF<CGImageRef>(new XCGImage(std::move(decoded)));
}

} // namespace

X_IMPLEMENT_CLASS(XCGDataProvider, NSObject)
X_IMPLEMENT_CLASS(XCGImage, NSObject)

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url) {
    if (!url) return nullptr;
    rt::Owned<CFDataRef> data;
    SInt32 error = 0;
    if (!CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url, data.out(), nullptr, nullptr, &error) ||
        !data)
        return nullptr;
    // The provider retains the data for itself, since the local owner drops its reference on
    // return.
    return XToCF<CGDataProviderRef>(new XCGDataProvider(data.get()));
}

CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data) {
    return data ? XToCF<CGDataProviderRef>(new XCGDataProvider(data)) : nullptr;
}

CFDataRef CGDataProviderCopyData(CGDataProviderRef ref) {
    XCGDataProvider *p = provider(ref);
    // The caller owns the copy and must release it; the provider keeps its own data.
    return p ? CFDataCreateCopy(kCFAllocatorDefault, p->data()) : nullptr;
}

CGDataProviderRef CGDataProviderRetain(CGDataProviderRef ref) {
    // CFRetain and CFRelease must not be given null, while the functions here accept it, so each
    // one tests first.
    if (ref) CFRetain(ref);
    return ref;
}

void CGDataProviderRelease(CGDataProviderRef ref) {
    if (ref) CFRelease(ref);
}

// The decode array, the interpolation flag and the rendering intent have no effect on the result.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat *, bool, CGColorRenderingIntent) {
    return decode(source, "PNG");
}

CGImageRef CGImageCreateWithJPEGDataProvider(CGDataProviderRef source, const CGFloat *, bool, CGColorRenderingIntent) {
    return decode(source, "JPEG");
}

CGImageRef CGImageRetain(CGImageRef ref) {
    if (ref) CFRetain(ref);
    return ref;
}

void CGImageRelease(CGImageRef ref) {
    if (ref) CFRelease(ref);
}

size_t CGImageGetWidth(CGImageRef ref) {
    XCGImage *i = image(ref);
    return i ? static_cast<size_t>(i->image().width()) : 0;
}

size_t CGImageGetHeight(CGImageRef ref) {
    XCGImage *i = image(ref);
    return i ? static_cast<size_t>(i->image().height()) : 0;
}

namespace xcg {
// The pointer leads into the image object, so it is valid only while the caller keeps the CGImage
// alive.
const QImage *imageOf(CGImageRef ref) {
    XCGImage *i = image(ref);
    return i ? &i->image() : nullptr;
}
} // namespace xcg

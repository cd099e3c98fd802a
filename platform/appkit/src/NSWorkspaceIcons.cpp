// The workspace's file icons: the desktop's icon theme through the MIME
// database, Qt's style icons where the theme has none.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSWorkspace.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSHFSFileTypes.h>

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>

namespace {

// Serves both as the side asked of the icon renderer and as the size stated to NSImage, so the two
// agree. The page drawn in iconForFiles is the one smaller rendering.
constexpr int kIconSize = 32;

enum class Generic { Document, Folder };

// The style supplies these icons, so the public methods check haveGui() before they get here.
QIcon genericIcon(Generic kind) {
    QFileIconProvider provider;
    return provider.icon(kind == Generic::Folder ? QFileIconProvider::Folder : QFileIconProvider::File);
}

// Falls back from the specific theme icon to the generic one and then to the style's document. For
// text/plain the names tried are normally "text-plain" and "text-x-generic".
QIcon iconOfMime(const QMimeType &mime) {
    // An unknown type, or the catch-all type for unrecognised data, says nothing worth a theme
    // lookup.
    if (!mime.isValid() || mime.isDefault()) return genericIcon(Generic::Document);
    if (mime.name() == QLatin1String("inode/directory")) return genericIcon(Generic::Folder);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    return icon.isNull() ? genericIcon(Generic::Document) : icon;
}

// QIcon may return a pixmap smaller than asked for; imageOf still states the full size.
QImage pixelsOf(const QIcon &icon, int size) { return icon.pixmap(size, size).toImage(); }

// Autoreleased.
NSImage *imageOf(const QImage &pixels) {
    NSImage *image = NSImage::alloc()->initWithQImage(pixels, NSMakeSize(kIconSize, kIconSize));
    return image ? rt::owned(image).autorelease() : nullptr;
}

// The order matters: widgets are asked about only after the application has loaded.
bool haveGui() { return NSApplicationLoad() && xappkit::haveWidgets(); }

// The MIME type of an HFS type code, for the codes that name one.
QString mimeOfHFSCode(OSType code) {
    struct Entry {
        OSType code;
        const char *mime;
    };
    // A code missing here gives an empty name, which the MIME database does not know, so
    // iconForFileType ends at the document icon.
    static const Entry kCodes[] = {
        {XFourCC("TEXT"), "text/plain"},      {XFourCC("utxt"), "text/plain"},
        {XFourCC("RTF "), "text/rtf"},        {XFourCC("PDF "), "application/pdf"},
        {XFourCC("JPEG"), "image/jpeg"},      {XFourCC("PNGf"), "image/png"},
        {XFourCC("TIFF"), "image/tiff"},      {XFourCC("GIFf"), "image/gif"},
        {XFourCC("fold"), "inode/directory"}, {XFourCC("APPL"), "application/x-executable"},
        {XFourCC("HTML"), "text/html"},       {XFourCC("ZIP "), "application/zip"},
    };
    for (const Entry &e : kCodes)
        if (e.code == code) return QLatin1String(e.mime);
    return {};
}

} // namespace

// Null means no path or no GUI. A path that does not exist still gets the document icon.
NSImage *NSWorkspace::iconForFile(const NSString *path) const {
    if (!path || !haveGui()) return nullptr;
    const QString file = xappkit::toQString(path);
    const QFileInfo info(file);
    if (!info.exists()) return imageOf(pixelsOf(genericIcon(Generic::Document), kIconSize));
    if (info.isDir()) {
        // An application bundle is shown as the program it is.
        if (file.endsWith(QLatin1String(".app")))
            return imageOf(pixelsOf(
                iconOfMime(QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-executable"))), kIconSize));
        return imageOf(pixelsOf(genericIcon(Generic::Folder), kIconSize));
    }
    return imageOf(pixelsOf(iconOfMime(QMimeDatabase().mimeTypeForFile(info)), kIconSize));
}

// One path is treated as iconForFile treats it. For several, the picture is fixed and the files
// themselves are not looked at.
NSImage *NSWorkspace::iconForFiles(const NSArray *paths) const {
    if (!paths || paths->count() == 0) return nullptr;
    if (paths->count() == 1) return iconForFile(XCast<NSString>(paths->objectAtIndex(0)));
    if (!haveGui()) return nullptr;
    // Two documents, one behind the other.
    const int part = kIconSize * 3 / 4;
    // With kIconSize 32, part is 24, so the two pages are offset by 8 pixels in each direction.
    const QImage page = pixelsOf(genericIcon(Generic::Document), part);
    // A new QImage holds undefined pixels, hence the transparent fill before painting.
    QImage stack(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    stack.fill(Qt::transparent);
    {
        // The painter's scope closes before the image is used, which ends the painting.
        QPainter painter(&stack);
        painter.drawImage(kIconSize - part, 0, page);
        // Drawn second, so the lower left page covers the upper right one.
        painter.drawImage(0, kIconSize - part, page);
    }
    return imageOf(stack);
}

// Tries an HFS type code, then a MIME name, then a file extension. "jpg" is looked up as
// "file.jpg" by name alone, so no such file need exist. A type that matches nothing leaves the
// MIME type invalid and yields the document icon.
NSImage *NSWorkspace::iconForFileType(const NSString *fileType) const {
    if (!fileType || !haveGui()) return nullptr;
    const QString type = xappkit::toQString(fileType);
    QMimeDatabase db;
    QMimeType mime;
    if (const OSType code = NSHFSTypeCodeFromFileType(fileType))
        mime = db.mimeTypeForName(mimeOfHFSCode(code));
    else if (type.contains(QLatin1Char('/')))
        mime = db.mimeTypeForName(type);
    else if (!type.isEmpty())
        mime = db.mimeTypeForFile(QStringLiteral("file.") + type, QMimeDatabase::MatchExtension);
    return imageOf(pixelsOf(iconOfMime(mime), kIconSize));
}

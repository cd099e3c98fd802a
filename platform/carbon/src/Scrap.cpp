// The Scrap Manager on Qt's clipboard.
#include <Carbon/Scrap.h>

#include <AppKit/NSApplication.h>
#include <AppKit/PasteboardFlavorsInternal.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstring>

// Serves the scrap calls from the live QClipboard instead of a store of its own. The reading calls
// check the ref and go through flavorBytes, which asks the clipboard anew each time and turns its
// text, file URLs or raw formats into the bytes of the flavour asked for. PutScrapFlavor goes the
// other way: it gathers the present formats and one new flavour in a fresh QMimeData and hands
// that over whole. The ref carries no data and only its address is compared, so callers get it
// from GetCurrentScrap first.
struct OpaqueScrapRef {};

namespace {

OpaqueScrapRef gScrap;

// Null when the application object is missing or is no QGuiApplication, as Qt's clipboard needs
// one; the callers turn that null into an error status.
QClipboard *clipboard() {
    NSApplicationLoad();
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? QGuiApplication::clipboard() : nullptr;
}

// The flavour table is the pasteboard's too.
QString mimeOf(ScrapFlavorType flavor) { return xpasteboard::mimeForScrap(flavor); }

// A character that MacRoman lacks becomes '?' instead of failing the whole conversion. If either
// CoreFoundation step fails, the result is an empty array.
QByteArray macRoman(const QString &text) {
    std::u16string units(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
    rt::Owned<CFStringRef> s(
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()), CFIndex(units.size())));
    rt::Owned<CFDataRef> bytes(
        s ? CFStringCreateExternalRepresentation(nullptr, s.get(), kCFStringEncodingMacRoman, '?') : nullptr);
    return bytes ? QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(bytes.get())),
                              qsizetype(CFDataGetLength(bytes.get())))
                 : QByteArray();
}

QString fromMacRoman(const void *data, Size size) {
    rt::Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, static_cast<const UInt8 *>(data), CFIndex(size),
                                                     kCFStringEncodingMacRoman, false));
    if (!s) return {};
    // The string is sized in UTF-16 units first and then filled in place, so its uninitialized
    // contents are overwritten.
    QString out(int(CFStringGetLength(s.get())), Qt::Uninitialized);
    CFStringGetCharacters(s.get(), CFRangeMake(0, CFStringGetLength(s.get())), reinterpret_cast<UniChar *>(out.data()));
    return out;
}

// The flavour's bytes as the clipboard holds it now; false when it has none.
bool flavorBytes(ScrapFlavorType flavor, QByteArray &out) {
    QClipboard *board = clipboard();
    const QMimeData *data = board ? board->mimeData() : nullptr;
    if (!data) return false;
    switch (flavor) {
    case XFourCC("TEXT"):
        if (!data->hasText()) return false;
        out = macRoman(data->text());
        return true;
    case XFourCC("utf8"):
        if (!data->hasText()) return false;
        out = data->text().toUtf8();
        return true;
    case XFourCC("utxt"): {
        if (!data->hasText()) return false;
        QString text = data->text();
        // size() counts UTF-16 units, so "ab" gives 4 bytes, in host byte order and without a
        // terminator. The array copies them, since text ends with this block.
        out = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        return true;
    }
    case XFourCC("furl"):
        // Only the first local file is reported, as an encoded URL and not as a path; other URLs
        // are passed over.
        for (const QUrl &url : data->urls())
            if (url.isLocalFile()) {
                out = url.toEncoded();
                return true;
            }
        return false;
    default:
        if (!data->hasFormat(mimeOf(flavor))) return false;
        out = data->data(mimeOf(flavor));
        return true;
    }
}

} // namespace

extern "C" {

OSStatus GetCurrentScrap(ScrapRef *scrap) {
    if (!scrap) return paramErr;
    *scrap = clipboard() ? &gScrap : nullptr;
    return *scrap ? OSStatus(noErr) : OSStatus(noScrapErr);
}

// Converts the whole flavour just to measure it, because the size depends on the encoding: U+00E9
// is 1 byte as TEXT but 2 as utf8.
OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size *byteCount) {
    if (!byteCount) return paramErr;
    *byteCount = 0;
    if (scrap != &gScrap) return badScrapRefErr;
    QByteArray bytes;
    if (!flavorBytes(flavorType, bytes)) return scrapFlavorNotFoundErr;
    *byteCount = Size(bytes.size());
    return noErr;
}

// byteCount is the buffer's capacity on entry and the number of bytes copied on return. A short
// buffer is no error: capacity 3 for 10 bytes copies 3 and returns noErr. The clipboard is read
// again here, so the data may differ from what GetScrapFlavorSize measured.
OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size *byteCount, void *destination) {
    if (!byteCount || (*byteCount > 0 && !destination)) return paramErr;
    if (scrap != &gScrap) return badScrapRefErr;
    QByteArray bytes;
    if (!flavorBytes(flavorType, bytes)) {
        *byteCount = 0;
        return scrapFlavorNotFoundErr;
    }
    Size n = std::min<Size>(*byteCount, Size(bytes.size()));
    if (n > 0) std::memcpy(destination, bytes.constData(), size_t(n));
    *byteCount = n;
    return noErr;
}

OSStatus ClearCurrentScrap(void) {
    QClipboard *board = clipboard();
    if (!board) return noScrapErr;
    board->clear();
    return noErr;
}

OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags, Size flavorSize,
                        const void *flavorData) {
    if (scrap != &gScrap) return badScrapRefErr;
    if (flavorSize < 0 || (flavorSize > 0 && !flavorData)) return illegalScrapFlavorSizeErr;
    QClipboard *board = clipboard();
    if (!board) return noScrapErr;
    // What the clipboard holds, plus the new flavour.
    auto *next = new QMimeData;
    // setMimeData replaces everything on the clipboard, so without this copy each put would drop
    // the flavours put before it.
    if (const QMimeData *now = board->mimeData())
        for (const QString &format : now->formats())
            next->setData(format, now->data(format));
    const auto *bytes = static_cast<const char *>(flavorData);
    switch (flavorType) {
    // TEXT, utf8 and utxt all set the one text entry, so the last of them to be put wins.
    case XFourCC("TEXT"):
        next->setText(fromMacRoman(flavorData, flavorSize));
        break;
    case XFourCC("utf8"):
        next->setText(QString::fromUtf8(bytes, qsizetype(flavorSize)));
        break;
    case XFourCC("utxt"):
        // Whole units only: 5 bytes give 2 characters and the odd byte is dropped.
        next->setText(QString(reinterpret_cast<const QChar *>(bytes), qsizetype(flavorSize / 2)));
        break;
    case XFourCC("furl"):
        next->setUrls({QUrl::fromEncoded(QByteArray(bytes, qsizetype(flavorSize)))});
        break;
    default:
        next->setData(mimeOf(flavorType), QByteArray(bytes, qsizetype(flavorSize)));
        break;
    }
    board->setMimeData(next); // the clipboard owns it
    return noErr;
}

} // extern "C"

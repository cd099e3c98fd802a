// libFuzzer target of what a pasteboard reads from another program's drag or
// clipboard contents: the MIME type names (the flavour table) and the bytes
// under them (text, URI lists, property lists). The first byte picks a MIME
// type of the table or says how many of the following bytes name one; the
// rest is the data. Every type the pasteboard then lists must be readable,
// and a type's MIME name must lead back to the type.
#include <AppKit/NSPasteboard.h>
#include <AppKit/PasteboardFlavorsInternal.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const char *const kFormats[] = {
    "text/plain",
    "text/plain;charset=utf-8",
    "text/uri-list",
    "text/rtf",
    "text/html",
    "image/tiff",
    "application/x-nspasteboard-XRowsPboardType",
    "application/x-nspasteboard-NSStringPboardType",
    "application/x-scrap-flavor-58595a57",
    "application/x-scrap-flavor-54455854",
};

QString toQ(const NSString *s) {
    const std::u16string &u = s->units();
    return QString(reinterpret_cast<const QChar *>(u.data()), qsizetype(u.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    rt::AutoreleasePool pool;
    const size_t pick = data[0];
    size_t at = 1;
    QString format;
    if (pick < std::size(kFormats)) {
        format = QLatin1String(kFormats[pick]);
    } else {
        const size_t n = std::min(size - 1, pick % 64);
        format = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), qsizetype(n));
        at += n;
    }
    QMimeData contents;
    contents.setData(format, QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(size - at)));

    NSPasteboard *pb = NSPasteboard::pasteboardWithName(XSTR("fuzz"));
    pb->takeContents(&contents);
    NSArray *types = pb->types();
    for (NSUInteger i = 0; i < types->count(); ++i) {
        NSString *type = XCast<NSString>(types->objectAtIndex(i));
        if (!type) abort();
        pb->dataForType(type);
        pb->propertyListForType(type);
        pb->stringForType(type);
        const QString name = toQ(type);
        if (!name.startsWith(QLatin1String("CorePasteboardFlavorType")) &&
            xpasteboard::typeForMime(xpasteboard::mimeForType(name)) != name &&
            xpasteboard::mimeForType(name) != QLatin1String("text/uri-list"))
            abort();
    }
    return 0;
}

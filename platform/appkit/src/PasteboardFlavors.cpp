// The flavour table shared by the pasteboard and the Scrap Manager.
#include <AppKit/PasteboardFlavorsInternal.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace xpasteboard {

namespace {

// Row order is part of the meaning, since lookups return the first match: text/plain maps back to
// NSStringPboardType. Rows with a null type can be found by scrap code but have no pasteboard
// name.
const Flavor kFlavors[] = {
    {XFourCC("utf8"), "NSStringPboardType", "text/plain", Form::Text},
    {XFourCC("TEXT"), nullptr, "text/plain", Form::Text},
    {XFourCC("utxt"), nullptr, "text/plain", Form::Text},
    {XFourCC("furl"), "NSFilenamesPboardType", "text/uri-list", Form::FileURLs},
    {XFourCC("url "), "NSURLPboardType", "text/uri-list", Form::URLs},
    {XFourCC("RTF "), "NSRTFPboardType", "text/rtf", Form::Bytes},
    {XFourCC("RTFD"), "NSRTFDPboardType", "text/x-rtfd", Form::Bytes},
    {XFourCC("TIFF"), "NSTIFFPboardType", "image/tiff", Form::Bytes},
    {XFourCC("PNGf"), "NSPNGPboardType", "image/png", Form::Bytes},
    {XFourCC("HTML"), "NSHTMLPboardType", "text/html", Form::Bytes},
    {XFourCC("PDF "), "NSPDFPboardType", "application/pdf", Form::Bytes},
};

// The prefixes carry flavours the table lacks through MIME names and back, so writer and parser
// must share them.
constexpr const char kScrapPrefix[] = "application/x-scrap-flavor-";
constexpr const char kTypePrefix[] = "application/x-nspasteboard-";
constexpr const char kScrapTypePrefix[] = "CorePasteboardFlavorType 0x";

// The code named by eight hexadecimal digits, or false.
bool parseCode(const QString &hex, FourCharCode &code) {
    // The fixed length matches what hexOf writes.
    if (hex.size() != 8) return false;
    bool ok = false;
    code = FourCharCode(hex.toUInt(&ok, 16));
    return ok;
}

// Zero-padded to eight digits: 0x1A becomes "0000001a".
QString hexOf(FourCharCode code) { return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')); }

} // namespace

const Flavor *flavorForType(const QString &type) {
    for (const Flavor &f : kFlavors)
        if (f.type && type == QLatin1String(f.type)) return &f;
    return nullptr;
}

const Flavor *flavorForScrap(FourCharCode code) {
    for (const Flavor &f : kFlavors)
        if (f.scrap == code) return &f;
    return nullptr;
}

// A code outside the table keeps its value as hexadecimal digits in the MIME name.
QString mimeForScrap(FourCharCode code) {
    if (const Flavor *f = flavorForScrap(code)) return QLatin1String(f->mime);
    return QLatin1String(kScrapPrefix) + hexOf(code);
}

// "CorePasteboardFlavorType 0x54455854" names the code 'TEXT' and so gives text/plain, the same as
// mimeForScrap.
QString mimeForType(const QString &type) {
    if (const Flavor *f = flavorForType(type)) return QLatin1String(f->mime);
    FourCharCode code = 0;
    if (type.startsWith(QLatin1String(kScrapTypePrefix)) &&
        parseCode(type.mid(qsizetype(sizeof kScrapTypePrefix - 1)), code))
        return mimeForScrap(code);
    // Percent-encoding makes a name with spaces or non-ASCII characters fit a MIME name: "my type"
    // ends in "my%20type". typeForMime undoes it.
    return QLatin1String(kTypePrefix) + QString::fromLatin1(QUrl::toPercentEncoding(type));
}

// The inverse of mimeForType where one exists; an empty result means no single type name fits.
QString typeForMime(const QString &mime) {
    // Parameters (";charset=utf-8") do not change the type.
    const QString bare = mime.section(QLatin1Char(';'), 0, 0).trimmed();
    // File names and URLs share this MIME type in the table, so it alone cannot decide between
    // them.
    if (bare == QLatin1String("text/uri-list")) return {};
    for (const Flavor &f : kFlavors)
        if (f.type && bare == QLatin1String(f.mime)) return QLatin1String(f.type);
    if (bare.startsWith(QLatin1String(kTypePrefix)))
        return QUrl::fromPercentEncoding(bare.mid(qsizetype(sizeof kTypePrefix - 1)).toLatin1());
    FourCharCode code = 0;
    // Upper-case digits go into the type name, lower-case ones into the MIME name; parseCode reads
    // both.
    if (bare.startsWith(QLatin1String(kScrapPrefix)) && parseCode(bare.mid(qsizetype(sizeof kScrapPrefix - 1)), code))
        return QLatin1String(kScrapTypePrefix) + hexOf(code).toUpper();
    return {};
}

} // namespace xpasteboard

// The one table between the clipboard's MIME types, the pasteboard's type
// names and the Scrap Manager's flavour codes, shared by NSPasteboard and the
// Scrap Manager so that what one writes the other reads. Private to the
// platform libraries.
//
//   flavour  pasteboard type          MIME type        bytes
//   'utf8'   NSStringPboardType       text/plain       text (UTF-8)
//   'TEXT'   -                        text/plain       text (Mac Roman)
//   'utxt'   -                        text/plain       text (UTF-16)
//   'furl'   NSFilenamesPboardType    text/uri-list    file URLs
//   'url '   NSURLPboardType          text/uri-list    URLs
//   'RTF '   NSRTFPboardType          text/rtf         as they are
//   'RTFD'   NSRTFDPboardType         text/x-rtfd      as they are
//   'TIFF'   NSTIFFPboardType         image/tiff       as they are
//   'PNGf'   NSPNGPboardType          image/png        as they are
//   'HTML'   NSHTMLPboardType         text/html        as they are
//   'PDF '   NSPDFPboardType          application/pdf  as they are
//
// Any other flavour is application/x-scrap-flavor-XXXXXXXX (the code in
// hexadecimal), whose pasteboard type is "CorePasteboardFlavorType 0xXXXXXXXX";
// any other pasteboard type is application/x-nspasteboard-<name>, the name
// percent-encoded.
#pragma once

#include <CoreFoundation/MacTypes.h>
#include <Runtime/XExport.h>

class QString;

namespace xpasteboard {

// How a flavour's bytes stand in the clipboard's MIME data.
enum class Form { Bytes, Text, FileURLs, URLs };

struct Flavor {
    FourCharCode scrap; // 0 for none
    const char *type;   // null for none
    const char *mime;
    Form form;
};

// The table's row, or null.
X_EXPORT const Flavor *flavorForType(const QString &type);
X_EXPORT const Flavor *flavorForScrap(FourCharCode code);
// The MIME type that carries a pasteboard type or a flavour (the table's, or
// the private form).
X_EXPORT QString mimeForType(const QString &type);
X_EXPORT QString mimeForScrap(FourCharCode code);
// The pasteboard type that a MIME type carries, or empty. text/uri-list is
// left to the caller (file names, URLs or both, by what the list holds).
X_EXPORT QString typeForMime(const QString &mime);

} // namespace xpasteboard

// The Scrap Manager on the desktop's clipboard. A flavour is a MIME type of
// the clipboard:
//   'TEXT'  text/plain, in the system encoding (Mac Roman; "?" for what it
//           cannot hold)
//   'utf8'  text/plain as UTF-8
//   'utxt'  text/plain as UTF-16 in host order
//   'furl'  text/uri-list: the first file URL ("file:///...")
//   other   the pasteboard's MIME type for it ('RTF ' text/rtf, 'TIFF'
//           image/tiff, 'HTML' text/html, 'PDF ' application/pdf, ...),
//           else application/x-scrap-flavor-XXXXXXXX (the code in hexadecimal)
// There is one scrap, the current one; without a desktop (no display) there is
// none: noScrapErr.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef struct OpaqueScrapRef *ScrapRef;
typedef FourCharCode ScrapFlavorType;
typedef UInt32 ScrapFlavorFlags;
enum : ScrapFlavorFlags { kScrapFlavorMaskNone = 0 };

enum : OSStatus {
    noScrapErr = -100,
    noTypeErr = -102,
    scrapFlavorNotFoundErr = -102,
    internalScrapErr = -4988,
    badScrapRefErr = -4990,
    scrapFlavorSizeMismatchErr = -4996,
    illegalScrapFlavorSizeErr = -4999,
};

CF_EXTERN_C_BEGIN

CF_EXPORT OSStatus GetCurrentScrap(ScrapRef *scrap);
// The flavour's size in bytes; scrapFlavorNotFoundErr when the clipboard has
// none.
CF_EXPORT OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size *byteCount);
// Up to *byteCount bytes of the flavour; *byteCount becomes the count copied.
CF_EXPORT OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size *byteCount, void *destination);
// Empties the clipboard; the scrap is then the current one again.
CF_EXPORT OSStatus ClearCurrentScrap(void);
// Adds a flavour to what the clipboard holds.
CF_EXPORT OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags flags, Size flavorSize,
                                  const void *flavorData);

CF_EXTERN_C_END

// Conversions between UTF-16 units and byte encodings (CoreFoundation
// encoding numbers), shared by NSString and the CFString functions, and by
// the Carbon library's text encoding converter and file names. Private to
// the platform libraries.
#pragma once

#include <Runtime/XExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xstr {

using Encoding = uint32_t; // a CFStringEncoding

enum : Encoding {
    kMacRoman = 0,
    kMacJapanese = 1,
    kUnicode = 0x0100,
    kISOLatin1 = 0x0201,
    kWindowsLatin1 = 0x0500,
    kASCII = 0x0600,
    kNonLossyASCII = 0x0BFF,
    kUTF8 = 0x08000100,
    kUTF16BE = 0x10000100,
    kUTF16LE = 0x14000100,
    kUTF32 = 0x0c000100,
    kUTF32BE = 0x18000100,
    kUTF32LE = 0x1c000100,
    kInvalid = 0xffffffffu,
    kUTF8Lenient = 0xfffffffeu, // UTF-8 with U+FFFD for lone surrogates (a cache key)
    kFileSystem = 0xfffffffdu,  // file-system names (a cache key; see decodeFileSystem)
};

// Strict UTF-8: overlong forms, surrogates, values beyond U+10FFFF and cut
// sequences fail.
X_EXPORT bool decodeUTF8(std::string_view bytes, std::u16string &out);
// Lone surrogates become U+FFFD.
X_EXPORT std::string encodeUTF8Lenient(std::u16string_view units);
// File-system names are bytes. Valid UTF-8 decodes as UTF-8; every byte that
// is not part of a valid sequence becomes the lone surrogate U+DC00 + byte
// (U+DC80..U+DCFF), and encoding turns those back into the same bytes. Any
// byte string survives decoding and encoding unchanged. Other lone
// surrogates encode as U+FFFD.
X_EXPORT void decodeFileSystem(std::string_view bytes, std::u16string &out);
X_EXPORT std::string encodeFileSystem(std::u16string_view units);

// Bytes in the encoding to units; false when the bytes are not valid in it
// or the encoding is unknown. A leading byte-order mark of the Unicode
// encodings (and of UTF-8) is consumed.
X_EXPORT bool decode(const void *bytes, size_t length, Encoding enc, std::u16string &out);
// Units to bytes. lossByte 0: fail when a character cannot be held; other
// values stand in for such characters. bom: write a byte-order mark for the
// encodings that have one (UTF-16 and UTF-32 in the host order).
X_EXPORT bool encode(std::u16string_view units, Encoding enc, std::string &out, uint8_t lossByte = 0, bool bom = false);

X_EXPORT bool isAvailable(Encoding enc);
// Ordered, terminated by kInvalid; static storage.
X_EXPORT const Encoding *availableEncodings();
// Most bytes that length units can take in the encoding.
X_EXPORT size_t maximumSize(size_t length, Encoding enc);
X_EXPORT const char *ianaName(Encoding enc); // null when unknown
X_EXPORT Encoding fromIANAName(std::string_view name);
// A readable name, e.g. "Western (Mac OS Roman)"; null when unknown.
X_EXPORT const char *displayName(Encoding enc);

// NSStringEncoding numbers.
X_EXPORT Encoding fromNS(unsigned long nsEncoding);
X_EXPORT unsigned long toNS(Encoding enc);

// Bytes that carry a C string with no encoding named (%s): UTF-8 when valid,
// else Mac Roman.
X_EXPORT std::u16string decodeCString(std::string_view bytes);

// Simple case mapping of one unit (BMP; surrogates unchanged).
X_EXPORT char16_t foldCase(char16_t c);
X_EXPORT char16_t toUpper(char16_t c);
X_EXPORT char16_t toLower(char16_t c);

} // namespace xstr

// Text encodings as the Text Encoding Converter names them: a base encoding,
// a variant and a format packed into 32 bits (format in bits 26-31, variant
// in bits 16-25, base in bits 0-15). The values are the same numbers as
// CFStringEncoding: 0 Mac Roman, 0x0201 Latin-1, 0x0500 Windows Latin-1,
// 0x0600 ASCII, 0x0100 UTF-16 (host order), 0x08000100 UTF-8.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef UInt32 TextEncoding;
typedef UInt32 TextEncodingBase;
typedef UInt32 TextEncodingVariant;
typedef UInt32 TextEncodingFormat;
typedef UInt8 *TextPtr;
typedef const UInt8 *ConstTextPtr;
typedef UInt32 ScriptCode;
typedef UInt32 RegionCode;
typedef UInt32 LangCode;

enum : TextEncoding {
    kTextEncodingMacRoman = 0,
    kTextEncodingMacJapanese = 1,
    kTextEncodingUnicodeDefault = 0x0100,
    kTextEncodingUnicodeV2_0 = 0x0103,
    kTextEncodingISOLatin1 = 0x0201,
    kTextEncodingWindowsLatin1 = 0x0500,
    kTextEncodingUS_ASCII = 0x0600,
    kTextEncodingShiftJIS = 0x0A01,
    kTextEncodingUnknown = 0xFFFF,
};

enum : TextEncodingVariant { kTextEncodingDefaultVariant = 0 };

enum : TextEncodingFormat {
    kTextEncodingDefaultFormat = 0,
    kUnicode16BitFormat = 0,
    kUnicodeUTF7Format = 1,
    kUnicodeUTF8Format = 2,
    kUnicode32BitFormat = 3,
    kUnicodeUTF16BEFormat = 4,
    kUnicodeUTF16LEFormat = 5,
    kUnicodeUTF32BEFormat = 6,
    kUnicodeUTF32LEFormat = 7,
};

enum : OSStatus {
    kTextUnsupportedEncodingErr = -8738,
    kTextMalformedInputErr = -8739,
    kTECMissingTableErr = -8745,
    kTECNoConversionPathErr = -8749,
    kTECPartialCharErr = -8753,
    kTECUnmappableElementErr = -8779,
    kTECIncompleteElementErr = -8780,
    kTECOutputBufferFullStatus = -8785,
};

CF_EXTERN_C_BEGIN
CF_EXPORT TextEncoding CreateTextEncoding(TextEncodingBase encodingBase, TextEncodingVariant encodingVariant,
                                          TextEncodingFormat encodingFormat);
CF_EXPORT TextEncodingBase GetTextEncodingBase(TextEncoding encoding);
CF_EXPORT TextEncodingVariant GetTextEncodingVariant(TextEncoding encoding);
CF_EXPORT TextEncodingFormat GetTextEncodingFormat(TextEncoding encoding);
CF_EXTERN_C_END

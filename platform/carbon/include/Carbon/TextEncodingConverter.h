// The Text Encoding Converter: conversion from UTF-16 (host order, or the
// explicit big- and little-endian forms) into any encoding that the string
// layer can write.
//
// TECConvertText converts whole characters only. It stops
//   - when the next character does not fit the output buffer:
//     kTECOutputBufferFullStatus, with what fitted converted;
//   - at a character the target encoding cannot hold (a lone surrogate
//     included): kTECUnmappableElementErr, with the text before it converted.
// *actualInputLength and *actualOutputLength always tell how many bytes were
// read and written. An incomplete element at the very end of the input (an odd
// last byte, or a high surrogate without its low half) is left unread, so
// that the caller can pass it again with the rest of the text; the status is
// then noErr. The converter keeps no state between calls: TECFlushText writes
// nothing.
#pragma once

#include <Carbon/TextCommon.h>

typedef struct OpaqueTECObjectRef *TECObjectRef;

CF_EXTERN_C_BEGIN
// kTextUnsupportedEncodingErr for an encoding that is not known at all,
// kTECNoConversionPathErr for one this system cannot convert to, or a source
// that is not UTF-16; paramErr for a null output.
CF_EXPORT OSStatus TECCreateConverter(TECObjectRef *newEncodingConverter, TextEncoding inputEncoding,
                                      TextEncoding outputEncoding);
CF_EXPORT OSStatus TECConvertText(TECObjectRef encodingConverter, ConstTextPtr inputBuffer, ByteCount inputBufferLength,
                                  ByteCount *actualInputLength, TextPtr outputBuffer, ByteCount outputBufferLength,
                                  ByteCount *actualOutputLength);
CF_EXPORT OSStatus TECFlushText(TECObjectRef encodingConverter, TextPtr outputBuffer, ByteCount outputBufferLength,
                                ByteCount *actualOutputLength);
CF_EXPORT OSStatus TECClearConverterContextInfo(TECObjectRef encodingConverter);
CF_EXPORT OSStatus TECDisposeConverter(TECObjectRef newEncodingConverter);
CF_EXTERN_C_END

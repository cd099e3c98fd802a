// Strings to zero-terminated strings, Pascal strings, UTF-16 buffers and
// external representations, with fallbacks over the available encodings.
//
// Alloc results come from calloc and are released with free; Create results
// with CFRelease. "Convertable" functions try the system encoding first, then
// every encoding of CFStringGetListOfAvailableEncodings in its order.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/TextCommon.h>
#include <CoreFoundation/CFString.h>

#include <cstdarg>

CF_EXTERN_C_BEGIN

// The toolkit's own encoding.
enum : CFStringEncoding { kXToolkitEncoding = kCFStringEncodingUTF8 };

// A buffer of 2 x length + 1 bytes; null when the text and its zero do not fit.
char *CFStringAllocCString(CFStringRef string, CFStringEncoding encoding);
char *CFStringAllocConvertableCString(CFStringRef string);
Boolean CFStringGetConvertableCString(CFStringRef string, char *buffer, SInt32 size);
Boolean CFStringGetConvertablePascalString(CFStringRef string, StringPtr buffer, SInt32 size);
// The first lossless encoding, else the system encoding with 0xFF for what
// it cannot hold.
CFDataRef CFStringCreateConvertableExternalRepresentation(CFStringRef string);

// Only the characters below 128; the buffer is zeroed and always terminated.
// Answers the number of bytes written.
SInt32 CFStringGetASCIICString(CFStringRef string, char *buffer, SInt32 size);
char *CFStringAllocASCIICString(CFStringRef string);
// The UTF-16 units plus a zero unit.
UniChar *CFStringAllocUnicodeCharacters(CFStringRef string);
// False for the empty string and for more than 255 units; out is zeroed.
Boolean CFStringGetHFSUniStr255(CFStringRef string, HFSUniStr255 *out);

// Converts the UTF-16 units with the Text Encoding Converter into a zeroed
// buffer of (bytesPerChar, 0 meaning 4) x length + 1 bytes. The buffer is
// returned whenever it was allocated, also after a failed conversion: judge
// by *status (0 on success) or by the text's length.
char *CFStringAllocTECConvertedText(CFStringRef string, TextEncoding encoding, ByteCount bytesPerChar,
                                    ByteCount *sourceRead, ByteCount *written, OSStatus *status);
// The same as a Pascal string of at most 255 bytes.
StringPtr CFStringAllocTECConvertedPascalString(CFStringRef string, TextEncoding encoding, ByteCount bytesPerChar,
                                                ByteCount *sourceRead, ByteCount *written, OSStatus *status);

// CoreFoundation's format rules (%@ included) on a UTF-8 format; the text in
// UTF-8. Null when the format is absent or not UTF-8.
char *CFAllocCStringWithFormatAndArguments(const char *format, va_list arguments);

// True for null, for an object that is not a string, and for "".
Boolean CFStringIsVoid(CFTypeRef object);
// True when an object exists at the POSIX path.
Boolean CFStringIsExist(CFStringRef path);

CF_EXTERN_C_END

namespace xtk {
// The string converted into a zeroed buffer of size bytes (free it); null
// when the conversion fails or the text and its zero do not fit.
char *allocCString(CFStringRef string, CFStringEncoding encoding, CFIndex size);
} // namespace xtk

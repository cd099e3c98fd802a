/*
 * Converts CFStrings into C strings, Pascal strings, UTF-16 units and encoded data, and tests
 * strings for emptiness or as paths. Fixed-encoding calls reach xtk::allocCString; the convertable
 * ones pass a lambda to tryConvertableEncodings, which stops at the first encoding that works. The
 * Text Encoding Converter route fills one roomy buffer, which the Pascal variant then reshapes in
 * place and the formatting function returns as it is. Buffers are zeroed on allocation, and
 * several functions rely on that for their terminator.
 */
#include <Toolkit/XCFStringUtilities.h>

#include <Toolkit/XFSRefUtilities.h>

#include <Carbon/TextEncodingConverter.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <cstring>

namespace {

// Calls attempt(encoding) for the system encoding, then for every available
// encoding in the list's order, until one answers true.
template <class F> bool tryConvertableEncodings(F attempt) {
    if (attempt(CFStringGetSystemEncoding())) return true;
    const CFStringEncoding *list = CFStringGetListOfAvailableEncodings();
    for (; list && *list != kCFStringEncodingInvalidId; ++list)
        if (attempt(*list)) return true;
    return false;
}

void store(ByteCount *out, ByteCount value) {
    if (out) *out = value;
}

} // namespace

// size is in bytes and includes the terminator. A buffer that the conversion could not fill is
// freed here, so callers get a complete string or null.
char *xtk::allocCString(CFStringRef string, CFStringEncoding encoding, CFIndex size) {
    if (!string || size < 1) return nullptr;
    char *buffer = static_cast<char *>(calloc(static_cast<size_t>(size), 1));
    if (!buffer) return nullptr;
    if (!CFStringGetCString(string, buffer, size, encoding)) {
        free(buffer);
        return nullptr;
    }
    return buffer;
}

char *CFStringAllocCString(CFStringRef string, CFStringEncoding encoding) {
    if (!string) return nullptr;
    // Five characters get 11 bytes, enough for two bytes apiece and the zero. Text that averages
    // more than two bytes a character gives null.
    return xtk::allocCString(string, encoding, 2 * CFStringGetLength(string) + 1);
}

char *CFStringAllocConvertableCString(CFStringRef string) {
    if (!string) return nullptr;
    char *result = nullptr;
    // A failed attempt has already freed its buffer, so result holds the one that succeeded or
    // null.
    tryConvertableEncodings([&](CFStringEncoding encoding) {
        result = CFStringAllocCString(string, encoding);
        return result != nullptr;
    });
    return result;
}

Boolean CFStringGetConvertableCString(CFStringRef string, char *buffer, SInt32 size) {
    if (!string || !buffer || size < 1) return false;
    return tryConvertableEncodings(
        [&](CFStringEncoding encoding) { return CFStringGetCString(string, buffer, size, encoding) != 0; });
}

Boolean CFStringGetConvertablePascalString(CFStringRef string, StringPtr buffer, SInt32 size) {
    if (!string || !buffer || size < 1) return false;
    return tryConvertableEncodings(
        [&](CFStringEncoding encoding) { return CFStringGetPascalString(string, buffer, size, encoding) != 0; });
}

CFDataRef CFStringCreateConvertableExternalRepresentation(CFStringRef string) {
    if (!string) return nullptr;
    CFDataRef result = nullptr;
    tryConvertableEncodings([&](CFStringEncoding encoding) {
        // With loss byte 0 an encoding that lacks a character gives null, and the search goes on.
        result = CFStringCreateExternalRepresentation(kCFAllocatorDefault, string, encoding, 0);
        return result != nullptr;
    });
    if (!result)
        result = CFStringCreateExternalRepresentation(kCFAllocatorDefault, string, CFStringGetSystemEncoding(), 0xFF);
    return result;
}

SInt32 CFStringGetASCIICString(CFStringRef string, char *buffer, SInt32 size) {
    if (!string || !buffer || size < 1) return 0;
    memset(buffer, 0, static_cast<size_t>(size));
    CFIndex length = CFStringGetLength(string);
    SInt32 written = 0;
    // Stopping at size - 1 leaves the last zeroed byte as terminator: "aéb" with size 3 gives "ab"
    // and answers 2, the é being skipped, not replaced.
    for (CFIndex i = 0; i < length && written < size - 1; ++i) {
        UniChar c = CFStringGetCharacterAtIndex(string, i);
        if (c < 128) buffer[written++] = static_cast<char>(c);
    }
    return written;
}

char *CFStringAllocASCIICString(CFStringRef string) {
    if (!string) return nullptr;
    CFIndex size = 2 * CFStringGetLength(string) + 1;
    char *buffer = static_cast<char *>(calloc(static_cast<size_t>(size), 1));
    if (!buffer) return nullptr;
    CFStringGetASCIICString(string, buffer, static_cast<SInt32>(size));
    return buffer;
}

UniChar *CFStringAllocUnicodeCharacters(CFStringRef string) {
    if (!string) return nullptr;
    CFIndex length = CFStringGetLength(string);
    if (length < 0) return nullptr;
    UniChar *units = static_cast<UniChar *>(calloc(static_cast<size_t>(length) + 1, sizeof(UniChar)));
    if (!units) return nullptr;
    CFStringGetCharacters(string, CFRangeMake(0, length), units);
    return units;
}

Boolean CFStringGetHFSUniStr255(CFStringRef string, HFSUniStr255 *out) {
    if (!string || !out) return false;
    memset(out, 0, sizeof *out);
    CFIndex length = CFStringGetLength(string);
    // Length counts UTF-16 units, so a character outside the basic plane uses two of the 255.
    if (length == 0 || length > 255) return false;
    CFStringGetCharacters(string, CFRangeMake(0, length), out->unicode);
    out->length = static_cast<UInt16>(length);
    return true;
}

char *CFStringAllocTECConvertedText(CFStringRef string, TextEncoding encoding, ByteCount bytesPerChar,
                                    ByteCount *sourceRead, ByteCount *written, OSStatus *status) {
    // The outputs are set before the first return. Null can come with a status of noErr, so check
    // the pointer before the status.
    store(sourceRead, 0);
    store(written, 0);
    if (status) *status = noErr;
    if (!string) return nullptr;
    CFIndex length = CFStringGetLength(string);
    if (length < 0) return nullptr;

    // Ten units with bytesPerChar 0 make 41 bytes.
    size_t size = static_cast<size_t>(bytesPerChar ? bytesPerChar : 4) * static_cast<size_t>(length) + 1;
    char *buffer = static_cast<char *>(calloc(size, 1));
    if (!buffer) return nullptr;

    ByteCount read = 0, out = 0;
    OSStatus err = memFullErr;
    UniChar *units = CFStringAllocUnicodeCharacters(string);
    TECObjectRef converter = nullptr;
    if (units) {
        err = TECCreateConverter(&converter, kTextEncodingUnicodeDefault, encoding);
        // The last byte stays zero, so the text is terminated whatever the
        // converter writes.
        if (err == noErr)
            err = TECConvertText(converter, reinterpret_cast<ConstTextPtr>(units), static_cast<ByteCount>(2 * length),
                                 &read, reinterpret_cast<TextPtr>(buffer), static_cast<ByteCount>(size - 1), &out);
    }
    store(sourceRead, read);
    store(written, out);
    if (status) *status = err;
    free(units);
    if (converter) TECDisposeConverter(converter);
    return buffer;
}

StringPtr CFStringAllocTECConvertedPascalString(CFStringRef string, TextEncoding encoding, ByteCount bytesPerChar,
                                                ByteCount *sourceRead, ByteCount *written, OSStatus *status) {
    char *text = CFStringAllocTECConvertedText(string, encoding, bytesPerChar, sourceRead, written, status);
    if (!text) return nullptr;
    // The text moves up one byte to make room for its length, into the byte its terminator held;
    // "abc" becomes 3, a, b, c. The ranges overlap, hence memmove. The result need not end in
    // zero.
    size_t length = strlen(text);
    if (length > 255) length = 255;
    memmove(text + 1, text, length);
    text[0] = static_cast<char>(length);
    return reinterpret_cast<StringPtr>(text);
}

// arguments is consumed by the formatting, so the caller must not read from it again before
// va_end.
char *CFAllocCStringWithFormatAndArguments(const char *format, va_list arguments) {
    if (!format) return nullptr;
    rt::Owned<CFStringRef> pattern(CFStringCreateWithCString(kCFAllocatorDefault, format, kCFStringEncodingUTF8));
    if (!pattern) return nullptr;
    rt::Owned<CFStringRef> text(
        CFStringCreateWithFormatAndArguments(kCFAllocatorDefault, nullptr, pattern.get(), arguments));
    if (!text) return nullptr;
    // Three bytes a unit are enough for UTF-8: a unit of its own takes up to three, and a
    // surrogate pair takes four of its six. The CFString constant serves as a TextEncoding because
    // the two share their values.
    return CFStringAllocTECConvertedText(text.get(), kCFStringEncodingUTF8, 3, nullptr, nullptr, nullptr);
}

Boolean CFStringIsVoid(CFTypeRef object) {
    // The type check comes first because CFStringGetLength needs a real CFString.
    if (!object || CFGetTypeID(object) != CFStringGetTypeID()) return true;
    return CFStringGetLength(static_cast<CFStringRef>(object)) == 0;
}

Boolean CFStringIsExist(CFStringRef path) {
    if (!path) return false;
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, path, kCFURLPOSIXPathStyle, false));
    return CFURLIsExist(url.get());
}

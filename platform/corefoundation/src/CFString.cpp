/*
 * Implements the CFString C interface over NSString and NSMutableString, whose text is held as
 * UTF-16 units. Creation turns bytes, characters or format output into a u16string and wraps it in
 * a new object that the caller owns; reading encodes those units back into the caller's buffers.
 * Encoding, formatting, comparison and search are delegated to the xstr helpers, while the
 * functions here deal with nulls, ranges and buffer sizes. Editing functions cast to the mutable
 * class and do nothing when that cast gives null. Encoding names are shared through a locked
 * table.
 */
#include <CoreFoundation/CFString.h>

#include "NSStringCompare.h"
#include "StringFormat.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

const NSString *str(CFStringRef s) { return XBridge<NSString>(s); }
NSMutableString *mutableStr(CFMutableStringRef s) { return XCast<NSMutableString>(XBridge<NSObject>(s)); }

CFStringRef owned(std::u16string units) { return XToCF<CFStringRef>(new NSString(std::move(units))); }

// Returning a reference avoids a copy, and the static empty string gives a null argument something
// to refer to. The reference is good while the string lives and is not edited.
const std::u16string &unitsOf(CFStringRef s) {
    static const std::u16string empty;
    return s ? str(s)->units() : empty;
}

// Both fields turn unsigned here, so a negative value would become huge; callers run checkRange
// first.
NSRange nsRange(CFRange r) { return NSMakeRange(NSUInteger(r.location), NSUInteger(r.length)); }

// Subtracting the location from the string length, instead of adding the two range fields, avoids
// signed overflow for huge values. With a string length of 10, {4, 6} passes, {4, 7} raises
// because 7 > 6, and the empty range {10, 0} at the end is allowed.
void checkRange(const char *function, CFRange r, CFIndex length) {
    if (r.location < 0 || r.length < 0 || r.location > length || r.length > length - r.location)
        NSException::raise(NSRangeException, "%s: range {%ld, %ld} out of bounds; string length %ld", function,
                           r.location, r.length, length);
}

CFStringRef decodeOwned(const void *bytes, size_t length, CFStringEncoding enc) {
    std::u16string units;
    if (!xstr::decode(bytes, length, enc, units)) return nullptr;
    return owned(std::move(units));
}

// These two leave the byte order unstated, so an external representation in them starts with a
// mark that tells it.
bool hasByteOrderMark(CFStringEncoding enc) { return enc == xstr::kUnicode || enc == xstr::kUTF32; }

// A name kept for the life of the process, handed out without a reference.
CFStringRef constantName(const char *text) {
    if (!text) return nullptr;
    static std::mutex lock;
    // The map is keyed by the pointer, not by the characters, so text must have a stable address,
    // as a literal has; the same text at two addresses gets two strings. The map is allocated with
    // new and left alive, so names stay usable while static objects are destroyed at exit.
    static std::map<const char *, NSString *> *names = new std::map<const char *, NSString *>;
    std::lock_guard<std::mutex> g(lock);
    NSString *&s = (*names)[text];
    if (!s) {
        s = NSString::alloc()->initWithUTF8String(text);
        // Callers receive no reference of their own, and a stray release must not destroy a string
        // the table still points to.
        s->makeImmortal();
    }
    return XToCF<CFStringRef>(s);
}

// kCFAllocatorNull means the caller keeps the buffer. With any other deallocator, null included,
// the buffer goes to std::free, so it must have come from malloc.
void freeContents(const void *buffer, CFAllocatorRef deallocator) {
    if (buffer && deallocator != kCFAllocatorNull) std::free(const_cast<void *>(buffer));
}

// The range from tab to carriage return covers codes 9 to 13. Zero-width space (0x200B) and the
// byte order mark (0xFEFF) count as whitespace too, so trimming removes them although they are
// invisible.
bool isWhitespace(char16_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           c == 0xFEFF;
}

} // namespace

extern "C" {

CFTypeID CFStringGetTypeID(void) { return CFTypeID(NSString::class_()->typeID()); }

// ---- creation ----

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr, CFStringEncoding encoding) {
    if (!cStr) return nullptr;
    return decodeOwned(cStr, std::strlen(cStr), encoding);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
    if (numBytes < 0 || (!bytes && numBytes)) return nullptr;
    return decodeOwned(bytes, size_t(numBytes), encoding);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex numChars) {
    if (numChars < 0 || (!chars && numChars)) return nullptr;
    return owned(std::u16string(reinterpret_cast<const char16_t *>(chars), size_t(numChars)));
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr, CFStringEncoding encoding) {
    if (!pStr) return nullptr;
    // The first byte is the length, so {3, 'a', 'b', 'c'} decodes three bytes starting at the
    // second one; no terminator is needed and the text can hold at most 255 bytes.
    return decodeOwned(pStr + 1, pStr[0], encoding);
}

// The text is copied despite the name, so the caller's buffer can be released at once. That
// happens even when decoding fails and null is returned, so the caller must not use the buffer
// afterwards unless it passed kCFAllocatorNull. The two other NoCopy functions follow the same
// pattern.
CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator) {
    CFStringRef s = CFStringCreateWithCString(alloc, cStr, encoding);
    freeContents(cStr, contentsDeallocator);
    return s;
}

CFStringRef CFStringCreateWithCharactersNoCopy(CFAllocatorRef alloc, const UniChar *chars, CFIndex numChars,
                                               CFAllocatorRef contentsDeallocator) {
    CFStringRef s = CFStringCreateWithCharacters(alloc, chars, numChars);
    freeContents(chars, contentsDeallocator);
    return s;
}

CFStringRef CFStringCreateWithBytesNoCopy(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                          CFStringEncoding encoding, Boolean isExternalRepresentation,
                                          CFAllocatorRef contentsDeallocator) {
    CFStringRef s = CFStringCreateWithBytes(alloc, bytes, numBytes, encoding, isExternalRepresentation);
    freeContents(bytes, contentsDeallocator);
    return s;
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...) {
    va_list ap;
    va_start(ap, format);
    CFStringRef s = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, ap);
    va_end(ap);
    return s;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
    if (!format) return nullptr;
    return owned(xstr::format(unitsOf(format), arguments));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef theString) {
    if (!theString) return nullptr;
    return XToCF<CFStringRef>(static_cast<NSObject *>(str(theString)->copy()));
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef s, CFRange range) {
    if (!s) return nullptr;
    // The check comes first because substr would quietly shorten a range that runs past the end
    // instead of reporting it.
    checkRange("CFStringCreateWithSubstring", range, CFStringGetLength(s));
    return owned(unitsOf(s).substr(size_t(range.location), size_t(range.length)));
}

CFStringRef CFStringCreateFromExternalRepresentation(CFAllocatorRef, CFDataRef data, CFStringEncoding encoding) {
    const NSData *d = XBridge<NSData>(data);
    if (!d) return nullptr;
    return decodeOwned(d->bytes(), d->length(), encoding);
}

CFStringRef CFStringCreateWithFileSystemRepresentation(CFAllocatorRef, const char *buffer) {
    if (!buffer) return nullptr;
    // The string comes back without a reference for the caller, so one is added to meet the
    // ownership rule of Create functions.
    return XToCF<CFStringRef>(XRetain(NSString::stringWithFileSystemRepresentation(buffer, std::strlen(buffer))));
}

CFStringRef CFStringCreateByCombiningStrings(CFAllocatorRef, CFArrayRef theArray, CFStringRef separator) {
    const NSArray *a = XBridge<NSArray>(theArray);
    if (!a) return nullptr;
    std::u16string out;
    bool first = true;
    // The separator goes in before each element but the first, even when the element is not a
    // string and adds no text itself: "a", a number and "b" joined with "," give "a,,b". A null
    // separator joins without a gap, and an empty array gives an empty string.
    for (id o : *a) {
        if (!first) out += unitsOf(separator);
        first = false;
        if (const NSString *s = XCast<NSString>(o)) out += s->units();
    }
    return owned(std::move(out));
}

CFArrayRef CFStringCreateArrayBySeparatingStrings(CFAllocatorRef, CFStringRef theString, CFStringRef separator) {
    if (!theString || !separator) return nullptr;
    NSArray *parts = str(theString)->componentsSeparatedByString(str(separator));
    return XToCF<CFArrayRef>(static_cast<NSObject *>(parts->copy()));
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex) {
    return XToCF<CFMutableStringRef>(new NSMutableString());
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef theString) {
    if (!theString) return nullptr;
    return XToCF<CFMutableStringRef>(new NSMutableString(unitsOf(theString)));
}

// ---- access ----

CFIndex CFStringGetLength(CFStringRef theString) { return theString ? CFIndex(str(theString)->length()) : 0; }

UniChar CFStringGetCharacterAtIndex(CFStringRef theString, CFIndex idx) {
    if (!theString) return 0;
    if (idx < 0)
        NSException::raise(NSRangeException, "CFStringGetCharacterAtIndex: index %ld out of bounds", (long)idx);
    return str(theString)->characterAtIndex(NSUInteger(idx));
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer) {
    if (!theString) return;
    checkRange("CFStringGetCharacters", range, CFStringGetLength(theString));
    if (buffer && range.length)
        std::memcpy(buffer, unitsOf(theString).data() + range.location, size_t(range.length) * sizeof(UniChar));
}

// The pointer leads into the string's own storage, ends with a zero unit, and stops being valid
// once the string is edited or freed.
const UniChar *CFStringGetCharactersPtr(CFStringRef theString) {
    return theString ? reinterpret_cast<const UniChar *>(unitsOf(theString).c_str()) : nullptr;
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
    if (!theString || !buffer || bufferSize < 1) return false;
    std::string out;
    // The extra 1 is for the terminator: three encoded bytes need a bufferSize of at least 4.
    // Encoding into a local first means that a failure leaves the buffer as it was.
    if (!xstr::encode(unitsOf(theString), encoding, out) || out.size() + 1 > size_t(bufferSize)) return false;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return true;
}

// The bytes belong to the string. Null is a normal answer when no cached form is available, and
// callers then fall back to CFStringGetCString.
const char *CFStringGetCStringPtr(CFStringRef theString, CFStringEncoding encoding) {
    if (!theString) return nullptr;
    const std::string *b = str(theString)->cachedBytes(encoding);
    return b ? b->c_str() : nullptr;
}

Boolean CFStringGetPascalString(CFStringRef theString, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding) {
    if (!theString || !buffer || bufferSize < 1) return false;
    std::string out;
    if (!xstr::encode(unitsOf(theString), encoding, out)) return false;
    // The length has to fit the single leading byte, hence the limit of 255, and that byte takes
    // one place in the buffer as well. A 10-byte text needs a bufferSize of 11.
    if (out.size() > 255 || out.size() + 1 > size_t(bufferSize)) return false;
    buffer[0] = UInt8(out.size());
    std::memcpy(buffer + 1, out.data(), out.size());
    return true;
}

ConstStringPtr CFStringGetPascalStringPtr(CFStringRef, CFStringEncoding) { return nullptr; }

// Returns the number of UTF-16 units converted, while usedBufLen receives the number of bytes, and
// the two can differ. The whole range is tried first; if it does not convert or fit, a binary
// search finds the longest prefix that does.
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8 *buffer, CFIndex maxBufLen, CFIndex *usedBufLen) {
    if (usedBufLen) *usedBufLen = 0;
    if (!theString) return 0;
    checkRange("CFStringGetBytes", range, CFStringGetLength(theString));
    std::u16string_view units =
        std::u16string_view(unitsOf(theString)).substr(size_t(range.location), size_t(range.length));
    // Without a buffer the limit is out of reach, so the call measures the space needed. A
    // negative maxBufLen counts as 0.
    const size_t limit = buffer ? size_t(maxBufLen < 0 ? 0 : maxBufLen) : SIZE_MAX;
    const bool bom = isExternalRepresentation && hasByteOrderMark(encoding);
    std::string out;
    auto convert = [&](size_t count, std::string &bytes) {
        bytes.clear();
        return xstr::encode(units.substr(0, count), encoding, bytes, lossByte, bom) && bytes.size() <= limit;
    };
    size_t done = units.size();
    if (!convert(done, out)) {
        // The longest prefix, ending on a character boundary, that converts
        // and fits. Converting a longer prefix never takes fewer bytes.
        std::vector<size_t> bounds{0};
        // Collects the places where a cut is allowed, keeping surrogate pairs whole. For "a", a
        // pair, then "b" there are 4 units and bounds becomes {0, 1, 3, 4}; a cut at 2 would split
        // the pair.
        for (size_t i = 0; i < units.size(); ++i) {
            bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                        units[i + 1] <= 0xDFFF;
            if (pair) ++i;
            bounds.push_back(i + 1);
        }
        // For five ASCII characters and room for 3 bytes, lo and hi start at 0 and 5. The probes
        // at 2 and 3 succeed, the one at 4 fails, and the loop ends with lo at 3. An empty range
        // gives lo = hi = 0 and skips the loop.
        size_t lo = 0, hi = bounds.size() - 1; // bounds[lo] converts (or is 0); bounds[hi] does not
        std::string probe;
        while (hi - lo > 1) {
            size_t mid = (lo + hi) / 2;
            if (convert(bounds[mid], probe))
                lo = mid;
            else
                hi = mid;
        }
        done = bounds[lo];
        // The chosen prefix is converted again because out still holds the failed attempt at the
        // full range. This can fail for the empty prefix, which the search does not probe: a byte
        // order mark alone may exceed the limit, and then nothing is reported.
        if (!convert(done, out)) {
            out.clear();
            done = 0;
        }
    }
    if (buffer && !out.empty()) std::memcpy(buffer, out.data(), out.size());
    if (usedBufLen) *usedBufLen = CFIndex(out.size());
    return CFIndex(done);
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef, CFStringRef theString, CFStringEncoding encoding,
                                               UInt8 lossByte) {
    if (!theString) return nullptr;
    std::string out;
    if (!xstr::encode(unitsOf(theString), encoding, out, lossByte, hasByteOrderMark(encoding))) return nullptr;
    return XToCF<CFDataRef>(new NSData(std::vector<uint8_t>(out.begin(), out.end())));
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding) {
    if (length < 0) return 0;
    return CFIndex(xstr::maximumSize(size_t(length), encoding));
}

CFIndex CFStringGetMaximumSizeOfFileSystemRepresentation(CFStringRef string) {
    // UTF-8 takes at most 3 bytes per UTF-16 unit, since a 4-byte character fills two units; the
    // extra byte is the terminator. Five units give 16.
    return string ? CFStringGetLength(string) * 3 + 1 : 0;
}

Boolean CFStringGetFileSystemRepresentation(CFStringRef string, char *buffer, CFIndex maxBufLen) {
    if (!string || !buffer || maxBufLen <= 0) return false;
    const std::string bytes = str(string)->fileSystemPath();
    // An embedded zero would cut the path short for C callers, and >= keeps one place for the
    // terminator, so a 4-byte path needs a maxBufLen of 5.
    if (bytes.find('\0') != std::string::npos || CFIndex(bytes.size()) >= maxBufLen) return false;
    // A string that does not come back from its bytes (a lone surrogate of
    // another kind) names no file.
    std::u16string back;
    xstr::decodeFileSystem(bytes, back);
    if (back != str(string)->units()) return false;
    std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
    return true;
}

SInt32 CFStringGetIntValue(CFStringRef s) { return s ? str(s)->intValue() : 0; }
double CFStringGetDoubleValue(CFStringRef s) { return s ? str(s)->doubleValue() : 0.0; }

// ---- comparison and search ----

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options) {
    return CFStringCompareWithOptions(a, b, CFRangeMake(0, CFStringGetLength(a)), options);
}

CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange range,
                                              CFStringCompareFlags options) {
    // Null sorts before a string, and two nulls are equal. Deciding this first also keeps the
    // range check away from a null string.
    if (!a || !b) return a ? kCFCompareGreaterThan : b ? kCFCompareLessThan : kCFCompareEqualTo;
    checkRange("CFStringCompareWithOptions", range, CFStringGetLength(a));
    std::u16string_view part = std::u16string_view(unitsOf(a)).substr(size_t(range.location), size_t(range.length));
    return CFComparisonResult(xstr::compareUnits(part, unitsOf(b), options));
}

CFComparisonResult CFStringCompareWithOptionsAndLocale(CFStringRef a, CFStringRef b, CFRange range,
                                                       CFStringCompareFlags options, CFLocaleRef) {
    return CFStringCompareWithOptions(a, b, range, options);
}

CFRange CFStringFind(CFStringRef theString, CFStringRef stringToFind, CFStringCompareFlags options) {
    CFRange result{kCFNotFound, 0};
    if (!CFStringFindWithOptions(theString, stringToFind, CFRangeMake(0, CFStringGetLength(theString)), options,
                                 &result))
        return CFRange{kCFNotFound, 0};
    return result;
}

// The hit is an index into the whole string, not into the range. On a miss result stays unwritten,
// which is why CFStringFind returns its own not-found range.
Boolean CFStringFindWithOptions(CFStringRef theString, CFStringRef stringToFind, CFRange range,
                                CFStringCompareFlags options, CFRange *result) {
    if (!theString || !stringToFind) return false;
    checkRange("CFStringFindWithOptions", range, CFStringGetLength(theString));
    NSUInteger at = xstr::findUnits(unitsOf(theString), unitsOf(stringToFind), NSUInteger(range.location),
                                    NSUInteger(range.length), options);
    if (at == NSUInteger(NSNotFound)) return false;
    if (result) *result = CFRangeMake(CFIndex(at), CFStringGetLength(stringToFind));
    return true;
}

Boolean CFStringHasPrefix(CFStringRef theString, CFStringRef prefix) {
    return theString && str(theString)->hasPrefix(str(prefix));
}

Boolean CFStringHasSuffix(CFStringRef theString, CFStringRef suffix) {
    return theString && str(theString)->hasSuffix(str(suffix));
}

// ---- editing ----

void CFStringAppend(CFMutableStringRef theString, CFStringRef appendedString) {
    if (NSMutableString *m = mutableStr(theString)) m->appendString(str(appendedString));
}

void CFStringAppendCharacters(CFMutableStringRef theString, const UniChar *chars, CFIndex numChars) {
    NSMutableString *m = mutableStr(theString);
    if (m && chars && numChars > 0) m->appendCharacters(chars, NSUInteger(numChars));
}

void CFStringAppendCString(CFMutableStringRef theString, const char *cStr, CFStringEncoding encoding) {
    NSMutableString *m = mutableStr(theString);
    std::u16string units;
    if (m && cStr && xstr::decode(cStr, std::strlen(cStr), encoding, units)) m->mutableUnits() += units;
}

void CFStringAppendPascalString(CFMutableStringRef theString, ConstStr255Param pStr, CFStringEncoding encoding) {
    NSMutableString *m = mutableStr(theString);
    std::u16string units;
    if (m && pStr && xstr::decode(pStr + 1, pStr[0], encoding, units)) m->mutableUnits() += units;
}

void CFStringAppendFormat(CFMutableStringRef theString, CFDictionaryRef formatOptions, CFStringRef format, ...) {
    va_list ap;
    va_start(ap, format);
    CFStringAppendFormatAndArguments(theString, formatOptions, format, ap);
    va_end(ap);
}

void CFStringAppendFormatAndArguments(CFMutableStringRef theString, CFDictionaryRef, CFStringRef format,
                                      va_list arguments) {
    NSMutableString *m = mutableStr(theString);
    if (!m || !format) return;
    // The text is finished before the string grows, so a format or argument that refers to
    // theString sees its old contents.
    std::u16string text = xstr::format(unitsOf(format), arguments);
    m->mutableUnits() += text;
}

void CFStringInsert(CFMutableStringRef s, CFIndex idx, CFStringRef insertedStr) {
    NSMutableString *m = mutableStr(s);
    if (!m) return;
    // A zero-length range tests the index alone: in a string of 5 units, 5 is allowed and appends,
    // while 6 raises.
    checkRange("CFStringInsert", CFRangeMake(idx, 0), CFIndex(m->length()));
    m->insertString(str(insertedStr), NSUInteger(idx));
}

void CFStringDelete(CFMutableStringRef theString, CFRange range) {
    NSMutableString *m = mutableStr(theString);
    if (!m) return;
    checkRange("CFStringDelete", range, CFIndex(m->length()));
    m->deleteCharactersInRange(nsRange(range));
}

void CFStringReplace(CFMutableStringRef theString, CFRange range, CFStringRef replacement) {
    NSMutableString *m = mutableStr(theString);
    if (!m) return;
    checkRange("CFStringReplace", range, CFIndex(m->length()));
    m->replaceCharactersInRange(nsRange(range), str(replacement));
}

void CFStringReplaceAll(CFMutableStringRef theString, CFStringRef replacement) {
    if (NSMutableString *m = mutableStr(theString)) m->setString(str(replacement));
}

CFIndex CFStringFindAndReplace(CFMutableStringRef theString, CFStringRef stringToFind, CFStringRef replacement,
                               CFRange range, CFStringCompareFlags options) {
    NSMutableString *m = mutableStr(theString);
    if (!m || !stringToFind) return 0;
    checkRange("CFStringFindAndReplace", range, CFIndex(m->length()));
    return CFIndex(m->replaceOccurrencesOfString(str(stringToFind), str(replacement), options, nsRange(range)));
}

void CFStringTrim(CFMutableStringRef theString, CFStringRef trimString) {
    NSMutableString *m = mutableStr(theString);
    // An empty trimString has to stop here, since starts_with would stay true for it and the loop
    // below would not end.
    if (!m || !trimString || unitsOf(trimString).empty()) return;
    std::u16string_view t = unitsOf(trimString);
    std::u16string_view s = m->units();
    // Whole copies of trimString are removed, not single characters from it: trimming "xy" turns
    // "xyxyabxy" into "ab", but "xyyab" into "yab".
    while (s.starts_with(t))
        s.remove_prefix(t.size());
    while (s.ends_with(t))
        s.remove_suffix(t.size());
    // s still points into the storage about to be replaced, so the remaining text is copied out
    // before the assignment.
    std::u16string kept(s);
    m->mutableUnits() = std::move(kept);
}

void CFStringTrimWhitespace(CFMutableStringRef theString) {
    NSMutableString *m = mutableStr(theString);
    if (!m) return;
    std::u16string_view s = m->units();
    while (!s.empty() && isWhitespace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhitespace(s.back()))
        s.remove_suffix(1);
    std::u16string kept(s);
    m->mutableUnits() = std::move(kept);
}

// Case changes unit for unit, so the length stays the same and characters that would need more
// units cannot expand. The locale is not used; CFStringUppercase works the same way.
void CFStringLowercase(CFMutableStringRef theString, CFLocaleRef) {
    if (NSMutableString *m = mutableStr(theString))
        for (char16_t &c : m->mutableUnits())
            c = xstr::toLower(c);
}

void CFStringUppercase(CFMutableStringRef theString, CFLocaleRef) {
    if (NSMutableString *m = mutableStr(theString))
        for (char16_t &c : m->mutableUnits())
            c = xstr::toUpper(c);
}

void CFStringCapitalize(CFMutableStringRef theString, CFLocaleRef) {
    NSMutableString *m = mutableStr(theString);
    if (!m) return;
    bool inWord = false;
    // A word runs on through digits and apostrophes, so letters after them become lowercase:
    // "DON'T 3RD" turns into "Don't 3rd", and the leading apostrophe keeps the t of "'tis" small.
    for (char16_t &c : m->mutableUnits()) {
        bool cased = xstr::toLower(c) != xstr::toUpper(c);
        bool wordChar = cased || (c >= '0' && c <= '9') || c == '\'' || c == 0x2019;
        if (cased) c = inWord ? xstr::toLower(c) : xstr::toUpper(c);
        inWord = wordChar;
    }
}

// ---- encodings ----

CFStringEncoding CFStringGetSystemEncoding(void) {
    // The programs built on this layer come from a platform whose system
    // encoding was Mac Roman; their conversion fallbacks start there.
    return kCFStringEncodingMacRoman;
}

CFStringEncoding CFStringGetFastestEncoding(CFStringRef theString) {
    for (char16_t c : unitsOf(theString))
        if (c >= 0x80) return kCFStringEncodingUnicode;
    return kCFStringEncodingASCII;
}

CFStringEncoding CFStringGetSmallestEncoding(CFStringRef theString) {
    const std::u16string &u = unitsOf(theString);
    // Order matters: Mac Roman contains ASCII, so trying it first would hide the narrower answer.
    // "é" fails in ASCII and yields Mac Roman.
    for (CFStringEncoding enc : {kCFStringEncodingASCII, kCFStringEncodingMacRoman}) {
        std::string out;
        if (xstr::encode(u, enc, out)) return enc;
    }
    return kCFStringEncodingUnicode;
}

CFStringEncoding CFStringGetMostCompatibleMacStringEncoding(CFStringEncoding encoding) {
    // {Mac encoding, the encodings it is the closest to}
    static const struct {
        CFStringEncoding mac;
        std::initializer_list<CFStringEncoding> others;
    } kFamilies[] = {
        {0, {0x0600, 0x0201, 0x0500, 0x020F, 0x0410, 0x0400, 0x0A04}}, // Roman
        {29, {0x0202, 0x0501, 0x0412}},                                // Central European
        {7, {0x0205, 0x0502, 0x0A02, 0x041B, 0x0413}},                 // Cyrillic
        {0x98, {0x0A08}},                                              // Ukrainian
        {6, {0x0207, 0x0503, 0x0405}},                                 // Greek
        {35, {0x0209, 0x0504, 0x0414}},                                // Turkish
        {5, {0x0208, 0x0505, 0x0417}},                                 // Hebrew
        {4, {0x0206, 0x0506, 0x0419}},                                 // Arabic
        {21, {0x020B, 0x041D}},                                        // Thai
        {1, {0x0A01, 0x0920, 0x0820, 0x0821, 0x0420}},                 // Japanese
        {2, {0x0A03, 0x0931, 0x0A06, 0x0423}},                         // Traditional Chinese
        {25, {0x0930, 0x0631, 0x0632, 0x0830, 0x0421}},                // Simplified Chinese
        {3, {0x0940, 0x0840, 0x0422}},                                 // Korean
    };
    for (const auto &f : kFamilies)
        for (CFStringEncoding e : f.others)
            if (e == encoding) return f.mac;
    // Codes below 0x100 do not occur in the lists, so they come back unchanged. 0x0504 is found
    // above and gives 35, and an unlisted code from 0x100 up gives the invalid id.
    return encoding < 0x100 ? encoding : kCFStringEncodingInvalidId;
}

const CFStringEncoding *CFStringGetListOfAvailableEncodings(void) { return xstr::availableEncodings(); }

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding) { return xstr::isAvailable(encoding); }

// The name belongs to the table in constantName, so the caller must not release it; the result is
// null if displayName gives null.
CFStringRef CFStringGetNameOfEncoding(CFStringEncoding encoding) { return constantName(xstr::displayName(encoding)); }

unsigned long CFStringConvertEncodingToNSStringEncoding(CFStringEncoding encoding) { return xstr::toNS(encoding); }

CFStringEncoding CFStringConvertNSStringEncodingToEncoding(unsigned long encoding) { return xstr::fromNS(encoding); }

CFStringRef CFStringConvertEncodingToIANACharSetName(CFStringEncoding encoding) {
    return constantName(xstr::ianaName(encoding));
}

CFStringEncoding CFStringConvertIANACharSetNameToEncoding(CFStringRef theString) {
    if (!theString) return kCFStringEncodingInvalidId;
    return xstr::fromIANAName(str(theString)->utf8());
}

void CFShowStr(CFStringRef s) {
    if (!s) {
        std::fputs("(null)\n", stderr);
        return;
    }
    std::fprintf(stderr, "Length %ld\nContents \"%s\"\n", CFStringGetLength(s), str(s)->UTF8String());
}

} // extern "C"

/*
 * Holds text as UTF-16 code units in units_ and does conversion, comparison, searching, splitting
 * and number parsing on that one buffer. Indices and lengths therefore count code units, not
 * characters. Factories other than makeConstant autorelease their result, and input that cannot be
 * decoded ends in rt::initFailed or null. Byte forms whose pointers are handed out live in a
 * lock-free list at caches_, owned by the string, so several threads can request them at once.
 * Mutable strings edit through mutableUnits() after any range check.
 */
#include "ValueSupport.h"
#include <Foundation/NSString.h>

#include "NSStringCompare.h"
#include "StringFormat.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Runtime/NSException.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

using StringCompare = NSComparisonResult (NSString::*)(const NSString *) const;

// compare is overloaded, so the cast to StringCompare picks the one-argument form that the
// selector takes.
X_IMPLEMENT_CLASS(
    NSString, NSObject, X_METHOD("length", &NSString::length), X_METHOD("UTF8String", &NSString::UTF8String),
    X_METHOD("isEqualToString:", &NSString::isEqualToString),
    X_METHOD("compare:", static_cast<StringCompare>(&NSString::compare)),
    X_METHOD("caseInsensitiveCompare:", &NSString::caseInsensitiveCompare),
    X_METHOD("localizedCompare:", &NSString::localizedCompare),
    X_METHOD("localizedCaseInsensitiveCompare:", &NSString::localizedCaseInsensitiveCompare),
    X_METHOD("hasPrefix:", &NSString::hasPrefix), X_METHOD("hasSuffix:", &NSString::hasSuffix),
    X_METHOD("stringByAppendingString:", &NSString::stringByAppendingString),
    X_METHOD("lowercaseString", &NSString::lowercaseString), X_METHOD("uppercaseString", &NSString::uppercaseString),
    X_METHOD("intValue", &NSString::intValue), X_METHOD("integerValue", &NSString::integerValue),
    X_METHOD("longLongValue", &NSString::longLongValue), X_METHOD("doubleValue", &NSString::doubleValue),
    X_METHOD("boolValue", &NSString::boolValue), X_METHOD("lastPathComponent", &NSString::lastPathComponent),
    X_METHOD("pathExtension", &NSString::pathExtension), X_METHOD("pathComponents", &NSString::pathComponents),
    X_METHOD("isAbsolutePath", &NSString::isAbsolutePath),
    X_METHOD("stringByDeletingPathExtension", &NSString::stringByDeletingPathExtension),
    X_METHOD("stringByDeletingLastPathComponent", &NSString::stringByDeletingLastPathComponent),
    X_METHOD("stringByAppendingPathComponent:", &NSString::stringByAppendingPathComponent),
    X_METHOD("stringByAppendingPathExtension:", &NSString::stringByAppendingPathExtension),
    X_METHOD("stringByExpandingTildeInPath", &NSString::stringByExpandingTildeInPath),
    X_METHOD("stringByAbbreviatingWithTildeInPath", &NSString::stringByAbbreviatingWithTildeInPath),
    X_METHOD("stringByStandardizingPath", &NSString::stringByStandardizingPath),
    X_METHOD("stringByResolvingSymlinksInPath", &NSString::stringByResolvingSymlinksInPath),
    X_TYPE_ID(cfvalue::kTypeString))
X_IMPLEMENT_CLASS(NSMutableString, NSString, X_METHOD("appendString:", &NSMutableString::appendString),
                  X_METHOD("setString:", &NSMutableString::setString))

namespace {
NSString *autoreleasedString(std::u16string units) { return XAutorelease(new NSString(std::move(units))); }

[[noreturn]] void rangeError(const char *method, NSRange range, NSUInteger length) {
    NSException::raise(NSRangeException, "-[NSString %s]: range {%lu, %lu} out of bounds; string length %lu", method,
                       range.location, range.length, length);
}

// Subtracts instead of adding, because location + length can wrap. With length 5 and the range {3,
// largest NSUInteger} the sum would wrap to 2 and look valid; here the huge length is compared
// with 5 - 3 = 2 and rejected. The first test keeps the subtraction from going below zero. An
// empty range at the very end, {5, 0}, passes.
void checkRange(const char *method, NSRange range, NSUInteger length) {
    if (range.location > length || range.length > length - range.location) rangeError(method, range, length);
}

// Lets nil stand for empty text. The result refers into s, so callers about to edit a string that
// may be s copy it first.
const std::u16string &unitsOf(const NSString *s) {
    static const std::u16string empty;
    return s ? s->units() : empty;
}
} // namespace

// ---- caches of converted forms ----

struct NSString::Cached {
    uint32_t encoding;
    // False records that the text has no form in this encoding, so a failure is remembered just as
    // a success is.
    bool ok;
    std::string bytes;
    Cached *next;
};

NSString::~NSString() { invalidateCaches(); }

// Swapping the head for null detaches the whole list in one step, so two callers cannot free the
// same node. Pointers from UTF8String, cStringUsingEncoding and fileSystemRepresentation lead into
// these nodes and dangle afterwards, and no other thread may be walking the list meanwhile.
void NSString::invalidateCaches() const {
    Cached *c = caches_.exchange(nullptr, std::memory_order_acq_rel);
    while (c) {
        Cached *next = c->next;
        delete c;
        c = next;
    }
}

// Converts on the first request for enc and returns null when the text cannot be encoded. Two
// threads that miss together may each add a node for the same encoding; later lookups settle on
// the one nearer the head, and both stay valid until the list is freed.
const std::string *NSString::cachedBytes(uint32_t enc) const {
    for (Cached *c = caches_.load(std::memory_order_acquire); c; c = c->next)
        if (c->encoding == enc) return c->ok ? &c->bytes : nullptr;
    auto *made = new Cached{enc, true, {}, nullptr};
    // This branch and the next leave ok true, which UTF8String and fileSystemRepresentation depend
    // on when they dereference the result.
    if (enc == xstr::kUTF8Lenient) {
        made->bytes = xstr::encodeUTF8Lenient(units_);
    } else if (enc == xstr::kFileSystem) {
        made->bytes = xstr::encodeFileSystem(units_);
    } else {
        made->ok = xstr::encode(units_, enc, made->bytes);
    }
    // Publish; another thread may have added entries meanwhile.
    Cached *head = caches_.load(std::memory_order_acquire);
    // A failed exchange reloads head with the current first node, so next has to be set again
    // before each attempt. The release half of the exchange makes the finished node visible to
    // readers that load the head with acquire.
    do {
        made->next = head;
    } while (!caches_.compare_exchange_weak(head, made, std::memory_order_acq_rel, std::memory_order_acquire));
    return made->ok ? &made->bytes : nullptr;
}

// ---- creation ----

NSString *NSString::string() { return autoreleasedString({}); }
NSString *NSString::stringWithString(const NSString *s) { return autoreleasedString(unitsOf(s)); }
NSString *NSString::stringWithUnits(std::u16string units) { return autoreleasedString(std::move(units)); }

NSString *NSString::stringWithUTF8(std::string_view utf8) {
    std::u16string units;
    if (!xstr::decodeUTF8(utf8, units)) return nullptr;
    return autoreleasedString(std::move(units));
}

// The result is made immortal instead of autoreleased, so it outlives the current pool and can be
// kept in a static. A null literal gives the empty string.
NSString *NSString::makeConstant(const char *literal) {
    NSString *s = new NSString(literal ? xstr::decodeCString(literal) : std::u16string());
    s->makeImmortal();
    return s;
}

NSString *NSString::stringWithUTF8String(const char *utf8) { return XAutorelease(alloc()->initWithUTF8String(utf8)); }

NSString *NSString::stringWithCString(const char *s, NSStringEncoding enc) {
    return XAutorelease(alloc()->initWithCString(s, enc));
}

NSString *NSString::stringWithCharacters(const unichar *chars, NSUInteger length) {
    return XAutorelease(alloc()->initWithCharacters(chars, length));
}

NSString *NSString::stringWithFormat(const NSString *format, ...) {
    va_list ap;
    va_start(ap, format);
    NSString *s = alloc()->initWithFormatArguments(format, ap);
    va_end(ap);
    return XAutorelease(s);
}

NSString *NSString::stringWithFormat(const char *utf8Format, ...) {
    std::u16string f;
    if (!utf8Format || !xstr::decodeUTF8(utf8Format, f)) return nullptr;
    va_list ap;
    va_start(ap, utf8Format);
    std::u16string text = xstr::format(f, ap);
    va_end(ap);
    return autoreleasedString(std::move(text));
}

NSString *NSString::stringWithContentsOfFile(const NSString *path, NSStringEncoding enc, NSError **error) {
    return XAutorelease(alloc()->initWithContentsOfFile(path, enc, error));
}

const NSStringEncoding *NSString::availableStringEncodings() {
    // Built once on first use and kept for the life of the process, so the returned pointer stays
    // valid. The source list ends at kInvalid, the one handed out ends with 0.
    static const std::vector<NSStringEncoding> list = [] {
        std::vector<NSStringEncoding> v;
        for (const xstr::Encoding *e = xstr::availableEncodings(); *e != xstr::kInvalid; ++e)
            v.push_back(xstr::toNS(*e));
        v.push_back(0);
        return v;
    }();
    return list.data();
}

NSString *NSString::localizedNameOfStringEncoding(NSStringEncoding enc) {
    const char *name = xstr::displayName(xstr::fromNS(enc));
    return name ? stringWithUTF8String(name) : nullptr;
}

NSStringEncoding NSString::defaultCStringEncoding() { return NSMacOSRomanStringEncoding; }

NSString *NSString::initWithContentsOfFile(const NSString *path, NSStringEncoding enc, NSError **error) {
    if (error) *error = nullptr;
    rt::Owned<NSData *> data(path ? NSData::alloc()->initWithContentsOfFile(path) : nullptr);
    if (!data) return rt::initFailed(this);
    return initWithData(data.get(), enc);
}

NSString *NSString::initWithUTF8String(const char *utf8) {
    if (!utf8 || !xstr::decodeUTF8(utf8, units_)) return rt::initFailed(this);
    return this;
}

NSString *NSString::initWithCString(const char *s, NSStringEncoding enc) {
    if (!s) return rt::initFailed(this);
    // The text ends at the first zero byte; initWithBytes takes an explicit length instead.
    return initWithBytes(s, std::strlen(s), enc);
}

NSString *NSString::initWithCharacters(const unichar *chars, NSUInteger length) {
    // A null pointer is accepted with a length of zero, which gives the empty string.
    if (!chars && length) return rt::initFailed(this);
    units_.assign(reinterpret_cast<const char16_t *>(chars), length);
    return this;
}

NSString *NSString::initWithBytes(const void *bytes, NSUInteger length, NSStringEncoding enc) {
    units_.clear();
    if (!xstr::decode(bytes, length, xstr::fromNS(enc), units_)) return rt::initFailed(this);
    return this;
}

NSString *NSString::initWithData(const NSData *data, NSStringEncoding enc) {
    if (!data) return rt::initFailed(this);
    return initWithBytes(data->bytes(), data->length(), enc);
}

NSString *NSString::initWithString(const NSString *s) {
    if (!s) return rt::initFailed(this);
    units_ = s->units();
    return this;
}

NSString *NSString::initWithFormat(const NSString *format, ...) {
    va_list ap;
    va_start(ap, format);
    NSString *s = initWithFormatArguments(format, ap);
    va_end(ap);
    return s;
}

NSString *NSString::initWithFormatArguments(const NSString *format, va_list args) {
    if (!format) return rt::initFailed(this);
    try {
        units_ = xstr::format(format->units(), args);
    } catch (...) {
        release(); // a description that raised: the receiver goes as a failed init does
        throw;
    }
    return this;
}

// ---- access ----

unichar NSString::characterAtIndex(NSUInteger index) const {
    if (index >= units_.size())
        NSException::raise(NSRangeException, "-[NSString characterAtIndex:]: index %lu beyond bounds %lu", index,
                           (unsigned long)units_.size());
    return units_[index];
}

// buffer needs room for range.length units, and no terminator is written.
void NSString::getCharacters(unichar *buffer, NSRange range) const {
    checkRange("getCharacters:range:", range, length());
    if (range.length) std::memcpy(buffer, units_.data() + range.location, range.length * sizeof(unichar));
}

// The cache owns these bytes, so the pointer lasts until invalidateCaches runs; utf8() returns an
// independent copy for longer use.
const char *NSString::UTF8String() const { return cachedBytes(xstr::kUTF8Lenient)->c_str(); }

std::string NSString::utf8() const { return xstr::encodeUTF8Lenient(units_); }

const char *NSString::cStringUsingEncoding(NSStringEncoding enc) const {
    const std::string *b = cachedBytes(xstr::fromNS(enc));
    return b ? b->c_str() : nullptr;
}

BOOL NSString::getCString(char *buffer, NSUInteger maxLength, NSStringEncoding enc) const {
    if (!buffer || maxLength == 0) return NO;
    // Converting into a temporary leaves buffer untouched when the call is refused. The terminator
    // counts towards the limit, so three bytes of text need a maxLength of at least 4.
    std::string out;
    if (!xstr::encode(units_, xstr::fromNS(enc), out) || out.size() + 1 > maxLength) return NO;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return YES;
}

NSData *NSString::dataUsingEncoding(NSStringEncoding enc, BOOL allowLossyConversion) const {
    std::string out;
    // With loss allowed, '?' stands in for what the encoding lacks; otherwise such text makes the
    // call return null. The data carries no terminator.
    if (!xstr::encode(units_, xstr::fromNS(enc), out, allowLossyConversion ? '?' : 0)) return nullptr;
    return NSData::dataWithBytes(out.data(), out.size());
}

BOOL NSString::canBeConvertedToEncoding(NSStringEncoding enc) const {
    return cachedBytes(xstr::fromNS(enc)) != nullptr;
}

// Zero means either empty text or text that cannot be encoded; canBeConvertedToEncoding tells them
// apart.
NSUInteger NSString::lengthOfBytesUsingEncoding(NSStringEncoding enc) const {
    const std::string *b = cachedBytes(xstr::fromNS(enc));
    return b ? b->size() : 0;
}

namespace {
BOOL writeBytes(const NSString *path, const std::string &bytes, BOOL atomically) {
    return NSData::make(std::vector<uint8_t>(bytes.begin(), bytes.end()))->writeToFile(path, atomically);
}
} // namespace

BOOL NSString::writeToFile(const NSString *path, BOOL atomically, NSStringEncoding enc, NSError **error) const {
    if (error) *error = nullptr;
    std::string bytes;
    if (!path || !xstr::encode(units_, xstr::fromNS(enc), bytes)) return NO;
    return writeBytes(path, bytes, atomically);
}

BOOL NSString::writeToFile(const NSString *path, BOOL atomically) const {
    std::string bytes;
    if (!path) return NO;
    if (!xstr::encode(units_, xstr::fromNS(defaultCStringEncoding()), bytes)) {
        // The default encoding may lack some of the characters, in which case the text is written
        // as kUnicode. Clearing drops whatever the failed attempt left in bytes.
        bytes.clear();
        xstr::encode(units_, xstr::kUnicode, bytes, 0, true);
    }
    return writeBytes(path, bytes, atomically);
}

// ---- comparison and search ----

BOOL NSString::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    const NSString *s = XCast<NSString>(other);
    // Compares code units without normalising: U+00E9 and the letter e followed by U+0301 look
    // alike but are unequal.
    return s && s->units_ == units_;
}

// Mixes in each unit by xor and multiplication, wrapping modulo 2^64, so order matters and strings
// equal under isEqual get equal hashes. A mutable string's hash follows its text: if it is edited
// while inside an NSSet, it stays indexed there under the old hash and lookups can miss it.
NSUInteger NSString::hash() const {
    uint64_t h = 1469598103934665603ull;
    for (char16_t u : units_) {
        h ^= u;
        h *= 1099511628211ull;
    }
    return NSUInteger(h);
}

NSString *NSString::description() const { return const_cast<NSString *>(this); }

id NSString::copy() const { return const_cast<NSString *>(this)->retain(); }

id NSString::mutableCopy() const { return new NSMutableString(units_); }

BOOL NSString::isEqualToString(const NSString *other) const { return other && other->units_ == units_; }

NSComparisonResult NSString::compare(const NSString *other, NSUInteger options) const {
    return compare(other, options, NSMakeRange(0, length()));
}

// range narrows the receiver only, and other is compared whole: "foobar" with range {3, 3} equals
// "bar". A nil other sorts first, but the range is still checked before that.
NSComparisonResult NSString::compare(const NSString *other, NSUInteger options, NSRange range) const {
    checkRange("compare:options:range:", range, length());
    if (!other) return NSOrderedDescending;
    return NSComparisonResult(
        xstr::compareUnits(std::u16string_view(units_).substr(range.location, range.length), other->units_, options));
}

NSComparisonResult NSString::caseInsensitiveCompare(const NSString *other) const {
    return compare(other, NSCaseInsensitiveSearch);
}

// An empty prefix is answered with NO, although starts_with would accept it; hasSuffix follows the
// same rule.
BOOL NSString::hasPrefix(const NSString *prefix) const {
    return prefix && !prefix->units_.empty() && std::u16string_view(units_).starts_with(prefix->units_);
}

BOOL NSString::hasSuffix(const NSString *suffix) const {
    return suffix && !suffix->units_.empty() && std::u16string_view(units_).ends_with(suffix->units_);
}

NSRange NSString::rangeOfString(const NSString *s, NSUInteger options) const {
    return rangeOfString(s, options, NSMakeRange(0, length()));
}

NSRange NSString::rangeOfString(const NSString *s, NSUInteger options, NSRange range) const {
    checkRange("rangeOfString:options:range:", range, length());
    if (!s) return NSMakeRange(NSNotFound, 0);
    NSUInteger found = xstr::findUnits(units_, s->units_, range.location, range.length, options);
    if (found == NSNotFound) return NSMakeRange(NSNotFound, 0);
    // found counts from the start of the whole string, not from range.location.
    return NSMakeRange(found, s->length());
}

// ---- derived strings ----

NSString *NSString::substringFromIndex(NSUInteger from) const {
    if (from > length()) rangeError("substringFromIndex:", NSMakeRange(from, 0), length());
    return autoreleasedString(units_.substr(from));
}

NSString *NSString::substringToIndex(NSUInteger to) const {
    if (to > length()) rangeError("substringToIndex:", NSMakeRange(0, to), length());
    return autoreleasedString(units_.substr(0, to));
}

NSString *NSString::substringWithRange(NSRange range) const {
    checkRange("substringWithRange:", range, length());
    return autoreleasedString(units_.substr(range.location, range.length));
}

NSString *NSString::stringByAppendingString(const NSString *s) const { return autoreleasedString(units_ + unitsOf(s)); }

NSString *NSString::stringByAppendingFormat(const NSString *format, ...) const {
    if (!format) return autoreleasedString(units_);
    va_list ap;
    va_start(ap, format);
    std::u16string text = units_ + xstr::format(format->units(), ap);
    va_end(ap);
    return autoreleasedString(std::move(text));
}

NSString *NSString::stringByReplacingOccurrencesOfString(const NSString *target, const NSString *replacement) const {
    auto m = NSMutableString::make(units_);
    m->replaceOccurrencesOfString(target, replacement, 0, NSMakeRange(0, length()));
    return autoreleasedString(m->units());
}

NSString *NSString::lowercaseString() const {
    std::u16string u = units_;
    for (char16_t &c : u)
        c = xstr::toLower(c);
    return autoreleasedString(std::move(u));
}

// The mapping is unit for unit, so the result has the receiver's length and no letter can expand
// into two; lowercaseString works the same way.
NSString *NSString::uppercaseString() const {
    std::u16string u = units_;
    for (char16_t &c : u)
        c = xstr::toUpper(c);
    return autoreleasedString(std::move(u));
}

// Adjacent, leading and trailing separators give empty pieces, so there is one piece more than
// there are hits. For "a,,b" split at ",", the hit at 1 gives "a" and start 2, the hit at 2 gives
// "" and start 3, and the tail gives "b".
NSArray *NSString::componentsSeparatedByString(const NSString *separator) const {
    NSMutableArray *parts = NSMutableArray::array();
    const std::u16string &sep = unitsOf(separator);
    // An empty separator would match without moving start and the loop would not end, so the whole
    // text becomes the single piece.
    if (sep.empty()) {
        parts->addObject(autoreleasedString(units_));
        return parts;
    }
    size_t start = 0;
    for (;;) {
        size_t at = units_.find(sep, start);
        if (at == std::u16string::npos) break;
        parts->addObject(autoreleasedString(units_.substr(start, at - start)));
        start = at + sep.size();
    }
    parts->addObject(autoreleasedString(units_.substr(start)));
    return parts;
}

namespace {
// The ASCII digits and signs that the numeric values read, after leading
// white space.
std::string numericPrefix(const std::u16string &u, bool allowFraction) {
    // Copies characters up to the first one that cannot continue a number. With fractions allowed,
    // " 12.5E+3x" becomes "12.5e+3"; without them it becomes "12". The result may hold no digits
    // at all, for instance just a sign, which the callers turn into zero.
    size_t i = 0;
    while (i < u.size() && (u[i] == ' ' || (u[i] >= '\t' && u[i] <= '\r')))
        ++i;
    std::string s;
    if (i < u.size() && (u[i] == '+' || u[i] == '-')) s.push_back(char(u[i++]));
    bool digits = false, dot = false, exp = false;
    for (; i < u.size(); ++i) {
        char16_t c = u[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (allowFraction && c == '.' && !dot && !exp) {
            dot = true;
        } else if (allowFraction && (c == 'e' || c == 'E') && digits && !exp) {
            // An exponent is accepted once and after a digit. E is stored as e because doubleValue
            // searches for that letter, and a sign right after it is taken here since the loop
            // accepts signs nowhere else.
            exp = true;
            s.push_back('e');
            if (i + 1 < u.size() && (u[i + 1] == '+' || u[i + 1] == '-')) s.push_back(char(u[++i]));
            continue;
        } else {
            break;
        }
        s.push_back(char(c));
    }
    return s;
}

// Saturates at lo or hi instead of overflowing. Negative numbers are built downwards from zero,
// because the magnitude of the lowest value does not fit as a positive one.
long long clampedInteger(const std::u16string &u, long long lo, long long hi) {
    std::string s = numericPrefix(u, false);
    bool negative = !s.empty() && s[0] == '-';
    size_t start = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    long long v = 0;
    for (size_t i = start; i < s.size(); ++i) {
        int d = s[i] - '0';
        if (negative) {
            if (v < (lo + d) / 10) return lo;
            v = v * 10 - d;
        } else {
            // Tested before multiplying. For intValue, "2147483648" arrives with v = 214748364 and
            // d = 8; (2147483647 - 8) / 10 is 214748363, less than v, so hi is returned. With a
            // final 7 the quotient is 214748364 and the digit is accepted.
            if (v > (hi - d) / 10) return hi;
            v = v * 10 + d;
        }
    }
    return v < lo ? lo : v > hi ? hi : v;
}
} // namespace

int NSString::intValue() const { return int(clampedInteger(units_, INT_MIN, INT_MAX)); }
NSInteger NSString::integerValue() const { return NSInteger(clampedInteger(units_, LONG_MIN, LONG_MAX)); }
long long NSString::longLongValue() const { return clampedInteger(units_, LLONG_MIN, LLONG_MAX); }

double NSString::doubleValue() const {
    std::string s = numericPrefix(units_, true);
    // from_chars rejects a leading plus sign. It also ignores the locale, so the decimal separator
    // is a dot everywhere.
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives the signed infinity, underflow zero.
        bool negative = !s.empty() && s[0] == '-';
        size_t e = s.find('e');
        // The exponent's sign tells overflow from underflow: "1e999" gives infinity and "-1e-999"
        // gives -0.0. Reading s[e + 1] is valid even when e is the last character, because a
        // std::string yields a zero character at its size.
        bool big = e == std::string::npos || s[e + 1] != '-';
        return big ? (negative ? -HUGE_VAL : HUGE_VAL) : (negative ? -0.0 : 0.0);
    }
    return r.ec == std::errc() ? v : 0.0;
}

// Skips blanks, one sign and leading zeros, then lets a single character decide. "007" stops at 7
// and is YES, "-0" runs out of text and is NO, and "no" stops at n and is NO.
BOOL NSString::boolValue() const {
    size_t i = 0;
    while (i < units_.size() && (units_[i] == ' ' || (units_[i] >= '\t' && units_[i] <= '\r')))
        ++i;
    if (i < units_.size() && (units_[i] == '+' || units_[i] == '-')) ++i;
    while (i < units_.size() && units_[i] == '0')
        ++i;
    if (i >= units_.size()) return NO;
    char16_t c = units_[i];
    return (c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9')) ? YES : NO;
}

// As with UTF8String, the cache owns the bytes; fileSystemPath() gives the caller its own copy.
const char *NSString::fileSystemRepresentation() const { return cachedBytes(xstr::kFileSystem)->c_str(); }

std::string NSString::fileSystemPath() const { return xstr::encodeFileSystem(units_); }

NSString *NSString::stringWithFileSystemRepresentation(const char *bytes, NSUInteger length) {
    if (!bytes) return nullptr;
    std::u16string units;
    xstr::decodeFileSystem(std::string_view(bytes, length), units);
    return autoreleasedString(std::move(units));
}

NSString *NSString::stringWithFileSystemPath(std::string_view bytes) {
    return stringWithFileSystemRepresentation(bytes.data(), bytes.size());
}

// ---- mutable strings ----

NSMutableString *NSMutableString::string() { return XAutorelease(new NSMutableString()); }
NSMutableString *NSMutableString::stringWithCapacity(NSUInteger capacity) {
    return XAutorelease((new NSMutableString())->initWithCapacity(capacity));
}
NSMutableString *NSMutableString::stringWithString(const NSString *s) {
    return XAutorelease(new NSMutableString(unitsOf(s)));
}
NSMutableString *NSMutableString::initWithCapacity(NSUInteger capacity) {
    // The capacity is just a hint. From 16,777,216 units upwards it is ignored, so an oversized
    // request cannot make reserve fail, and the string grows as needed.
    if (capacity < (1u << 24)) units_.reserve(capacity);
    return this;
}

// Later edits must not show in the copy, so it gets units of its own.
id NSMutableString::copy() const { return new NSString(units_); }

void NSMutableString::appendString(const NSString *s) {
    if (s) mutableUnits() += s->units();
}

void NSMutableString::appendFormat(const NSString *format, ...) {
    if (!format) return;
    va_list ap;
    va_start(ap, format);
    // Formatted completely before the edit, so the receiver may be among the arguments and a
    // description that raises leaves its text unchanged.
    std::u16string text = xstr::format(format->units(), ap);
    va_end(ap);
    mutableUnits() += text;
}

void NSMutableString::appendCharacters(const unichar *chars, NSUInteger length) {
    if (chars && length) mutableUnits().append(reinterpret_cast<const char16_t *>(chars), length);
}

void NSMutableString::setString(const NSString *s) {
    std::u16string copy = unitsOf(s); // s may be the receiver
    mutableUnits() = std::move(copy);
}

void NSMutableString::replaceCharactersInRange(NSRange range, const NSString *s) {
    checkRange("replaceCharactersInRange:withString:", range, length());
    // Copied first, since s may be the receiver. A nil s turns the replacement into a deletion.
    std::u16string with = unitsOf(s);
    mutableUnits().replace(range.location, range.length, with);
}

void NSMutableString::deleteCharactersInRange(NSRange range) {
    checkRange("deleteCharactersInRange:", range, length());
    mutableUnits().erase(range.location, range.length);
}

void NSMutableString::insertString(const NSString *s, NSUInteger index) {
    if (index > length()) rangeError("insertString:atIndex:", NSMakeRange(index, 0), length());
    std::u16string with = unitsOf(s);
    mutableUnits().insert(index, with);
}

NSUInteger NSMutableString::replaceOccurrencesOfString(const NSString *target, const NSString *replacement,
                                                       NSUInteger options, NSRange searchRange) {
    checkRange("replaceOccurrencesOfString:withString:options:range:", searchRange, length());
    if (!target || target->units().empty()) return 0;
    const std::u16string needle = target->units();
    const std::u16string with = unitsOf(replacement);
    // Find every occurrence first, then rebuild: the search never sees
    // replaced text. Backwards, the occurrences are taken from the end.
    std::vector<NSUInteger> hits;
    NSUInteger lo = searchRange.location, hi = NSMaxRange(searchRange);
    // Hits do not overlap, as each one moves lo past it or hi down to it. Replacing "aa" by "b" in
    // "aaa" finds 0 going forwards, which gives "ba", and 1 going backwards, which gives "ab".
    while (hi - lo >= needle.size()) {
        NSUInteger at = xstr::findUnits(units_, needle, lo, hi - lo, options);
        if (at == NSNotFound) break;
        hits.push_back(at);
        if (options & NSAnchoredSearch) break;
        if (options & NSBackwardsSearch)
            hi = at;
        else
            lo = at + needle.size();
    }
    // A backwards search collects hits in descending order, while the rebuild below walks the text
    // once from its start.
    std::sort(hits.begin(), hits.end());
    if (hits.empty()) return 0;
    std::u16string out;
    size_t last = 0;
    for (NSUInteger at : hits) {
        out.append(units_, last, at - last);
        out += with;
        last = at + needle.size();
    }
    // Copies the rest of the text, including what lies beyond searchRange.
    out.append(units_, last, std::u16string::npos);
    mutableUnits() = std::move(out);
    return hits.size();
}

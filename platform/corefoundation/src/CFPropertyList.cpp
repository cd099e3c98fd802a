// CFPropertyList: the C interface over the three readers and two writers,
// the object builder they share, deep copies and validity.
#include "CFPropertyListInternal.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <cstring>

namespace xplist {

// Sorts objects into property-list kinds, detects the form of a byte buffer and offers reading,
// writing, copying and checking as C functions. On reading, parse tests for binary, then XML, then
// falls back to the text form, and hands the bytes to that form's reader. Builder makes the
// objects; its container methods take over the references passed in, so callers must not release
// them afterwards. kindOf is the classifier that validIn and deepCopy share, and both walk the
// tree recursively up to kMaxDepth. Failure comes back as null or false.
Kind kindOf(const NSObject *o) {
    if (!o) return Kind::Invalid;
    if (XCast<NSString>(o)) return Kind::String;
    if (XCast<NSDictionary>(o)) return Kind::Dictionary;
    if (XCast<NSArray>(o)) return Kind::Array;
    if (const NSNumber *n = XCast<NSNumber>(o)) {
        // Booleans are NSNumbers too, so they are picked out before the number's own kind is
        // looked at; otherwise true would be classed as an integer or a real.
        if (XCast<CFBoolean>(o) || n->isBoolean()) return Kind::Boolean;
        return n->kind() == NSNumber::Kind::Float ? Kind::Real : Kind::Integer;
    }
    if (XCast<NSData>(o)) return Kind::Data;
    if (XCast<NSDate>(o)) return Kind::Date;
    return Kind::Invalid;
}

// The caller owns the returned reference. The mutable-leaves option applies to values; dictionary
// keys are made by key() or addKey() and stay immutable whatever the option.
NSObject *Builder::string(std::u16string &&units) const {
    if (mutableLeaves()) return new NSMutableString(std::move(units));
    return new NSString(std::move(units));
}

// Returns an extra reference that the caller must release. Null means that the key is not
// remembered, not that something failed.
NSObject *Builder::findKey(std::string_view source) const {
    auto found = keys_.find(source);
    return found == keys_.end() ? nullptr : found->second->retain();
}

NSObject *Builder::key(std::u16string &&units) const { return new NSString(std::move(units)); }

NSObject *Builder::addKey(std::string_view source, std::u16string &&units) {
    NSObject *made = new NSString(std::move(units));
    // The map holds its own reference and its own copy of the source, so it does not depend on the
    // input buffer. At 4096 entries it stops growing; later keys are still made, just not
    // remembered. If the source is already present, try_emplace keeps the first entry.
    if (keys_.size() < 4096) keys_.try_emplace(std::string(source), rt::retained(made));
    return made;
}

NSObject *Builder::data(std::vector<uint8_t> &&bytes) const {
    if (mutableLeaves()) return new NSMutableData(std::move(bytes));
    return new NSData(std::move(bytes));
}

NSObject *Builder::integer(int64_t value) const { return NSNumber::alloc()->initWithLongLong(value); }

NSObject *Builder::unsignedInteger(uint64_t value) const {
    // Values that fit are stored signed, so 5 gives the same kind of number here as through
    // integer(). The first value kept unsigned is 9223372036854775808.
    if (value <= uint64_t(INT64_MAX)) return integer(int64_t(value));
    return NSNumber::alloc()->initWithUnsignedLongLong(value);
}

NSObject *Builder::real(double value) const { return NSNumber::alloc()->initWithDouble(value); }

// Shares the two CFBoolean objects and retains the chosen one, so that the caller can release it
// like a newly made object.
NSObject *Builder::boolean(bool value) const {
    return (value ? CFBoolean::trueValue() : CFBoolean::falseValue())->retain();
}

NSObject *Builder::date(double sinceReferenceDate) const { return new NSDate(sinceReferenceDate); }

// Drops the references from the given index to the end and leaves earlier entries alone. The
// binary reader depends on this to undo one nested container while the outer containers' entries
// stay on the same stack.
void releaseFrom(std::vector<NSObject *> &objects, size_t from) {
    for (size_t i = from; i < objects.size(); ++i)
        XRelease(objects[i]);
    objects.resize(from);
}

// Takes over one reference per item: they are released here once the array is built, so the caller
// must forget its pointers without releasing them.
NSObject *Builder::array(NSObject *const *items, size_t count) const {
    NSArray *made = mutableContainers() ? NSMutableArray::alloc() : NSArray::alloc();
    made->initWithObjects(reinterpret_cast<const id *>(items), count);
    for (size_t i = 0; i < count; ++i)
        items[i]->release();
    return made;
}

// Takes over the references in both lists, as array() does. Both must hold count entries, with
// keys[i] belonging to values[i]. Note that initWithObjects wants the values first.
NSObject *Builder::dictionary(NSObject *const *keys, NSObject *const *values, size_t count) const {
    NSDictionary *made = mutableContainers() ? NSMutableDictionary::alloc() : NSDictionary::alloc();
    made->initWithObjects(reinterpret_cast<const id *>(values), reinterpret_cast<const id *>(keys), count);
    for (size_t i = 0; i < count; ++i) {
        keys[i]->release();
        values[i]->release();
    }
    return made;
}

// Leaves the version digits out of the match, so a file of another version still reaches the
// binary reader and is refused there by its header instead of being read as text.
bool isBinary(const uint8_t *bytes, size_t length) { return length >= 6 && std::memcmp(bytes, "bplist", 6) == 0; }

namespace {

// The XML form starts, after a byte-order mark and white space, with a
// declaration, a comment, a DOCTYPE or one of the element names; "<" before
// anything else is the text form's data.
bool looksLikeXML(const uint8_t *p, size_t n) {
    size_t i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
    if (i >= n || p[i] != '<') return false;
    ++i;
    if (i < n && (p[i] == '?' || p[i] == '!')) return true;
    // None of the known element names consists of hex digits alone, so data in the text form is
    // not mistaken for XML: "dead beef" after the bracket gives the name "dead", which is not in
    // the list.
    size_t start = i;
    while (i < n && ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')))
        ++i;
    std::string_view name(reinterpret_cast<const char *>(p + start), i - start);
    // A name that stops at some other character, such as the digit in "data1", is not a tag. Input
    // that ends right after a known name still counts as XML.
    if (i < n && p[i] != '>' && p[i] != '/' && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n')
        return false;
    for (const char *known :
         {"plist", "dict", "array", "string", "key", "integer", "real", "true", "false", "date", "data"})
        if (name == known) return true;
    return false;
}

} // namespace

namespace {
bool hasUTF16Mark(const uint8_t *p, size_t n) {
    return n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF));
}
} // namespace

// UTF-16 with a byte-order mark, or with the zero bytes that Latin text in
// UTF-16 has in every other byte (UTF-8 text has none).
int utf16ByteOrder(const uint8_t *p, size_t n) {
    // The result is 1 for little-endian, 2 for big-endian and 0 for not UTF-16. A mark decides at
    // once, even if the length is odd; decodeText reports that case.
    if (hasUTF16Mark(p, n)) return p[0] == 0xFF ? 1 : 2;
    if (n < 2 || n % 2) return 0;
    size_t even = 0, odd = 0, limit = n < 512 ? n : 512, pairs = limit / 2;
    for (size_t i = 0; i < limit; ++i)
        if (!p[i]) ++(i % 2 ? odd : even);
    // Little-endian Latin text has its zeros at odd offsets: 61 00 62 00 gives odd = 2, even = 0
    // and pairs = 2, so 4 >= 2 and 0 <= 2 hold and the answer is 1. Requiring few zeros on the
    // other side keeps blocks of zero bytes from matching.
    if (2 * odd >= pairs && 4 * even <= odd) return 1;
    if (2 * even >= pairs && 4 * odd <= even) return 2;
    return 0;
}

// Returns the index of the first surrogate without a partner, or npos. D83D DE00 is a pair and is
// stepped over as one; DE00 on its own, or D83D as the last unit, is reported.
size_t findUnpairedSurrogate(std::u16string_view units) {
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        if (c < 0xD800 || c > 0xDFFF) continue;
        if (c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        return i;
    }
    return std::u16string_view::npos;
}

// Converts UTF-16 or UTF-8 input to UTF-16 units without the byte-order mark. After a failure out
// may still hold units, so the result has to be checked before out is used.
bool decodeText(const uint8_t *p, size_t n, std::u16string &out, std::string &error) {
    out.clear();
    if (int order = utf16ByteOrder(p, n)) {
        bool big = order == 2;
        size_t i = hasUTF16Mark(p, n) ? 2 : 0;
        // utf16ByteOrder turns down odd lengths that have no mark, so this catches marked input
        // with a byte left over.
        if ((n - i) % 2) {
            error = "UTF-16 text with an odd number of bytes";
            return false;
        }
        out.reserve((n - i) / 2);
        for (; i + 1 < n; i += 2)
            out.push_back(big ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]));
        size_t bad = findUnpairedSurrogate(out);
        if (bad != std::u16string::npos) {
            size_t line = 1;
            // Lines count from 1, so the number of newlines before the bad unit is added to 1.
            for (size_t k = 0; k < bad; ++k)
                line += out[k] == u'\n';
            error = "Invalid UTF-16: unpaired surrogate on line " + std::to_string(line);
            return false;
        }
        return true;
    }
    size_t start = (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) ? 3 : 0;
    std::string_view text(reinterpret_cast<const char *>(p) + start, n - start);
    if (!xstr::decodeUTF8(text, out)) {
        // Find the line of the first bad sequence for the message.
        size_t line = 1, good = 0;
        std::u16string scratch;
        for (size_t k = 0; k < text.size(); ++k) {
            scratch.clear();
            size_t len = 1;
            unsigned char c = text[k];
            if (c >= 0x80) len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (!xstr::decodeUTF8(text.substr(k, len), scratch)) break;
            if (text[k] == '\n') ++line;
            k += len - 1;
            good = k + 1;
        }
        error = "Invalid UTF-8 on line " + std::to_string(line) + " (byte " + std::to_string(good + start) + ")";
        return false;
    }
    return true;
}

// Where format is given, it is written before the reader runs, so it can be set although the
// result is null. Empty input leaves it untouched.
NSObject *parse(const uint8_t *bytes, size_t length, CFOptionFlags mutability, std::string &error, CFIndex *format) {
    if (!bytes || !length) {
        error = "The property list is empty";
        return nullptr;
    }
    if (isBinary(bytes, length)) {
        if (format) *format = kCFPropertyListBinaryFormat_v1_0;
        return parseBinary(bytes, length, mutability, error);
    }
    int order = utf16ByteOrder(bytes, length);
    // looksLikeXML compares single bytes, so input recognised as UTF-16 is kept away from it here
    // and narrowed to a probe below.
    if (!order && looksLikeXML(bytes, length)) {
        if (format) *format = kCFPropertyListXMLFormat_v1_0;
        return parseXML(bytes, length, mutability, error);
    }
    if (order) {
        // XML in UTF-16: the XML reader takes it (it converts); the text
        // reader takes the rest.
        std::string probe;
        bool bigEndian = order == 2;
        size_t start = hasUTF16Mark(bytes, length) ? 2 : 0;
        // Narrows at most 64 units to bytes. A unit outside ASCII becomes '#', which looksLikeXML
        // takes neither for white space nor for a letter of a tag name.
        for (size_t i = start; i + 1 < length && probe.size() < 64; i += 2) {
            uint16_t unit = bigEndian ? uint16_t(bytes[i] << 8 | bytes[i + 1]) : uint16_t(bytes[i + 1] << 8 | bytes[i]);
            probe.push_back(unit < 0x80 ? char(unit) : '#');
        }
        if (looksLikeXML(reinterpret_cast<const uint8_t *>(probe.data()), probe.size())) {
            if (format) *format = kCFPropertyListXMLFormat_v1_0;
            return parseXML(bytes, length, mutability, error);
        }
    }
    // Whatever was not recognised as binary or XML ends up here, so the text reader decides
    // whether such input is malformed.
    if (format) *format = kCFPropertyListOpenStepFormat;
    return parseText(bytes, length, mutability, error);
}

namespace {

// One unsuitable element makes the whole tree invalid. The depth limit also ends the walk when a
// container holds itself.
bool validIn(const NSObject *o, CFPropertyListFormat format, int depth) {
    if (depth > kMaxDepth) return false;
    Kind kind = kindOf(o);
    bool textForm = format == kCFPropertyListOpenStepFormat;
    switch (kind) {
    case Kind::Invalid:
        return false;
    case Kind::String:
    case Kind::Data:
        return true;
    case Kind::Integer:
    case Kind::Real:
    case Kind::Boolean:
    case Kind::Date:
        // The text form is limited here to strings, data, arrays and dictionaries, so a number,
        // boolean or date at any level rules it out.
        return !textForm;
    case Kind::Array:
        for (id item : *static_cast<const NSArray *>(o))
            if (!validIn(item, format, depth + 1)) return false;
        return true;
    case Kind::Dictionary:
        for (const auto &e : *static_cast<const NSDictionary *>(o))
            if (kindOf(e.keyObject()) != Kind::String || !validIn(e.valueObject(), format, depth + 1)) return false;
        return true;
    }
    return false;
}

// Shares an immutable string and copies a mutable one, so later edits to the source do not show in
// the result. Either way the caller owns one reference.
NSObject *immutableString(const NSString *s) {
    if (XCast<NSMutableString>(s)) return new NSString(std::u16string(s->units()));
    return const_cast<NSString *>(s)->retain();
}

// Rebuilds the containers at each level but shares leaves that cannot change. The caller owns the
// result. Null means an unsupported object, a key that is not a string or too much nesting, and
// one such element fails the whole copy.
NSObject *deepCopy(const NSObject *o, CFOptionFlags mutability, int depth) {
    if (depth > kMaxDepth) return nullptr;
    Builder make(mutability);
    switch (kindOf(o)) {
    case Kind::Invalid:
        return nullptr;
    case Kind::String:
        if (!make.mutableLeaves()) return immutableString(static_cast<const NSString *>(o));
        return make.string(std::u16string(static_cast<const NSString *>(o)->units()));
    case Kind::Data:
        // Sharing needs both sides to be immutable: a mutable source could change later, and a
        // mutable result must not alter the source.
        if (!make.mutableLeaves() && !XCast<NSMutableData>(o)) return const_cast<NSObject *>(o)->retain();
        return make.data(std::vector<uint8_t>(static_cast<const NSData *>(o)->storage()));
    case Kind::Integer:
    case Kind::Real:
    case Kind::Boolean:
    case Kind::Date:
        return const_cast<NSObject *>(o)->retain();
    case Kind::Array: {
        std::vector<NSObject *> items;
        for (id item : *static_cast<const NSArray *>(o)) {
            NSObject *copied = deepCopy(item, mutability, depth + 1);
            if (!copied) {
                // The copies made so far belong to this call until make.array takes them over, so
                // they have to be released on failure.
                releaseFrom(items);
                return nullptr;
            }
            items.push_back(copied);
        }
        return make.array(items.data(), items.size());
    }
    case Kind::Dictionary: {
        std::vector<NSObject *> keys, values;
        for (const auto &e : *static_cast<const NSDictionary *>(o)) {
            NSObject *value =
                kindOf(e.keyObject()) == Kind::String ? deepCopy(e.valueObject(), mutability, depth + 1) : nullptr;
            // A key that is not a string and a value that could not be copied both end here. Keys
            // and values are pushed after this test, in pairs, so the two lists have equal length.
            if (!value) {
                releaseFrom(keys);
                releaseFrom(values);
                return nullptr;
            }
            // Keys stay immutable even if mutable leaves were asked for, because a key that
            // changed in place could no longer be found in its dictionary.
            keys.push_back(immutableString(static_cast<const NSString *>(e.keyObject())));
            values.push_back(value);
        }
        return make.dictionary(keys.data(), values.data(), keys.size());
    }
    }
    return nullptr;
}

CFDataRef dataOf(std::string &bytes) {
    std::vector<uint8_t> v(bytes.begin(), bytes.end());
    return XToCF<CFDataRef>(new NSData(std::move(v)));
}

} // namespace
} // namespace xplist

using namespace xplist;

// Accepts any form that parse recognises, not just XML. errorString is cleared first and set on
// failure alone, to a new string that the caller must release.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags mutabilityOption,
                                                  CFStringRef *errorString) {
    if (errorString) *errorString = nullptr;
    const NSData *data = XCast<NSData>(XBridge<NSObject>(xmlData));
    std::string error;
    NSObject *result = nullptr;
    if (!data)
        error = "No data to read a property list from";
    else
        result = parse(static_cast<const uint8_t *>(data->bytes()), data->length(), mutabilityOption, error);
    if (!result && errorString) *errorString = XToCF<CFStringRef>(new NSString(xstr::decodeCString(error)));
    return result;
}

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat *format, CFErrorRef *error) {
    if (error) *error = nullptr;
    const NSData *d = XCast<NSData>(XBridge<NSObject>(data));
    if (!d) return nullptr;
    std::string reason;
    // parse may set this and then fail, so the value is kept aside and passed on to format after
    // success alone.
    CFIndex found = 0;
    NSObject *result = parse(static_cast<const uint8_t *>(d->bytes()), d->length(), options, reason, &found);
    if (result && format) *format = found;
    return result;
}

CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef propertyList) {
    std::string out;
    if (!writeXML(XBridge<NSObject>(propertyList), out)) return nullptr;
    return dataOf(out);
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFErrorRef *error) {
    if (error) *error = nullptr;
    std::string out;
    const NSObject *plist = XBridge<NSObject>(propertyList);
    // Stays false for a format without a branch below, so asking for the text form returns null.
    bool written = false;
    if (format == kCFPropertyListXMLFormat_v1_0)
        written = writeXML(plist, out);
    else if (format == kCFPropertyListBinaryFormat_v1_0)
        written = writeBinary(plist, out);
    return written ? dataOf(out) : nullptr;
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef propertyList,
                                               CFOptionFlags mutabilityOption) {
    return deepCopy(XBridge<NSObject>(propertyList), mutabilityOption, 0);
}

Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format) {
    // validIn treats any format but the text form as one that allows numbers and dates, so unknown
    // format values have to be turned away first.
    if (format != kCFPropertyListOpenStepFormat && format != kCFPropertyListXMLFormat_v1_0 &&
        format != kCFPropertyListBinaryFormat_v1_0)
        return false;
    return validIn(XBridge<NSObject>(plist), format, 0);
}

/*
 * Holds helpers for descriptions in property-list style, range and argument errors, comparison
 * through a selector, and URL escaping. The description functions append to the caller's string
 * and pass the nesting level on to arrays and dictionaries. The URL functions work on bytes: a
 * predicate tells the escaper which ones stay, and the others become %XX. Nothing here keeps state
 * between calls.
 */
#include "ValueSupport.h"

#include <CoreFoundation/CFUUID.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSException.h>

#include <cinttypes>
#include <mutex>

namespace cfvalue {

namespace {
bool isBareChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}
} // namespace

void appendIndent(std::string &out, NSUInteger level) { out.append(level * 4, ' '); }

void appendToken(std::string &out, const std::string &utf8) {
    // An empty string counts as not bare, so it is written as a pair of quotes and does not vanish
    // from the output.
    bool bare = !utf8.empty();
    for (unsigned char c : utf8)
        if (!isBareChar(c)) {
            bare = false;
            break;
        }
    if (bare) {
        out += utf8;
        return;
    }
    out += '"';
    // unsigned char matters: as signed values the bytes of non-ASCII UTF-8 would be below 0x20 and
    // end up as octal escapes, whereas now they are copied unchanged.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                // The width is fixed at three digits so that a digit following in the text is not
                // taken as part of the escape: byte 7 before "1" gives \0071.
                snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendDescription(std::string &out, const NSObject *object, NSUInteger level) {
    if (!object) {
        out += "(null)";
        return;
    }
    if (auto *a = XCast<NSArray>(object)) {
        out += a->descriptionWithIndent(level)->utf8();
    } else if (auto *d = XCast<NSDictionary>(object)) {
        out += d->descriptionWithIndent(level)->utf8();
    } else if (auto *s = XCast<NSString>(object)) {
        appendToken(out, s->utf8());
    } else {
        NSString *text = object->description();
        out += text ? text->utf8() : std::string("(null)");
    }
}

NSString *stringFromUTF8(const std::string &utf8) { return XAutorelease(createString(utf8)); }

NSString *createString(const std::string &utf8) {
    return NSString::alloc()->initWithBytes(utf8.data(), utf8.size(), NSUTF8StringEncoding);
}

void raiseIndex(const char *method, NSUInteger index, NSUInteger count) {
    // With count 0 the upper bound count - 1 would wrap to the largest unsigned value, hence the
    // separate message. Index 5 with count 3 reports bounds [0 .. 2].
    if (count == 0)
        NSException::raise(NSRangeException, "*** %s: index %lu beyond bounds for empty array", method,
                           static_cast<unsigned long>(index));
    NSException::raise(NSRangeException, "*** %s: index %lu beyond bounds [0 .. %lu]", method,
                       static_cast<unsigned long>(index), static_cast<unsigned long>(count - 1));
}

void raiseRange(const char *method, NSUInteger location, NSUInteger length, NSUInteger count) {
    NSException::raise(NSRangeException, "*** %s: range {%lu, %lu} out of bounds; length %lu", method,
                       static_cast<unsigned long>(location), static_cast<unsigned long>(length),
                       static_cast<unsigned long>(count));
}

// The reason goes in as an argument, so a % in it is printed and not taken for a conversion.
void raiseArgument(const char *reason) { NSException::raise(NSInvalidArgumentException, "%s", reason); }

} // namespace cfvalue

namespace cfvalue {
NSComparisonResult compareWithSelector(const NSObject *a, SEL selector, const NSObject *b) {
    if (!a) return NSOrderedAscending;
    const rt::MethodEntry *m = selector ? a->getClass()->findMethod(selector) : nullptr;
    // The method must have the shape this call can make: one object argument after self and the
    // selector, and a result that fits into the long long below.
    if (!m || m->types.size() != 4 || m->types[3].encoding != "@" || m->types[0].size == 0 ||
        m->types[0].size > sizeof(long long))
        NSException::raise(NSInvalidArgumentException, "-[%s %s]: unrecognized selector sent to instance %p",
                           a->getClass()->name, sel_getName(selector), static_cast<const void *>(a));
    const NSObject *arg = b;
    void *args[1] = {&arg};
    long long result = 0;
    m->thunk(const_cast<NSObject *>(a), args, &result);
    // The result is an integer of the method's width: sign-extend it.
    switch (m->types[0].size) {
    case 1:
        result = static_cast<signed char>(result);
        break;
    case 2:
        result = static_cast<short>(result);
        break;
    case 4:
        result = static_cast<int>(result);
        break;
    default:
        break;
    }
    return result < 0 ? NSOrderedAscending : result > 0 ? NSOrderedDescending : NSOrderedSame;
}
} // namespace cfvalue

namespace cfvalue {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
bool isSubDelim(unsigned char c) {
    return c && std::string_view("!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}
} // namespace

// '%' is included, so escaping with this predicate leaves existing escapes alone: a%20b stays.
// With isPathChar the same text becomes a%2520b.
bool isURLChar(unsigned char c) {
    return isUnreserved(c) || isSubDelim(c) ||
           (c && std::string_view(":/?#[]@%").find(static_cast<char>(c)) != std::string_view::npos);
}

bool isPathChar(unsigned char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@' || c == '/'; }

std::string percentEscape(std::string_view utf8, bool (*keep)(unsigned char)) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (unsigned char c : utf8) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string percentUnescape(std::string_view text, std::string_view leaveEscaped) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must lie inside the text, so "%2" at the end is copied as it is. Decoded
        // text is not looked at again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            char c = static_cast<char>(hexDigit(text[i + 1]) << 4 | hexDigit(text[i + 2]));
            // leaveEscaped lists decoded characters. Such an escape is kept by copying its '%'
            // here and its digits in the next two rounds: with "/" listed, "%2F" comes out
            // unchanged.
            if (leaveEscaped.find(c) == std::string_view::npos) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace cfvalue

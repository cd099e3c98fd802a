// Shared pieces of the value classes: type numbers, descriptions in the
// old-style property-list layout, and the range errors.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Runtime/NSObject.h>

#include <string>

namespace cfvalue {

// CoreFoundation type numbers of the value classes.
enum : CFTypeID {
    kTypeCFType = 1,
    kTypeAllocator = 2,
    kTypeString = 7,
    kTypeNull = 16,
    kTypeSet = 17,
    kTypeDictionary = 18,
    kTypeArray = 19,
    kTypeData = 20,
    kTypeBoolean = 21,
    kTypeNumber = 22,
    kTypeCharacterSet = 25,
    kTypeURL = 29,
    kTypeBundle = 31,
    kTypeUUID = 34,
    kTypeDate = 42,
};

// Four spaces per level.
void appendIndent(std::string &out, NSUInteger level);
// A string as a property-list token: bare when it is made of letters,
// digits and _$+/:.- only, otherwise quoted with backslash escapes.
void appendToken(std::string &out, const std::string &utf8);
// The description of an element of a collection at the given depth.
void appendDescription(std::string &out, const NSObject *object, NSUInteger level);
// Autoreleased string of UTF-8 text.
NSString *stringFromUTF8(const std::string &utf8);
// Owned string of UTF-8 text.
NSString *createString(const std::string &utf8);

// NSRangeException "*** -[Class method]: index i beyond bounds [0 .. n-1]".
[[noreturn]] void raiseIndex(const char *method, NSUInteger index, NSUInteger count);
// NSRangeException "*** -[Class method]: range {loc, len} out of bounds; length n".
[[noreturn]] void raiseRange(const char *method, NSUInteger location, NSUInteger length, NSUInteger count);
// NSInvalidArgumentException with the given reason.
[[noreturn]] void raiseArgument(const char *reason);

} // namespace cfvalue

class NSObject;
namespace cfvalue {
// Sends a comparison selector (compare:) to `a` with `b`; raises
// NSInvalidArgumentException when `a` has no such method.
NSComparisonResult compareWithSelector(const NSObject *a, SEL selector, const NSObject *b);
} // namespace cfvalue

#include <string_view>
namespace cfvalue {
// URL text: characters a URL may hold as they are (RFC 3986 unreserved,
// reserved and '%'), and those a path keeps unescaped.
bool isURLChar(unsigned char c);
bool isPathChar(unsigned char c);
// Escapes as %XX (upper-case hex) every byte for which keep() is false.
std::string percentEscape(std::string_view utf8, bool (*keep)(unsigned char));
// Replaces %XX escapes; escapes of bytes in `leaveEscaped` stay. Malformed
// escapes stay as they are.
std::string percentUnescape(std::string_view text, std::string_view leaveEscaped = {});
} // namespace cfvalue

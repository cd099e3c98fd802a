// Helpers shared by the string tests.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Runtime/Runtime.h>

#include <string>

namespace cftest {

using OwnedString = rt::Owned<CFStringRef>;

// The Create call returns a reference the caller owns, and the OwnedString takes it over.
inline OwnedString make(const char *utf8) {
    return OwnedString(CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8));
}

// The length is passed along, so zero units and lone surrogates can be tested.
inline OwnedString make(std::u16string_view units) {
    return OwnedString(
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()), CFIndex(units.size())));
}

// A null string reads as "<null>", so a comparison fails with text to show instead of a crash.
inline std::string utf8(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string("<null>"); }
inline std::string utf8(const NSString *s) { return s ? s->utf8() : std::string("<null>"); }
template <class P> inline std::string utf8(const rt::Owned<P> &s) { return utf8(s.get()); }

inline NSString *ns(CFStringRef s) { return XBridge<NSString>(s); }

// The bytes of a string in an encoding, or "<fails>".
inline std::string bytesIn(CFStringRef s, CFStringEncoding enc, UInt8 lossByte = 0) {
    // With a loss byte of 0 nothing may be substituted, so a character the encoding lacks gives no
    // data.
    rt::Owned<CFDataRef> data(CFStringCreateExternalRepresentation(nullptr, s, enc, lossByte));
    if (!data) return "<fails>";
    return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data.get())),
                       size_t(CFDataGetLength(data.get())));
}

} // namespace cftest

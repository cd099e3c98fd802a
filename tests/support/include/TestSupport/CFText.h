// CoreFoundation strings to and from UTF-8 text.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <string>

namespace xtest {

// An owned string of the UTF-8 text.
inline rt::Owned<CFStringRef> str(const std::string &utf8) {
    return rt::Owned<CFStringRef>(CFStringCreateWithCString(kCFAllocatorDefault, utf8.c_str(), kCFStringEncodingUTF8));
}

// The UTF-8 text of a string; empty for null.
inline std::string text(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string(); }

} // namespace xtest

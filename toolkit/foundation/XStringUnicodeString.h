// NSString(XStringUnicodeString): the UTF-16 characters on the heap.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

namespace XStringUnicodeString {

// -allocCharacters: the characters and a terminating 0 unit (released with
// free), or null.
UniChar *allocCharacters(const NSString *receiver);

} // namespace XStringUnicodeString

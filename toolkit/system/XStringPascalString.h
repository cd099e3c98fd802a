// NSString(XStringPascalString): strings to and from Pascal strings.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>

namespace XStringPascalString {

// The receiver (alloc'd) with the decoded text, or nil with it released.
NSString *initWithPascalString(NSString *receiver, ConstStr255Param string, CFStringEncoding encoding);
// +stringWithPascalString:encoding: an instance of the receiving class (a kind
// of NSString), autoreleased, or nil.
NSString *stringWithPascalString(Class receiver, ConstStr255Param string, CFStringEncoding encoding);
// The same sent to NSString.
NSString *stringWithPascalString(ConstStr255Param string, CFStringEncoding encoding);
// The receiver's own Pascal-string form when one is at hand, else null.
ConstStringPtr pascalStringPtr(const NSString *string, CFStringEncoding encoding);
BOOL getPascalString(const NSString *string, StringPtr buffer, SInt32 size, CFStringEncoding encoding);

} // namespace XStringPascalString

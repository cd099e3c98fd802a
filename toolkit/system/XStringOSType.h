// NSString(XStringOSType): four-character type codes and their strings.
#pragma once

#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

namespace XStringOSType {

// -OSType: the code of a string of exactly four characters, else 0.
::OSType OSType(const NSString *string);
// -OSTypeNumber: autoreleased.
NSNumber *OSTypeNumber(const NSString *string);
// -isEqualToOSType:
BOOL isEqualToOSType(const NSString *string, ::OSType code);
// -initWithOSType: the receiver (alloc'd) with the code's four characters,
// or nil with the receiver released.
NSString *initWithOSType(NSString *receiver, ::OSType code);
// +stringWithOSType: an instance of the receiving class (a kind of
// NSString), autoreleased, or nil.
NSString *stringWithOSType(Class receiver, ::OSType code);
// The same sent to NSString.
NSString *stringWithOSType(::OSType code);

} // namespace XStringOSType

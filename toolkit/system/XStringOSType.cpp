/*
 * Converts between four-character strings and type codes by way of Foundation's quoted form, such
 * as 'TEXT' with its apostrophes. OSType adds the quotes and initWithOSType strips them. Within
 * this namespace the function OSType hides the type of that name, so the type must be written
 * ::OSType.
 */
#include <Toolkit/XStringOSType.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XObjectUtilities.h>

#include <Foundation/NSHFSFileTypes.h>

namespace XStringOSType {

::OSType OSType(const NSString *string) {
    if (!string || string->length() != 4) return 0;
    auto quoted = rt::owned(NSString::alloc()->initWithFormat(XSTR("'%@'"), string));
    // "TEXT" becomes 'TEXT', six characters, and is decoded; "abc" was already turned away with 0.
    return quoted && quoted->length() == 6 ? NSHFSTypeCodeFromFileType(quoted.get()) : 0;
}

NSNumber *OSTypeNumber(const NSString *string) { return NSNumber::numberWithUnsignedLong(OSType(string)); }

BOOL isEqualToOSType(const NSString *string, ::OSType code) {
    // The code is turned into a string rather than the string into a code, because OSType answers
    // 0 for "abc" and would make it match code 0.
    auto other = rt::owned(initWithOSType(NSString::alloc(), code));
    return NSStringIsEqual(string, other.get());
}

NSString *initWithOSType(NSString *receiver, ::OSType code) {
    if (!receiver) return nil;
    NSString *quoted = NSFileTypeForHFSTypeCode(code);
    if (!quoted || quoted->length() != 6) {
        return rt::initFailed(receiver);
    }
    // Range (1, 4) of the six characters skips the opening quote and stops before the closing one.
    NSString *characters = quoted->substringWithRange(NSMakeRange(1, 4));
    if (!characters || characters->length() != 4) {
        return rt::initFailed(receiver);
    }
    return receiver->initWithString(characters);
}

NSString *stringWithOSType(Class receiver, ::OSType code) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithOSType(made, code)) : nil;
}
NSString *stringWithOSType(::OSType code) { return stringWithOSType(NSString::class_(), code); }

} // namespace XStringOSType

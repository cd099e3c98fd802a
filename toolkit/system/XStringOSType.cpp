#include <Toolkit/XStringOSType.h>

#include <Toolkit/XObjectUtilities.h>

#include <Foundation/NSHFSFileTypes.h>

namespace XStringOSType {

::OSType OSType(const NSString *string) {
    if (!string || string->length() != 4) return 0;
    NSString *quoted = NSString::alloc()->initWithFormat(XSTR("'%@'"), string);
    ::OSType code = quoted && quoted->length() == 6 ? NSHFSTypeCodeFromFileType(quoted) : 0;
    XRelease(quoted);
    return code;
}

NSNumber *OSTypeNumber(const NSString *string) { return NSNumber::numberWithUnsignedLong(OSType(string)); }

BOOL isEqualToOSType(const NSString *string, ::OSType code) {
    NSString *other = initWithOSType(NSString::alloc(), code);
    BOOL equal = NSStringIsEqual(string, other);
    XRelease(other);
    return equal;
}

NSString *initWithOSType(NSString *receiver, ::OSType code) {
    if (!receiver) return nil;
    NSString *quoted = NSFileTypeForHFSTypeCode(code);
    if (!quoted || quoted->length() != 6) {
        receiver->release();
        return nil;
    }
    NSString *characters = quoted->substringWithRange(NSMakeRange(1, 4));
    if (!characters || characters->length() != 4) {
        receiver->release();
        return nil;
    }
    return receiver->initWithString(characters);
}

NSString *stringWithOSType(::OSType code) { return XAutorelease(initWithOSType(NSString::alloc(), code)); }

} // namespace XStringOSType

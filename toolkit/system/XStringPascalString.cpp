/*
 * Converts Pascal strings to NSString and back through CFString, in the encoding the caller names.
 * For reading, initWithPascalString decodes into a temporary CFString and initializes the receiver
 * from it. For writing, pascalStringPtr copies nothing but may answer null even for a string that
 * could be converted; getPascalString, which fills the caller's buffer, is then the one to use.
 */
#include <Toolkit/XStringPascalString.h>

#include <Toolkit/XClassAllocation.h>

#include <Runtime/Owned.h>

namespace XStringPascalString {

NSString *initWithPascalString(NSString *receiver, ConstStr255Param string, CFStringEncoding encoding) {
    if (!receiver) return nil;
    rt::Owned<CFStringRef> decoded(string ? CFStringCreateWithPascalString(nullptr, string, encoding) : nullptr);
    if (!decoded) return rt::initFailed(receiver);
    return receiver->initWithString(XBridge<NSString>(decoded.get()));
}

NSString *stringWithPascalString(Class receiver, ConstStr255Param string, CFStringEncoding encoding) {
    NSString *made = XAllocInstanceOf<NSString>(receiver);
    return made ? XAutorelease(initWithPascalString(made, string, encoding)) : nil;
}
NSString *stringWithPascalString(ConstStr255Param string, CFStringEncoding encoding) {
    return stringWithPascalString(NSString::class_(), string, encoding);
}

ConstStringPtr pascalStringPtr(const NSString *string, CFStringEncoding encoding) {
    return string ? CFStringGetPascalStringPtr(XToCF<CFStringRef>(string), encoding) : nullptr;
}

BOOL getPascalString(const NSString *string, StringPtr buffer, SInt32 size, CFStringEncoding encoding) {
    // The size must have room for the length byte as well: "Hello" needs 6 bytes, and with 5 the
    // answer is NO.
    if (!string || !buffer || size <= 0) return NO;
    return CFStringGetPascalString(XToCF<CFStringRef>(string), buffer, size, encoding) ? YES : NO;
}

} // namespace XStringPascalString

/*
 * Parses a string's XML with a Create function and autoreleases the resulting property list; a nil
 * receiver ends before the parse.
 */
#include <Toolkit/XPropertyListString.h>

#include <Toolkit/XCFPropertyListUtilities.h>

namespace XPropertyListString {

id propertyListForMutability(const NSString *receiver, uint32_t mutability) {
    if (!receiver) return nil;
    return XAutorelease(XBridge<NSObject>(
        CFPropertyListCreateFromXMLString(kCFAllocatorDefault, XToCF<CFStringRef>(receiver), mutability, nullptr)));
}

} // namespace XPropertyListString

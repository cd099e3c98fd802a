/*
 * Passes a property list to Create functions for a deep copy or XML text, and autoreleases the
 * result to balance the reference it comes with.
 */
#include <Toolkit/XPropertyListObject.h>

#include <Toolkit/XCFPropertyListUtilities.h>

namespace XPropertyListObject {

id propertyListCopyForMutability(const NSObject *receiver, uint32_t mutability) {
    if (!receiver) return nil;
    return XAutorelease(XBridge<NSObject>(
        CFPropertyListCreateDeepCopy(kCFAllocatorDefault, XToCF<CFPropertyListRef>(receiver), mutability)));
}

NSString *propertyListXMLString(const NSObject *receiver) {
    if (!receiver) return nil;
    return XAutorelease(
        XBridge<NSString>(CFPropertyListCreateXMLString(kCFAllocatorDefault, XToCF<CFPropertyListRef>(receiver))));
}

} // namespace XPropertyListObject

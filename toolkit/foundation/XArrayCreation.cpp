/*
 * Creates arrays from a resource or from XML data, with the class forms allocating an instance and
 * passing it to the matching init form.
 */
#include <Toolkit/XArrayCreation.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XPropertyListData.h>

namespace XArrayCreation {

NSArray *initWithResource(NSArray *receiver, const NSString *name, const NSBundle *bundle) {
    return XInitWithResource(receiver, name, bundle);
}

NSArray *arrayWithResource(Class receiver, const NSString *name, const NSBundle *bundle) {
    NSArray *made = XAllocInstanceOf<NSArray>(receiver);
    // A null instance means the class was refused, and nil is returned before any input is read.
    return made ? XAutorelease(initWithResource(made, name, bundle)) : nil;
}

NSArray *initWithXMLData(NSArray *receiver, const NSData *data) {
    // The lambda fills the receiver itself from the parsed list, so the result keeps the
    // receiver's class.
    return XInitWithXMLData(receiver, data, "-[NSArray(XArrayCreation) initWithXMLData:]",
                            [](NSArray *r, const NSArray *list) { return r->initWithArray(list); });
}

NSArray *arrayWithXMLData(Class receiver, const NSData *data) {
    NSArray *made = XAllocInstanceOf<NSArray>(receiver);
    return made ? XAutorelease(initWithXMLData(made, data)) : nil;
}

} // namespace XArrayCreation

/*
 * Serialises a property list to XML and initialises a data object of the requested class with the
 * resulting bytes.
 */
#include <Toolkit/XDataCreate.h>

#include <Toolkit/XClassAllocation.h>

#include <CoreFoundation/CFPropertyList.h>

namespace XDataCreate {

NSData *initWithPropertyList(NSData *receiver, const NSObject *propertyList) {
    if (!receiver) return nil;
    if (!propertyList) return rt::initFailed(receiver);
    rt::Owned<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(propertyList)));
    // Failure after allocation goes through initFailed, so the caller must use the returned value
    // and not its old receiver pointer.
    if (!xml) return rt::initFailed(receiver);
    return receiver->initWithData(XBridge<NSData>(xml.get()));
}

NSData *dataWithPropertyList(Class receiver, const NSObject *propertyList) {
    NSData *made = XAllocInstanceOf<NSData>(receiver);
    return made ? XAutorelease(initWithPropertyList(made, propertyList)) : nil;
}

} // namespace XDataCreate

// NSObject(XPropertyListObject): property lists and their XML text. The
// results are autoreleased, nil on failure.
#pragma once

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSString.h>

namespace XPropertyListObject {

// -propertyListCopyForMutability: a deep copy (CFPropertyListCreateDeepCopy).
id propertyListCopyForMutability(const NSObject *receiver, uint32_t mutability);
// -propertyListXMLString: the receiver as an XML property list.
NSString *propertyListXMLString(const NSObject *receiver);

} // namespace XPropertyListObject

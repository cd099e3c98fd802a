// NSString(XPropertyListString): the property list of an XML text.
#pragma once

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSString.h>

namespace XPropertyListString {

// -propertyListForMutability: autoreleased, nil when the text is not a
// property list.
id propertyListForMutability(const NSString *receiver, uint32_t mutability);

} // namespace XPropertyListString

// NSData(XDataCreate): a property list in its XML form.
#pragma once

#include <Foundation/NSData.h>

namespace XDataCreate {

// -initWithPropertyList: the receiver (alloc'd) holding the list's XML form,
// or nil (the receiver released) for nil or what is not a property list.
NSData *initWithPropertyList(NSData *receiver, const NSObject *propertyList);
// +dataWithPropertyList: autoreleased data of the class.
NSData *dataWithPropertyList(Class receiver, const NSObject *propertyList);

} // namespace XDataCreate

// NSObject(XObjectBasicProtocols).
#pragma once

#include <Foundation/NSNumber.h>

namespace XObjectBasicProtocols {

// -hashNumber: the receiver's hash as an unsigned 32-bit number; autoreleased.
NSNumber *hashNumber(const NSObject *receiver);

} // namespace XObjectBasicProtocols

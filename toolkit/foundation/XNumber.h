// NSNumber(XNumber): the shared Boolean numbers, kept by the retain pool.
// Not owned by the caller.
#pragma once

#include <Foundation/NSNumber.h>

namespace XNumber {

NSNumber *YESNumber();
NSNumber *NONumber();

} // namespace XNumber

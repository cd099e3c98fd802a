// NSUserDefaults (XUserDefaultsUIValue): a Boolean default as a cell state.
#pragma once

#include <Runtime/NSObject.h>

class NSString;
class NSUserDefaults;

namespace XUserDefaultsUIValue {

// 1 (on) when boolForKey: is YES, else 0 (off).
NSInteger cellStateForBoolKey(const NSUserDefaults *receiver, const NSString *key);

} // namespace XUserDefaultsUIValue

// NSUserDefaults(XUserDefaults): mutable deep copies of stored collections,
// and clearing the defaults.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSUserDefaults.h>

namespace XUserDefaults {

// -mutableArrayForKey: a deep copy with mutable containers and leaves of the
// array under the key (autoreleased), or a new empty mutable array.
NSMutableArray *mutableArrayForKey(const NSUserDefaults *receiver, const NSString *key);
// -mutableDictionaryForKey: the same for a dictionary.
NSMutableDictionary *mutableDictionaryForKey(const NSUserDefaults *receiver, const NSString *key);
// -removeAllObject: removes every key the defaults answer, then writes them
// out.
void removeAllObject(NSUserDefaults *receiver);

} // namespace XUserDefaults

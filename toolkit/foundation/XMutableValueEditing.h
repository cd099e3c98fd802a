// NSMutableDictionary(XMutableValueEditing): renaming, exchanging and
// removing entries, and numbers as keys. Nil keys change nothing.
#pragma once

#include <Foundation/NSDictionary.h>

#include <cstdint>

namespace XMutableValueEditing {

// -changeKey:toKey:replace: moves the value of the old key to the new key;
// without replace, a value already under the new key stops it. True when the
// value moved.
BOOL changeKey(NSMutableDictionary *receiver, id oldKey, id newKey, BOOL replace);
// -copyRemoveObjectForKey: the removed value with a reference for the caller,
// or nil.
id copyRemoveObjectForKey(NSMutableDictionary *receiver, id key);
// -exchangeObject:forKey: stores the new value (a nil one leaves the entry)
// and answers the previous one, autoreleased.
id exchangeObject(NSMutableDictionary *receiver, id object, id key);
// -objectForKey:withSpare: the stored value, or the spare after storing it;
// nil when there is neither.
id objectForKeyWithSpare(NSMutableDictionary *receiver, id key, id spare);
// -setObject:forNumber: stores a non-nil value under the number's decimal
// text.
void setObjectForNumber(NSMutableDictionary *receiver, id object, int32_t number);

} // namespace XMutableValueEditing

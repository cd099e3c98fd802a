// NSDictionary(XDictionaryValue): following a path of keys through nested
// dictionaries, and numbers as keys. Values are not owned by the caller.
#pragma once

#include <Foundation/NSDictionary.h>

#include <cstdarg>
#include <cstdint>

namespace XDictionaryValue {

// -objectForKeys: the keys after the first, nil-terminated. The value at the
// end of the path; nil when a key is missing or a value on the way does not
// answer objectForKey:. A nil first key gives the receiver.
//   XDictionaryValue::objectForKeys(settings, XSTR("Window"), XSTR("Frame"), nil)
id objectForKeys(const NSDictionary *receiver, id firstKey, ...);
// -objectForKeys:arguments: the same walk over an argument list.
id objectForKeysArguments(const NSDictionary *receiver, id firstKey, va_list arguments);
// -objectForKeyStrings: a nil-terminated array of keys; a null array gives
// nil, an empty one the receiver.
id objectForKeyStrings(const NSDictionary *receiver, const id *keys);
// -objectForNumber: the value under the number's decimal text ("-7"); nil on
// a caught exception (logged).
id objectForNumber(const NSDictionary *receiver, int32_t number);

} // namespace XDictionaryValue

// NSMutableString(XStringValueEdit): editing a mutable string in place.
// Lengths and indices count UTF-16 units.
#pragma once

#include <Foundation/NSString.h>

#include <Toolkit/XStringValueAnalyze.h>

#include <cstdint>

namespace XStringValueEdit {

// -empty
void empty(NSMutableString *receiver);
// -setUTF8String: nothing for null or text that is not UTF-8.
void setUTF8String(NSMutableString *receiver, const char *utf8);
// -setLength:withFillString: cut to the length, or filled up with copies of
// the fill string (nil or empty: a space), the last copy cut to fit.
void setLength(NSMutableString *receiver, uint32_t length, const NSString *fill);
// -deleteIfStartWith: / -deleteIfEndWith: true when the (non-empty) prefix or
// suffix was there and is deleted.
BOOL deleteIfStartWith(NSMutableString *receiver, const NSString *prefix);
BOOL deleteIfEndWith(NSMutableString *receiver, const NSString *suffix);
// -filterChracters: deletes every character one of whose UTF-8 bytes fails
// the test (for ASCII text: every byte that fails); true when anything was
// deleted. False, with no change, for a null test.
BOOL filterChracters(NSMutableString *receiver, XCharacterTest test);
// -deleteToSubstring: deletes everything through the first match and answers
// the text before it; nil, with no change, when there is no match.
NSString *deleteToSubstring(NSMutableString *receiver, const NSString *string);
// -find:andReplaceAll: replaces from the end towards the start, never
// searching a replacement again ("aaa", "aa" -> "b" gives "ab"); answers the
// number of replacements.
uint32_t findAndReplaceAll(NSMutableString *receiver, const NSString *target, const NSString *replacement);

} // namespace XStringValueEdit

// NSString(XStringValueAnalyze): searching, cutting, splitting into lines and
// testing characters; the receiver is not changed. Lengths and offsets count
// UTF-16 units; results are autoreleased.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <Toolkit/XFoundationTypes.h>

#include <cstdint>

// A character test of the system library's form (isxdigit, isalnum): the
// argument is one byte of the UTF-8 form as a signed char value.
typedef int (*XCharacterTest)(int);

namespace XStringValueAnalyze {

// -contains: / -contains:options: a nil or empty string is not found.
BOOL contains(const NSString *receiver, const NSString *string);
BOOL contains(const NSString *receiver, const NSString *string, NSUInteger options);
// -offsetAfterString: / -offsetAfterString:options: the offset just after the
// first match, or XNotFound.
uint32_t offsetAfterString(const NSString *receiver, const NSString *string);
uint32_t offsetAfterString(const NSString *receiver, const NSString *string, NSUInteger options);
// -substringAfterString:options: the text after the first match (empty when
// it ends the receiver), or nil.
NSString *substringAfterString(const NSString *receiver, const NSString *string, NSUInteger options);
// -devideAtIndex:front:back: mutable copies before and from the index; the
// outputs are not touched for a null output or an index past the end.
void devideAtIndex(const NSString *receiver, uint32_t index, NSString **front, NSString **back);
// -lines: the lines, split at "\r\n", "\r" and "\n"; a final line break
// gives an empty last line.
NSMutableArray *lines(const NSString *receiver);
// -find:andReplaceAllString: a mutable copy with every occurrence replaced.
NSMutableString *findAndReplaceAllString(const NSString *receiver, const NSString *target, const NSString *replacement);
// -stringBySetLength:withFillString: a mutable copy cut or filled to the
// length.
NSMutableString *stringBySetLength(const NSString *receiver, uint32_t length, const NSString *fill);
// -allChracterIs: every byte of the UTF-8 form passes (true for the empty
// string); false for a null test.
BOOL allChracterIs(const NSString *receiver, XCharacterTest test);
// -chractersFilteredString: a mutable copy without the characters that fail
// the test (unfiltered for a null test).
NSMutableString *chractersFilteredString(const NSString *receiver, XCharacterTest test);

} // namespace XStringValueAnalyze

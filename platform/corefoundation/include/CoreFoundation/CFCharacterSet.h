// CFCharacterSet: the C interface of NSCharacterSet / NSMutableCharacterSet
// (one object per set). Members are Unicode code points; the predefined sets
// follow the Unicode character database's general categories.
#pragma once

#include <CoreFoundation/CFBase.h>

typedef const struct __CFCharacterSet *CFCharacterSetRef;
typedef struct __CFCharacterSet *CFMutableCharacterSetRef;
typedef uint32_t UTF32Char;

typedef CFIndex CFCharacterSetPredefinedSet;
enum : CFIndex {
    kCFCharacterSetControl = 1,          // Cc, Cf
    kCFCharacterSetWhitespace,           // Zs and tab
    kCFCharacterSetWhitespaceAndNewline, // Z*, U+0009-U+000D, U+0085
    kCFCharacterSetDecimalDigit,         // Nd
    kCFCharacterSetLetter,               // L*, M*
    kCFCharacterSetLowercaseLetter,      // Ll
    kCFCharacterSetUppercaseLetter,      // Lu, Lt
    kCFCharacterSetNonBase,              // M*
    kCFCharacterSetDecomposable,         // a canonical decomposition
    kCFCharacterSetAlphaNumeric,         // L*, M*, N*
    kCFCharacterSetPunctuation,          // P*
    kCFCharacterSetIllegal,              // Cn
    kCFCharacterSetCapitalizedLetter,    // Lt
    kCFCharacterSetSymbol,               // S*
    kCFCharacterSetNewline,              // U+000A-U+000D, U+0085, U+2028, U+2029
};

CF_EXTERN_C_BEGIN
CF_EXPORT CFTypeID CFCharacterSetGetTypeID(void);
// Shared and never freed; null for an unknown set.
CF_EXPORT CFCharacterSetRef CFCharacterSetGetPredefined(CFCharacterSetPredefinedSet theSetIdentifier);
// The code points location ... location + length - 1; null for a range
// outside 0 ... 0x10FFFF.
CF_EXPORT CFCharacterSetRef CFCharacterSetCreateWithCharactersInRange(CFAllocatorRef alloc, CFRange theRange);
// The code points of the string (a surrogate pair counts as one).
CF_EXPORT CFCharacterSetRef CFCharacterSetCreateWithCharactersInString(CFAllocatorRef alloc, CFStringRef theString);
CF_EXPORT CFCharacterSetRef CFCharacterSetCreateCopy(CFAllocatorRef alloc, CFCharacterSetRef theSet);
CF_EXPORT CFCharacterSetRef CFCharacterSetCreateInvertedSet(CFAllocatorRef alloc, CFCharacterSetRef theSet);
CF_EXPORT CFMutableCharacterSetRef CFCharacterSetCreateMutable(CFAllocatorRef alloc);
CF_EXPORT CFMutableCharacterSetRef CFCharacterSetCreateMutableCopy(CFAllocatorRef alloc, CFCharacterSetRef theSet);

CF_EXPORT Boolean CFCharacterSetIsCharacterMember(CFCharacterSetRef theSet, UniChar theChar);
CF_EXPORT Boolean CFCharacterSetIsLongCharacterMember(CFCharacterSetRef theSet, UTF32Char theChar);
CF_EXPORT Boolean CFCharacterSetIsSupersetOfSet(CFCharacterSetRef theSet, CFCharacterSetRef theOtherset);

CF_EXPORT void CFCharacterSetAddCharactersInRange(CFMutableCharacterSetRef theSet, CFRange theRange);
CF_EXPORT void CFCharacterSetRemoveCharactersInRange(CFMutableCharacterSetRef theSet, CFRange theRange);
CF_EXPORT void CFCharacterSetAddCharactersInString(CFMutableCharacterSetRef theSet, CFStringRef theString);
CF_EXPORT void CFCharacterSetRemoveCharactersInString(CFMutableCharacterSetRef theSet, CFStringRef theString);
CF_EXPORT void CFCharacterSetUnion(CFMutableCharacterSetRef theSet, CFCharacterSetRef theOtherSet);
CF_EXPORT void CFCharacterSetIntersect(CFMutableCharacterSetRef theSet, CFCharacterSetRef theOtherSet);
CF_EXPORT void CFCharacterSetInvert(CFMutableCharacterSetRef theSet);
CF_EXTERN_C_END

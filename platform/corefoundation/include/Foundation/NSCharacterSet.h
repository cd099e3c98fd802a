// Character sets: immutable NSCharacterSet and NSMutableCharacterSet, the
// objects behind CFCharacterSetRef and CFMutableCharacterSetRef. A set is a
// sorted list of disjoint code-point ranges.
#pragma once

#include <CoreFoundation/CFCharacterSet.h>
#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <vector>

// Stores a set of code points as a list of ranges and offers membership tests, comparison and set
// algebra on it. The static helpers take and return plain range vectors, so lists can be combined
// before an object is built from them. The immutable class has no public way to change its list;
// the mutable subclass shares the same protected storage and edits it in place, and its setRanges
// passes the incoming list through normalized() first.
class NSString;
typedef uint16_t unichar;

// Both ends belong to the range, so a single code point has first equal to last and an empty range
// cannot be expressed. An NSRange with location 0x41 and length 26 therefore becomes first 0x41,
// last 0x5A.
struct X_EXPORT CodePointRange {
    UTF32Char first;
    UTF32Char last; // inclusive
};

class X_EXPORT NSCharacterSet : public NSObject {
    X_OBJECT(NSCharacterSet, NSObject)
  public:
    NSCharacterSet() = default;
    explicit NSCharacterSet(std::vector<CodePointRange> ranges);

    // The predefined sets: shared, never freed.
    static NSCharacterSet *controlCharacterSet();
    static NSCharacterSet *whitespaceCharacterSet();
    static NSCharacterSet *whitespaceAndNewlineCharacterSet();
    static NSCharacterSet *decimalDigitCharacterSet();
    static NSCharacterSet *letterCharacterSet();
    static NSCharacterSet *lowercaseLetterCharacterSet();
    static NSCharacterSet *uppercaseLetterCharacterSet();
    static NSCharacterSet *nonBaseCharacterSet();
    static NSCharacterSet *decomposableCharacterSet();
    static NSCharacterSet *alphanumericCharacterSet();
    static NSCharacterSet *punctuationCharacterSet();
    static NSCharacterSet *illegalCharacterSet();
    static NSCharacterSet *capitalizedLetterCharacterSet();
    static NSCharacterSet *symbolCharacterSet();
    static NSCharacterSet *newlineCharacterSet();
    // Null for an unknown identifier.
    static NSCharacterSet *predefined(CFCharacterSetPredefinedSet identifier);

    // Autoreleased.
    static NSCharacterSet *characterSetWithCharactersInString(const NSString *string);
    // Code points range.location ... NSMaxRange(range) - 1, cut at 0x10FFFF.
    static NSCharacterSet *characterSetWithRange(NSRange range);
    NSCharacterSet *invertedSet() const;

    // Widens one UTF-16 unit, so a character above 0xFFFF cannot be tested here: U+1F600 would
    // arrive as the separate surrogates 0xD83D and 0xDE00. Pass the whole code point to
    // longCharacterIsMember instead.
    BOOL characterIsMember(unichar c) const { return longCharacterIsMember(c); }
    BOOL longCharacterIsMember(UTF32Char c) const;
    BOOL isSupersetOfSet(const NSCharacterSet *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    id copy() const override;
    id mutableCopy() const override;

    // Refers to the set's own storage, not a snapshot: changing a mutable set can invalidate
    // iterators and element references taken from it.
    const std::vector<CodePointRange> &ranges() const { return ranges_; }
    // Sorts and merges overlapping or touching ranges.
    static std::vector<CodePointRange> normalized(std::vector<CodePointRange> ranges);
    static std::vector<CodePointRange> inverted(const std::vector<CodePointRange> &ranges);
    static std::vector<CodePointRange> intersection(const std::vector<CodePointRange> &a,
                                                    const std::vector<CodePointRange> &b);
    // The code points of a string, as ranges.
    static std::vector<CodePointRange> rangesOfString(const NSString *string);

  protected:
    ~NSCharacterSet() override = default;
    std::vector<CodePointRange> ranges_;
};

class X_EXPORT NSMutableCharacterSet : public NSCharacterSet {
    X_OBJECT(NSMutableCharacterSet, NSCharacterSet)
  public:
    NSMutableCharacterSet() = default;
    explicit NSMutableCharacterSet(std::vector<CodePointRange> ranges) : NSCharacterSet(std::move(ranges)) {}
    static NSMutableCharacterSet *characterSet();

    id copy() const override;
    void addCharactersInRange(NSRange range);
    void removeCharactersInRange(NSRange range);
    void addCharactersInString(const NSString *string);
    void removeCharactersInString(const NSString *string);
    void formUnionWithCharacterSet(const NSCharacterSet *other);
    void formIntersectionWithCharacterSet(const NSCharacterSet *other);
    void invert();
    // The argument is taken by value, so passing this set's own ranges() works on a copy while
    // ranges_ is replaced.
    void setRanges(std::vector<CodePointRange> ranges) { ranges_ = normalized(std::move(ranges)); }

  protected:
    ~NSMutableCharacterSet() override = default;
};

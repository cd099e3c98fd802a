// Strings: immutable NSString and NSMutableString, the objects behind
// CFStringRef and CFMutableStringRef. Characters are UTF-16 units.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <atomic>
#include <cstdarg>
#include <string>
#include <string_view>

class NSArray;
class NSCharacterSet;
class NSData;
class NSError;
typedef uint16_t unichar;
typedef NSUInteger NSStringEncoding;

enum : NSStringEncoding {
    NSASCIIStringEncoding = 1,
    NSNEXTSTEPStringEncoding = 2,
    NSJapaneseEUCStringEncoding = 3,
    NSUTF8StringEncoding = 4,
    NSISOLatin1StringEncoding = 5,
    NSSymbolStringEncoding = 6,
    NSNonLossyASCIIStringEncoding = 7,
    NSShiftJISStringEncoding = 8,
    NSISOLatin2StringEncoding = 9,
    NSUnicodeStringEncoding = 10,
    NSWindowsCP1251StringEncoding = 11,
    NSWindowsCP1252StringEncoding = 12,
    NSWindowsCP1253StringEncoding = 13,
    NSWindowsCP1254StringEncoding = 14,
    NSWindowsCP1250StringEncoding = 15,
    NSISO2022JPStringEncoding = 21,
    NSMacOSRomanStringEncoding = 30,
    NSUTF16StringEncoding = NSUnicodeStringEncoding,
    NSUTF16BigEndianStringEncoding = 0x90000100,
    NSUTF16LittleEndianStringEncoding = 0x94000100,
    NSUTF32StringEncoding = 0x8c000100,
    NSUTF32BigEndianStringEncoding = 0x98000100,
    NSUTF32LittleEndianStringEncoding = 0x9c000100,
};

// The comparison options (the same bits as CoreFoundation's 1, 2, 4, 8, 64).
enum : NSUInteger {
    NSCaseInsensitiveSearch = 1,
    NSLiteralSearch = 2,
    NSBackwardsSearch = 4,
    NSAnchoredSearch = 8,
    NSNumericSearch = 64,
};

class X_EXPORT NSString : public NSObject {
    X_OBJECT(NSString, NSObject)
  public:
    NSString() = default;
    explicit NSString(std::u16string units) : units_(std::move(units)) {}

    // Class constructors: autoreleased, nil on failure.
    static NSString *string();
    static NSString *stringWithString(const NSString *s);
    static NSString *stringWithUTF8String(const char *utf8);
    static NSString *stringWithCString(const char *s, NSStringEncoding enc);
    static NSString *stringWithCharacters(const unichar *chars, NSUInteger length);
    // printf conversions plus %@ (an object's description, "(null)" for nil).
    static NSString *stringWithFormat(const NSString *format, ...);
    static NSString *stringWithFormat(const char *utf8Format, ...);
    static NSString *pathWithComponents(const NSArray *components);
    // The file's bytes in the encoding; nil when it cannot be read or the
    // bytes are not valid in the encoding (error, when given, is set to nil).
    static NSString *stringWithContentsOfFile(const NSString *path, NSStringEncoding enc, NSError **error = nullptr);

    // Encodings: the available ones (zero-terminated, static), a readable
    // name of one (autoreleased, nil when unknown) and the encoding of C
    // strings given without one (Mac Roman, as the system encoding).
    static const NSStringEncoding *availableStringEncodings();
    static NSString *localizedNameOfStringEncoding(NSStringEncoding enc);
    static NSStringEncoding defaultCStringEncoding();

    // init methods: the receiver (owned by the caller) or nil, the receiver
    // released, on failure.
    NSString *initWithUTF8String(const char *utf8);
    NSString *initWithCString(const char *s, NSStringEncoding enc);
    NSString *initWithCString(const char *s) { return initWithCString(s, defaultCStringEncoding()); }
    NSString *initWithContentsOfFile(const NSString *path, NSStringEncoding enc, NSError **error = nullptr);
    NSString *initWithCharacters(const unichar *chars, NSUInteger length);
    NSString *initWithBytes(const void *bytes, NSUInteger length, NSStringEncoding enc);
    NSString *initWithData(const NSData *data, NSStringEncoding enc);
    NSString *initWithString(const NSString *s);
    NSString *initWithFormat(const NSString *format, ...);
    NSString *initWithFormatArguments(const NSString *format, va_list args);

    // Access.
    NSUInteger length() const { return units_.size(); }
    // Raises NSRangeException beyond the end.
    unichar characterAtIndex(NSUInteger index) const;
    void getCharacters(unichar *buffer, NSRange range) const;
    // Inner pointers valid as long as the string lives unchanged; UTF8String
    // of a string holding a lone surrogate gives the replacement character.
    const char *UTF8String() const;
    const char *cStringUsingEncoding(NSStringEncoding enc) const; // null when it cannot convert
    BOOL getCString(char *buffer, NSUInteger maxLength, NSStringEncoding enc) const;
    NSData *dataUsingEncoding(NSStringEncoding enc, BOOL allowLossyConversion = NO) const;
    BOOL canBeConvertedToEncoding(NSStringEncoding enc) const;
    NSUInteger lengthOfBytesUsingEncoding(NSStringEncoding enc) const;
    // Writes the text in the encoding; NO when it cannot be converted or
    // written. Without an encoding: the default C string encoding when it
    // holds every character, else UTF-16 with a byte-order mark.
    BOOL writeToFile(const NSString *path, BOOL atomically, NSStringEncoding enc, NSError **error = nullptr) const;
    BOOL writeToFile(const NSString *path, BOOL atomically) const;
    const std::u16string &units() const { return units_; }
    std::string utf8() const; // convenience for C++ callers

    // Comparison and search.
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    id copy() const override;
    id mutableCopy() const override;
    BOOL isEqualToString(const NSString *other) const;
    NSComparisonResult compare(const NSString *other) const { return compare(other, 0); }
    NSComparisonResult compare(const NSString *other, NSUInteger options) const;
    NSComparisonResult compare(const NSString *other, NSUInteger options, NSRange range) const;
    NSComparisonResult caseInsensitiveCompare(const NSString *other) const;
    // Without locale data these compare as compare: and caseInsensitiveCompare:.
    NSComparisonResult localizedCompare(const NSString *other) const { return compare(other, 0); }
    NSComparisonResult localizedCaseInsensitiveCompare(const NSString *other) const {
        return compare(other, NSCaseInsensitiveSearch);
    }
    BOOL hasPrefix(const NSString *prefix) const;
    BOOL hasSuffix(const NSString *suffix) const;
    // {NSNotFound, 0} when absent.
    NSRange rangeOfString(const NSString *s, NSUInteger options = 0) const;
    NSRange rangeOfString(const NSString *s, NSUInteger options, NSRange range) const;

    // Character sets. A surrogate pair is tested as one character. Options:
    // NSBackwardsSearch, NSAnchoredSearch; a range outside the string raises
    // NSRangeException.
    NSRange rangeOfCharacterFromSet(const NSCharacterSet *set, NSUInteger options = 0) const;
    NSRange rangeOfCharacterFromSet(const NSCharacterSet *set, NSUInteger options, NSRange range) const;
    // Autoreleased: without the set's characters at both ends.
    NSString *stringByTrimmingCharactersInSet(const NSCharacterSet *set) const;
    // Autoreleased: the pieces between characters of the set (empty pieces
    // included).
    NSArray *componentsSeparatedByCharactersInSet(const NSCharacterSet *set) const;
    // Composed character sequences: a base character with its combining
    // marks, variation selectors and emoji modifiers, characters joined by
    // ZERO WIDTH JOINER, a surrogate pair, a pair of regional indicators, or
    // CR LF. An index past the end raises NSRangeException.
    NSRange rangeOfComposedCharacterSequenceAtIndex(NSUInteger index) const;
    NSRange rangeOfComposedCharacterSequencesForRange(NSRange range) const;

    // Derived strings, autoreleased.
    NSString *substringFromIndex(NSUInteger from) const;
    NSString *substringToIndex(NSUInteger to) const;
    NSString *substringWithRange(NSRange range) const;
    NSString *stringByAppendingString(const NSString *s) const;
    NSString *stringByAppendingFormat(const NSString *format, ...) const;
    NSString *stringByReplacingOccurrencesOfString(const NSString *target, const NSString *replacement) const;
    NSString *lowercaseString() const;
    NSString *uppercaseString() const;
    NSArray *componentsSeparatedByString(const NSString *separator) const;
    int intValue() const;
    NSInteger integerValue() const;
    long long longLongValue() const;
    double doubleValue() const;
    BOOL boolValue() const;

    // Paths (POSIX, "/" separated).
    NSString *lastPathComponent() const;
    NSString *pathExtension() const;
    NSString *stringByDeletingPathExtension() const;
    NSString *stringByDeletingLastPathComponent() const;
    NSString *stringByAppendingPathComponent(const NSString *component) const;
    NSString *stringByAppendingPathExtension(const NSString *ext) const; // nil when it cannot
    NSString *stringByExpandingTildeInPath() const;
    NSString *stringByAbbreviatingWithTildeInPath() const;
    NSString *stringByStandardizingPath() const;
    NSString *stringByResolvingSymlinksInPath() const;
    NSArray *pathComponents() const;
    BOOL isAbsolutePath() const;
    // The path's bytes for the file system. Names are bytes: what is not
    // valid UTF-8 in a name travels through a string as U+DC80..U+DCFF, one
    // per byte, and comes back as the same bytes (docs/filenames.md).
    const char *fileSystemRepresentation() const;
    // Autoreleased: the string of a file-system name or path (never nil for
    // bytes; nil for a null pointer).
    static NSString *stringWithFileSystemRepresentation(const char *bytes, NSUInteger length);
    // C++ conveniences of the two.
    static NSString *stringWithFileSystemPath(std::string_view bytes);
    std::string fileSystemPath() const;

    // C++ conveniences: autoreleased strings of units or UTF-8 (nil when the
    // bytes are not valid UTF-8).
    static NSString *stringWithUnits(std::u16string units);
    static NSString *stringWithUTF8(std::string_view utf8);
    // An immortal string of a C string literal (see XSTR).
    static NSString *makeConstant(const char *literal);
    // The receiver's text in a CoreFoundation encoding, kept with the string
    // (so the pointer lives as long as the string does, unchanged); null when
    // the encoding cannot hold every character.
    const std::string *cachedBytes(uint32_t cfEncoding) const;

  protected:
    ~NSString() override;
    void invalidateCaches() const;
    std::u16string units_;

  private:
    struct Cached;
    mutable std::atomic<Cached *> caches_{nullptr};
};

class X_EXPORT NSMutableString : public NSString {
    X_OBJECT(NSMutableString, NSString)
  public:
    NSMutableString() = default;
    explicit NSMutableString(std::u16string units) : NSString(std::move(units)) {}
    static NSMutableString *string();
    static NSMutableString *stringWithCapacity(NSUInteger capacity);
    static NSMutableString *stringWithString(const NSString *s);
    NSMutableString *initWithCapacity(NSUInteger capacity);

    id copy() const override;
    void appendString(const NSString *s);
    void appendFormat(const NSString *format, ...);
    void appendCharacters(const unichar *chars, NSUInteger length);
    void setString(const NSString *s);
    // The range must lie inside the string; otherwise NSRangeException.
    void replaceCharactersInRange(NSRange range, const NSString *s);
    void deleteCharactersInRange(NSRange range);
    void insertString(const NSString *s, NSUInteger index);
    NSUInteger replaceOccurrencesOfString(const NSString *target, const NSString *replacement, NSUInteger options,
                                          NSRange searchRange);
    std::u16string &mutableUnits() {
        invalidateCaches();
        return units_;
    }

  protected:
    ~NSMutableString() override = default;
};

// @"literal": one immortal string per call site. Text that is not UTF-8 is
// read as Mac Roman.
#define XSTR(literal)                                                                                                  \
    ([]() -> NSString * {                                                                                              \
        static NSString *s = NSString::makeConstant(literal);                                                          \
        return s;                                                                                                      \
    }())
#define CFSTR(literal) (reinterpret_cast<CFStringRef>(static_cast<NSObject *>(XSTR(literal))))

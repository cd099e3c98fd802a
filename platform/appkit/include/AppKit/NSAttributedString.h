// Attributed strings: text with a dictionary of attributes on every
// character, kept as runs. RTF and RTFD in and out go through the text
// system's codec (see docs/rtf.md for what it reads and writes).
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <string_view>
#include <vector>

class NSData;
class NSDictionary;
class NSMutableString;
class NSString;

// Attribute names.
X_EXPORT extern NSString *const NSFontAttributeName;               // NSFont
X_EXPORT extern NSString *const NSForegroundColorAttributeName;    // NSColor
X_EXPORT extern NSString *const NSBackgroundColorAttributeName;    // NSColor
X_EXPORT extern NSString *const NSUnderlineStyleAttributeName;     // NSNumber, 0 none, 1 single
X_EXPORT extern NSString *const NSStrikethroughStyleAttributeName; // NSNumber, 0 none, 1 single
X_EXPORT extern NSString *const NSSuperscriptAttributeName;        // NSNumber, 1 up, -1 down
X_EXPORT extern NSString *const NSParagraphStyleAttributeName;     // NSParagraphStyle
X_EXPORT extern NSString *const NSAttachmentAttributeName;         // NSTextAttachment

// Document attributes: the type the text was read from.
X_EXPORT extern NSString *const NSDocumentTypeDocumentAttribute;
X_EXPORT extern NSString *const NSRTFTextDocumentType;   // "NSRTF"
X_EXPORT extern NSString *const NSRTFDTextDocumentType;  // "NSRTFD"
X_EXPORT extern NSString *const NSPlainTextDocumentType; // "NSPlainText"

enum : NSInteger { NSUnderlineStyleNone = 0, NSUnderlineStyleSingle = 1 };

class X_EXPORT NSAttributedString : public NSObject {
    X_OBJECT(NSAttributedString, NSObject)
  public:
    NSAttributedString();

    // init methods: the receiver (owned by the caller) or nil, the receiver
    // released, on failure. documentAttributes, when given, receives an
    // autoreleased dictionary with NSDocumentTypeDocumentAttribute.
    NSAttributedString *initWithString(const NSString *string);
    NSAttributedString *initWithString(const NSString *string, const NSDictionary *attributes);
    NSAttributedString *initWithAttributedString(const NSAttributedString *other);
    // RTF bytes; nil when they are not RTF.
    NSAttributedString *initWithRTF(const NSData *rtf, NSDictionary **documentAttributes);
    // An RTF file, an RTFD package (a folder with TXT.rtf) or plain text;
    // nil when it cannot be read.
    NSAttributedString *initWithPath(const NSString *path, NSDictionary **documentAttributes);

    NSString *string() const;
    NSUInteger length() const;
    // The attributes of the character at index (never nil) and the range of
    // characters around it that have the same; NSRangeException past the end.
    NSDictionary *attributesAtIndex(NSUInteger index, NSRange *effectiveRange) const;
    id attributeAtIndex(const NSString *name, NSUInteger index, NSRange *effectiveRange) const;
    // Autoreleased; NSRangeException for a range outside the string.
    NSAttributedString *attributedSubstringFromRange(NSRange range) const;
    // The range as RTF (autoreleased); pictures go inline.
    NSData *RTFFromRange(NSRange range, const NSDictionary *documentAttributes) const;
    // Writes an RTFD package (path ends in ".rtfd") or an RTF file;
    // atomically: written beside, then swapped in whole.
    BOOL writeRTFDToFile(const NSString *path, BOOL atomically) const;

    BOOL isEqualToAttributedString(const NSAttributedString *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    id copy() const override;
    id mutableCopy() const override;

  protected:
    ~NSAttributedString() override;
    struct Run {
        NSUInteger length;
        rt::Owned<NSDictionary *> attributes;
    };
    void checkRange(NSRange range, const char *method) const;
    void adopt(const NSAttributedString *other);
    // A run boundary at index; answers the run that starts there.
    size_t splitAt(NSUInteger index);
    void coalesce();
    // The run holding index, from a remembered position so that a scan from
    // start to end looks each run up once; answers the run's start too.
    size_t runAt(NSUInteger index, NSUInteger *start) const;
    void edited() { hintRun_ = hintStart_ = 0; }
    rt::Owned<NSMutableString *> string_;
    std::vector<Run> runs_;
    mutable size_t hintRun_ = 0;
    mutable NSUInteger hintStart_ = 0;
};

class X_EXPORT NSMutableAttributedString : public NSAttributedString {
    X_OBJECT(NSMutableAttributedString, NSAttributedString)
  public:
    NSMutableAttributedString() = default;

    // The new characters take the attributes of the first replaced one, or
    // (for an empty range) of the character before, else the one after.
    virtual void replaceCharactersInRange(NSRange range, const NSString *string);
    virtual void replaceCharactersInRange(NSRange range, const NSAttributedString *string);
    virtual void setAttributes(const NSDictionary *attributes, NSRange range);
    void addAttribute(const NSString *name, id value, NSRange range);
    void addAttributes(const NSDictionary *attributes, NSRange range);
    void removeAttribute(const NSString *name, NSRange range);
    void appendAttributedString(const NSAttributedString *string);
    void insertAttributedString(const NSAttributedString *string, NSUInteger index);
    void deleteCharactersInRange(NSRange range);
    void setAttributedString(const NSAttributedString *string);
    // C++ convenience: appends units with the attributes (copied), in
    // constant time; for building long strings run by run.
    void appendUnits(std::u16string_view units, const NSDictionary *attributes);
    virtual void beginEditing() {}
    virtual void endEditing() {}

  protected:
    ~NSMutableAttributedString() override = default;

  private:
    template <class F> void editAttributes(NSRange range, F &&edit);
};

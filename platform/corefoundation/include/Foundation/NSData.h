// Byte buffers: immutable NSData and NSMutableData, the objects behind
// CFDataRef and CFMutableDataRef.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFData.h>
#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <cstdint>
#include <string>
#include <vector>

class NSString;
class NSURL;

class X_EXPORT NSData : public NSObject {
    X_OBJECT(NSData, NSObject)
  public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Class constructors: autoreleased; nil on failure.
    static NSData *data();
    static NSData *dataWithBytes(const void *bytes, NSUInteger length);
    // The bytes are copied; with freeWhenDone the buffer is freed (free()) at once.
    static NSData *dataWithBytesNoCopy(void *bytes, NSUInteger length, BOOL freeWhenDone = YES);
    static NSData *dataWithData(const NSData *other);
    static NSData *dataWithContentsOfFile(const NSString *path);
    // File URLs only: any other scheme answers nil without touching the
    // network.
    static NSData *dataWithContentsOfURL(const NSURL *url);

    NSData *init() { return this; }
    NSData *initWithBytes(const void *bytes, NSUInteger length);
    NSData *initWithBytesNoCopy(void *bytes, NSUInteger length, BOOL freeWhenDone = YES);
    NSData *initWithData(const NSData *other);
    // Nil (the receiver released) when the file cannot be read.
    NSData *initWithContentsOfFile(const NSString *path);
    NSData *initWithContentsOfURL(const NSURL *url);
    // Atomically: written to a temporary file beside it, then renamed.
    BOOL writeToFile(const NSString *path, BOOL atomically) const;

    NSUInteger length() const { return bytes_.size(); }
    // Null for empty data.
    const void *bytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    void getBytes(void *buffer, NSUInteger length) const;
    // Raises NSRangeException for a range outside the data.
    void getBytes(void *buffer, NSRange range) const;
    NSData *subdataWithRange(NSRange range) const;
    BOOL isEqualToData(const NSData *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    // "<0001ff02 0a>": hex, a space after every four bytes.
    NSString *description() const override;
    id copy() const override;
    id mutableCopy() const override;

    const std::vector<uint8_t> &storage() const { return bytes_; }
    // Raises NSRangeException unless the range lies inside the data.
    void checkRange(NSRange range, const char *method) const;

  protected:
    ~NSData() override = default;
    std::vector<uint8_t> bytes_;
};

class X_EXPORT NSMutableData : public NSData {
    X_OBJECT(NSMutableData, NSData)
  public:
    NSMutableData() = default;
    explicit NSMutableData(std::vector<uint8_t> bytes) : NSData(std::move(bytes)) {}
    static NSMutableData *data();
    static NSMutableData *dataWithCapacity(NSUInteger capacity);
    static NSMutableData *dataWithLength(NSUInteger length);
    static NSMutableData *dataWithBytes(const void *bytes, NSUInteger length);
    static NSMutableData *dataWithData(const NSData *other);
    static NSMutableData *dataWithContentsOfFile(const NSString *path);
    NSMutableData *init() { return this; }
    NSMutableData *initWithCapacity(NSUInteger capacity);
    NSMutableData *initWithLength(NSUInteger length);

    id copy() const override;
    // Null for empty data.
    void *mutableBytes() { return bytes_.empty() ? nullptr : bytes_.data(); }
    void appendBytes(const void *bytes, NSUInteger length);
    void appendData(const NSData *other);
    // New bytes are zero.
    void setLength(NSUInteger length) { bytes_.resize(length, 0); }
    void increaseLengthBy(NSUInteger extraLength) { bytes_.resize(bytes_.size() + extraLength, 0); }
    // The range must start inside the data or at its end (otherwise
    // NSRangeException). Writes range.length bytes, growing the data when
    // the range reaches past its end.
    void replaceBytesInRange(NSRange range, const void *bytes);
    // Replaces the bytes of the range (cut at the end of the data) with
    // `length` bytes.
    void replaceBytesInRange(NSRange range, const void *bytes, NSUInteger length);
    void resetBytesInRange(NSRange range);
    void setData(const NSData *other);
    std::vector<uint8_t> &mutableStorage() { return bytes_; }

  protected:
    ~NSMutableData() override = default;
};

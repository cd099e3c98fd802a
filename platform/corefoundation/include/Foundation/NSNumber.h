// Values and numbers: NSValue, NSNumber (the object behind CFNumberRef) and
// CFBoolean, the class of the two shared Boolean numbers.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSRange.h>
#include <Runtime/XClass.h>

#include <string>

// A value of any plain type, kept as bytes with its type code.
class X_EXPORT NSValue : public NSObject {
    X_OBJECT(NSValue, NSObject)
  public:
    NSValue() = default;
    // Autoreleased.
    static NSValue *valueWithBytes(const void *value, const char *objCType);
    static NSValue *valueWithPointer(const void *pointer);
    static NSValue *valueWithNonretainedObject(id object);
    static NSValue *valueWithRange(NSRange range);
    NSValue *initWithBytes(const void *value, const char *objCType);

    virtual const char *objCType() const { return type_.c_str(); }
    virtual void getValue(void *buffer) const;
    void *pointerValue() const;
    id nonretainedObjectValue() const { return static_cast<id>(pointerValue()); }
    NSRange rangeValue() const;
    BOOL isEqualToValue(const NSValue *other) const { return isEqual(other); }
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    id copy() const override { return const_cast<NSValue *>(this)->retain(); }

  protected:
    ~NSValue() override = default;
    std::string type_;
    std::string bytes_;
};

class X_EXPORT NSNumber : public NSValue {
    X_OBJECT(NSNumber, NSValue)
  public:
    NSNumber() = default;

    // Autoreleased (numberWithBool: answers the shared kCFBooleanTrue/False).
    static NSNumber *numberWithBool(BOOL value);
    static NSNumber *numberWithChar(char value);
    static NSNumber *numberWithUnsignedChar(unsigned char value);
    static NSNumber *numberWithShort(short value);
    static NSNumber *numberWithUnsignedShort(unsigned short value);
    static NSNumber *numberWithInt(int value);
    static NSNumber *numberWithUnsignedInt(unsigned int value);
    static NSNumber *numberWithLong(long value);
    static NSNumber *numberWithUnsignedLong(unsigned long value);
    static NSNumber *numberWithLongLong(long long value);
    static NSNumber *numberWithUnsignedLongLong(unsigned long long value);
    static NSNumber *numberWithInteger(NSInteger value);
    static NSNumber *numberWithUnsignedInteger(NSUInteger value);
    static NSNumber *numberWithFloat(float value);
    static NSNumber *numberWithDouble(double value);

    // init methods: owned. initWithBool: releases the receiver and answers the
    // shared Boolean number.
    NSNumber *initWithBool(BOOL value);
    NSNumber *initWithChar(char value);
    NSNumber *initWithUnsignedChar(unsigned char value);
    NSNumber *initWithShort(short value);
    NSNumber *initWithUnsignedShort(unsigned short value);
    NSNumber *initWithInt(int value);
    NSNumber *initWithUnsignedInt(unsigned int value);
    NSNumber *initWithLong(long value);
    NSNumber *initWithUnsignedLong(unsigned long value);
    NSNumber *initWithLongLong(long long value);
    NSNumber *initWithUnsignedLongLong(unsigned long long value);
    NSNumber *initWithInteger(NSInteger value);
    NSNumber *initWithUnsignedInteger(NSUInteger value);
    NSNumber *initWithFloat(float value);
    NSNumber *initWithDouble(double value);

    // Conversions as C casts do (floating values are truncated).
    BOOL boolValue() const;
    char charValue() const { return static_cast<char>(longLongValue()); }
    unsigned char unsignedCharValue() const { return static_cast<unsigned char>(unsignedLongLongValue()); }
    short shortValue() const { return static_cast<short>(longLongValue()); }
    unsigned short unsignedShortValue() const { return static_cast<unsigned short>(unsignedLongLongValue()); }
    int intValue() const { return static_cast<int>(longLongValue()); }
    unsigned int unsignedIntValue() const { return static_cast<unsigned int>(unsignedLongLongValue()); }
    long longValue() const { return static_cast<long>(longLongValue()); }
    unsigned long unsignedLongValue() const { return static_cast<unsigned long>(unsignedLongLongValue()); }
    long long longLongValue() const;
    unsigned long long unsignedLongLongValue() const;
    NSInteger integerValue() const { return longValue(); }
    NSUInteger unsignedIntegerValue() const { return unsignedLongValue(); }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;
    // Autoreleased decimal text: "1", "-7", "2.5".
    NSString *stringValue() const;

    // Compares values across integer and floating kinds; a Boolean counts as
    // 0 or 1. Raises NSInvalidArgumentException for a nil argument.
    NSComparisonResult compare(const NSNumber *other) const;
    BOOL isEqualToNumber(const NSNumber *other) const;
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override { return stringValue(); }
    const char *objCType() const override;
    void getValue(void *buffer) const override;
    id copy() const override { return const_cast<NSNumber *>(this)->retain(); }

    // The stored form behind CFNumber.
    enum class Kind : uint8_t { Signed, Unsigned, Float };
    Kind kind() const { return kind_; }
    CFNumberType numberType() const { return cfType_; }
    bool isBoolean() const;
    // Raw stored values (the one matching kind()).
    long long signedStorage() const { return i_; }
    unsigned long long unsignedStorage() const { return u_; }
    double floatStorage() const { return d_; }

    // Makes an owned number of the CFNumber type from the value it points at;
    // null for an unknown type.
    static NSNumber *create(CFNumberType type, const void *value);

  protected:
    ~NSNumber() override = default;
    // The value, the CoreFoundation type it was made with and its
    // Objective-C type code.
    void setSigned(long long v, CFNumberType t, char code);
    void setUnsigned(unsigned long long v, CFNumberType t, char code);
    void setFloat(double v, CFNumberType t, char code);
    Kind kind_ = Kind::Signed;
    char code_ = 'i';
    CFNumberType cfType_ = kCFNumberSInt32Type;
    union {
        long long i_ = 0;
        unsigned long long u_;
        double d_;
    };
};

// The class of kCFBooleanTrue and kCFBooleanFalse.
class X_EXPORT CFBoolean : public NSNumber {
    X_OBJECT_NOALLOC(CFBoolean, NSNumber)
  public:
    explicit CFBoolean(bool value);
    // The two shared, never freed objects.
    static CFBoolean *trueValue();
    static CFBoolean *falseValue();
    bool value() const { return i_ != 0; }
    void dealloc() override {}

  protected:
    ~CFBoolean() override = default;
};

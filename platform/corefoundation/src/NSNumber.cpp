/*
 * Boxes raw bytes with a type code as NSValue, and numbers as NSNumber, which keeps one of three
 * forms: signed, unsigned or floating. The setters choose the form and record the original type
 * beside it, the accessors convert on request, and comparison and hashing look at the numeric
 * value alone. The unsigned form is used only for values too large for a signed 64-bit integer,
 * and several methods rely on that. CFBoolean is a number with two shared instances.
 */
#include <Foundation/NSNumber.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

X_IMPLEMENT_CLASS(NSValue, NSObject, X_METHOD("pointerValue", &NSValue::pointerValue))
X_IMPLEMENT_CLASS(NSNumber, NSValue, X_METHOD("compare:", &NSNumber::compare),
                  X_METHOD("isEqualToNumber:", &NSNumber::isEqualToNumber), X_METHOD("boolValue", &NSNumber::boolValue),
                  X_METHOD("intValue", &NSNumber::intValue), X_METHOD("doubleValue", &NSNumber::doubleValue),
                  X_METHOD("stringValue", &NSNumber::stringValue), X_TYPE_ID(cfvalue::kTypeNumber))
X_IMPLEMENT_CLASS(CFBoolean, NSNumber, X_TYPE_ID(cfvalue::kTypeBoolean))

// ---- NSValue ----

namespace {
// Size of a value of the type code, 0 when unknown.
size_t sizeOfType(const char *type) {
    // Only the first character counts, except for structures. For those starting with {?= the
    // decimal digits that follow are read as the size, so {?=16} gives 16.
    if (!type || !*type) return 0;
    switch (type[0]) {
    case 'c':
    case 'C':
    case 'B':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'i':
    case 'I':
    case 'f':
        return 4;
    case 'l':
    case 'L':
        return sizeof(long);
    case 'q':
    case 'Q':
    case 'd':
        return 8;
    case '*':
    case '@':
    case ':':
    case '#':
    case '^':
        return sizeof(void *);
    case '{': {
        if (std::strcmp(type, "{_NSRange=QQ}") == 0) return sizeof(NSRange);
        if (std::strncmp(type, "{?=", 3) == 0) return static_cast<size_t>(std::strtoul(type + 3, nullptr, 10));
        return 0;
    }
    default:
        return 0;
    }
}
} // namespace

NSValue *NSValue::valueWithBytes(const void *value, const char *objCType) {
    return XAutorelease(alloc()->initWithBytes(value, objCType));
}
NSValue *NSValue::valueWithPointer(const void *pointer) { return valueWithBytes(&pointer, "^v"); }
NSValue *NSValue::valueWithNonretainedObject(id object) { return valueWithBytes(&object, "@"); }
NSValue *NSValue::valueWithRange(NSRange range) { return valueWithBytes(&range, "{_NSRange=QQ}"); }

// A null type code makes the initialiser fail. With an unknown one the type is kept but no bytes
// are, so getValue then writes nothing.
NSValue *NSValue::initWithBytes(const void *value, const char *objCType) {
    if (!objCType) return rt::initFailed(this);
    type_ = objCType;
    size_t n = sizeOfType(objCType);
    if (value && n) bytes_.assign(static_cast<const char *>(value), n);
    return this;
}

// Copies the stored size without knowing the room in buffer, so the caller must provide enough for
// the type.
void NSValue::getValue(void *buffer) const {
    if (buffer && !bytes_.empty()) std::memcpy(buffer, bytes_.data(), bytes_.size());
}

void *NSValue::pointerValue() const {
    void *p = nullptr;
    // Only the size is checked, not the type code; any other size gives null.
    if (bytes_.size() == sizeof p) std::memcpy(&p, bytes_.data(), sizeof p);
    return p;
}

NSRange NSValue::rangeValue() const {
    NSRange r{0, 0};
    if (bytes_.size() == sizeof r) std::memcpy(&r, bytes_.data(), sizeof r);
    return r;
}

BOOL NSValue::isEqual(const NSObject *other) const {
    const NSValue *v = XCast<NSValue>(other);
    // NSNumber inherits from NSValue but keeps its value in other fields, so comparing type_ and
    // bytes_ would say nothing about it.
    if (!v || XCast<NSNumber>(v)) return NO;
    return v->type_ == type_ && v->bytes_ == bytes_;
}

// Leaves out the type code. Equal values have equal bytes, so they still hash alike.
NSUInteger NSValue::hash() const { return std::hash<std::string>()(bytes_); }

NSString *NSValue::description() const {
    std::string hex = "<";
    char buf[4];
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // A space goes before every fifth byte, counted from the last space: five bytes 1 to 5
        // print as <01020304 05>.
        if (i && i % 4 == 0) hex += ' ';
        snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes_[i]));
        hex += buf;
    }
    hex += ">";
    return cfvalue::stringFromUTF8(hex);
}

// ---- NSNumber: making ----

void NSNumber::setSigned(long long v, CFNumberType t, char code) {
    kind_ = Kind::Signed;
    i_ = v;
    cfType_ = t;
    code_ = code;
}

// Values that fit a signed 64-bit integer are stored as Signed, so one integer never has two
// forms. 5 becomes Signed, 9223372036854775808 becomes Unsigned. boolValue and compare depend on
// this.
void NSNumber::setUnsigned(unsigned long long v, CFNumberType t, char code) {
    if (v <= static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        setSigned(static_cast<long long>(v), t, code);
        return;
    }
    kind_ = Kind::Unsigned;
    u_ = v;
    cfType_ = t;
    code_ = code;
}

void NSNumber::setFloat(double v, CFNumberType t, char code) {
    kind_ = Kind::Float;
    d_ = v;
    cfType_ = t;
    code_ = code;
}

// Returns a reference the caller owns, or null for a null value or an unlisted type. In the second
// case n releases the unfinished number.
NSNumber *NSNumber::create(CFNumberType type, const void *value) {
    if (!value) return nullptr;
    auto n = NSNumber::make();
    auto read = [value](auto sample) {
        decltype(sample) v;
        // memcpy reads the value whatever its alignment. The type of sample fixes how many bytes
        // are read from the caller's memory.
        std::memcpy(&v, value, sizeof v);
        return v;
    };
    switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        n->setSigned(read(int8_t()), type, 'c');
        break;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        n->setSigned(read(int16_t()), type, 's');
        break;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        n->setSigned(read(int32_t()), type, 'i');
        break;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
        n->setSigned(read(int64_t()), type, 'q');
        break;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        n->setSigned(read(long()), type, 'q');
        break;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        n->setFloat(read(float()), type, 'f');
        break;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        n->setFloat(read(double()), type, 'd');
        break;
    default:
        return nullptr;
    }
    return n.take();
}

// Generates a factory and an initialiser for each integer type. The code keeps the exact C type.
// Unsigned types of up to 32 bits report the next wider signed CF type, so an unsigned char of 255
// fits kCFNumberSInt16Type.
#define X_NUMBER(Name, Type, Setter, CFType, Code)                                                                     \
    NSNumber *NSNumber::numberWith##Name(Type value) { return XAutorelease(alloc()->initWith##Name(value)); }          \
    NSNumber *NSNumber::initWith##Name(Type value) {                                                                   \
        Setter(value, CFType, Code);                                                                                   \
        return this;                                                                                                   \
    }

X_NUMBER(Char, char, setSigned, kCFNumberCharType, 'c')
X_NUMBER(UnsignedChar, unsigned char, setUnsigned, kCFNumberSInt16Type, 'C')
X_NUMBER(Short, short, setSigned, kCFNumberShortType, 's')
X_NUMBER(UnsignedShort, unsigned short, setUnsigned, kCFNumberSInt32Type, 'S')
X_NUMBER(Int, int, setSigned, kCFNumberIntType, 'i')
X_NUMBER(UnsignedInt, unsigned int, setUnsigned, kCFNumberSInt64Type, 'I')
X_NUMBER(Long, long, setSigned, kCFNumberLongType, 'q')
X_NUMBER(UnsignedLong, unsigned long, setUnsigned, kCFNumberSInt64Type, 'Q')
X_NUMBER(LongLong, long long, setSigned, kCFNumberLongLongType, 'q')
X_NUMBER(UnsignedLongLong, unsigned long long, setUnsigned, kCFNumberSInt64Type, 'Q')
X_NUMBER(Integer, NSInteger, setSigned, kCFNumberNSIntegerType, 'q')
X_NUMBER(UnsignedInteger, NSUInteger, setUnsigned, kCFNumberSInt64Type, 'Q')

NSNumber *NSNumber::numberWithFloat(float value) { return XAutorelease(alloc()->initWithFloat(value)); }
NSNumber *NSNumber::initWithFloat(float value) {
    // The float widens to double without loss; the code f lets stringValue print it with float
    // precision.
    setFloat(value, kCFNumberFloatType, 'f');
    return this;
}
NSNumber *NSNumber::numberWithDouble(double value) { return XAutorelease(alloc()->initWithDouble(value)); }
NSNumber *NSNumber::initWithDouble(double value) {
    setFloat(value, kCFNumberDoubleType, 'd');
    return this;
}

NSNumber *NSNumber::numberWithBool(BOOL value) {
    return value ? static_cast<NSNumber *>(CFBoolean::trueValue()) : CFBoolean::falseValue();
}

// Gives up the allocated object and returns the shared boolean, so callers must use the returned
// pointer and not the one they called this on.
NSNumber *NSNumber::initWithBool(BOOL value) {
    release();
    return XRetain(numberWithBool(value));
}

// ---- NSNumber: values ----

bool NSNumber::isBoolean() const { return isKindOfClass(CFBoolean::class_()); }

BOOL NSNumber::boolValue() const {
    switch (kind_) {
    case Kind::Signed:
        return i_ != 0;
    case Kind::Unsigned:
        // Unsigned holds only values above the signed maximum, so it can't be zero.
        return YES;
    case Kind::Float:
        return d_ != 0.0;
    }
    return NO;
}

namespace {
// C conversion of a double to a 64-bit integer, without the undefined cases:
// out-of-range values saturate, NaN gives 0.
long long truncSigned(double d) {
    if (std::isnan(d)) return 0;
    // The literal has no exact double and rounds up to 2 to the power of 63, so the test catches
    // the first value that would not fit.
    if (d >= 9223372036854775807.0) return std::numeric_limits<long long>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<long long>::min();
    return static_cast<long long>(d);
}
unsigned long long truncUnsigned(double d) {
    if (std::isnan(d)) return 0;
    // Negative values go through the signed conversion and wrap as integers do: -1.0 gives
    // 18446744073709551615.
    if (d < 0) return static_cast<unsigned long long>(truncSigned(d));
    if (d >= 18446744073709551615.0) return std::numeric_limits<unsigned long long>::max();
    return static_cast<unsigned long long>(d);
}
} // namespace

long long NSNumber::longLongValue() const {
    switch (kind_) {
    case Kind::Signed:
        return i_;
    case Kind::Unsigned:
        // Keeps the bits, so large values come out negative: 18446744073709551615 gives -1.
        return static_cast<long long>(u_);
    case Kind::Float:
        return truncSigned(d_);
    }
    return 0;
}

unsigned long long NSNumber::unsignedLongLongValue() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<unsigned long long>(i_);
    case Kind::Unsigned:
        return u_;
    case Kind::Float:
        return truncUnsigned(d_);
    }
    return 0;
}

double NSNumber::doubleValue() const {
    switch (kind_) {
    case Kind::Signed:
        return static_cast<double>(i_);
    case Kind::Unsigned:
        return static_cast<double>(u_);
    case Kind::Float:
        return d_;
    }
    return 0;
}

// Floats are narrowed again before printing, so 0.1f reads 0.1 and not 0.10000000149011612.
// to_chars adds no terminating zero, so one byte of buf is held back for it.
NSString *NSNumber::stringValue() const {
    char buf[64];
    switch (kind_) {
    case Kind::Signed:
        snprintf(buf, sizeof buf, "%lld", i_);
        break;
    case Kind::Unsigned:
        snprintf(buf, sizeof buf, "%llu", u_);
        break;
    case Kind::Float: {
        if (std::isnan(d_)) {
            snprintf(buf, sizeof buf, "nan");
        } else if (std::isinf(d_)) {
            snprintf(buf, sizeof buf, d_ > 0 ? "inf" : "-inf");
        } else {
            // The shortest text that reads back as the same value.
            auto r = code_ == 'f' ? std::to_chars(buf, buf + sizeof buf - 1, static_cast<float>(d_))
                                  : std::to_chars(buf, buf + sizeof buf - 1, d_);
            *r.ptr = 0;
        }
        break;
    }
    }
    return cfvalue::stringFromUTF8(buf);
}

const char *NSNumber::objCType() const {
    switch (code_) {
    case 'c':
        return "c";
    case 'C':
        return "C";
    case 's':
        return "s";
    case 'S':
        return "S";
    case 'i':
        return "i";
    case 'I':
        return "I";
    case 'q':
        return "q";
    case 'Q':
        return "Q";
    case 'f':
        return "f";
    default:
        return "d";
    }
}

// Writes the value in the C type named by code_, converted through the matching accessor, so
// buffer needs room for that type and not for the wider stored form.
void NSNumber::getValue(void *buffer) const {
    if (!buffer) return;
    auto put = [buffer](auto v) { std::memcpy(buffer, &v, sizeof v); };
    switch (code_) {
    case 'c':
        put(charValue());
        break;
    case 'C':
        put(unsignedCharValue());
        break;
    case 's':
        put(shortValue());
        break;
    case 'S':
        put(unsignedShortValue());
        break;
    case 'i':
        put(intValue());
        break;
    case 'I':
        put(unsignedIntValue());
        break;
    case 'q':
        put(longLongValue());
        break;
    case 'Q':
        put(unsignedLongLongValue());
        break;
    case 'f':
        put(floatValue());
        break;
    default:
        put(doubleValue());
        break;
    }
}

// ---- NSNumber: comparison ----

namespace {

NSComparisonResult order(bool less, bool greater) {
    return less ? NSOrderedAscending : greater ? NSOrderedDescending : NSOrderedSame;
}

// An integer against a double, exactly. NaN sorts below every number.
NSComparisonResult compareIntDouble(long long i, double d) {
    // Handled with the range checks first, because converting NaN or an out-of-range double to an
    // integer is undefined.
    if (std::isnan(d)) return NSOrderedDescending;
    if (d >= 9223372036854775808.0) return NSOrderedAscending;
    if (d < -9223372036854775808.0) return NSOrderedDescending;
    // Comparing as integers avoids rounding i to a double. 9007199254740993 against
    // 9007199254740992.0 is correctly greater, though as a double it would round to the same
    // value.
    double t = std::trunc(d);
    long long ti = static_cast<long long>(t);
    if (i != ti) return order(i<ti, i> ti);
    // The whole parts are equal, so the fraction decides. 3 against 3.5 is ascending, as 3.5 > 3;
    // -3 against -3.5 is descending, as -3.5 < -3.
    return order(d > t, d < t);
}

// Expects u from the Unsigned form, above the signed maximum; the second range check would be
// wrong for smaller values.
NSComparisonResult compareUnsignedDouble(unsigned long long u, double d) {
    if (std::isnan(d)) return NSOrderedDescending;
    if (d >= 18446744073709551616.0) return NSOrderedAscending;
    if (d < 9223372036854775808.0) return NSOrderedDescending; // u is above every signed 64-bit value
    double t = std::trunc(d);
    unsigned long long tu = static_cast<unsigned long long>(t);
    if (u != tu) return order(u<tu, u> tu);
    return order(d > t, d < t);
}

// Works because ascending is -1, same is 0 and descending is 1.
NSComparisonResult invert(NSComparisonResult r) { return static_cast<NSComparisonResult>(-r); }

} // namespace

NSComparisonResult NSNumber::compare(const NSNumber *other) const {
    if (!other || !other->isKindOfClass(NSNumber::class_()))
        cfvalue::raiseArgument("*** -[NSNumber compare:]: nil or non-number argument");
    const NSNumber &a = *this, &b = *other;
    using K = Kind;
    if (a.kind_ == K::Float && b.kind_ == K::Float) {
        bool an = std::isnan(a.d_), bn = std::isnan(b.d_);
        // Two NaNs count as equal and a single one sorts first, which gives sorting a consistent
        // order that plain double comparison lacks.
        if (an || bn) return order(an && !bn, bn && !an);
        return order(a.d_<b.d_, a.d_> b.d_);
    }
    if (a.kind_ == K::Signed && b.kind_ == K::Signed) return order(a.i_<b.i_, a.i_> b.i_);
    if (a.kind_ == K::Unsigned && b.kind_ == K::Unsigned) return order(a.u_<b.u_, a.u_> b.u_);
    // Any Unsigned value exceeds any Signed one, so the forms alone settle these two cases.
    if (a.kind_ == K::Unsigned && b.kind_ == K::Signed) return NSOrderedDescending;
    if (a.kind_ == K::Signed && b.kind_ == K::Unsigned) return NSOrderedAscending;
    if (a.kind_ == K::Signed) return compareIntDouble(a.i_, b.d_);
    if (a.kind_ == K::Unsigned) return compareUnsignedDouble(a.u_, b.d_);
    // The helpers take the integer first, so the arguments are swapped and the answer turned
    // round.
    if (b.kind_ == K::Signed) return invert(compareIntDouble(b.i_, a.d_));
    return invert(compareUnsignedDouble(b.u_, a.d_));
}

BOOL NSNumber::isEqualToNumber(const NSNumber *other) const {
    return other && (other == this || compare(other) == NSOrderedSame);
}

BOOL NSNumber::isEqual(const NSObject *other) const {
    const NSNumber *n = XCast<NSNumber>(other);
    return n && isEqualToNumber(n);
}

NSUInteger NSNumber::hash() const {
    // Equal values hash alike whatever their kind: integral values hash as
    // integers.
    auto mix = [](uint64_t v) { return static_cast<NSUInteger>(v * 0x9E3779B97F4A7C15ull); };
    switch (kind_) {
    case Kind::Signed:
        return mix(static_cast<uint64_t>(i_));
    case Kind::Unsigned:
        return mix(u_);
    case Kind::Float:
        if (std::isfinite(d_) && std::trunc(d_) == d_) {
            // Whole doubles in signed range hash as integers, so 5.0 and 5 agree, as they must
            // because isEqual treats them as equal. -0.0 also becomes 0 here.
            if (d_ >= -9223372036854775808.0 && d_ < 9223372036854775808.0)
                return mix(static_cast<uint64_t>(static_cast<long long>(d_)));
            // Covers whole doubles that match the Unsigned form, such as 1e19. Fractions and
            // larger values fall through to their bit pattern.
            if (d_ >= 0 && d_ < 18446744073709551616.0) return mix(static_cast<uint64_t>(d_));
        }
        uint64_t bits;
        std::memcpy(&bits, &d_, sizeof bits);
        return mix(bits);
    }
    return 0;
}

// ---- CFBoolean ----

CFBoolean::CFBoolean(bool value) {
    // Stored as a signed 1 or 0, so the inherited accessors, comparison and hash work unchanged
    // and true equals the number 1. Only the class tells them apart, which is what isBoolean
    // checks.
    setSigned(value ? 1 : 0, kCFNumberCharType, 'c');
    makeImmortal();
}

// Built on the first call and shared from then on; being immortal, it outlives any unbalanced use
// of its reference count.
CFBoolean *CFBoolean::trueValue() {
    static CFBoolean *value = new CFBoolean(true);
    return value;
}

CFBoolean *CFBoolean::falseValue() {
    static CFBoolean *value = new CFBoolean(false);
    return value;
}

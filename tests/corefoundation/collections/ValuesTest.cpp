/*
 * Tests the value classes: numbers, booleans, data, null, dates and UUIDs. Values are created
 * through one interface and often read through the other, which shows that CF and NS calls work on
 * the same objects. The checks centre on the edges: conversions that lose digits, ranges past the
 * end, malformed text, and shared objects that survive extra releases.
 */
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFUUID.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Passes the address of its own parameter, which CFNumberCreate reads according to the type code.
// T must therefore have the size and kind that the code names, or wrong bytes are read. The
// returned owner releases the number.
template <class T> rt::Owned<CFNumberRef> num(CFNumberType type, T value) {
    return rt::Owned<CFNumberRef>(CFNumberCreate(nullptr, type, &value));
}

TEST(CFNumber, GetValueAnswersWhetherTheValueFitWithoutLoss) {
    auto big = num(kCFNumberSInt64Type, int64_t{1} << 40);
    int32_t i32 = 0;
    // Two to the power of 40 needs more than 32 bits.
    EXPECT_FALSE(CFNumberGetValue(big.get(), kCFNumberSInt32Type, &i32));
    int64_t i64 = 0;
    EXPECT_TRUE(CFNumberGetValue(big.get(), kCFNumberSInt64Type, &i64));
    EXPECT_EQ(i64, int64_t{1} << 40);

    auto half = num(kCFNumberDoubleType, 2.5);
    EXPECT_FALSE(CFNumberGetValue(half.get(), kCFNumberIntType, &i32));
    // The answer was false because the fraction is lost, yet the truncated 2 is still stored.
    EXPECT_EQ(i32, 2);
    auto two = num(kCFNumberDoubleType, 2.0);
    // 2.0 has no fraction and is small, so even a one-byte integer holds it exactly.
    EXPECT_TRUE(CFNumberGetValue(two.get(), kCFNumberSInt8Type, &i32));
    auto huge = num(kCFNumberDoubleType, 1e300);
    float f = 0;
    // 1e300 is far above the largest float, about 3.4e38.
    EXPECT_FALSE(CFNumberGetValue(huge.get(), kCFNumberFloatType, &f));
    EXPECT_FALSE(CFNumberGetValue(huge.get(), kCFNumberSInt64Type, &i64)); // saturates, no undefined conversion
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
    auto third = num(kCFNumberDoubleType, 1.0 / 3);
    // A third as a double carries more digits than a float can keep, so narrowing loses some of
    // them.
    EXPECT_FALSE(CFNumberGetValue(third.get(), kCFNumberFloat32Type, &f));
    double d = 0;
    auto seven = num(kCFNumberSInt16Type, int16_t{-7});
    EXPECT_TRUE(CFNumberGetValue(seven.get(), kCFNumberFloat64Type, &d));
    EXPECT_EQ(d, -7.0);
    // Two to the power of 53, plus one, needs 54 significant bits. A double has 53, so the
    // conversion would round.
    auto odd = num(kCFNumberSInt64Type, (int64_t{1} << 53) + 1);
    EXPECT_FALSE(CFNumberGetValue(odd.get(), kCFNumberDoubleType, &d));

    // An unknown type code gives no number, and neither does a null value pointer.
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &d), nullptr);
    EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberIntType, nullptr), nullptr);
    EXPECT_FALSE(CFNumberGetValue(nullptr, kCFNumberIntType, &i32));
}

TEST(CFNumber, TypeSizeAndFloatKind) {
    auto s = num(kCFNumberShortType, short{3});
    // The number reports the type it was created with; the short is not widened to a larger
    // integer.
    EXPECT_EQ(CFNumberGetType(s.get()), kCFNumberShortType);
    EXPECT_EQ(CFNumberGetByteSize(s.get()), 2);
    EXPECT_FALSE(CFNumberIsFloatType(s.get()));
    auto f = num(kCFNumberFloat32Type, 1.5f);
    EXPECT_TRUE(CFNumberIsFloatType(f.get()));
    EXPECT_EQ(CFNumberGetByteSize(f.get()), 4);
    EXPECT_EQ(CFGetTypeID(f.get()), CFNumberGetTypeID());
}

TEST(CFNumber, CompareAndEqualityAcrossKinds) {
    // The pairs are chosen so that a plain cast would mislead. Cutting -0.5 to an integer would
    // make it equal to 0, and 9.3e18 lies above the long long maximum of about 9.22e18.
    struct Case {
        double a;
        long long b;
        CFComparisonResult expected;
    } cases[] = {{1.0, 1, kCFCompareEqualTo},
                 {1.5, 1, kCFCompareGreaterThan},
                 {-0.5, 0, kCFCompareLessThan},
                 {9.3e18, std::numeric_limits<long long>::max(), kCFCompareGreaterThan},
                 {-1e300, std::numeric_limits<long long>::min(), kCFCompareLessThan}};
    for (const Case &c : cases) {
        auto a = num(kCFNumberDoubleType, c.a);
        auto b = num(kCFNumberLongLongType, c.b);
        EXPECT_EQ(CFNumberCompare(a.get(), b.get(), nullptr), c.expected) << c.a << " vs " << c.b;
        // Swapping the operands must flip the sign, which works because the three results are -1,
        // 0 and 1.
        EXPECT_EQ(CFNumberCompare(b.get(), a.get(), nullptr), -c.expected) << c.b << " vs " << c.a;
    }
    rt::AutoreleasePool pool;
    NSNumber *one = NSNumber::numberWithInt(1), *oneD = NSNumber::numberWithDouble(1.0);
    EXPECT_TRUE(one->isEqual(oneD));
    // Numbers that compare equal need the same hash, or they could not find each other as
    // dictionary keys.
    EXPECT_EQ(one->hash(), oneD->hash());
    // The boolean equals the number 1 even though the two have different type IDs.
    EXPECT_TRUE(CFEqual(kCFBooleanTrue, XToCF<CFNumberRef>(one)));
    EXPECT_EQ(CFHash(kCFBooleanTrue), one->hash());
    NSNumber *maxU = NSNumber::numberWithUnsignedLongLong(std::numeric_limits<unsigned long long>::max());
    // As 64 bits, the unsigned maximum and -1 look the same, so the comparison has to take
    // signedness into account.
    EXPECT_EQ(maxU->compare(NSNumber::numberWithLongLong(-1)), NSOrderedDescending);
    EXPECT_EQ(maxU->stringValue()->utf8(), "18446744073709551615");
    EXPECT_FALSE(one->isEqual(XSTR("1")));
    EXPECT_THROW(one->compare(nullptr), rt::Raised);
}

TEST(NSNumber, AccessorsTextAndTypeCodes) {
    rt::AutoreleasePool pool;
    NSNumber *n = NSNumber::numberWithDouble(-2.75);
    // Conversion cuts toward zero, so -2.75 gives -2 and not -3.
    EXPECT_EQ(n->intValue(), -2);
    EXPECT_TRUE(n->boolValue());
    EXPECT_EQ(n->stringValue()->utf8(), "-2.75");
    EXPECT_STREQ(n->objCType(), "d");
    // A float prints with the digits a float needs. Widened to a double first, it would show as
    // 0.10000000149.
    EXPECT_EQ(NSNumber::numberWithFloat(0.1f)->stringValue()->utf8(), "0.1");
    EXPECT_EQ(NSNumber::numberWithInt(-7)->description()->utf8(), "-7");
    EXPECT_STREQ(NSNumber::numberWithInt(1)->objCType(), "i");
    // Four billion is above the signed 32-bit maximum of 2147483647, so it must be kept as
    // unsigned.
    EXPECT_EQ(NSNumber::numberWithUnsignedInt(4000000000u)->unsignedIntValue(), 4000000000u);
    EXPECT_FALSE(NSNumber::numberWithInt(0)->boolValue());
    EXPECT_EQ(NSNumber::numberWithBool(YES)->stringValue()->utf8(), "1");
    // NaN has no integer value, and the result is defined as 0.
    EXPECT_EQ(NSNumber::numberWithDouble(NAN)->intValue(), 0);
    rt::Owned<NSNumber *> owned(NSNumber::alloc()->initWithLong(12));
    EXPECT_EQ(owned->longValue(), 12);
    EXPECT_EQ(owned->retainCount(), 1u);
}

TEST(CFBoolean, TheSharedBooleansAreTheBoolNumbers) {
    rt::AutoreleasePool pool;
    // Compares addresses: the boolean numbers are the shared objects themselves, not equal copies.
    EXPECT_EQ(XToCF<CFBooleanRef>(NSNumber::numberWithBool(YES)), kCFBooleanTrue);
    EXPECT_EQ(XToCF<CFBooleanRef>(NSNumber::numberWithBool(NO)), kCFBooleanFalse);
    rt::Owned<NSNumber *> made(NSNumber::alloc()->initWithBool(YES));
    // Even alloc and init end in the shared object, so callers must use what init returns and not
    // the pointer from alloc.
    EXPECT_EQ(XToCF<CFBooleanRef>(made.get()), kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
    EXPECT_FALSE(CFBooleanGetValue(nullptr));
    EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
    EXPECT_NE(CFBooleanGetTypeID(), CFNumberGetTypeID());
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
    // Immortal: releasing more than retaining does not free them.
    for (int i = 0; i < 3; ++i)
        CFRelease(kCFBooleanTrue);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
}

TEST(CFData, CreateCopyAndMutate) {
    rt::AutoreleasePool pool;
    const UInt8 bytes[] = {1, 2, 3, 4, 5};
    rt::Owned<CFDataRef> d(CFDataCreate(nullptr, bytes, 5));
    EXPECT_EQ(CFDataGetLength(d.get()), 5);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(d.get()), bytes, 5), 0);
    // The capacity of 0 sets no limit: the copy takes five bytes and grows to eight below.
    rt::Owned<CFMutableDataRef> m(CFDataCreateMutableCopy(nullptr, 0, d.get()));
    CFDataAppendBytes(m.get(), bytes, 2);
    // The bytes are now 1 2 3 4 5 1 2. Replacing 2 and 3 gives 1 x y z 4 5 1 2, deleting the first
    // byte leaves x y z 4 5 1 2, and the added length is filled with a zero.
    CFDataReplaceBytes(m.get(), CFRangeMake(1, 2), reinterpret_cast<const UInt8 *>("xyz"), 3);
    CFDataDeleteBytes(m.get(), CFRangeMake(0, 1));
    CFDataIncreaseLength(m.get(), 1);
    const UInt8 expected[] = {'x', 'y', 'z', 4, 5, 1, 2, 0};
    ASSERT_EQ(CFDataGetLength(m.get()), 8);
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(m.get()), expected, 8), 0);
    CFDataSetLength(m.get(), 2);
    UInt8 out[2] = {};
    CFDataGetBytes(m.get(), CFRangeMake(0, 2), out);
    EXPECT_EQ(out[1], 'y');
    // The data is two bytes long now, and this range ends at 3.
    EXPECT_THROW(CFDataGetBytes(m.get(), CFRangeMake(1, 2), out), rt::Raised);
    // An empty range is refused as well when it starts past the end, here at 3 of 2.
    EXPECT_THROW(CFDataReplaceBytes(m.get(), CFRangeMake(3, 0), bytes, 1), rt::Raised);
    EXPECT_FALSE(CFEqual(d.get(), m.get()));
    rt::Owned<CFDataRef> same(CFDataCreateCopy(nullptr, d.get()));
    EXPECT_TRUE(CFEqual(d.get(), same.get()));
    EXPECT_EQ(CFHash(d.get()), CFHash(same.get()));
    EXPECT_EQ(CFGetTypeID(m.get()), CFDataGetTypeID());
    // Bytes are printed in hex, in groups of four.
    EXPECT_EQ(XBridge<NSData>(d.get())->description()->utf8(), "<01020304 05>");

    UInt8 *heap = static_cast<UInt8 *>(malloc(3));
    std::memcpy(heap, "abc", 3);
    // The data takes over the malloc buffer and frees it with the given allocator, so the test
    // must not free it.
    rt::Owned<CFDataRef> adopted(CFDataCreateWithBytesNoCopy(nullptr, heap, 3, kCFAllocatorDefault));
    EXPECT_EQ(std::memcmp(CFDataGetBytePtr(adopted.get()), "abc", 3), 0);
    // A null pointer with a length above zero gives no data object.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 4), nullptr);
    EXPECT_EQ(CFDataGetLength(nullptr), 0);
}

TEST(NSData, MutableEditsAndFiles) {
    rt::AutoreleasePool pool;
    NSMutableData *m = NSMutableData::dataWithLength(2);
    m->appendBytes("ab", 2);
    // The data is 0 0 a b. The range covers b and two places beyond it, so the result is 0 0 a X Y
    // Z.
    m->replaceBytesInRange(NSMakeRange(3, 3), "XYZ"); // grows past the end
    EXPECT_EQ(m->length(), 6u);
    EXPECT_EQ(std::memcmp(m->bytes(), "\0\0aXYZ", 6), 0);
    // Source and target are the same object here, so growing the buffer must not lose the bytes
    // still to be copied.
    m->appendData(m);
    EXPECT_EQ(m->length(), 12u);
    // The length is 12, so a start of 13 lies past the end and would leave a gap.
    EXPECT_THROW(m->replaceBytesInRange(NSMakeRange(13, 1), "q"), rt::Raised);
    EXPECT_TRUE(NSData::dataWithBytes("aXYZ", 4)->isEqual(m->subdataWithRange(NSMakeRange(2, 4))));
    EXPECT_EQ(NSData::data()->bytes(), nullptr);

    std::string path = testing::TempDir() + "cf_collections_data.bin";
    NSString *p = NSString::stringWithUTF8String(path.c_str());
    ASSERT_TRUE(m->writeToFile(p, YES));
    NSData *back = NSData::dataWithContentsOfFile(p);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isEqualToData(m));
    unlink(path.c_str());
    // Reading a file that was just deleted gives null instead of raising.
    EXPECT_EQ(NSData::dataWithContentsOfFile(p), nullptr);
    // The parent folder does not exist, and the failure is reported as a result, not raised.
    EXPECT_FALSE(m->writeToFile(NSString::stringWithUTF8String("/nonexistent-dir/x/y"), YES));
}

TEST(NSNull, OneNeverFreedObjectThatIsKCFNull) {
    EXPECT_EQ(NSNull::null(), NSNull::null());
    EXPECT_EQ(XToCF<CFNullRef>(NSNull::null()), kCFNull);
    EXPECT_EQ(CFGetTypeID(kCFNull), CFNullGetTypeID());
    CFRelease(kCFNull);
    // The shared null has a count at or above the immortal mark, so the release before this leaves
    // it alive.
    EXPECT_EQ(NSNull::null()->retainCount() >= NSObject::kImmortal, true);
}

TEST(CFDate, ReferenceDateAndConversions) {
    rt::AutoreleasePool pool;
    // The seconds from 1970 to 2001: 31 years of 365 days and 8 leap days make 11323 days of 86400
    // seconds.
    EXPECT_EQ(kCFAbsoluteTimeIntervalSince1970, 978307200.0);
    NSDate *ref = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
    EXPECT_EQ(ref->description()->utf8(), "2001-01-01 00:00:00 +0000");
    EXPECT_EQ(ref->timeIntervalSince1970(), 978307200.0);
    EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(0)->description()->utf8(), "1970-01-01 00:00:00 +0000");
    // The current date lies between two readings of the clock.
    const double before = CFAbsoluteTimeGetCurrent();
    const double now = NSDate::date()->timeIntervalSinceReferenceDate();
    const double after = CFAbsoluteTimeGetCurrent();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 7e8); // after 2023
    rt::Owned<CFDateRef> d(CFDateCreate(nullptr, 100.5));
    // 100.5 is exact in binary, so a direct comparison holds.
    EXPECT_EQ(CFDateGetAbsoluteTime(d.get()), 100.5);
    EXPECT_EQ(CFDateCompare(d.get(), XToCF<CFDateRef>(ref), nullptr), kCFCompareGreaterThan);
    EXPECT_TRUE(CFEqual(d.get(), XToCF<CFDateRef>(NSDate::dateWithTimeIntervalSinceReferenceDate(100.5))));
    EXPECT_EQ(CFGetTypeID(d.get()), CFDateGetTypeID());
}

TEST(CFUUID, StringFormsBytesAndConstants) {
    rt::AutoreleasePool pool;
    rt::Owned<CFUUIDRef> u(CFUUIDCreateWithBytes(nullptr, 0x5C, 0xD9, 0x48, 0x4B, 0x4A, 0x86, 0x4C, 0xA2, 0xA7, 0x9A,
                                                 0x15, 0x25, 0xA3, 0xB5, 0xF6, 0xE8));
    rt::Owned<CFStringRef> text(CFUUIDCreateString(nullptr, u.get()));
    EXPECT_EQ(XBridge<NSString>(text.get())->utf8(), "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8");
    // Parsing accepts lower case, while the string form above is written in upper case.
    rt::Owned<CFUUIDRef> parsed(CFUUIDCreateFromString(nullptr, CFSTR("5cd9484b-4a86-4ca2-a79a-1525a3b5f6e8")));
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(CFEqual(u.get(), parsed.get()));
    EXPECT_EQ(CFHash(u.get()), CFHash(parsed.get()));
    CFUUIDBytes b = CFUUIDGetUUIDBytes(parsed.get());
    EXPECT_EQ(b.byte0, 0x5C);
    EXPECT_EQ(b.byte15, 0xE8);
    rt::Owned<CFUUIDRef> fromBytes(CFUUIDCreateFromUUIDBytes(nullptr, b));
    EXPECT_TRUE(CFEqual(u.get(), fromBytes.get()));

    // The malformed forms include missing hyphens, a last character that is not a hex digit, and
    // an extra hyphen at the end.
    for (const char *bad : {"", "5CD9484B4A864CA2A79A1525A3B5F6E8", "5CD9484B-4A86-4CA2-A79A-1525A3B5F6EZ",
                            "5CD9484B-4A86-4CA2-A79A-1525A3B5F6E8-"})
        EXPECT_EQ(CFUUIDCreateFromString(nullptr, XToCF<CFStringRef>(NSString::stringWithUTF8String(bad))), nullptr)
            << bad;

    CFUUIDRef c1 = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0xD9, 0x48, 0x4B, 0x4A, 0x86, 0x4C, 0xA2, 0xA7, 0x9A,
                                                  0x15, 0x25, 0xA3, 0xB5, 0xF6, 0xE8);
    CFUUIDRef c2 = CFUUIDGetConstantUUIDWithBytes(nullptr, 0x5C, 0xD9, 0x48, 0x4B, 0x4A, 0x86, 0x4C, 0xA2, 0xA7, 0x9A,
                                                  0x15, 0x25, 0xA3, 0xB5, 0xF6, 0xE8);
    // Asking twice for the same bytes gives the same object, which is why addresses are compared
    // here. The caller does not own it, so it is not put in an rt::Owned.
    EXPECT_EQ(c1, c2);
    EXPECT_TRUE(CFEqual(c1, u.get()));
    CFRelease(c1); // a constant survives an extra release
    EXPECT_EQ(CFUUIDGetUUIDBytes(c2).byte1, 0xD9);

    rt::Owned<CFUUIDRef> r1(CFUUIDCreate(nullptr)), r2(CFUUIDCreate(nullptr));
    EXPECT_FALSE(CFEqual(r1.get(), r2.get()));
    // The high half of byte 6 holds the UUID version, and 4 marks a random one.
    EXPECT_EQ(CFUUIDGetUUIDBytes(r1.get()).byte6 >> 4, 4);
    EXPECT_EQ(CFGetTypeID(r1.get()), CFUUIDGetTypeID());
    // A null UUID yields zero bytes, of which the first and the last are checked.
    CFUUIDBytes zero = CFUUIDGetUUIDBytes(nullptr);
    EXPECT_EQ(zero.byte0 | zero.byte15, 0);
}

} // namespace

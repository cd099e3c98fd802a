/*
 * Exercises the calls that accept an object of whatever class: retain and release, equality, hash,
 * type IDs and descriptions, along with their answers to null. Objects made through the NS classes
 * are passed to the CF calls with XToCF, and CF strings go back through XBridge to be read as
 * UTF-8. Messages and CFShow output go to stderr, so the tests capture that stream around the
 * calls.
 */
#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

namespace {

TEST(CFBase, RetainReleaseAndNullArguments) {
    CFMutableArrayRef a = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    EXPECT_EQ(CFRetain(a), a);
    // Creation gives one reference and the retain adds the second.
    EXPECT_EQ(CFGetRetainCount(a), 2);
    CFRelease(a);
    EXPECT_EQ(CFGetRetainCount(a), 1);
    CFRelease(a);

    testing::internal::CaptureStderr();
    CFRelease(nullptr);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CFRelease called with NULL"), std::string::npos);
    EXPECT_NE(err.find("CFRetain called with NULL"), std::string::npos);
    // Two nulls do not count as equal, although the pointers match.
    EXPECT_FALSE(CFEqual(nullptr, nullptr));
    EXPECT_FALSE(CFEqual(CFSTR("a"), nullptr));
    EXPECT_EQ(CFHash(nullptr), 0u);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
    EXPECT_EQ(CFCopyDescription(nullptr), nullptr);
}

TEST(CFBase, AllocatorsAreDistinctTokens) {
    EXPECT_NE(kCFAllocatorDefault, nullptr);
    EXPECT_NE(kCFAllocatorDefault, kCFAllocatorSystemDefault);
    EXPECT_NE(kCFAllocatorDefault, kCFAllocatorNull);
    EXPECT_EQ(CFGetTypeID(kCFAllocatorDefault), 2u);
}

TEST(CFBase, TypeIDsAreStableAndNamed) {
    struct Case {
        CFTypeID id;
        CFTypeID expected;
        const char *name;
    } cases[] = {{CFArrayGetTypeID(), 19, "CFArray"},
                 {CFDictionaryGetTypeID(), 18, "CFDictionary"},
                 {CFNumberGetTypeID(), 22, "CFNumber"},
                 {CFBooleanGetTypeID(), 21, "CFBoolean"}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.id, c.expected);
        rt::Owned<CFStringRef> name(CFCopyTypeIDDescription(c.id));
        // Stops the test here, since the next line dereferences the name.
        ASSERT_TRUE(name);
        EXPECT_EQ(XBridge<NSString>(name.get())->utf8(), c.name);
    }
    rt::AutoreleasePool pool;
    // Mutable subclasses share the type of their immutable class.
    EXPECT_EQ(CFGetTypeID(XToCF<CFTypeRef>(NSMutableArray::array())), CFArrayGetTypeID());
    EXPECT_EQ(CFGetTypeID(XToCF<CFTypeRef>(NSMutableDictionary::dictionary())), CFDictionaryGetTypeID());
    EXPECT_EQ(CFGetTypeID(XToCF<CFTypeRef>(NSNumber::numberWithInt(1))), CFNumberGetTypeID());
    EXPECT_EQ(CFCopyTypeIDDescription(12345), nullptr);
}

TEST(CFBase, DescriptionsAndShow) {
    rt::AutoreleasePool pool;
    // Each value comes before its key, and nil ends the list.
    NSDictionary *d = NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects({XSTR("a"), XSTR("b")}), XSTR("list"), NSNumber::numberWithInt(2), XSTR("n"), nil);
    rt::Owned<CFStringRef> text(CFCopyDescription(XToCF<CFTypeRef>(d)));
    // Nested entries indent by four more spaces: list sits at 4, its elements at 8.
    const std::string expected = "{\n    list = (\n        a,\n        b\n    );\n    n = 2;\n}";
    EXPECT_EQ(XBridge<NSString>(text.get())->utf8(), expected);
    // The description belongs to the caller, who holds its sole reference.
    EXPECT_EQ(CFGetRetainCount(text.get()), 1);
    testing::internal::CaptureStderr();
    CFShow(XToCF<CFTypeRef>(d));
    CFShow(CFSTR("plain \"text\""));
    CFShow(nullptr);
    // CFShow ends each object with a newline and prints a string raw, without escaping its quotes.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\nplain \"text\"\n(null)\n");
}

} // namespace

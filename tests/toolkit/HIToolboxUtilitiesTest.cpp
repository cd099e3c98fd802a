// The system version asked once, the clipboard read whole, and event records.
#include <Toolkit/XEventUtilities.h>
#include <Toolkit/XGestaltUtilities.h>
#include <Toolkit/XScrapUtilities.h>

#include <Runtime/Owned.h>
#include <TestSupport/Environment.h>

#include <gtest/gtest.h>

#include <string>

// The kept version lasts for the life of the process, so these steps depend on their order, and an
// earlier successful call in the same process would break the first check.
TEST(SystemVersion, AskedOnceThenKept) {
    xtest::EnvScope env;
    env.set("X_GESTALT_SYSTEM_VERSION", std::string("none"));
    EXPECT_EQ(GestaltSystemVersion(), 0); // not kept: asked again
    // The digits are packed as hexadecimal: 10, 3 and 9 become 0x1039.
    env.set("X_GESTALT_SYSTEM_VERSION", std::string("10.3.9"));
    EXPECT_EQ(GestaltSystemVersion(), 0x1039);
    env.set("X_GESTALT_SYSTEM_VERSION", std::string("10.5.1"));
    EXPECT_EQ(GestaltSystemVersion(), 0x1039); // the first answer stays
}

TEST(ScrapCopies, AbsentOrEmptyFlavoursGiveNull) {
    ScrapRef scrap = ScrapGetCurrentScrap();
    ASSERT_NE(scrap, nullptr);
    // The clipboard is emptied first, so that the flavour is truly absent in the next two checks.
    ASSERT_EQ(ClearCurrentScrap(), noErr);
    EXPECT_EQ(ScrapCopyDataOfFlavor(scrap, XFourCC("TEXT")), nullptr);
    EXPECT_EQ(ScrapCopyString(scrap), nullptr);
    EXPECT_EQ(ScrapCopyDataOfFlavor(nullptr, XFourCC("TEXT")), nullptr);
    // This flavour is present but has zero bytes, and it must give null just like an absent one.
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("EMTY"), 0, 0, nullptr), noErr);
    EXPECT_EQ(ScrapCopyDataOfFlavor(scrap, XFourCC("EMTY")), nullptr);

    // 8E is the accented e in Mac Roman. The data copy keeps that byte, while the string copy must
    // decode it to U+00E9.
    const std::string roman = "na\x8Eve";
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("TEXT"), 0, Size(roman.size()), roman.data()), noErr);
    rt::Owned<CFMutableDataRef> data(ScrapCopyDataOfFlavor(scrap, XFourCC("TEXT")));
    ASSERT_TRUE(data);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data.get())), size_t(CFDataGetLength(data.get()))),
        roman);
    rt::Owned<CFMutableStringRef> text(ScrapCopyString(scrap));
    ASSERT_TRUE(text);
    EXPECT_EQ(CFStringCompare(text.get(), CFSTR("na\u00e9ve"), 0), kCFCompareEqualTo);
}

TEST(Events, TypeRecordsAndEventsWithoutAControl) {
    EventTypeSpec spec = EventTypeSpecMake(XFourCC("cntl"), 1);
    EXPECT_EQ(spec.eventClass, XFourCC("cntl"));
    EXPECT_EQ(spec.eventKind, 1u);
    EXPECT_EQ(EventGetControlCommandID(nullptr), 0u);
    EventRef event = nullptr;
    // The event is created without parameters, so it carries no control and its command is 0, the
    // same answer as for a null event.
    ASSERT_EQ(CreateEvent(nullptr, XFourCC("cntl"), 1, 0, 0, &event), noErr);
    EXPECT_EQ(EventGetControlCommandID(event), 0u);
    ReleaseEvent(event);
    EXPECT_EQ(WindowDumpControlHierarchy(), 0);
}

// The Scrap Manager's flavours on the clipboard, and Gestalt's emulated
// system version.
#include <Carbon/Gestalt.h>
#include <Carbon/Scrap.h>
#include <TestSupport/Environment.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using xtest::EnvScope;

namespace {

std::string flavor(ScrapRef scrap, ScrapFlavorType type) {
    Size size = -1;
    if (GetScrapFlavorSize(scrap, type, &size) != noErr) return "<none>";
    std::string out(size_t(size), '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    Size got = size;
    EXPECT_EQ(GetScrapFlavorData(scrap, type, &got, out.data()), noErr);
    EXPECT_EQ(got, size);
    return out;
}

} // namespace

TEST(Scrap, FlavoursMapOntoTheClipboardsTypes) {
    ScrapRef scrap = nullptr;
    ASSERT_EQ(GetCurrentScrap(&scrap), noErr);
    ASSERT_NE(scrap, nullptr);
    ASSERT_EQ(ClearCurrentScrap(), noErr);
    EXPECT_EQ(flavor(scrap, XFourCC("TEXT")), "<none>");
    // Starts at 7 so that the 0 checked below must have been written by the failing call.
    Size size = 7;
    EXPECT_EQ(GetScrapFlavorSize(scrap, XFourCC("TEXT"), &size), scrapFlavorNotFoundErr);
    EXPECT_EQ(size, 0);

    // 0x8E is é in Mac Roman. The one put must be readable in three encodings: é is one byte here,
    // the two bytes C3 A9 in UTF-8 and one unit in UTF-16.
    const std::string roman = "caf\x8E";
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("TEXT"), kScrapFlavorMaskNone, Size(roman.size()), roman.data()), noErr);
    EXPECT_EQ(flavor(scrap, XFourCC("TEXT")), roman);
    EXPECT_EQ(flavor(scrap, XFourCC("utf8")), "caf\xC3\xA9");
    std::u16string units = u"caf\u00e9";
    // Four UTF-16 units of two bytes each make the 8 bytes, in the host's byte order and without a
    // byte order mark.
    EXPECT_EQ(flavor(scrap, XFourCC("utxt")), std::string(reinterpret_cast<const char *>(units.data()), 8));

    const std::string url = "file:///tmp/a%20b";
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("furl"), 0, Size(url.size()), url.data()), noErr);
    const std::string own = "\x01\x02\x03";
    ASSERT_EQ(PutScrapFlavor(scrap, XFourCC("XYZW"), 0, Size(own.size()), own.data()), noErr);
    EXPECT_EQ(flavor(scrap, XFourCC("furl")), url);
    EXPECT_EQ(flavor(scrap, XFourCC("XYZW")), own);
    EXPECT_EQ(flavor(scrap, XFourCC("utf8")), "caf\xC3\xA9"); // earlier flavours stay

    // A buffer shorter than the flavour gets what fits.
    char two[2];
    // The flavour holds three bytes; n tells the call that there is room for two.
    Size n = 2;
    EXPECT_EQ(GetScrapFlavorData(scrap, XFourCC("XYZW"), &n, two), noErr);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(GetScrapFlavorSize(reinterpret_cast<ScrapRef>(two), XFourCC("TEXT"), &n), badScrapRefErr);
}

TEST(Gestalt, EmulatedVersionAndItsOverride) {
    struct Case {
        const char *setting;
        OSErr err;
        SInt32 sysv, major, minor, bug;
    };
    // "sysv" has one hex digit each for the minor and bug numbers, so 10.4.11 reads 0x1049 with
    // the 11 held at 9, while "sys3" gives the full 11. An empty setting gives the default,
    // 10.4.11.
    const Case cases[] = {
        {"", noErr, 0x1049, 10, 4, 11},
        {"10.3.9", noErr, 0x1039, 10, 3, 9},
        {"10.5", noErr, 0x1050, 10, 5, 0},
        {"none", gestaltUndefSelectorErr, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EnvScope env;
        env.set("X_GESTALT_SYSTEM_VERSION", std::string(c.setting));
        SInt32 sysv = 0, major = 0, minor = 0, bug = 0;
        EXPECT_EQ(Gestalt(XFourCC("sysv"), &sysv), c.err) << c.setting;
        Gestalt(XFourCC("sys1"), &major);
        Gestalt(XFourCC("sys2"), &minor);
        Gestalt(XFourCC("sys3"), &bug);
        EXPECT_EQ(sysv, c.sysv) << c.setting;
        EXPECT_EQ(major, c.major) << c.setting;
        EXPECT_EQ(minor, c.minor) << c.setting;
        EXPECT_EQ(bug, c.bug) << c.setting;
    }
    SInt32 r;
    EXPECT_EQ(Gestalt(XFourCC("nope"), &r), gestaltUndefSelectorErr);
    EXPECT_EQ(Gestalt(XFourCC("sysv"), nullptr), paramErr);
}

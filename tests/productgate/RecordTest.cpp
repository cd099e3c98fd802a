// The product records: filling one from a product dictionary and from the
// locale, and the controller that loads the configuration.
#include "ProductInfoController.h"
#include "Support.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace pgtest;

namespace {

// The folder is part of the lookup: ConfigurationOutsideItsFolderIsNotFound writes the same file
// name without it and the controller is not ready.
const char *kConfigPath = "Configuration/ProductInfoController.plist";

// Turns one plist value into a dictionary by wrapping it with plDocument and parsing the text. The
// created reference moves from list into the returned owner, so the caller's Owned releases it.
rt::Owned<CFDictionaryRef> dictionaryOf(const std::string &plistValue) {
    const std::string text = plDocument(plistValue);
    rt::Owned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(text.data()), CFIndex(text.size())));
    rt::Owned<CFPropertyListRef> list(
        CFPropertyListCreateFromXMLData(nullptr, data.get(), kCFPropertyListImmutable, nullptr));
    // EXPECT rather than ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. The null test comes first since CFGetTypeID must not get a null reference.
    EXPECT_TRUE(list && CFGetTypeID(list.get()) == CFDictionaryGetTypeID()) << plistValue;
    return rt::Owned<CFDictionaryRef>(static_cast<CFDictionaryRef>(list.take()));
}

// Takes exactly size characters, so zeros inside the field are kept and no terminator is needed. A
// version field holding "2.1 " fills its four bytes and has none.
std::string bytes(const char *field, size_t size) { return std::string(field, size); }
// Built by count, since a literal of zeros passed as a C string would end at the first one and
// give an empty string.
const std::string kZero4(4, '\0');

// One product dictionary and the fields expected from it. The group must stay at 31 characters or
// fewer, because the test pads it to 32 by subtraction.
struct FillCase {
    const char *what;
    std::string dictionary; // plist text of the product dictionary
    std::string group, name;
    std::string version; // the four bytes
    UInt8 flags;
};

} // namespace

// Pins the size and the flag positions byte by byte, so reordering the fields or the bits of
// product_info fails here.
TEST(ProductGateRecord, LayoutIsTheRegistrysRecord) {
    EXPECT_EQ(sizeof(product_info), 88u);
    // Each named bit is its bit of the flag byte at offset 79.
    struct {
        const char *name;
        // A setter per bit, because no pointer or reference can be bound to a bit-field. Lambdas
        // without captures convert to this plain function pointer.
        void (*set)(product_info &);
        UInt8 mask;
    } bits[] = {
        {"additional", [](product_info &r) { r.additional = 1; }, 0x80},
        {"charged", [](product_info &r) { r.charged = 1; }, 0x40},
        {"registration", [](product_info &r) { r.registration = 1; }, 0x20},
        {"update", [](product_info &r) { r.update = 1; }, 0x10},
        {"uncheck_region", [](product_info &r) { r.uncheck_region = 1; }, 0x08},
        {"uncheck_language", [](product_info &r) { r.uncheck_language = 1; }, 0x04},
        {"reserved1", [](product_info &r) { r.reserved1 = 1; }, 0x02},
        {"reserved2", [](product_info &r) { r.reserved2 = 1; }, 0x01},
    };
    for (const auto &b : bits) {
        SCOPED_TRACE(b.name);
        product_info r;
        // Starting from zeros, the one bit set must be the only change: "charged" has to give 0x40
        // at offset 79 and 0 in the other 87 bytes.
        memset(&r, 0, sizeof r);
        b.set(r);
        const auto *raw = reinterpret_cast<const UInt8 *>(&r);
        for (size_t i = 0; i < sizeof r; ++i)
            EXPECT_EQ(raw[i], i == 79 ? b.mask : 0) << i;
        // The flags member and the named bits have to be views of the same byte.
        EXPECT_EQ(r.flags, b.mask);
    }
}

// Text that doesn't fit is dropped, not cut. A missing version leaves zeros, while one that is
// present but unusable (empty, 5 characters, not ASCII, a number) gives four spaces. Shorter
// versions are padded, so "3" becomes "3" and three spaces. Flags count only as booleans: the
// integer 1 sets nothing.
TEST(ProductGateRecord, FilledFromAProductDictionary) {
    // Lengths on both sides of the limit: the group field has 32 bytes, so 31 characters and the
    // terminator fit and 32 characters do not.
    const std::string g40(40, 'g'), g31(31, 'g'), g32(32, 'g');
    const FillCase cases[] = {
        {"all fields", Product{"Travun", "Viewer", "2.1"}.plist(), "Travun", "Viewer", "2.1 ", 0},
        {"a version of 3 characters", Product{{}, {}, "1.0"}.plist(), "", "", "1.0 ", 0},
        {"a version of 1 character", Product{{}, {}, "3"}.plist(), "", "", "3   ", 0},
        {"a version of 5 characters", Product{{}, {}, "2.1.3"}.plist(), "", "", "    ", 0},
        {"an empty version", Product{{}, {}, ""}.plist(), "", "", "    ", 0},
        {"a version that is not ASCII", Product{{}, {}, "２.１"}.plist(), "", "", "    ", 0},
        {"a version that is a number", "<dict><key>version</key><integer>2</integer></dict>", "", "", "    ", 0},
        {"no version", Product{"Travun", "Viewer"}.plist(), "Travun", "Viewer", kZero4, 0},
        {"a group of 31 characters", Product{g31}.plist(), g31, "", kZero4, 0},
        {"a group of 32 characters", Product{g32}.plist(), "", "", kZero4, 0},
        {"a group of 40 characters", Product{g40, "Viewer"}.plist(), "", "Viewer", kZero4, 0},
        {"a name that is not ASCII", Product{"Travun", "Bildbetrachter ä"}.plist(), "Travun", "", kZero4, 0},
        {"a group that is not a string", "<dict><key>group</key><true/></dict>", "", "", kZero4, 0},
        {"charged, not update", Product{{}, {}, {}, {{"charged", true}, {"update", false}}}.plist(), "", "", kZero4,
         0x40},
        {"additional", Product{{}, {}, {}, {{"additional", true}}}.plist(), "", "", kZero4, 0x80},
        {"registration", Product{{}, {}, {}, {{"registration", true}}}.plist(), "", "", kZero4, 0x20},
        {"update", Product{{}, {}, {}, {{"update", true}}}.plist(), "", "", kZero4, 0x10},
        {"uncheck_region", Product{{}, {}, {}, {{"uncheck_region", true}}}.plist(), "", "", kZero4, 0x08},
        {"uncheck_language", Product{{}, {}, {}, {{"uncheck_language", true}}}.plist(), "", "", kZero4, 0x04},
        {"reserved1 and reserved2", Product{{}, {}, {}, {{"reserved1", true}, {"reserved2", true}}}.plist(), "", "",
         kZero4, 0x03},
        {"every flag",
         Product{{},
                 {},
                 {},
                 {{"additional", true},
                  {"charged", true},
                  {"registration", true},
                  {"update", true},
                  {"uncheck_language", true},
                  {"uncheck_region", true},
                  {"reserved1", true},
                  {"reserved2", true}}}
             .plist(),
         "", "", kZero4, 0xFF},
        {"a flag that is a number", "<dict><key>flags</key><dict><key>charged</key><integer>1</integer></dict></dict>",
         "", "", kZero4, 0},
        {"flags that are not a dictionary", "<dict><key>flags</key><string>charged</string></dict>", "", "", kZero4, 0},
        {"an empty dictionary", "<dict/>", "", "", kZero4, 0},
    };
    ProductInfoController controller; // no configuration here: not ready, but it fills records
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.what);
        product_info r;
        memset(&r, 0xAB, sizeof r); // whatever was there is cleared
        // The temporary dictionary lives until the end of this statement, so it stays valid during
        // the call.
        controller.GetProductInfoFromDictionary(dictionaryOf(c.dictionary).get(), &r);
        EXPECT_STREQ(r.group, c.group.c_str());
        // The string comparison above stops at the first zero; this one covers the whole field, so
        // a leftover 0xAB behind the terminator shows. For "Travun" it expects 6 characters and 26
        // zeros.
        EXPECT_EQ(std::string(r.group, sizeof r.group), c.group + std::string(32 - c.group.size(), '\0'));
        EXPECT_STREQ(r.name, c.name.c_str());
        EXPECT_EQ(bytes(r.version, 4), c.version);
        EXPECT_EQ(r.flags, c.flags);
        // The dictionary fills neither region nor language. They are cleared here and get their
        // values from the locale.
        EXPECT_EQ(bytes(r.region, 4), kZero4);
        EXPECT_EQ(bytes(r.language, 4), kZero4);
        EXPECT_EQ(bytes(reinterpret_cast<const char *>(r.spare0), 3), std::string(3, '\0'));
        EXPECT_EQ(bytes(reinterpret_cast<const char *>(r.spare1), 8), std::string(8, '\0'));
    }
}

// A null dictionary is not the same as an empty one: the empty one clears the record, null leaves
// each byte as it was.
TEST(ProductGateRecord, NullDictionaryLeavesTheRecord) {
    ProductInfoController controller;
    product_info r;
    memset(&r, 0x5A, sizeof r);
    controller.GetProductInfoFromDictionary(nullptr, &r);
    // ASSERT ends the test at the first changed byte instead of reporting up to 88 of them.
    for (size_t i = 0; i < sizeof r; ++i)
        ASSERT_EQ(reinterpret_cast<const UInt8 *>(&r)[i], 0x5A) << i;
}

// Values are padded with spaces or cut to four bytes, with their case kept: "ABCDEF" gives "ABCD",
// where a group that is too long would be dropped. Unset and empty variables both give four
// spaces.
TEST(ProductGateRecord, LocaleFromTheEnvironment) {
    struct {
        const char *region, *language; // null: unset
        std::string regionField, languageField;
    } cases[] = {
        {"JP", "ja", "JP  ", "ja  "},      {nullptr, nullptr, "    ", "    "}, {"INT", "EN", "INT ", "EN  "},
        {"ABCDEF", "jpn", "ABCD", "jpn "}, {"", "", "    ", "    "},           {"US", nullptr, "US  ", "    "},
    };
    // Created before the variables are set and used for all cases, so the environment has to be
    // read at each call and not kept from construction.
    ProductInfoController controller;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.region ? c.region : "(unset)") + "/" + (c.language ? c.language : "(unset)"));
        // Both variables are set or removed for each case, so nothing carries over from the case
        // before.
        if (c.region)
            setenv("Zv_region", c.region, 1);
        else
            unsetenv("Zv_region");
        if (c.language)
            setenv("Zv_language", c.language, 1);
        else
            unsetenv("Zv_language");
        // Exactly four bytes with no terminator. The filler letters show whether every byte is
        // written, even when the variable is unset.
        char region[4] = {'x', 'x', 'x', 'x'}, language[4] = {'y', 'y', 'y', 'y'};
        controller.GetLocaleDataFromEnvironmentVariable(region, language);
        EXPECT_EQ(bytes(region, 4), c.regionField);
        EXPECT_EQ(bytes(language, 4), c.languageField);
    }
    // The environment belongs to the whole process, and the last case leaves the region set to
    // "US", which later tests would see.
    unsetenv("Zv_region");
    unsetenv("Zv_language");
}

// ---- The controller with the configuration of the main bundle

TEST(ProductGateController, RecordsFromTheConfigurationAndTheLocale) {
    // The test body runs twice. The parent writes the bundle and starts this same test again as a
    // child with that bundle; the return keeps the parent from making the checks itself.
    if (!inBundleChild()) {
        TestBundle b;
        // The products are given in the order installer, related, lower version, and are read back
        // below from the records of those names.
        b.write(kConfigPath,
                configuration("INSTALLER", Product{"Travun", "Viewer", "2.1", {{"charged", true}}},
                              Product{"Travun", "Suite", "3.0"}, Product{{}, {}, "1.5"}, "/Applications/Viewer.app"));
        b.runCurrentTest({{"Zv_language", "ja"}, {"Zv_region", "JP"}});
        return;
    }
    ProductInfoController c;
    ASSERT_TRUE(c.IsReady());
    EXPECT_FALSE(c.SkipInstall());
    EXPECT_STREQ(c.InstallerPInfo().group, "Travun");
    EXPECT_STREQ(c.InstallerPInfo().name, "Viewer");
    // Compared by length because the padded version fills its field and has no terminator.
    EXPECT_EQ(bytes(c.InstallerPInfo().version, 4), "2.1 ");
    EXPECT_EQ(c.InstallerPInfo().flags, 0x40);
    EXPECT_EQ(bytes(c.InstallerPInfo().language, 4), "ja  ");
    EXPECT_EQ(bytes(c.InstallerPInfo().region, 4), "JP  ");
    EXPECT_STREQ(c.RelatedPInfo().name, "Suite");
    EXPECT_EQ(bytes(c.RelatedPInfo().language, 4), "ja  ");
    EXPECT_EQ(bytes(c.RelatedPInfo().region, 4), "JP  ");
    // The lower-version record carries only its version; its locale stays zero.
    EXPECT_EQ(bytes(c.LowerVersionPInfo().version, 4), "1.5 ");
    EXPECT_EQ(bytes(c.LowerVersionPInfo().language, 4), kZero4);
    EXPECT_EQ(bytes(c.LowerVersionPInfo().region, 4), kZero4);
    // ASSERT, because CFEqual must not be called with null.
    ASSERT_TRUE(c.ApplicationPath());
    EXPECT_TRUE(CFEqual(c.ApplicationPath(), CFSTR("/Applications/Viewer.app")));
}

// One of the four keys under ProductInfo is enough for the controller to be ready. A missing or
// unreadable file, or a value of the wrong type on the way to those keys, leaves it not ready.
TEST(ProductGateController, ReadinessByConfiguration) {
    struct Case {
        const char *what;
        std::optional<std::string> file; // the configuration file's text; nullopt: no file
        bool ready;
    };
    // Parent and child both build this table and share only an index, so its contents and order
    // must not depend on the process.
    const std::vector<Case> cases = {
        {"only AppInfo", configuration("INSTALLER", {}, {}, {}, "/Applications/Viewer.app"), true},
        {"only Lower_Version", configuration("UPDATER", {}, {}, Product{{}, {}, "1.0"}), true},
        {"none of the four keys", configuration("INSTALLER", {}), false},
        {"no ProductInfo", plDocument(plDict({{"ComparisonMode", plString("INSTALLER")}})), false},
        {"ProductInfo that is a string", plDocument(plDict({{"ProductInfo", plString("Installer")}})), false},
        {"Installer that is a string",
         plDocument(plDict({{"ProductInfo", plDict({{"Installer", plString("Viewer")}})}})), false},
        {"a file that is not a property list", std::string("ProductInfo = {{{ not a list"), false},
        {"a property list that is an array", plDocument(plArray({plString("ProductInfo")})), false},
        {"an empty file", std::string(), false},
        {"no configuration file", std::nullopt, false},
    };
    if (!inBundleChild()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            TestBundle b;
            // An empty string still writes a file, of no length; only nullopt leaves the file out.
            if (cases[i].file) b.write(kConfigPath, *cases[i].file);
            // Each case gets its own bundle and child process, and the index travels in an
            // environment variable.
            b.runCurrentTest({{"X_PG_CASE", std::to_string(i)}});
        }
        return;
    }
    // Reached only in the child, where the parent has set X_PG_CASE. An index outside the table
    // makes at() throw.
    const Case &c = cases.at(size_t(atoi(getenv("X_PG_CASE"))));
    SCOPED_TRACE(c.what);
    ProductInfoController controller;
    EXPECT_EQ(bool(controller.IsReady()), c.ready);
    const product_info zero = {};
    // Ready does not mean that the records are filled. With only AppInfo all three stay zero,
    // without even the spaces that an unset locale would give. The text is wrapped in std::string
    // because comparing two char pointers would compare addresses.
    if (std::string(c.what) == "only AppInfo") {
        EXPECT_EQ(memcmp(&controller.InstallerPInfo(), &zero, sizeof zero), 0);
        EXPECT_EQ(memcmp(&controller.RelatedPInfo(), &zero, sizeof zero), 0);
        EXPECT_EQ(memcmp(&controller.LowerVersionPInfo(), &zero, sizeof zero), 0);
    }
}

TEST(ProductGateController, ConfigurationOutsideItsFolderIsNotFound) {
    if (!inBundleChild()) {
        TestBundle b;
        // The content would do for a ready controller, so only the place of the file can make the
        // check below fail to find it.
        b.write("ProductInfoController.plist", configuration("INSTALLER", Product{"Travun", "Viewer", "2.1"}));
        b.runCurrentTest();
        return;
    }
    ProductInfoController c;
    EXPECT_FALSE(c.IsReady());
}

TEST(ProductGateController, BannerShowsTheInstallerRecord) {
    if (!inBundleChild()) {
        // The two tests that compare stderr pass true here; the other tests leave the argument
        // out.
        TestBundle b(true);
        b.write(kConfigPath, configuration("INSTALLER", Product{"Travun", "Viewer", "2.1"}));
        b.runCurrentTest({{"Zv_language", "ja"}, {"Zv_region", "JP"}});
        return;
    }
    // Constructed before the capture starts, so that only the banner's own output is compared.
    ProductInfoController c;
    ASSERT_TRUE(c.IsReady());
    ::testing::internal::CaptureStderr();
    c.OutputInstallerProductInfo();
    // The quotes make the padding visible: region, language and version are printed with all four
    // bytes, group and name as plain strings.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "===========================================\n"
                                                        "\tTravun Installer\n"
                                                        "-------------------------------------------\n"
                                                        "    group : Travun\n"
                                                        "     name : Viewer\n"
                                                        "   region : 'JP  '\n"
                                                        " language : 'ja  '\n"
                                                        "  version : '2.1 '\n"
                                                        "===========================================\n");
}

// The messages come while the controller is being constructed, so the capture has to start before
// that.
TEST(ProductGateController, DebugMessagesOfAMissingConfiguration) {
    if (!inBundleChild()) {
        TestBundle b(true);
        b.runCurrentTest();
        return;
    }
    ::testing::internal::CaptureStderr();
    {
        // The inner block destroys the controller before the captured text is read, so output from
        // its destructor would count too.
        ProductInfoController c;
        EXPECT_FALSE(c.IsReady());
    }
    // The order goes from the inside out: first the failed lookup in SetupInstance, then the
    // constructor reporting that SetupInstance failed. The whole text must match, so any further
    // message fails the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "SetupInstance : CFBundleCopyResourceURL()\nProductInfoController : SetupInstance()\n");
}

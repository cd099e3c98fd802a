// The alert texts: the localization they come from, and the constants put
// in between percent signs.
#include "StringsContainer.h"
#include "Support.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

using namespace pgtest;

namespace {

// The text of the key as a UTF-8 string; "(null)" for no text.
std::string textOf(StringsContainer &strings, CFStringRef key) {
    rt::Owned<CFMutableStringRef> text(strings.GetStringFromContent(key));
    if (!text) return "(null)";
    // Room for 1023 bytes and the terminator. CFStringGetCString also fails on a longer text,
    // which then reads "(not UTF-8)" as well.
    char buf[1024];
    return CFStringGetCString(text.get(), buf, sizeof buf, kCFStringEncodingUTF8) ? buf : "(not UTF-8)";
}

// Makes a temporary CFString, for keys that are put together at run time.
std::string textOf(StringsContainer &strings, const char *key) {
    rt::Owned<CFStringRef> k(CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8));
    return textOf(strings, k.get());
}

// Raw text and expected result; the entry at index i is stored under the key "K" and i, so parent
// and child agree on the keys. A marker needs both percent signs and the exact case of a known
// constant. Anything else stays as written: in "100% sure: %VER%" the first percent sign does not
// open a marker that swallows the second.
const std::vector<std::pair<std::string, std::string>> kSubstitutions = {
    {"Version %VER%", "Version 2.1"},
    {"%VER% and %VER%", "2.1 and 2.1"},
    {"%VER%%VER%", "2.12.1"},
    {"Version %VER and VER%", "Version %VER and VER%"},
    {"Hello %NAME%", "Hello %NAME%"},
    {"%ver% is not %VER%", "%ver% is not 2.1"},
    {"%PRODUCT% %VER%", "Viewer 2.1"},
    {"[%EMPTY%]", "[]"},
    {"100% sure: %VER%", "100% sure: 2.1"},
    {"%% %VER%", "%% 2.1"},
    {"no marker", "no marker"},
    {"", ""},
};

} // namespace

// The test runs twice. The parent only writes the resources and starts itself again inside the
// bundle; the child, where inBundleChild() is true, does the checks against its main bundle.
TEST(ProductGateStrings, ConstantsBetweenPercentSigns) {
    if (!inBundleChild()) {
        TestBundle b;
        std::vector<std::pair<std::string, std::string>> localized;
        for (size_t i = 0; i < kSubstitutions.size(); ++i)
            localized.emplace_back("K" + std::to_string(i), kSubstitutions[i].first);
        b.write("English.lproj/Localizable.strings", stringsFile(localized));
        // EMPTY is a known constant with no text, so its marker vanishes, whereas the unknown NAME
        // leaves its marker in place.
        b.write("Constant.strings", stringsFile({{"VER", "2.1"}, {"PRODUCT", "Viewer"}, {"EMPTY", ""}}));
        b.runCurrentTest({{"Zv_lproj", "English"}});
        return;
    }
    StringsContainer strings;
    for (size_t i = 0; i < kSubstitutions.size(); ++i) {
        SCOPED_TRACE(kSubstitutions[i].first);
        EXPECT_EQ(textOf(strings, ("K" + std::to_string(i)).c_str()), kSubstitutions[i].second);
    }
    // Each call makes a new text.
    rt::Owned<CFMutableStringRef> a(strings.GetStringFromContent(CFSTR("K0")));
    // Both texts are held at once; if the first were released before this call, the second could
    // get the same address and the comparison would fail for no reason.
    rt::Owned<CFMutableStringRef> b(strings.GetStringFromContent(CFSTR("K0")));
    EXPECT_NE(a.get(), b.get());
    ::testing::internal::CaptureStderr();
    // A missing key gives no text and one message, which ends without a line break.
    EXPECT_EQ(textOf(strings, "MISSING"), "(null)");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "GetStringFromContent : CFDictionaryGetValue()");
}

// Each constant is put in over the whole text as the earlier ones left it:
// a value that holds the marker of a constant handled later gets that one
// too, one that holds the marker of an earlier constant keeps it. With two
// constants whose values are each other's markers, both texts end as the
// marker of the constant handled first, whichever that is.
TEST(ProductGateStrings, ConstantValuesThatHoldMarkers) {
    if (!inBundleChild()) {
        TestBundle b;
        // K2 carries brackets to show that the text around a marker is kept through both
        // replacements.
        b.write("English.lproj/Localizable.strings", stringsFile({{"K1", "%ONE%"}, {"K2", "[%TWO%]"}}));
        b.write("Constant.strings", stringsFile({{"ONE", "%TWO%"}, {"TWO", "%ONE%"}}));
        b.runCurrentTest({{"Zv_lproj", "English"}});
        return;
    }
    // The container meets the constants in the order in which the
    // dictionary of the same file yields its keys.
    rt::Owned<CFURLRef> url(
        CFBundleCopyResourceURL(CFBundleGetMainBundle(), CFSTR("Constant"), CFSTR("strings"), nullptr));
    ASSERT_TRUE(url);
    rt::Owned<CFDataRef> data;
    ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, url.get(), data.out(), nullptr, nullptr, nullptr));
    rt::Owned<CFPropertyListRef> constants(
        CFPropertyListCreateFromXMLData(nullptr, data.get(), kCFPropertyListImmutable, nullptr));
    ASSERT_TRUE(constants && CFGetTypeID(constants.get()) == CFDictionaryGetTypeID());
    // The count must be checked before the keys are fetched: CFDictionaryGetKeysAndValues fills
    // the array without knowing its size, and there is room for two.
    ASSERT_EQ(CFDictionaryGetCount(static_cast<CFDictionaryRef>(constants.get())), 2);
    const void *keys[2] = {};
    CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(constants.get()), keys, nullptr);
    // If ONE comes first, K1 goes from "%ONE%" to "%TWO%" and then back to "%ONE%". If TWO comes
    // first, its pass finds nothing in K1, and the pass of ONE leaves "%TWO%". Either way the
    // marker of the first key remains.
    const std::string first = CFEqual(keys[0], CFSTR("ONE")) ? "%ONE%" : "%TWO%";

    StringsContainer strings;
    EXPECT_EQ(textOf(strings, "K1"), first);
    EXPECT_EQ(textOf(strings, "K2"), "[" + first + "]");
}

TEST(ProductGateStrings, LocalizationOfTheTexts) {
    struct Case {
        const char *what;
        std::map<std::string, std::string> env;
        bool unlocalizedCopy;
        std::string expected;
    };
    // Built in both processes, so the index handed to the child names the same case there. The
    // first two cases set LANGUAGE to another language to show that Zv_lproj wins. The French
    // cases show that a named localization the bundle lacks does not fall back to English, but
    // does reach a copy outside the .lproj folders.
    const std::vector<Case> cases = {
        {"Zv_lproj names Japanese", {{"Zv_lproj", "Japanese"}, {"LANGUAGE", "de"}}, false, "日本語 2.1"},
        {"Zv_lproj names English", {{"Zv_lproj", "English"}, {"LANGUAGE", "ja"}}, false, "English 2.1"},
        {"the user's language without Zv_lproj", {{"LANGUAGE", "de"}}, false, "Deutsch 2.1"},
        {"the user's other language without Zv_lproj", {{"LANGUAGE", "ja"}}, false, "日本語 2.1"},
        {"a localization the bundle lacks", {{"Zv_lproj", "French"}}, false, "(null)"},
        {"a localization the bundle lacks, with an unlocalized copy", {{"Zv_lproj", "French"}}, true, "plain 2.1"},
    };
    if (!inBundleChild()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            // A fresh bundle for each case, so that the unlocalized copy of one case cannot serve
            // another.
            TestBundle b;
            b.write("English.lproj/Localizable.strings", stringsFile({{"T", "English %VER%"}}));
            b.write("German.lproj/Localizable.strings", stringsFile({{"T", "Deutsch %VER%"}}));
            b.write("Japanese.lproj/Localizable.strings", stringsFile({{"T", "日本語 %VER%"}}));
            if (cases[i].unlocalizedCopy) b.write("Localizable.strings", stringsFile({{"T", "plain %VER%"}}));
            b.write("Constant.strings", stringsFile({{"VER", "2.1"}}));
            std::map<std::string, std::string> env = cases[i].env;
            // The child runs the same test from its start and learns only from the environment
            // which case is its own.
            env["X_PG_CASE"] = std::to_string(i);
            b.runCurrentTest(env);
        }
        return;
    }
    const Case &c = cases.at(size_t(atoi(getenv("X_PG_CASE"))));
    ::testing::internal::CaptureStderr();
    // Made after the capture has begun, because loading the strings in the constructor already
    // writes messages.
    StringsContainer strings;
    const std::string text = textOf(strings, "T");
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, c.expected) << c.what;
    if (c.expected == "(null)") {
        // The first message has no line break, so the two run together. The lookup of "T" adds
        // none of its own: without localized strings it fails silently.
        EXPECT_EQ(messages, "GetLocalizedStrings : CFBundleCopyResourceURLForLocalization()"
                            "StringsContainer : GetLocalizedStrings()\n");
        // With no strings loaded, a different key has no text either.
        EXPECT_EQ(textOf(strings, "IDS_UI_BUTTON_OK"), "(null)");
    } else {
        EXPECT_EQ(messages, "");
    }
}

TEST(ProductGateStrings, FilesThatCannotBeUsed) {
    // An absent localized or constants value means that the file is not written at all, which is a
    // different failure from a file that does not parse.
    struct Case {
        const char *what;
        std::optional<std::string> localized, constants;
        std::string expected, messages;
    };
    const std::string good = stringsFile({{"T", "Version %VER%"}});
    // The two files fail differently. Without usable localized strings there is no text, so the
    // result is "(null)". Without usable constants the text still comes, with its marker
    // unreplaced: the integer 2 for VER leaves "Version %VER%". The last case shows that both
    // files may also be XML property lists.
    const std::vector<Case> cases = {
        {"localized strings that do not parse", std::string("\"T\" = \"Version %VER%\" \"U\" = ;"),
         stringsFile({{"VER", "2.1"}}), "(null)",
         "CopyStringsContentToDictionary : CFPropertyListCreateFromXMLData()\n"},
        {"localized strings that are an array", plDocument(plArray({plString("T")})), stringsFile({{"VER", "2.1"}}),
         "(null)", "CopyStringsContentToDictionary : CFPropertyListCreateFromXMLData()\n"},
        {"no constant strings", good, std::nullopt, "Version %VER%",
         "GetConstantStrings : CFBundleCopyResourceURL()\nStringsContainer : GetConstantStrings()\n"},
        {"constant strings that do not parse", good, std::string("\"VER\" = "), "Version %VER%",
         "CopyStringsContentToDictionary : CFPropertyListCreateFromXMLData()\n"},
        {"a constant that is not a string", good, plDocument(plDict({{"VER", plInteger(2)}})), "Version %VER%",
         "GetStringFromContent : CFDictionaryGetValue()"},
        {"strings in the XML form", plDocument(plDict({{"T", plString("Version %VER%")}})),
         plDocument(plDict({{"VER", plString("2.1")}})), "Version 2.1", ""},
    };
    if (!inBundleChild()) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            TestBundle b;
            // Skipped for an absent value, so that the child finds no such file.
            if (cases[i].localized) b.write("English.lproj/Localizable.strings", *cases[i].localized);
            if (cases[i].constants) b.write("Constant.strings", *cases[i].constants);
            b.runCurrentTest({{"Zv_lproj", "English"}, {"X_PG_CASE", std::to_string(i)}});
        }
        return;
    }
    const Case &c = cases.at(size_t(atoi(getenv("X_PG_CASE"))));
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    // Declared outside the block, since the text is compared after the container is gone.
    std::string text;
    {
        // The inner block destroys the container before the capture ends, so the captured output
        // covers its whole life.
        StringsContainer strings;
        text = textOf(strings, "T");
    }
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, c.expected);
    // The parser's own explanation follows its message.
    EXPECT_EQ(messages.compare(0, c.messages.size(), c.messages), 0) << messages;
}

// Bundles on folders built by the tests and on the bundles built for them.
#include "Support.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <sstream>
#include <unistd.h>

using namespace testing_support;

namespace {

const char *kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
const char *kPlistTail = "</dict>\n</plist>\n";

std::string infoPlist(const std::string &entries) { return kPlistHead + entries + kPlistTail; }

// Nothing is escaped, so neither text may contain XML markup characters such as & or <.
std::string key(const std::string &k, const std::string &v) {
    return "<key>" + k + "</key><string>" + v + "</string>\n";
}

// Packs four characters with the first in the highest byte: "APPL" gives 0x4150504C. The uint8_t
// casts keep characters above 127 from spreading their sign bit into the other bytes. The text
// must have at least four characters.
OSType code(const char *s) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) | (OSType(uint8_t(s[2])) << 8) |
           OSType(uint8_t(s[3]));
}

// The path comes from the kernel's link and is not terminated by readlink, so its length is taken
// from n. A failure gives an empty string.
std::string runningExecutable() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Takes over the caller's reference, so the result of a Copy function can be passed in directly. A
// null array comes out like an empty one, and callers cannot tell the two apart.
std::vector<std::string> strings(CFArrayRef owned) {
    rt::Owned<CFArrayRef> a(owned);
    std::vector<std::string> out;
    if (!a) return out;
    for (CFIndex i = 0; i < CFArrayGetCount(a.get()); ++i)
        out.push_back(text(static_cast<CFStringRef>(CFArrayGetValueAtIndex(a.get(), i))));
    return out;
}

rt::Owned<CFArrayRef> array(const std::vector<std::string> &items) {
    // Keeps the strings alive until CFArrayCreate has retained them through the type callbacks;
    // values holds bare pointers.
    std::vector<rt::Owned<CFStringRef>> held;
    std::vector<const void *> values;
    for (const auto &s : items) {
        held.push_back(str(s));
        values.push_back(held.back().get());
    }
    return rt::Owned<CFArrayRef>(
        CFArrayCreate(kCFAllocatorDefault, values.data(), CFIndex(values.size()), &kCFTypeArrayCallBacks));
}

// The path below the bundle's resources folder, or "" for no URL.
std::string relative(CFURLRef owned, const std::string &resources) {
    // The URL's reference is given up here, so a caller with a borrowed URL, such as an array
    // element, has to retain it first.
    std::string p = pathOf(owned);
    if (p.empty()) return "";
    // The slash is part of the compared prefix: with resources "/b/Res", "/b/Res/a.txt" gives
    // "a.txt", while "/b/Res2/a.txt" is reported as outside and so shows up in a failed
    // comparison.
    return p.compare(0, resources.size() + 1, resources + "/") == 0 ? p.substr(resources.size() + 1) : "outside:" + p;
}

// A bundle with localized resources: English (the development region),
// German, de_CH and fr.
class LocalizedBundle : public ::testing::Test {
  protected:
    // Builds the folder tree first and creates the bundle object last, so that the object sees a
    // complete bundle whenever it reads its information.
    void SetUp() override {
        root = dir / "Loc.bundle";
        res = root + "/Contents/Resources";
        // The process id keeps the identifier different between test programs that run at the same
        // time.
        writeFile(root + "/Contents/Info.plist",
                  infoPlist(key("CFBundleDevelopmentRegion", "English") +
                            key("CFBundleIdentifier", "org.example.loc." + std::to_string(::getpid()))));
        // Which folders hold a name is what the lookup tests depend on. shared.txt exists both
        // unlocalized and in German, greeting.txt in all four localizations, and the two "-only"
        // files in one each. Another .txt file at the top or in German.lproj would also change the
        // list expected from the search by type.
        for (const char *f :
             {"shared.txt", "German.lproj/shared.txt", "English.lproj/greeting.txt", "German.lproj/greeting.txt",
              "de_CH.lproj/greeting.txt", "fr.lproj/greeting.txt", "English.lproj/english-only.txt",
              "fr.lproj/french-only.txt", "Configuration/ProductInfoController.plist",
              "German.lproj/Configuration/panel.plist", "English.lproj/Configuration/panel.plist"})
            writeFile(res + "/" + f, f);
        // OnlyEnglish has no German counterpart below, which lets a test see whether a missing key
        // is searched for in another language.
        writeFile(res + "/English.lproj/Localizable.strings",
                  "\"Greeting\" = \"Hello\";\n\"OnlyEnglish\" = \"Colour\";\n");
        writeFile(res + "/German.lproj/Localizable.strings", "/* texts */\n\"Greeting\" = \"Hallo\";\n");
        writeFile(res + "/German.lproj/Other.strings", "\"Title\" = \"Titel\";\n");
        // Strings files are often UTF-16 with a byte order mark.
        std::string utf16 = "\xff\xfe";
        // Each character becomes its own byte followed by a zero byte, which is little-endian
        // UTF-16 for ASCII text and matches the mark ff fe in front.
        for (char c : std::string("\"Wide\" = \"Breit\";\n"))
            utf16 += std::string{c, '\0'};
        writeFile(res + "/German.lproj/Wide.strings", utf16);
        bundle = bundleAt(root);
        ASSERT_TRUE(bundle);
    }

    // Members are destroyed in reverse order, so the bundle reference is given up before the
    // folder object behind it goes.
    TempDir dir;
    EnvScope env;
    std::string root, res;
    rt::Owned<CFBundleRef> bundle;
};

} // namespace

// The test program lies in no bundle layout, so its own folder serves as the bundle and there is
// no identifier to report.
TEST(MainBundle, PlainExecutableGivesItsFolder) {
    std::string exe = runningExecutable();
    CFBundleRef main = CFBundleGetMainBundle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(pathOf(CFBundleCopyBundleURL(main)), exe.substr(0, exe.find_last_of('/')));
    EXPECT_EQ(pathOf(CFBundleCopyExecutableURL(main)), exe);
    EXPECT_EQ(CFBundleGetIdentifier(main), nullptr);
    UInt32 type = 0, creator = 0;
    CFBundleGetPackageInfo(main, &type, &creator);
    EXPECT_EQ(type, XFourCC("????"));
    EXPECT_EQ(creator, XFourCC("????"));
    EXPECT_TRUE(CFBundleIsExecutableLoaded(main));
    // The folder as a bundle is the main bundle itself.
    EXPECT_EQ(bundleAt(exe.substr(0, exe.find_last_of('/'))).get(), main);
}

// The main bundle belongs to the running executable, so the application case needs a process of
// its own. The probe prints the bundle path and the identifier, one per line.
TEST(MainBundle, ApplicationLayoutGivesTheApplication) {
    std::string app = fixtures() + "/PrefsProbe.app";
    auto out = shell(shellQuoted(app + "/Contents/MacOS/PrefsProbe") + " main");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, app + "\norg.example.PrefsProbe\n");
}

// A missing path, a regular file and a null URL each give no bundle, while a folder without any
// bundle structure gives one.
TEST(BundleCreate, AnswersFoldersOnly) {
    TempDir dir;
    writeFile(dir / "file.txt", "x");
    EXPECT_FALSE(bundleAt(dir / "missing"));
    EXPECT_FALSE(bundleAt(dir / "file.txt"));
    EXPECT_FALSE(CFBundleCreate(kCFAllocatorDefault, nullptr));

    auto plain = bundleAt(dir.path());
    ASSERT_TRUE(plain);
    // With neither Contents nor Info.plist there is no information dictionary, and the folder
    // itself takes the role of the resources folder. That is why file.txt is found directly in it.
    EXPECT_EQ(CFBundleGetInfoDictionary(plain.get()), nullptr);
    EXPECT_EQ(pathOf(CFBundleCopyResourcesDirectoryURL(plain.get())), dir.path());
    EXPECT_EQ(relative(CFBundleCopyResourceURL(plain.get(), str("file").get(), str("txt").get(), nullptr), dir.path()),
              "file.txt");
    // Without an executable the three calls fail by their results: no URL, false from loading, and
    // null for a function.
    EXPECT_EQ(CFBundleCopyExecutableURL(plain.get()), nullptr);
    EXPECT_FALSE(CFBundleLoadExecutable(plain.get()));
    EXPECT_EQ(CFBundleGetFunctionPointerForName(plain.get(), str("main").get()), nullptr);

    // One object per folder, however the path is spelled.
    EXPECT_EQ(bundleAt(dir.path() + "/").get(), plain.get());
    EXPECT_EQ(bundleAt(dir.path() + "/./").get(), plain.get());
    // No folder x exists here, so the path has to be shortened as text; the file system could not
    // resolve it.
    EXPECT_EQ(bundleAt(dir.path() + "/x/..").get(), plain.get());
}

// Checks that every standard location is derived from the bundle folder and that the information
// is read from Info.plist.
TEST(BundleCreate, StandardLayoutFoldersAndInformation) {
    TempDir dir;
    std::string root = dir / "Tool.app";
    writeFile(root + "/Contents/Info.plist",
              infoPlist(key("CFBundleExecutable", "ToolBinary") + key("CFBundleIdentifier", "org.example.tool.info") +
                        key("CFBundlePackageType", "APPL") + key("CFBundleSignature", "TooL") +
                        key("CFBundleVersion", "2.1.3")));
    // Empty files are enough, because the executables are located here and not loaded.
    writeFile(root + "/Contents/MacOS/ToolBinary", "");
    writeFile(root + "/Contents/MacOS/Helper", "");
    auto b = bundleAt(root);
    ASSERT_TRUE(b);

    EXPECT_EQ(text(CFBundleGetIdentifier(b.get())), "org.example.tool.info");
    // Finds the very object that b still holds; an identifier nobody carries gives null.
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(str("org.example.tool.info").get()), b.get());
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(str("org.example.nobody").get()), nullptr);
    EXPECT_EQ(
        text(static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(b.get(), str("CFBundleExecutable").get()))),
        "ToolBinary");
    // The version is packed in the classic form: 02 for the major number, one hex digit each for 1
    // and 3, then 80 for a final release and 00 for its revision. So "2.1.3" becomes 0x02138000.
    EXPECT_EQ(CFBundleGetVersionNumber(b.get()), 0x02138000u);
    EXPECT_EQ(pathOf(CFBundleCopyBundleURL(b.get())), root);
    EXPECT_EQ(pathOf(CFBundleCopyExecutableURL(b.get())), root + "/Contents/MacOS/ToolBinary");
    // Helper executables are looked up beside the main one, and unlike the folders below they must
    // exist to be returned.
    EXPECT_EQ(pathOf(CFBundleCopyAuxiliaryExecutableURL(b.get(), str("Helper").get())),
              root + "/Contents/MacOS/Helper");
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutableURL(b.get(), str("Nothing").get()), nullptr);
    // Resources, PlugIns and Frameworks were never created above: these calls answer with the
    // place the layout prescribes, whether or not it is there.
    EXPECT_EQ(pathOf(CFBundleCopyResourcesDirectoryURL(b.get())), root + "/Contents/Resources");
    EXPECT_EQ(pathOf(CFBundleCopySupportFilesDirectoryURL(b.get())), root + "/Contents");
    EXPECT_EQ(pathOf(CFBundleCopyBuiltInPlugInsURL(b.get())), root + "/Contents/PlugIns");
    EXPECT_EQ(pathOf(CFBundleCopyPrivateFrameworksURL(b.get())), root + "/Contents/Frameworks");

    UInt32 type = 0, creator = 0;
    CFBundleGetPackageInfo(b.get(), &type, &creator);
    EXPECT_EQ(type, XFourCC("APPL"));
    EXPECT_EQ(creator, XFourCC("TooL"));
    // Cleared so that the values must come from the second call, which reads the folder by its URL
    // without being given a bundle object.
    type = creator = 0;
    EXPECT_TRUE(CFBundleGetPackageInfoInDirectory(url(root).get(), &type, &creator));
    EXPECT_EQ(type, XFourCC("APPL"));
    EXPECT_EQ(creator, XFourCC("TooL"));
}

// Follows type and creator through their sources, once for a folder URL and once for a bundle
// object, with the same expected values.
TEST(BundleCreate, PackageInfoFromPkgInfoOrUnknown) {
    TempDir dir;
    // PkgInfo holds eight characters, the type and then the creator: "APPLOldy" splits into APPL
    // and Oldy.
    writeFile(dir / "Old.app/Contents/PkgInfo", "APPLOldy");
    // The Info.plist names a type but no signature. The type FMWK therefore wins over the APPL of
    // PkgInfo, while the creator Mixd is still taken from there: each value falls back by itself.
    writeFile(dir / "Mixed.app/Contents/Info.plist", infoPlist(key("CFBundlePackageType", "FMWK")));
    writeFile(dir / "Mixed.app/Contents/PkgInfo", "APPLMixd");
    std::filesystem::create_directories(dir / "Empty.bundle/Contents");

    // A false result still sets both values, to the unknown code, so the outputs are checked in
    // every row.
    struct Case {
        const char *folder;
        bool found;
        const char *type, *creator;
    } cases[] = {{"Old.app", true, "APPL", "Oldy"},
                 {"Mixed.app", true, "FMWK", "Mixd"},
                 {"Empty.bundle", false, "????", "????"},
                 {"Missing.app", false, "????", "????"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        UInt32 type = 0, creator = 0;
        EXPECT_EQ(bool(CFBundleGetPackageInfoInDirectory(url(dir / c.folder).get(), &type, &creator)), c.found);
        EXPECT_EQ(type, code(c.type));
        EXPECT_EQ(creator, code(c.creator));
        // Missing.app gives no bundle object and skips this part. Empty.bundle does give one, and
        // the unknown codes are expected from it as well.
        if (auto b = bundleAt(dir / c.folder)) {
            type = creator = 0;
            CFBundleGetPackageInfo(b.get(), &type, &creator);
            EXPECT_EQ(type, code(c.type));
            EXPECT_EQ(creator, code(c.creator));
        }
    }
}

TEST(BundleResources, LookupWithoutLocalizations) {
    TempDir dir;
    std::string root = dir / "Plain.bundle";
    std::string res = root + "/Contents/Resources";
    writeFile(root + "/Contents/Info.plist", infoPlist(key("CFBundleIdentifier", "org.example.plain")));
    writeFile(res + "/Configuration/ProductInfoController.plist", "x");
    writeFile(res + "/top.plist", "x");
    // A folder with an extension, to show that a resource may be a folder and not just a file.
    writeFile(res + "/Help.rtfd/TXT.rtf", "x");
    auto b = bundleAt(root);
    ASSERT_TRUE(b);

    // A null subdirectory searches the top level alone, so the file in Configuration is found only
    // when that folder is named. The extension may be given with or without its dot, or be part of
    // the name with a null type.
    struct Case {
        const char *name, *type, *subdir, *expected;
    } cases[] = {
        {"ProductInfoController", "plist", "Configuration", "Configuration/ProductInfoController.plist"},
        {"ProductInfoController", "plist", nullptr, ""},
        {"top", "plist", nullptr, "top.plist"},
        {"top.plist", nullptr, nullptr, "top.plist"},
        {"top", ".plist", nullptr, "top.plist"},
        {"top", "txt", nullptr, ""},
        {"Help", "rtfd", nullptr, "Help.rtfd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + (c.type ? c.type : "(null)"));
        // The temporary strings live until the end of the full expression, so their bare pointers
        // stay valid during the call.
        EXPECT_EQ(relative(CFBundleCopyResourceURL(b.get(), str(c.name).get(), c.type ? str(c.type).get() : nullptr,
                                                   c.subdir ? str(c.subdir).get() : nullptr),
                           res),
                  c.expected);
    }
    // A type alone is not enough for this call; finding files by type is the job of the call
    // below.
    EXPECT_EQ(CFBundleCopyResourceURL(b.get(), nullptr, str("plist").get(), nullptr), nullptr);
    EXPECT_TRUE(strings(CFBundleCopyBundleLocalizations(b.get())).empty());
    rt::Owned<CFArrayRef> all(CFBundleCopyResourceURLsOfType(b.get(), str("plist").get(), nullptr));
    ASSERT_TRUE(all);
    // One match, not two: ProductInfoController.plist lies in a subfolder and is not searched
    // without being asked for.
    ASSERT_EQ(CFArrayGetCount(all.get()), 1);
    // The array owns its element and relative() gives up a reference, hence the extra retain.
    EXPECT_EQ(relative(static_cast<CFURLRef>(CFRetain(CFArrayGetValueAtIndex(all.get(), 0))), res), "top.plist");
}

TEST_F(LocalizedBundle, LookupFollowsTheUserLanguages) {
    // The unlocalized file wins, even where a German copy exists. After that the languages are
    // tried in order: "ja:de" has no Japanese folder and goes on to German, and de_DE matches the
    // folder named German. With no match the development region English serves. french-only.txt is
    // found for a German user although it is in neither German nor English, so the remaining
    // localizations are tried last.
    struct Case {
        std::optional<std::string> language;
        const char *name, *type, *subdir, *expected;
    } cases[] = {
        {"de_DE", "shared", "txt", nullptr, "shared.txt"},
        {"de_DE", "greeting", "txt", nullptr, "German.lproj/greeting.txt"},
        {"de", "greeting", "txt", nullptr, "German.lproj/greeting.txt"},
        {"de_CH", "greeting", "txt", nullptr, "de_CH.lproj/greeting.txt"},
        {"fr:de", "greeting", "txt", nullptr, "fr.lproj/greeting.txt"},
        {"ja:de", "greeting", "txt", nullptr, "German.lproj/greeting.txt"},
        {"en", "greeting", "txt", nullptr, "English.lproj/greeting.txt"},
        {"ja", "greeting", "txt", nullptr, "English.lproj/greeting.txt"},
        {std::nullopt, "greeting", "txt", nullptr, "English.lproj/greeting.txt"},
        {"de", "english-only", "txt", nullptr, "English.lproj/english-only.txt"},
        {"de", "french-only", "txt", nullptr, "fr.lproj/french-only.txt"},
        {"de", "panel", "plist", "Configuration", "German.lproj/Configuration/panel.plist"},
        {"en", "panel", "plist", "Configuration", "English.lproj/Configuration/panel.plist"},
        {"de", "ProductInfoController", "plist", "Configuration", "Configuration/ProductInfoController.plist"},
        {"de", "greeting.txt", nullptr, nullptr, "German.lproj/greeting.txt"},
        {"de", "missing", "txt", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language.value_or("(unset)") + " " + c.name);
        // The languages change between lookups on one bundle object, so a choice remembered from
        // an earlier row would fail here.
        setLanguages(env, c.language);
        EXPECT_EQ(
            relative(CFBundleCopyResourceURL(bundle.get(), str(c.name).get(), c.type ? str(c.type).get() : nullptr,
                                             c.subdir ? str(c.subdir).get() : nullptr),
                     res),
            c.expected);
    }
}

// Naming a localization narrows the search to that one and the unlocalized files, whatever
// language the user has set.
TEST_F(LocalizedBundle, LookupForOneLocalization) {
    setLanguages(env, "de");
    // Unlike the lookup by user language, french-only.txt is not found for "de", and an unknown
    // localization does not fall back to English. An unlocalized file is still returned for "ja",
    // and "de" reaches the folder named German.
    struct Case {
        const char *name, *localization, *expected;
    } cases[] = {
        {"greeting", "fr", "fr.lproj/greeting.txt"},
        {"greeting", "German", "German.lproj/greeting.txt"},
        {"greeting", "de", "German.lproj/greeting.txt"},
        {"greeting", "ja", ""},
        {"shared", "ja", "shared.txt"},
        {"french-only", "de", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.localization);
        EXPECT_EQ(relative(CFBundleCopyResourceURLForLocalization(bundle.get(), str(c.name).get(), str("txt").get(),
                                                                  nullptr, str(c.localization).get()),
                           res),
                  c.expected);
    }

    // Files of a type: the unlocalized ones, then the preferred
    // localization's whose names are not taken yet.
    rt::Owned<CFArrayRef> urls(CFBundleCopyResourceURLsOfType(bundle.get(), str("txt").get(), nullptr));
    ASSERT_TRUE(urls);
    std::vector<std::string> found;
    for (CFIndex i = 0; i < CFArrayGetCount(urls.get()); ++i)
        found.push_back(relative(static_cast<CFURLRef>(CFRetain(CFArrayGetValueAtIndex(urls.get(), i))), res));
    // German.lproj/shared.txt is left out because the unlocalized file already has that name, and
    // english-only.txt because no localization but the preferred one adds files.
    EXPECT_EQ(found, (std::vector<std::string>{"shared.txt", "German.lproj/greeting.txt"}));
}

TEST_F(LocalizedBundle, LocalizationsAndPreferences) {
    // The comparison covers the order of the names too, not just which ones are present.
    EXPECT_EQ(strings(CFBundleCopyBundleLocalizations(bundle.get())),
              (std::vector<std::string>{"English", "German", "de_CH", "fr"}));

    using List = std::vector<std::string>;
    // Language names and codes match in both directions: de_DE finds German, and German finds de.
    // The first preference with a match decides, so {"fr", "de"} gives fr alone. An exact regional
    // match comes first and is followed by the other entries of its language: de-CH, also accepted
    // with a hyphen, gives de_CH, de, German and leaves out en. When nothing matches, the first
    // available entry is the answer, as fr is for pt.
    struct Case {
        List available, preferences, expected;
    } cases[] = {
        {{"English", "German", "fr"}, {"de_DE"}, {"German"}},
        {{"English", "German", "fr"}, {"fr", "de"}, {"fr"}},
        {{"English", "German", "fr"}, {"pt"}, {"English"}},
        {{"fr", "it"}, {"pt"}, {"fr"}},
        {{"de", "de_CH", "German", "en"}, {"de-CH"}, {"de_CH", "de", "German"}},
        {{"en_GB", "en_US"}, {"en_US"}, {"en_US", "en_GB"}},
        {{"Japanese", "English"}, {"ja_JP"}, {"Japanese"}},
        {{"English", "de"}, {"German"}, {"de"}},
        {{}, {"de"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preferences.empty() ? "" : c.preferences[0]);
        EXPECT_EQ(
            strings(CFBundleCopyLocalizationsForPreferences(array(c.available).get(), array(c.preferences).get())),
            c.expected);
    }

    // The user's languages come from the environment, LANGUAGE first.
    rt::Owned<CFArrayRef> available = array({"English", "German", "fr"});
    setLanguages(env, std::nullopt);
    // The territory and the encoding do not hinder the match: de_DE.UTF-8 still leads to German.
    env.set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(strings(CFBundleCopyPreferredLocalizationsFromArray(available.get())), List{"German"});
    // LANG still says German at this point, so French shows that LANGUAGE outranks it.
    env.set("LANGUAGE", "fr:de");
    EXPECT_EQ(strings(CFBundleCopyPreferredLocalizationsFromArray(available.get())), List{"fr"});
    // LANGUAGE has to go first, or it would hide the new LANG. The value C names no language, so
    // the first available entry, English, is chosen.
    env.set("LANGUAGE", std::nullopt);
    env.set("LANG", "C");
    EXPECT_EQ(strings(CFBundleCopyPreferredLocalizationsFromArray(available.get())), List{"English"});
}

TEST_F(LocalizedBundle, LocalizedStrings) {
    // Turns a null result into the text "(null)", so that it cannot be mistaken for an empty
    // translation in a comparison.
    auto copy = [&](const char *k, const char *value, const char *table) {
        rt::Owned<CFStringRef> s(CFBundleCopyLocalizedString(
            bundle.get(), str(k).get(), value ? str(value).get() : nullptr, table ? str(table).get() : nullptr));
        return s ? text(s.get()) : std::string("(null)");
    };
    setLanguages(env, "de_DE");
    EXPECT_EQ(copy("Greeting", "x", nullptr), "Hallo");
    EXPECT_EQ(copy("Greeting", "x", ""), "Hallo");
    // The key exists in the English table, yet the caller's value comes back: one table is chosen
    // for the language, and its gaps are not filled from another.
    EXPECT_EQ(copy("OnlyEnglish", "x", nullptr), "x");
    // Without a value to fall back on, the key itself is returned.
    EXPECT_EQ(copy("Missing", nullptr, nullptr), "Missing");
    EXPECT_EQ(copy("Missing", "", nullptr), "Missing");
    EXPECT_EQ(copy("Title", "x", "Other"), "Titel");
    // A table that does not exist behaves like a table without the key.
    EXPECT_EQ(copy("Title", "x", "Nope"), "x");
    // Reads the UTF-16 file written by the fixture, so a reader that took it for single-byte text
    // would miss the key.
    EXPECT_EQ(copy("Wide", "x", "Wide"), "Breit");
    // The German table has been used by now, so this also shows that the same bundle object
    // follows a change of language.
    setLanguages(env, "en");
    EXPECT_EQ(copy("Greeting", "x", nullptr), "Hello");
    EXPECT_EQ(CFBundleCopyLocalizedString(bundle.get(), nullptr, nullptr, nullptr), nullptr);
}

// The bundles built for the tests.
class BuiltBundle : public ::testing::Test {
  protected:
    std::string probePath = fixtures() + "/ProbeKit.bundle";
    // Collects the autoreleased objects that the Foundation calls in these tests return, and lives
    // as long as the fixture does.
    rt::AutoreleasePool pool;
    EnvScope env;
};

// Looks up code and data through the bundle and calls what it finds. The casts must match the real
// signatures in the bundle, since nothing checks them.
TEST_F(BuiltBundle, FunctionsAndDataByName) {
    auto probe = bundleAt(probePath);
    ASSERT_TRUE(probe);
    EXPECT_EQ(pathOf(CFBundleCopyExecutableURL(probe.get())), probePath + "/Contents/MacOS/ProbeKit");
    // No load call comes first: asking for a function has to bring the executable in by itself, as
    // the check for a loaded executable then confirms.
    auto answer =
        reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(probe.get(), str("ProbeKitAnswer").get()));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(CFBundleIsExecutableLoaded(probe.get()));
    EXPECT_EQ(answer(), 42);
    // The result is the address of the variable, not its value, so the number is read through the
    // pointer.
    auto *counter = static_cast<int *>(CFBundleGetDataPointerForName(probe.get(), str("ProbeKitCounter").get()));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 7);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(probe.get(), str("NoSuchFunction").get()), nullptr);
    // An unload does not end the bundle's use: the next lookup by name has to give a callable
    // function again.
    CFBundleUnloadExecutable(probe.get());
    EXPECT_EQ(
        reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(probe.get(), str("ProbeKitAnswer").get()))(), 42);

    // One slot for each name, in the same order. The array must be as long as the list, and a name
    // that is not found leaves null in its slot, here the second.
    void *table[3] = {};
    CFBundleGetFunctionPointersForNames(probe.get(), array({"ProbeKitAnswer", "Nothing", "ProbeKitThingClass"}).get(),
                                        table);
    // answer dates from before the unload, so the function must be at the same address as it was
    // then.
    EXPECT_EQ(table[0], reinterpret_cast<void *>(answer));
    EXPECT_EQ(table[1], nullptr);
    EXPECT_NE(table[2], nullptr);
}

// The bundle's own functions report which NSBundle and class they see from inside, and each route
// from outside has to arrive at the same objects.
TEST_F(BuiltBundle, BundleForClassFromInsideTheBundle) {
    auto probe = bundleAt(probePath);
    ASSERT_TRUE(probe);
    auto ownBundle = reinterpret_cast<NSBundle *(*)()>(
        CFBundleGetFunctionPointerForName(probe.get(), str("ProbeKitOwnBundle").get()));
    auto thingClass =
        reinterpret_cast<Class (*)()>(CFBundleGetFunctionPointerForName(probe.get(), str("ProbeKitThingClass").get()));
    ASSERT_NE(ownBundle, nullptr);
    ASSERT_NE(thingClass, nullptr);

    NSBundle *inside = ownBundle();
    ASSERT_NE(inside, nullptr);
    // Both interfaces stand for one bundle, so the object behind the NSBundle is the one created
    // through CFBundle.
    EXPECT_EQ(inside->CFBundle(), probe.get());
    EXPECT_EQ(NSBundle::bundleForClass(thingClass()), inside);
    EXPECT_EQ(inside->bundlePath()->utf8(), probePath);
    EXPECT_EQ(inside->bundleIdentifier()->utf8(), "org.example.ProbeKit");
    // Pointers are compared, not contents: looking up by identifier or by path must return the
    // existing object.
    EXPECT_EQ(NSBundle::bundleWithIdentifier(XSTR("org.example.ProbeKit")), inside);
    EXPECT_EQ(NSBundle::bundleWithPath(NSString::stringWithUTF8String(probePath.c_str())), inside);
    EXPECT_EQ(inside->executablePath()->utf8(), probePath + "/Contents/MacOS/ProbeKit");
    EXPECT_EQ(inside->resourcePath()->utf8(), probePath + "/Contents/Resources");
    EXPECT_EQ(inside->builtInPlugInsPath()->utf8(), probePath + "/Contents/PlugIns");
    EXPECT_EQ(inside->privateFrameworksPath()->utf8(), probePath + "/Contents/Frameworks");

    // Classes by name: only those of the bundle's own code.
    EXPECT_EQ(inside->classNamed(XSTR("ProbeKitThing")), thingClass());
    // The principal class is the same one that the lookup by name gives.
    EXPECT_EQ(inside->principalClass(), thingClass());
    // NSString is available in this process, so null shows that the search does not go beyond the
    // bundle's own code.
    EXPECT_EQ(inside->classNamed(XSTR("NSString")), nullptr);
    EXPECT_EQ(inside->classNamed(XSTR("NoSuchClass")), nullptr);

    // Code outside any bundle belongs to the main bundle.
    EXPECT_EQ(NSBundle::bundleForClass(NSString::class_()), NSBundle::mainBundle());
    EXPECT_EQ(NSBundle::bundleForClass(NSBundle::class_()), NSBundle::mainBundle());
}

// Runs the resource and string lookups through NSBundle, first for a German and then for an
// English user, on one bundle object.
TEST_F(BuiltBundle, NSBundleResourcesAndStrings) {
    NSBundle *probe = NSBundle::bundleWithPath(NSString::stringWithUTF8String(probePath.c_str()));
    ASSERT_NE(probe, nullptr);
    setLanguages(env, "de_DE");
    EXPECT_EQ(probe->pathForResource(XSTR("Localizable"), XSTR("strings"))->utf8(),
              probePath + "/Contents/Resources/German.lproj/Localizable.strings");
    // A localization given by name overrides the user's language, which is German at this point.
    EXPECT_EQ(probe->pathForResource(XSTR("Localizable"), XSTR("strings"), nil, XSTR("English"))->utf8(),
              probePath + "/Contents/Resources/English.lproj/Localizable.strings");
    EXPECT_EQ(probe->pathForResource(XSTR("Nothing"), XSTR("strings")), nullptr);
    EXPECT_EQ(probe->localizedStringForKey(XSTR("Greeting"), nil, nil)->utf8(), "Hallo");
    EXPECT_EQ(probe->localizedStringForKey(nil, nil, nil)->utf8(), "");
    EXPECT_EQ(probe->developmentLocalization()->utf8(), "English");
    ASSERT_NE(probe->localizations(), nullptr);
    EXPECT_EQ(probe->localizations()->count(), 2u);
    // The bundle has two localizations, but the preferred list is cut down to the one that suits
    // the user.
    ASSERT_EQ(probe->preferredLocalizations()->count(), 1u);
    EXPECT_EQ(static_cast<NSString *>(probe->preferredLocalizations()->objectAtIndex(0))->utf8(), "German");
    // The localized information wins over Info.plist.
    EXPECT_EQ(static_cast<NSString *>(probe->objectForInfoDictionaryKey(XSTR("CFBundleName")))->utf8(), "Sonde");
    // From here the same calls must answer in English, for the strings table and for the localized
    // bundle name alike.
    setLanguages(env, "en");
    EXPECT_EQ(probe->localizedStringForKey(XSTR("Greeting"), nil, nil)->utf8(), "Hello");
    EXPECT_EQ(static_cast<NSString *>(probe->objectForInfoDictionaryKey(XSTR("CFBundleName")))->utf8(), "ProbeKit");
    EXPECT_EQ(static_cast<NSString *>(probe->infoDictionary()->objectForKey(XSTR("CFBundleName")))->utf8(), "ProbeKit");

    EXPECT_EQ(NSBundle::bundleWithPath(XSTR("/nonexistent/Nothing.bundle")), nullptr);
    EXPECT_EQ(NSBundle::alloc()->initWithPath(XSTR("/nonexistent/Nothing.bundle")), nullptr);
    // Although a new object is allocated, the initializer hands back the one that already stands
    // for this folder. The caller owns a reference to it, which XRelease gives back.
    NSBundle *again = NSBundle::alloc()->initWithPath(NSString::stringWithUTF8String(probePath.c_str()));
    EXPECT_EQ(again, probe);
    XRelease(again);
}

namespace {
// Library name -> the file the dynamic loader picks for the object, from ldd.
std::map<std::string, std::string> resolvedLibraries(const std::string &object) {
    // Stays empty when ldd fails, so a later lookup by name compares as an empty path and the test
    // fails there.
    std::map<std::string, std::string> out;
    auto listing = shell("ldd " + shellQuoted(object));
    if (!listing) return out;
    std::istringstream lines(*listing);
    std::string line;
    while (std::getline(lines, line)) {
        size_t arrow = line.find(" => ");
        // Entries without an arrow, such as the loader itself, name no search result and are
        // skipped.
        if (arrow == std::string::npos) continue;
        // For a line such as "  libA.so => /x/libA.so (0x7f00)", the name runs from the first
        // character that is not blank to the arrow.
        std::string name = line.substr(line.find_first_not_of(" \t"), arrow - line.find_first_not_of(" \t"));
        std::string rest = line.substr(arrow + 4);
        // Cuts off the load address, so "/x/libA.so (0x7f00)" becomes "/x/libA.so", and resolves
        // links and ".." for comparison. An unresolved library reads "not found" here;
        // weakly_canonical accepts such a path, where canonical would throw.
        out[name] = std::filesystem::weakly_canonical(rest.substr(0, rest.find(" ("))).string();
    }
    return out;
}

// dladdr tells which loaded file an address belongs to. The path is made canonical to compare
// equal with those from resolvedLibraries().
std::string folderOfLibraryHolding(const void *symbol) {
    Dl_info info{};
    if (!::dladdr(symbol, &info) || !info.dli_fname) return {};
    return std::filesystem::canonical(info.dli_fname).parent_path().string();
}
} // namespace

TEST_F(BuiltBundle, CopiedBundleFindsTheLibrariesOfItsApplication) {
    // A plug-in copied into an application's Contents/PlugIns takes the
    // platform libraries from that application's Contents/Frameworks.
    std::string libs = folderOfLibraryHolding(reinterpret_cast<const void *>(&CFRetain));
    // Without this folder, the copies and comparisons below would have no starting point.
    ASSERT_FALSE(libs.empty());
    TempDir dir;
    namespace fs = std::filesystem;
    // The resolved library paths are canonical, so the application's path must be too; a link in
    // the temporary path would otherwise make equal files look different.
    std::string app = fs::canonical(dir.path()).string() + "/Host.app/Contents";
    fs::create_directories(app + "/PlugIns");
    fs::create_directories(app + "/Frameworks");
    // The recursive option is needed to bring along Contents and everything below it.
    fs::copy(probePath, app + "/PlugIns/ProbeKit.bundle", fs::copy_options::recursive);
    // copy_file follows a symbolic link, so the application gets a real library under this name.
    for (const char *lib : {"libCoreFoundation.so", "libFoundation.so"})
        fs::copy_file(libs + "/" + lib, app + "/Frameworks/" + lib);

    // Asked through ldd, in another process, because this one already has the libraries loaded and
    // could not show which files a fresh start would pick.
    auto inApp = resolvedLibraries(app + "/PlugIns/ProbeKit.bundle/Contents/MacOS/ProbeKit");
    EXPECT_EQ(inApp["libCoreFoundation.so"], app + "/Frameworks/libCoreFoundation.so");
    EXPECT_EQ(inApp["libFoundation.so"], app + "/Frameworks/libFoundation.so");

    // Anywhere else it falls back to the libraries it was built with.
    fs::create_directories(dir / "Loose");
    fs::copy(probePath, dir / "Loose/ProbeKit.bundle", fs::copy_options::recursive);
    // No Frameworks folder lies near this copy, so the expected library is the one the test
    // program itself uses.
    auto loose = resolvedLibraries(dir / "Loose/ProbeKit.bundle/Contents/MacOS/ProbeKit");
    EXPECT_EQ(loose["libCoreFoundation.so"], libs + "/libCoreFoundation.so");

    // The copy in the application loads, and its code knows its new place.
    auto copy = bundleAt(app + "/PlugIns/ProbeKit.bundle");
    // Has the identifier of the original but another folder, so it must be a bundle object of its
    // own.
    ASSERT_TRUE(copy);
    auto ownBundle = reinterpret_cast<NSBundle *(*)()>(
        CFBundleGetFunctionPointerForName(copy.get(), str("ProbeKitOwnBundle").get()));
    ASSERT_NE(ownBundle, nullptr);
    // The original ProbeKit may be loaded already from an earlier test; code called through the
    // copy must still name the copy as its bundle.
    EXPECT_EQ(ownBundle()->CFBundle(), copy.get());
}

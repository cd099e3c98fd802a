// Bundle folders and files, bundles found by reference and special folder,
// localized strings tables, and images of bundle resources.
#include "Support.h"

#include <Toolkit/XCFBundleUtilities.h>
#include <Toolkit/XCGImageUtilities.h>

#include <CoreFoundation/CFDictionary.h>

#include <QBuffer>
#include <QImage>

using namespace tktest;

namespace {

// Encodes in memory through a QBuffer that writes into the byte array. The result of save is not
// looked at; a failed encoding shows up as an empty string, which SetUp checks for. The returned
// string carries its length, so zero bytes inside the image survive.
std::string encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A 1 x 1 GIF.
const std::string kGIF("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                       "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                       "D\x01\x00;",
                       43);

class BundleUtilities : public ::testing::Test {
  protected:
    // Builds one bundle that serves the whole fixture. Some resources are mismatched on purpose:
    // jpeg.png holds JPEG bytes under a PNG name, and Odd.strings holds an array where a strings
    // table should have a dictionary.
    void SetUp() override {
        // Width and height differ so that an exchange of the two would show when the decoded size
        // is checked.
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        std::string png = encoded(image, "PNG"), jpeg = encoded(image, "JPEG");
        // A missing Qt image plugin would leave these empty. Stopping here keeps that from looking
        // like a decoding error in the image test.
        ASSERT_FALSE(png.empty());
        ASSERT_FALSE(jpeg.empty());
        root = makeBundle({dir.path(),
                           "Kit.bundle",
                           "org.example.kit",
                           "Kit",
                           {{"data.txt", "data"},
                            {"Images/inner.txt", "inner"},
                            {"logo.png", png},
                            {"upper.PNG", png},
                            {"jpeg.png", jpeg},
                            {"photo.jpg", jpeg},
                            {"anim.gif", kGIF},
                            {"English.lproj/Localizable.strings", "\"hello\" = \"Hello\";\n"},
                            {"French.lproj/Localizable.strings", "\"hello\" = \"Bonjour\";\n"},
                            {"English.lproj/Odd.strings", "(\"not\", \"a dictionary\")"}}});
        // Sits inside the executable folder of Kit.bundle, because
        // CFBundleCreateFromBundleExecutableDirectory looks for bundles there. It also serves as
        // the bundle without an executable.
        makeBundle({root + "/Contents/MacOS", "Inner.bundle", "org.example.inner", "", {}});
        kit.reset(CFBundleCreateFromPOSIXPath(cf(root).get()));
        ASSERT_TRUE(kit);
    }

    Scratch dir;
    std::string root;
    // Holds the reference from the Create call and gives it up when the fixture goes. Tests pass
    // the bare pointer on and must not release it.
    rt::Owned<CFBundleRef> kit;
};

} // namespace

TEST_F(BundleUtilities, FoldersWithAComponent) {
    // The three functions share one signature, so a table of function pointers runs them through
    // the same check. A null component asks for the folder itself, and "a/b" shows that a
    // component may span several levels without existing on disk.
    struct Case {
        CFURLRef (*copy)(CFBundleRef, CFStringRef, Boolean);
        const char *component;
        std::string expected;
    } cases[] = {
        {CFBundleCopyDirectoryURLAppendingPathComponent, nullptr, dir.path()},
        {CFBundleCopyDirectoryURLAppendingPathComponent, "Pagora.app", dir / "Pagora.app"},
        {CFBundleCopyExecutableDirectoryURLAppendingPathComponent, nullptr, root + "/Contents/MacOS"},
        {CFBundleCopyExecutableDirectoryURLAppendingPathComponent, "Pagora.app", root + "/Contents/MacOS/Pagora.app"},
        {CFBundleCopyResourcesDirectoryURLAppendingPathComponent, nullptr, root + "/Contents/Resources"},
        {CFBundleCopyResourcesDirectoryURLAppendingPathComponent, "a/b", root + "/Contents/Resources/a/b"},
    };
    for (const Case &c : cases) {
        // The temporary string made by cf lives until the end of this full declaration, so the
        // pointer taken from it is still valid during the call. Moving it to a statement of its
        // own would need a named owner.
        rt::Owned<CFURLRef> url(c.copy(kit.get(), c.component ? cf(c.component).get() : nullptr, true));
        EXPECT_EQ(pathOf(url.get()), c.expected) << (c.component ? c.component : "(no component)");
    }
    // The last argument decides whether the URL is marked as a folder. With false it must carry no
    // directory mark, even though no item "f" exists to ask.
    rt::Owned<CFURLRef> file(CFBundleCopyDirectoryURLAppendingPathComponent(kit.get(), CFSTR("f"), false));
    EXPECT_FALSE(CFURLHasDirectoryPath(file.get()));
    rt::Owned<CFURLRef> folder(CFBundleCopyDirectoryURL(kit.get()));
    EXPECT_EQ(pathOf(folder.get()), dir.path());

    // A bundle without an executable has no executable folder.
    rt::Owned<CFBundleRef> inner(CFBundleCreateFromPOSIXPath(cf(root + "/Contents/MacOS/Inner.bundle").get()));
    ASSERT_TRUE(inner);
    EXPECT_FALSE(
        rt::Owned<CFURLRef>(CFBundleCopyExecutableDirectoryURLAppendingPathComponent(inner.get(), nullptr, true)));
}

TEST_F(BundleUtilities, NullMeansTheMainBundle) {
    // The main bundle is the folder holding the test program. Its containing folder is therefore
    // two steps up from the executable, while an item beside the executable is only one step up.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    rt::Owned<CFURLRef> folder(CFBundleCopyDirectoryURL(nullptr));
    EXPECT_EQ(pathOf(folder.get()), exe.parent_path().parent_path().string());
    rt::Owned<CFURLRef> beside(CFBundleCopyExecutableDirectoryURLAppendingPathComponent(nullptr, CFSTR("x"), false));
    EXPECT_EQ(pathOf(beside.get()), (exe.parent_path() / "x").string());
    FSRef ref;
    // Null stands for the main bundle here too, unlike in CFBundleGetResourceFSRef, which must
    // refuse a null bundle.
    EXPECT_TRUE(CFBundleGetExecutableFSRef(nullptr, &ref));
}

TEST_F(BundleUtilities, BundlesFoundByPathReferenceAndExecutableFolder) {
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(root.c_str()), &ref, nullptr), noErr);
    rt::Owned<CFBundleRef> byRef(CFBundleCreateFromFSRef(&ref));
    // Compares pointers, not contents: making a bundle from a reference to a folder that is
    // already open as kit has to answer that same instance. Each owner still releases its own
    // reference.
    EXPECT_EQ(byRef.get(), kit.get());
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromFSRef(nullptr)));
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromPOSIXPath(cf(dir / "missing.bundle").get())));
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromPOSIXPath(nullptr)));

    // Resolved against root/Contents/MacOS, where SetUp put Inner.bundle. The identifier read back
    // proves that the inner bundle was opened and not the outer one.
    rt::Owned<CFBundleRef> inner(CFBundleCreateFromBundleExecutableDirectory(kit.get(), CFSTR("Inner.bundle")));
    ASSERT_TRUE(inner);
    EXPECT_EQ(text(CFBundleGetIdentifier(inner.get())), "org.example.inner");
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromBundleExecutableDirectory(kit.get(), CFSTR(""))));
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromBundleExecutableDirectory(kit.get(), nullptr)));
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateFromBundleExecutableDirectory(kit.get(), CFSTR("None.bundle"))));
}

TEST_F(BundleUtilities, ReferencesOfTheExecutableAndOfResources) {
    FSRef ref;
    UInt8 path[1025];
    // An FSRef is opaque, so it is turned back into a path before the comparison. The ASSERT
    // matters: after a failure ref would be uninitialised and the next call would read it.
    ASSERT_TRUE(CFBundleGetExecutableFSRef(kit.get(), &ref));
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(path)), root + "/Contents/MacOS/Kit");
    EXPECT_FALSE(CFBundleGetExecutableFSRef(kit.get(), nullptr));
    rt::Owned<CFBundleRef> inner(CFBundleCreateFromPOSIXPath(cf(root + "/Contents/MacOS/Inner.bundle").get()));
    // Inner.bundle has no executable, so the function must report false even though the bundle and
    // the output pointer are both valid.
    EXPECT_FALSE(CFBundleGetExecutableFSRef(inner.get(), &ref));

    // Name, type and subfolder arrive separately and combine into Images/inner.txt under the
    // resources. The same ref is reused, so the path read next also shows that it was overwritten.
    ASSERT_TRUE(CFBundleGetResourceFSRef(kit.get(), CFSTR("inner"), CFSTR("txt"), CFSTR("Images"), &ref));
    ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(path)), root + "/Contents/Resources/Images/inner.txt");
    EXPECT_FALSE(CFBundleGetResourceFSRef(kit.get(), CFSTR("missing"), CFSTR("txt"), nullptr, &ref));
    EXPECT_FALSE(CFBundleGetResourceFSRef(nullptr, CFSTR("data"), CFSTR("txt"), nullptr, &ref));
    EXPECT_FALSE(CFBundleGetResourceFSRef(kit.get(), CFSTR("data"), CFSTR("txt"), nullptr, nullptr));
}

TEST_F(BundleUtilities, SpecialFolders) {
    Environment env;
    // Moves the local domain into the scratch folder, so that creating Applications does not touch
    // the real system. It has to be set before the first lookup.
    env.set("X_SYSTEM_ROOT", dir.path());
    EXPECT_FALSE(
        rt::Owned<CFURLRef>(CFURLCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, false, nullptr, true)));
    // The order of these three lookups counts. The first finds no Applications folder and may not
    // create one, this one creates it, and the next succeeds without the create flag because the
    // folder now exists.
    rt::Owned<CFURLRef> made(CFURLCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, true, nullptr, true));
    EXPECT_EQ(pathOf(made.get()), dir / "Applications");
    // Tool.app is made only further down, so the URL of an item is composed without requiring the
    // item to exist. Only the folder has to be there.
    rt::Owned<CFURLRef> item(
        CFURLCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, false, CFSTR("Tool.app"), true));
    EXPECT_EQ(pathOf(item.get()), dir / "Applications/Tool.app");
    // An unknown folder type has no place to create, so the create flag does not help.
    EXPECT_FALSE(rt::Owned<CFURLRef>(CFURLCreateWithFindFolder(kLocalDomain, XFourCC("none"), true, nullptr, true)));

    makeBundle({dir / "Applications", "Tool.app", "org.example.tool", "Tool", {}});
    // Unlike the URL lookup above, this one opens the bundle, so Tool.app has to be on disk first.
    // A null name or a name with no bundle behind it gives null.
    rt::Owned<CFBundleRef> tool(CFBundleCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, CFSTR("Tool.app")));
    ASSERT_TRUE(tool);
    EXPECT_EQ(text(CFBundleGetIdentifier(tool.get())), "org.example.tool");
    EXPECT_FALSE(rt::Owned<CFBundleRef>(CFBundleCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, nullptr)));
    EXPECT_FALSE(
        rt::Owned<CFBundleRef>(CFBundleCreateWithFindFolder(kLocalDomain, kApplicationsFolderType, CFSTR("No.app"))));
}

TEST_F(BundleUtilities, StringsTables) {
    rt::Owned<CFDictionaryRef> french(
        CFBundleCopyStringsDictionaryForLocalization(kit.get(), CFSTR("Localizable"), CFSTR("French")));
    ASSERT_TRUE(french);
    // Get functions return a borrowed reference, valid only while the dictionary is held, so the
    // string gets no owner of its own.
    EXPECT_EQ(text(static_cast<CFStringRef>(CFDictionaryGetValue(french.get(), CFSTR("hello")))), "Bonjour");
    EXPECT_FALSE(rt::Owned<CFDictionaryRef>(
        CFBundleCopyStringsDictionaryForLocalization(kit.get(), CFSTR("Missing"), CFSTR("French"))));

    // The default answers for a missing key, a missing table and a null key alike. Only when key
    // and default are both null is there no string at all.
    struct Case {
        CFStringRef key;
        CFStringRef defaultValue;
        CFStringRef table;
        const char *expected; // null: no string
    } cases[] = {
        {CFSTR("hello"), CFSTR("d"), CFSTR("Localizable"), "Bonjour"},
        {CFSTR("missing"), nullptr, CFSTR("Localizable"), ""},
        {CFSTR("missing"), CFSTR("d"), CFSTR("Localizable"), "d"},
        {CFSTR("hello"), CFSTR("d"), CFSTR("Missing"), "d"},
        {nullptr, nullptr, CFSTR("Localizable"), nullptr},
        {nullptr, CFSTR("d"), CFSTR("Localizable"), "d"},
        // A table that is not a dictionary answers the default.
        {CFSTR("not"), CFSTR("d"), CFSTR("Odd"), "d"},
    };
    for (const Case &c : cases) {
        // The localization is named outright, so the result does not depend on the languages set
        // for whoever runs the test.
        rt::Owned<CFStringRef> got(
            CFBundleCopyStringForLocalization(kit.get(), c.key, c.defaultValue, c.table, CFSTR("French")));
        if (c.expected)
            EXPECT_EQ(text(got.get()), c.expected) << text(c.key) << " / " << text(c.table);
        else
            EXPECT_FALSE(got);
    }
    // The same key and table as the first row, with only the localization changed, so "Hello" in
    // place of "Bonjour" shows that this argument selects the table.
    rt::Owned<CFStringRef> english(
        CFBundleCopyStringForLocalization(kit.get(), CFSTR("hello"), nullptr, CFSTR("Localizable"), CFSTR("English")));
    EXPECT_EQ(text(english.get()), "Hello");
}

TEST_F(BundleUtilities, ImagesDecodedByTheirType) {
    // Proves first that the sample is a readable GIF. Otherwise the anim row would pass just
    // because the bytes were broken, and say nothing about the choice of decoder.
    ASSERT_FALSE(QImage::fromData(reinterpret_cast<const uchar *>(kGIF.data()), int(kGIF.size()), "GIF").isNull());
    // The type picks both the file extension and the decoder: png in either case reads as PNG, and
    // every other type reads as JPEG. The contents are not sniffed, so JPEG bytes in jpeg.png fail
    // although the file is found.
    struct Case {
        const char *name;
        const char *type;
        bool decodes;
    } cases[] = {
        {"logo", "png", true},     {"upper", "PNG", true}, // png in capitals is PNG
        {"photo", "jpg", true},                            // any other type is JPEG
        {"jpeg", "png", false},                            // JPEG bytes read as PNG
        {"anim", "gif", false},                            // a GIF read as JPEG
        {"missing", "png", false},
    };
    for (const Case &c : cases) {
        // A plain Create reference without an owner, so it must be released by hand at the end of
        // each pass.
        CGImageRef image = CGImageCreateWithBundleResource(cf(c.name).get(), cf(c.type).get(), kit.get());
        EXPECT_EQ(image != nullptr, c.decodes) << c.name << "." << c.type;
        if (image) {
            EXPECT_EQ(CGImageGetWidth(image), 3u);
            EXPECT_EQ(CGImageGetHeight(image), 2u);
        }
        // Runs for the rows that do not decode as well, so it relies on the release function
        // accepting null.
        CGImageRelease(image);
    }
    EXPECT_EQ(CGImageCreateWithBundleResource(nullptr, CFSTR("png"), kit.get()), nullptr);
    EXPECT_EQ(CGImageCreateWithBundleResource(CFSTR("logo"), nullptr, kit.get()), nullptr);

    CGDataProviderRef provider = CGDataProviderCreateWithBundleResource(CFSTR("data"), CFSTR("txt"), kit.get());
    ASSERT_NE(provider, nullptr);
    // The copied data has its own reference, separate from the provider's, so each is released on
    // its own.
    rt::Owned<CFDataRef> bytes(CGDataProviderCopyData(provider));
    // Built from pointer and length, because the data is raw file content with no terminating
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(bytes.get())), CFDataGetLength(bytes.get())),
              "data");
    CGDataProviderRelease(provider);
    EXPECT_EQ(CGDataProviderCreateWithBundleResource(CFSTR("missing"), CFSTR("txt"), kit.get()), nullptr);
    EXPECT_EQ(CGDataProviderCreateWithBundleResource(CFSTR("data"), nullptr, kit.get()), nullptr);
}

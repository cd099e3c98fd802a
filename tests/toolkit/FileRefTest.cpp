// Paths, file references and URLs converted into one another, and catalog
// information read and written through a path.
#include "Support.h"

#include <Toolkit/XCFStringUtilities.h>
#include <Toolkit/XFSRefUtilities.h>
#include <Toolkit/XStringCoreFoundation.h>
#include <Toolkit/XStringFiles.h>

#include <Runtime/NSAutoreleasePool.h>

#include <cstring>
#include <sys/stat.h>

using namespace tktest;

namespace {

// Takes UTF-8 text that ends at the first zero byte, so a name with other bytes can't come through
// here. By the Cocoa convention for such constructors the result is autoreleased, which is why the
// fixture holds a pool.
NSString *ns(const std::string &utf8) { return NSString::stringWithUTF8String(utf8.c_str()); }

// A nil string becomes "<nil>", which equals no path in these tests, so a failed conversion shows
// up as an ordinary mismatch instead of a null dereference.
std::string pathOfRef(const FSRef &ref) {
    NSString *s = XStringFiles::stringWithFSRef(&ref);
    return s ? s->utf8() : "<nil>";
}

// Runs f with the current folder set to dir.
template <class F> void inFolder(const std::string &dir, F f) {
    // The current folder belongs to the whole process, so f must return normally for it to be put
    // back. A fatal assertion inside a lambda leaves only that lambda, and the restore still runs.
    fs::path saved = fs::current_path();
    fs::current_path(dir);
    f();
    fs::current_path(saved);
}

// A folder below dir whose path is longer than bytes.
std::string deepFolder(const std::string &dir, size_t bytes) {
    // Each round adds 101 bytes, a slash and a 100-byte name, and creates that one level, because
    // create_directory makes only the last component. Starting from a short dir, a limit of 1100
    // gives a path of 1101 to 1201 bytes.
    std::string path = dir;
    while (path.size() <= bytes) {
        path += "/" + std::string(100, 'd');
        fs::create_directory(path);
    }
    return path;
}

// Each test gets its own scratch tree: a file reachable under three names, and a folder reachable
// directly and through a link. The pool is declared before the folder, so it outlives it and
// covers the strings that the test body makes.
class FileRefs : public ::testing::Test {
  protected:
    void SetUp() override {
        // CatalogInformation expects a data size of 5, the length of this text.
        writeFile(dir / "a", "12345");
        // A hard link is a second name for the same file, while the symbolic link below is an
        // object of its own that leads to the file when followed.
        fs::create_hard_link(dir / "a", dir / "hard");
        fs::create_symlink(dir / "a", dir / "soft");
        fs::create_directory(dir / "folder");
        fs::create_directory_symlink(dir / "folder", dir / "linked");
        writeFile(dir / "folder/inner", "x");
    }
    // A failed lookup is recorded without ending the test, and the caller then goes on with an
    // all-zero reference.
    FSRef ref(const std::string &path) {
        FSRef r{};
        EXPECT_TRUE(XStringFiles::getFSRef(ns(path), &r)) << path;
        return r;
    }
    rt::AutoreleasePool pool;
    Scratch dir;
};

} // namespace

TEST_F(FileRefs, PathToReferenceAndBack) {
    FSRef r;
    EXPECT_TRUE(XStringFiles::getFSRef(ns(dir / "a"), &r));
    EXPECT_EQ(pathOfRef(r), dir / "a");
    // The failing lookups here must leave r as it was, because the conversions further down still
    // expect it to name "a".
    EXPECT_FALSE(XStringFiles::getFSRef(ns(dir / "missing"), &r));
    // The parent exists but is a file, so nothing can lie below it.
    EXPECT_FALSE(XStringFiles::getFSRef(ns(dir / "a/below"), &r));
    EXPECT_FALSE(XStringFiles::getFSRef(ns(dir / "a"), nullptr));
    EXPECT_FALSE(XStringFiles::getFSRef(nullptr, &r));

    EXPECT_EQ(XStringFiles::initWithFSRef(NSString::alloc(), nullptr), nil);
    EXPECT_EQ(XStringFiles::stringWithFSRef(nullptr), nil);
    // The alloc and init pair hands ownership to the test, hence the release below. The
    // stringWithFSRef results are not released here.
    NSString *owned = XStringFiles::initWithFSRef(NSString::alloc(), &r);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->utf8(), dir / "a");
    owned->release();
    // The class passed in decides the class of the result, and one that is not a string class,
    // such as NSNumber, gives nil.
    NSString *mutablePath = XStringFiles::stringWithFSRef(NSMutableString::class_(), &r);
    EXPECT_TRUE(mutablePath && mutablePath->isKindOfClass(NSMutableString::class_()));
    EXPECT_EQ(XStringFiles::stringWithFSRef(NSNumber::class_(), &r), nil);
}

// HOME points to a folder that does contain f, so expanding the tilde would make the first lookup
// succeed. It has to fail, because the current folder has no entry called "~". Once a real folder
// of that name holds f, the same relative path must lead there.
TEST_F(FileRefs, TildeIsTakenLiterally) {
    Scratch home;
    writeFile(home / "f");
    Environment env;
    env.set("HOME", home.path());
    fs::create_directory(dir / "~");
    FSRef r;
    inFolder(dir / "folder", [&] { EXPECT_FALSE(XStringFiles::getFSRef(ns("~/f"), &r)); });
    writeFile(dir / "~/f");
    inFolder(dir.path(), [&] { ASSERT_TRUE(XStringFiles::getFSRef(ns("~/f"), &r)); });
    EXPECT_EQ(pathOfRef(r), dir / "~/f");
}

TEST_F(FileRefs, OneObjectUnderTwoPaths) {
    // The lookup follows a final symbolic link, so all three references stand for the one file.
    FSRef a = ref(dir / "a"), hard = ref(dir / "hard"), soft = ref(dir / "soft");
    FSRef inner = ref(dir / "folder/inner"), throughLink = ref(dir / "linked/inner");
    // FSCompareFSRefs gives noErr for the same object and an error code for different ones, so
    // inequality is tested against noErr.
    EXPECT_EQ(FSCompareFSRefs(&a, &hard), noErr);
    EXPECT_EQ(FSCompareFSRefs(&a, &soft), noErr);
    EXPECT_EQ(FSCompareFSRefs(&inner, &throughLink), noErr);
    EXPECT_NE(FSCompareFSRefs(&a, &inner), noErr);
    // The path of a reference is the one the file system reports.
    EXPECT_EQ(pathOfRef(throughLink), dir / "folder/inner");
    EXPECT_EQ(pathOfRef(soft), dir / "a");
    // CFURLCopyPosixPath asks the file system instead of repeating the text of the URL, so the
    // linked folder in the path is replaced by the real one.
    rt::Owned<CFStringRef> real(CFURLCopyPosixPath(fileURL(dir / "linked/inner").get()));
    EXPECT_EQ(text(real.get()), dir / "folder/inner");
}

TEST_F(FileRefs, PathsBeyondTheLimits) {
    // The limit is for the conversion back to text, not for the lookup: a reference to this folder
    // can be made, but the three functions that return its path must give null.
    std::string deep = deepFolder(dir.path(), 1100);
    FSRef r;
    ASSERT_TRUE(XStringFiles::getFSRef(ns(deep), &r)) << "the lookup takes long paths";
    EXPECT_EQ(XStringFiles::stringWithFSRef(&r), nil) << "a path over 1024 bytes has no string";
    EXPECT_EQ(FSAllocPathUTF8String(&r), nullptr);
    EXPECT_FALSE(rt::Owned<CFStringRef>(FSCopyPathString(&r)));
    // The path has 5001 bytes and consists of one 5000-byte name, far beyond the 255 bytes that
    // common file systems allow for a name.
    std::string tooLong = "/" + std::string(5000, 'x');
    EXPECT_FALSE(XStringFiles::getFSRef(ns(tooLong), &r));
    EXPECT_FALSE(FSMakeFromPosixPath(cf(tooLong).get(), &r));
    // The deepest path that still fits: 1024 bytes.
    std::string fits = deep.substr(0, 1024);
    // The cut may fall inside a name, so it moves back to the last slash and drops that too. What
    // remains is an existing ancestor folder of at most 1023 bytes.
    fits = fits.substr(0, fits.rfind('/'));
    ASSERT_TRUE(XStringFiles::getFSRef(ns(fits), &r));
    EXPECT_EQ(pathOfRef(r), fits);
}

TEST_F(FileRefs, CatalogInformation) {
    FSCatalogInfo info;
    // The record starts with a nonzero pattern, so the zero check below proves that the failed
    // call cleared it and did not merely leave it alone.
    memset(&info, 0xAB, sizeof info);
    EXPECT_FALSE(XStringFiles::getFSCatalogInfo(ns(dir / "missing"), &info, kFSCatInfoGettableInfo));
    const FSCatalogInfo zero = {};
    EXPECT_EQ(memcmp(&info, &zero, sizeof info), 0) << "left all zero";
    EXPECT_FALSE(XStringFiles::getFSCatalogInfo(ns(dir / "a"), nullptr, kFSCatInfoGettableInfo));

    // The data size and the folder flag are asked for by separate bits, and only fields whose bits
    // were requested are checked.
    ASSERT_TRUE(XStringFiles::getFSCatalogInfo(ns(dir / "a"), &info, kFSCatInfoDataSizes | kFSCatInfoNodeFlags));
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_FALSE(info.nodeFlags & kFSNodeIsDirectoryMask);
    ASSERT_TRUE(XStringFiles::getFSCatalogInfo(ns(dir / "folder"), &info, kFSCatInfoNodeFlags));
    EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);

    // Finder information, mode and modification date written and read back.
    FSCatalogInfo set = {};
    // finderInfo is a plain byte array in the catalog record, viewed here as the FileInfo
    // structure it carries for a file.
    auto *finder = reinterpret_cast<FileInfo *>(set.finderInfo);
    finder->fileType = XFourCC("TEXT");
    finder->fileCreator = XFourCC("ttxt");
    // Reading the permissions first fills in the owner and group the file already has. Writing a
    // zeroed record would ask for a change of owner as well as of mode.
    ASSERT_TRUE(XStringFiles::getFSCatalogInfo(ns(dir / "a"), &set, kFSCatInfoPermissions));
    // 0100600 is the regular file bit 0100000 plus read and write for the owner. The checks below
    // mask with 07777, which drops the file type and leaves 0600.
    reinterpret_cast<FSPermissionInfo *>(set.permissions)->mode = 0100600;
    XUTCDateTimeFromUnix(1000000000, 0, &set.contentModDate);
    // Type and creator are set again because the permissions were read into this same record, and
    // the values set before that call need not have survived it.
    finder->fileType = XFourCC("TEXT");
    finder->fileCreator = XFourCC("ttxt");
    ASSERT_TRUE(XStringFiles::setFSCatalogInfo(ns(dir / "a"), &set,
                                               kFSCatInfoFinderInfo | kFSCatInfoPermissions | kFSCatInfoContentMod));
    FSCatalogInfo back;
    ASSERT_TRUE(XStringFiles::getFSCatalogInfo(ns(dir / "a"), &back, kFSCatInfoGettableInfo));
    // FileInfo is 16 bytes long, so this compares type, creator and the remaining Finder fields in
    // one go.
    EXPECT_EQ(memcmp(back.finderInfo, set.finderInfo, 16), 0);
    EXPECT_EQ(reinterpret_cast<FSPermissionInfo *>(back.permissions)->mode & 07777, 0600);
    // The date goes from Unix seconds to a UTCDateTime, through the file and back again, and must
    // return as the same number of whole seconds.
    SInt64 seconds = 0;
    XUTCDateTimeToUnix(&back.contentModDate, &seconds, nullptr);
    EXPECT_EQ(seconds, 1000000000);
    struct stat st;
    // Asking the system directly shows that the mode reached the file itself and was not just
    // echoed by the catalog calls.
    ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_FALSE(XStringFiles::setFSCatalogInfo(ns(dir / "missing"), &set, kFSCatInfoFinderInfo));
    EXPECT_FALSE(XStringFiles::setFSCatalogInfo(ns(dir / "a"), nullptr, kFSCatInfoFinderInfo));
}

TEST_F(FileRefs, NamesAndPathsOfAReference) {
    // The first name has one accented letter of two UTF-8 bytes, which Mac Roman can also hold.
    // The second has three characters of three bytes each.
    writeFile(dir / "caf\xC3\xA9");
    writeFile(dir / "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    FSRef cafe = ref(dir / "caf\xC3\xA9"), cjk = ref(dir / "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");

    rt::Owned<CFStringRef> name(FSCopyNameString(&cafe));
    EXPECT_EQ(text(name.get()), "caf\xC3\xA9");
    // The same name is asked for in several encodings. The accented letter is C3 A9 in UTF-8 and
    // 8E in Mac Roman, and ASCII has no code for it, so that case must give null and not a
    // replacement character.
    struct Case {
        const FSRef *ref;
        CFStringEncoding encoding;
        const char *expected; // null: cannot be represented
    } names[] = {
        {&cafe, kCFStringEncodingUTF8, "caf\xC3\xA9"},
        {&cafe, kCFStringEncodingMacRoman, "caf\x8E"},
        {&cafe, kCFStringEncodingASCII, nullptr},
        {&cjk, kCFStringEncodingUTF8, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    };
    for (const Case &c : names) {
        Heap<char> got = heap(FSAllocNameCString(c.ref, c.encoding));
        if (c.expected) {
            ASSERT_TRUE(got) << c.expected;
            EXPECT_STREQ(got.get(), c.expected);
        } else {
            EXPECT_FALSE(got);
        }
    }
    Heap<char> utf8 = heap(FSAllocPathUTF8String(&cafe));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(std::string(utf8.get()), dir / "caf\xC3\xA9");
    EXPECT_EQ(text(rt::Owned<CFStringRef>(FSCopyPathString(&cafe))), dir / "caf\xC3\xA9");
    // The temporary that holds the C string lives until the end of the full expression, so
    // std::string has copied the bytes before they are freed. Only the last letter of the name
    // differs from the UTF-8 path.
    EXPECT_EQ(std::string(heap(FSAllocPathCString(&cafe, kCFStringEncodingMacRoman)).get()), dir / "caf\x8E");
    EXPECT_EQ(text(rt::Owned<CFStringRef>(FSCopyPathStringOfStyle(&cafe, kCFURLPOSIXPathStyle))), dir / "caf\xC3\xA9");
    EXPECT_EQ(std::string(heap(FSAllocPathCStringOfStyle(&cafe, kCFURLPOSIXPathStyle, kCFStringEncodingUTF8)).get()),
              dir / "caf\xC3\xA9");
    EXPECT_FALSE(rt::Owned<CFStringRef>(FSCopyPathStringOfStyle(&cafe, kCFURLHFSPathStyle)))
        << "the HFS style is not offered";

    // A null reference gives null from the name and path functions alike. Nothing is created, so
    // the results need no owner.
    EXPECT_FALSE(FSCopyNameString(nullptr));
    EXPECT_FALSE(FSAllocNameCString(nullptr, kCFStringEncodingUTF8));
    EXPECT_FALSE(FSCopyPathString(nullptr));
    EXPECT_FALSE(FSAllocPathUTF8String(nullptr));
    EXPECT_FALSE(FSAllocPathCString(nullptr, kCFStringEncodingUTF8));
    EXPECT_FALSE(FSCopyPathStringOfStyle(nullptr, kCFURLPOSIXPathStyle));
    EXPECT_FALSE(FSAllocPathCStringOfStyle(nullptr, kCFURLPOSIXPathStyle, kCFStringEncodingUTF8));
}

TEST_F(FileRefs, ReferencesOfPathStrings) {
    FSRef r;
    EXPECT_TRUE(FSMakeFromPosixPath(cf(dir / "a").get(), &r));
    EXPECT_EQ(pathOfRef(r), dir / "a");
    EXPECT_FALSE(FSMakeFromPosixPath(cf(dir / "missing").get(), &r));
    EXPECT_FALSE(FSMakeFromPosixPath(nullptr, &r));
    EXPECT_FALSE(FSMakeFromPosixPath(cf(dir / "a").get(), nullptr));
    // Characters of three UTF-8 bytes each, more than twice the length.
    fs::create_directory(dir / "\xE6\x97\xA5");
    inFolder(dir.path(), [&] {
        // One UTF-16 unit turns into three bytes, so a buffer of two bytes per character would be
        // too small. The path is relative on purpose: an ASCII prefix would add slack and hide the
        // shortage.
        std::string cjk = "\xE6\x97\xA5";
        EXPECT_TRUE(FSMakeFromPosixPath(cf(cjk).get(), &r));
    });
    EXPECT_EQ(pathOfRef(r), dir / "\xE6\x97\xA5");

    // The third argument says that the path names a folder. The path read back has no trailing
    // slash.
    EXPECT_TRUE(FSMakeFromPathString(cf(dir / "folder").get(), kCFURLPOSIXPathStyle, true, &r));
    EXPECT_EQ(pathOfRef(r), dir / "folder");
    EXPECT_FALSE(FSMakeFromPathString(cf(dir / "missing").get(), kCFURLPOSIXPathStyle, false, &r));
    // The file exists, so it is the HFS style alone that makes this fail.
    EXPECT_FALSE(FSMakeFromPathString(cf(dir / "a").get(), kCFURLHFSPathStyle, false, &r));
    EXPECT_FALSE(FSMakeFromPathString(nullptr, kCFURLPOSIXPathStyle, false, &r));
    EXPECT_FALSE(FSMakeFromPathString(cf(dir / "a").get(), kCFURLPOSIXPathStyle, false, nullptr));
}

TEST_F(FileRefs, ChildrenByName) {
    // 255 bytes is the usual limit for one name. The cases below look up a name of exactly that
    // length, which exists, and one of 256, which must be refused.
    std::string longest(255, 'n');
    writeFile(dir / longest);
    FSRef folder = ref(dir.path()), child;
    // The names are UTF-16, the units in which Core Foundation counts. A child is a single name,
    // so "a/b" and ".." are refused as well as the empty name.
    struct Case {
        std::u16string name;
        bool found;
    } cases[] = {
        {u"a", true},
        {u"soft", true}, // the link itself
        {std::u16string(255, u'n'), true},
        {u"missing", false},
        {u"", false},
        {std::u16string(256, u'n'), false},
        {u"a/b", false},
        {u"..", false},
    };
    for (const Case &c : cases) {
        // Clearing the output keeps a reference found in one case from carrying over into the
        // next.
        memset(&child, 0, sizeof child);
        // The message prints the length of the name, which is enough to tell the long cases apart.
        EXPECT_EQ(bool(FSGetChild(&folder, &child, cf(c.name).get())), c.found) << c.name.size();
    }
    ASSERT_TRUE(FSGetChild(&folder, &child, CFSTR("a")));
    EXPECT_EQ(pathOfRef(child), dir / "a");
    EXPECT_FALSE(FSGetChild(nullptr, &child, CFSTR("a")));
    EXPECT_FALSE(FSGetChild(&folder, nullptr, CFSTR("a")));
    EXPECT_FALSE(FSGetChild(&folder, &child, nullptr));
}

TEST_F(FileRefs, BundlesOfPathsAndReferences) {
    // The identifier and the executable name given here are the ones read back below through the
    // bundle and through its reference.
    std::string root = makeBundle({dir.path(), "Tool.bundle", "org.example.tool", "Tool", {}});
    rt::Owned<CFBundleRef> bundle(XStringCoreFoundation::createCFBundle(ns(root)));
    ASSERT_TRUE(bundle);
    // CFBundleGetIdentifier follows the Get rule: the string belongs to the bundle, so it is not
    // wrapped in an owner.
    EXPECT_EQ(text(CFBundleGetIdentifier(bundle.get())), "org.example.tool");
    EXPECT_FALSE(rt::Owned<CFBundleRef>(XStringCoreFoundation::createCFBundle(ns(dir / "a"))));
    EXPECT_FALSE(rt::Owned<CFBundleRef>(XStringCoreFoundation::createCFBundle(ns(dir / "missing"))));

    FSRef bundleRef = ref(root), executable;
    ASSERT_TRUE(FSBundleGetExecutableFSRef(&bundleRef, &executable));
    EXPECT_EQ(pathOfRef(executable), root + "/Contents/MacOS/Tool");
    // The folder exists and has a valid reference, yet it contains no executable, so the call must
    // report failure.
    FSRef plain = ref(dir / "folder");
    EXPECT_FALSE(FSBundleGetExecutableFSRef(&plain, &executable));
    EXPECT_FALSE(FSBundleGetExecutableFSRef(nullptr, &executable));
    EXPECT_FALSE(FSBundleGetExecutableFSRef(&bundleRef, nullptr));
}

TEST_F(FileRefs, ExistenceAndPathsOfURLs) {
    EXPECT_TRUE(CFURLIsExist(fileURL(dir / "a").get()));
    EXPECT_TRUE(CFURLIsExist(fileURL(dir / "folder", true).get()));
    EXPECT_FALSE(CFURLIsExist(fileURL(dir / "missing").get()));
    EXPECT_FALSE(CFURLIsExist(nullptr));

    // The URL is kept in a variable because two checks use it; the other URLs here are temporaries
    // that last for one statement.
    rt::Owned<CFURLRef> missing(fileURL(dir / "missing"));
    // The posix path comes from the file system, so a missing item has none, even though the URL
    // is well formed.
    EXPECT_FALSE(rt::Owned<CFStringRef>(CFURLCopyPosixPath(missing.get())));
    EXPECT_EQ(pathOf(missing.get()), dir / "missing") << "while the URL still has its text";
    EXPECT_EQ(text(rt::Owned<CFStringRef>(CFURLCopyPosixPath(fileURL(dir / "folder", true).get()))), dir / "folder");
    EXPECT_FALSE(CFURLCopyPosixPath(nullptr));
}

// A name that is not UTF-8 goes from a reference to a path string and back
// to the same item through every path function, and so does its URL.
TEST_F(FileRefs, NamesThatAreNotUTF8TravelWhole) {
    // E9 opens a three-byte UTF-8 sequence but is followed by a space, and FF occurs nowhere in
    // UTF-8, so the name can't be decoded as such.
    const std::string bytes = dir / "cl\xE9 \xFF.pem";
    writeFile(bytes, "key");
    FSRef r;
    // The raw bytes go straight to FSPathMakeRef, since the ns helper accepts only UTF-8.
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(bytes.c_str()), &r, nullptr), noErr);

    NSString *path = XStringFiles::stringWithFSRef(&r);
    ASSERT_TRUE(path);
    // fileSystemPath has to give back the original bytes. The strings below are compared as string
    // objects with this one, without going through UTF-8.
    EXPECT_EQ(path->fileSystemPath(), bytes);
    rt::Owned<CFStringRef> copied(FSCopyPathString(&r));
    ASSERT_TRUE(copied);
    EXPECT_TRUE(XBridge<NSString>(copied.get())->isEqualToString(path));
    rt::Owned<CFStringRef> name(FSCopyNameString(&r));
    ASSERT_TRUE(name);
    EXPECT_TRUE(XBridge<NSString>(name.get())->isEqualToString(path->lastPathComponent()));
    rt::Owned<CFStringRef> styled(FSCopyPathStringOfStyle(&r, kCFURLPOSIXPathStyle));
    ASSERT_TRUE(styled);
    EXPECT_TRUE(XBridge<NSString>(styled.get())->isEqualToString(path));

    FSRef again;
    // The unary plus turns each lambda into a plain function pointer, which gives the three list
    // entries one common type to loop over.
    for (auto make :
         {+[](CFStringRef p, FSRef *out) { return FSMakeFromPosixPath(p, out); },
          +[](CFStringRef p, FSRef *out) { return FSMakeFromPathString(p, kCFURLPOSIXPathStyle, false, out); },
          +[](CFStringRef p, FSRef *out) {
              // The explicit Boolean values make this lambda return the same type as the two
              // above; a different return type would break the list.
              return XStringFiles::getFSRef(XBridge<NSString>(p), out) ? Boolean(true) : Boolean(false);
          }}) {
        // Without the reset, the result of an earlier round could satisfy the comparison.
        memset(&again, 0, sizeof again);
        ASSERT_TRUE(make(copied.get(), &again));
        EXPECT_EQ(FSCompareFSRefs(&r, &again), noErr);
    }
    FSRef folder, child;
    ASSERT_TRUE(XStringFiles::getFSRef(ns(dir.path()), &folder));
    ASSERT_TRUE(FSGetChild(&folder, &child, name.get()));
    EXPECT_EQ(FSCompareFSRefs(&r, &child), noErr);
}

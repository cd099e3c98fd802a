// Property-list files: NSArray and NSDictionary contents-of-file methods,
// atomic replacement, and the data and properties of file URLs.
#include "Support.h"

#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFPreferences.h>
#include <CoreFoundation/CFURL.h>
#include <CoreFoundation/CFURLAccess.h>
#include <Foundation/NSURL.h>

#include <functional>
#include <sys/stat.h>

using namespace plisttest;

namespace {

// Each test runs on a fixture object of its own, so it starts with a new autorelease pool and a
// new temporary folder. Members are destroyed in reverse order of declaration: the folder goes
// first, then the pool with the objects the test left in it.
class PlistFiles : public ::testing::Test {
  protected:
    rt::AutoreleasePool pool;
    TempDir dir;

    // Lists the names in the folder itself, without descending. Tests compare the whole list, so a
    // temporary file left behind by a write fails them as surely as a missing result.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no specified order; without the sort the comparisons with
        // literal lists would depend on the file system.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Follows symbolic links, so for a link it gives the target's mode. A failed stat yields 0,
    // which can't be told apart from a file with no permission bits, so expected values should be
    // non-zero.
    static mode_t modeOf(const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    // The URL is marked as not being a folder, whatever the path names. It comes from a
    // convenience constructor, so the caller doesn't own it and must not release it.
    static CFURLRef url(const std::string &path) {
        return XToCF<CFURLRef>(NSURL::fileURLWithPath(NSString::stringWithUTF8String(path.c_str()), NO));
    }
};

TEST_F(PlistFiles, WriteAndReadBackWithTheReceiversKind) {
    // Objects come before their keys, and nullptr ends the list. The empty dictionary inside an
    // array makes the round trip cover nested containers as well as the top level.
    NSDictionary *plist =
        NSDictionary::dictionaryWithObjectsAndKeys(NSArray::arrayWithObjects({str("a"), NSDictionary::dictionary()}),
                                                   str("list"), num(42), str("answer"), nullptr);
    std::string file = dir / "prefs.plist";
    NSString *path = str(file.c_str());
    ASSERT_TRUE(plist->writeToFile(path, YES));
    EXPECT_EQ(entries(), std::vector<std::string>{"prefs.plist"}); // no temporary file left

    NSDictionary *back = NSDictionary::dictionaryWithContentsOfFile(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(plist));
    // Equality can't tell a mutable dictionary from an immutable one, so the class is checked
    // apart from the contents.
    EXPECT_FALSE(XCast<NSMutableDictionary>(back));
    NSMutableDictionary *mutableBack = NSMutableDictionary::dictionaryWithContentsOfFile(path);
    ASSERT_TRUE(XCast<NSMutableDictionary>(mutableBack));
    // Mutability must reach the nested containers: the array under "list" has to be mutable too,
    // not just the dictionary that holds it.
    EXPECT_TRUE(XCast<NSMutableArray>(mutableBack->objectForKey(str("list"))));

    // The top level must be of the receiver's kind.
    EXPECT_EQ(NSArray::arrayWithContentsOfFile(path), nullptr);
    // This write passes NO and so covers the non-atomic path. The file then serves for the
    // opposite mismatch, an array read as a dictionary.
    NSArray *array = NSArray::arrayWithObjects({str("x"), num(1)});
    std::string arrayFile = dir / "list.plist";
    ASSERT_TRUE(array->writeToFile(str(arrayFile.c_str()), NO));
    EXPECT_TRUE(NSArray::arrayWithContentsOfFile(str(arrayFile.c_str()))->isEqual(array));
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(str(arrayFile.c_str())), nullptr);
    EXPECT_TRUE(XCast<NSMutableArray>(NSMutableArray::arrayWithContentsOfFile(str(arrayFile.c_str()))));

    // Missing and malformed files, and what is not a property list.
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(str((dir / "missing.plist").c_str())), nullptr);
    // The text stops inside an open dictionary, so the reader must give null rather than the part
    // it has parsed.
    writeBytes(dir / "broken.plist", "<plist><dict>");
    EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(str((dir / "broken.plist").c_str())), nullptr);
    // A URL object is not a property-list type. The write targets the valid file from above, so
    // the next check shows that the refusal comes before the old contents are lost.
    EXPECT_FALSE(NSArray::arrayWithObject(NSURL::fileURLWithPath(str("/"), YES))->writeToFile(path, YES));
    EXPECT_TRUE(NSDictionary::dictionaryWithContentsOfFile(path)->isEqual(plist)); // left as it was
}

TEST_F(PlistFiles, AtomicWriteReplacesTheFileAndKeepsItsMode) {
    std::string file = dir / "com.example.plist";
    // The old contents aren't a property list, so replacing a file must not depend on being able
    // to read it.
    writeBytes(file, "old contents");
    // chmod isn't subject to the umask, so the file has exactly 0640 whatever environment the test
    // runs in.
    chmod(file.c_str(), 0640);
    struct stat before;
    stat(file.c_str(), &before);
    NSDictionary *plist = NSDictionary::dictionaryWithObject(str("new"), str("state"));
    ASSERT_TRUE(plist->writeToFile(str(file.c_str()), YES));
    struct stat after;
    stat(file.c_str(), &after);
    // The old file still exists while its replacement is being written, so the two can't share an
    // inode number. Equal numbers would mean that the file was overwritten in place.
    EXPECT_NE(before.st_ino, after.st_ino); // a new file renamed into place
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"com.example.plist"});

    // Through a symbolic link: the target is replaced, the link stays.
    std::string link = dir / "link.plist";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    NSDictionary *other = NSDictionary::dictionaryWithObject(str("via link"), str("state"));
    ASSERT_TRUE(other->writeToFile(str(link.c_str()), YES));
    struct stat lst;
    // lstat describes the link itself. stat would follow it and report a regular file even if the
    // link had survived.
    ASSERT_EQ(lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_TRUE(NSDictionary::dictionaryWithContentsOfFile(str(file.c_str()))->isEqual(other));
    // Both names and nothing else: the write through the link must not leave a temporary file in
    // this folder either.
    EXPECT_EQ(entries(), (std::vector<std::string>{"com.example.plist", "link.plist"}));

    // A folder that does not exist: nothing written, no error hidden.
    EXPECT_FALSE(plist->writeToFile(str((dir / "none/x.plist").c_str()), YES));
}

TEST_F(PlistFiles, URLDataAndProperties) {
    std::string file = dir / "data.bin";
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end. Two control bytes and the seven letters of "payload" make 9.
    rt::Owned<CFDataRef> data(makeData(std::string("\x00\x01payload", 9)));
    // Starts at a value other than 0, so the check below proves that the call stored its success
    // code.
    SInt32 error = 1;
    ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url(file), data.get(), nullptr, &error));
    EXPECT_EQ(error, 0);

    rt::Owned<CFDataRef> read;
    rt::Owned<CFDictionaryRef> props;
    // A null list of wanted properties asks for no particular selection; the checks below look up
    // several of the properties returned.
    ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url(file), read.out(), props.out(),
                                                         nullptr, &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(bytesOf(read.get()), std::string("\x00\x01payload", 9));
    const NSDictionary *p = XBridge<NSDictionary>(props.get());
    // Compares pointers, not values: the property must be the shared boolean constant itself.
    EXPECT_EQ(p->objectForKey(XBridge<NSObject>(kCFURLFileExists)), XBridge<NSObject>(kCFBooleanTrue));
    EXPECT_EQ(static_cast<NSNumber *>(p->objectForKey(XBridge<NSObject>(kCFURLFileLength)))->longLongValue(), 9);
    EXPECT_EQ(static_cast<NSNumber *>(p->objectForKey(XBridge<NSObject>(kCFURLFilePOSIXMode)))->intValue(),
              int(modeOf(file)));
    // A new file belongs to the effective user of the process that creates it, hence geteuid and
    // not getuid.
    EXPECT_EQ(static_cast<NSNumber *>(p->objectForKey(XBridge<NSObject>(kCFURLFileOwnerID)))->intValue(),
              int(geteuid()));
    EXPECT_TRUE(XCast<NSDate>(p->objectForKey(XBridge<NSObject>(kCFURLFileLastModificationTime))));

    // Only the properties asked for.
    NSArray *justLength = NSArray::arrayWithObject(XBridge<NSObject>(kCFURLFileLength));
    // The null data argument shows that properties can be fetched without reading the file.
    ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url(file), nullptr, props.out(),
                                                         XToCF<CFArrayRef>(justLength), &error));
    EXPECT_EQ(XBridge<NSDictionary>(props.get())->count(), 1u);

    // A folder's contents.
    writeBytes(dir / "second", "2");
    ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(
        kCFAllocatorDefault, XToCF<CFURLRef>(NSURL::fileURLWithPath(str(dir.path().c_str()), YES)), nullptr,
        props.out(), nullptr, &error));
    NSArray *contents = XCast<NSArray>(
        XBridge<NSDictionary>(props.get())->objectForKey(XBridge<NSObject>(kCFURLFileDirectoryContents)));
    ASSERT_TRUE(contents);
    // Stops the test if the count is wrong, since the next check uses index 1. The two entries are
    // data.bin and second.
    ASSERT_EQ(contents->count(), 2u);
    // Relies on the listing being ordered by name: "second" must come after "data.bin".
    EXPECT_EQ(static_cast<NSURL *>(contents->objectAtIndex(1))->lastPathComponent()->utf8(), "second");

    // Errors: a missing file, a folder's data, a URL of another scheme.
    std::string missing = dir / "missing";
    // The variable still held the nine bytes read earlier. The null check after this call shows
    // that a failure clears the output and doesn't leave old data in it.
    EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url(missing), read.out(), nullptr,
                                                          nullptr, &error));
    EXPECT_EQ(error, kCFURLResourceNotFoundError);
    EXPECT_EQ(read.get(), nullptr);
    NSArray *existence = NSArray::arrayWithObject(XBridge<NSObject>(kCFURLFileExists));
    // Asking whether a file exists is a question with an answer, so the call succeeds for a
    // missing file and reports false. Only the request for its data above is an error.
    EXPECT_TRUE(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url(missing), nullptr, props.out(),
                                                         XToCF<CFArrayRef>(existence), &error));
    EXPECT_EQ(XBridge<NSDictionary>(props.get())->objectForKey(XBridge<NSObject>(kCFURLFileExists)),
              XBridge<NSObject>(kCFBooleanFalse));
    // A folder has properties but no data, so it gets the access error and not the one for a
    // missing resource.
    EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url(dir.path()), read.out(), nullptr,
                                                          nullptr, &error));
    EXPECT_EQ(error, kCFURLResourceAccessViolationError);
    rt::Owned<CFURLRef> web(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("http://example.com/x.plist"), nullptr));
    EXPECT_FALSE(
        CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, web.get(), read.out(), nullptr, nullptr, &error));
    EXPECT_EQ(error, kCFURLUnknownSchemeError);
    // The parent folder "none" doesn't exist. The write must report that and not create the
    // folder.
    EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(url(dir / "none/x"), data.get(), nullptr, &error));
    EXPECT_EQ(error, kCFURLResourceNotFoundError);
    // With neither data nor properties there is nothing to write, which counts as a wrong call and
    // not as an empty success.
    EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(url(file), nullptr, nullptr, &error));
    EXPECT_EQ(error, kCFURLImproperArgumentsError);

    // Destroying the file.
    EXPECT_TRUE(CFURLDestroyResource(url(file), &error));
    EXPECT_FALSE(fs::exists(file));
    // The second call finds nothing to remove, so destroying a resource is not idempotent: it
    // fails with the not-found code.
    EXPECT_FALSE(CFURLDestroyResource(url(file), &error));
    EXPECT_EQ(error, kCFURLResourceNotFoundError);
}

TEST_F(PlistFiles, URLModeAndOwnerProperties) {
    std::string file = dir / "target";
    writeBytes(file, "x");
    chmod(file.c_str(), 0644);
    SInt32 error = 1;
    // CFNumberCreate reads through the pointer according to the type constant, so the variable's
    // type must match it: long with kCFNumberLongType here, long long with kCFNumberLongLongType
    // below.
    long mode = 0600;
    rt::Owned<CFNumberRef> modeNumber(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongType, &mode));
    NSDictionary *setMode =
        NSDictionary::dictionaryWithObject(XBridge<NSObject>(modeNumber.get()), XBridge<NSObject>(kCFURLFilePOSIXMode));
    ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url(file), nullptr, XToCF<CFDictionaryRef>(setMode), &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readBytes(file), "x"); // properties only: the data is untouched

    // Writing data keeps the mode the file had.
    rt::Owned<CFDataRef> data(makeData("new"));
    // The file is at 0600 after the step before, not at its first 0644, so a write that brought
    // back either a default or the original mode would show up here.
    ASSERT_TRUE(CFURLWriteDataAndPropertiesToResource(url(file), data.get(), nullptr, &error));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(readBytes(file), "new");

    // A symbolic link's mode is refused; its target keeps its own.
    std::string link = dir / "link";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    // CFNumber copies the value when it is created. Changing the variable alone would leave the
    // old number at 0600, so both the number and the dictionary are built again.
    mode = 0666;
    modeNumber.reset(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongType, &mode));
    setMode =
        NSDictionary::dictionaryWithObject(XBridge<NSObject>(modeNumber.get()), XBridge<NSObject>(kCFURLFilePOSIXMode));
    EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(url(link), nullptr, XToCF<CFDictionaryRef>(setMode), &error));
    // Only failure is required here, not a particular code.
    EXPECT_NE(error, 0);
    // The mode is read through the file's own path, so a change that had gone through the link to
    // its target would be seen as 0666.
    EXPECT_EQ(modeOf(file), 0600u);

    // The owner: set on the link itself, not on what it names.
    long long owner = geteuid();
    rt::Owned<CFNumberRef> ownerNumber(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &owner));
    NSDictionary *setOwner =
        NSDictionary::dictionaryWithObject(XBridge<NSObject>(ownerNumber.get()), XBridge<NSObject>(kCFURLFileOwnerID));
    // Setting the owner a file already has needs no special rights, so this part works for an
    // ordinary user too.
    EXPECT_TRUE(CFURLWriteDataAndPropertiesToResource(url(file), nullptr, XToCF<CFDictionaryRef>(setOwner), &error));
    EXPECT_EQ(error, 0);
    // Giving a file to another user takes root's rights, so the part that tells link and target
    // apart runs only as root.
    if (geteuid() == 0) {
        owner = 1;
        ownerNumber.reset(CFNumberCreate(kCFAllocatorDefault, kCFNumberLongLongType, &owner));
        setOwner = NSDictionary::dictionaryWithObject(XBridge<NSObject>(ownerNumber.get()),
                                                      XBridge<NSObject>(kCFURLFileOwnerID));
        ASSERT_TRUE(
            CFURLWriteDataAndPropertiesToResource(url(link), nullptr, XToCF<CFDictionaryRef>(setOwner), &error));
        struct stat lst, st;
        lstat(link.c_str(), &lst);
        stat(file.c_str(), &st);
        // Both started with owner 0, as root made them. The link must now have 1 and the file
        // still 0; the other way round would mean that the link had been followed.
        EXPECT_EQ(lst.st_uid, 1u);
        EXPECT_EQ(st.st_uid, 0u);
    }

    // An unknown key and a value of the wrong kind.
    NSDictionary *unknown = NSDictionary::dictionaryWithObject(num(1), str("kCFURLNoSuchKey"));
    EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(url(file), nullptr, XToCF<CFDictionaryRef>(unknown), &error));
    EXPECT_EQ(error, kCFURLUnknownPropertyKeyError);
    // The key is known but its value is a string where a number belongs, so the error is the one
    // for arguments and not the one for an unknown key.
    NSDictionary *wrong = NSDictionary::dictionaryWithObject(str("rw"), XBridge<NSObject>(kCFURLFilePOSIXMode));
    EXPECT_FALSE(CFURLWriteDataAndPropertiesToResource(url(file), nullptr, XToCF<CFDictionaryRef>(wrong), &error));
    EXPECT_EQ(error, kCFURLImproperArgumentsError);
    // A missing file.
    EXPECT_FALSE(
        CFURLWriteDataAndPropertiesToResource(url(dir / "missing"), nullptr, XToCF<CFDictionaryRef>(setMode), &error));
    EXPECT_EQ(error, kCFURLResourceNotFoundError);
}

} // namespace

// Every reader of a file by path: a FIFO, a link to an endless device, a
// folder and a file beyond the readers' bound are refused at once (a hang is
// caught by the test's time limit), and nothing is read from them.
TEST_F(PlistFiles, ReadersRefuseWhatIsNotABoundedRegularFile) {
    // Each kind defeats a different check. Opening a FIFO for reading can block until a writer
    // comes, /dev/zero never reaches its end, a folder can be opened but not read as a file, and
    // the oversized file is regular but too long.
    enum class Kind { Fifo, DeviceLink, Folder, Oversized };
    // Creates the item, with its parent folders, and returns whether that worked. The size matters
    // for the oversized kind alone.
    auto place = [](Kind kind, const std::string &path, off_t oversize) {
        fs::create_directories(fs::path(path).parent_path());
        switch (kind) {
        case Kind::Fifo:
            return mkfifo(path.c_str(), 0600) == 0;
        case Kind::DeviceLink:
            return symlink("/dev/zero", path.c_str()) == 0;
        case Kind::Folder:
            return mkdir(path.c_str(), 0700) == 0;
        case Kind::Oversized:
            writeBytes(path, "");
            // Extends an empty file to the wanted length without writing data. File systems with
            // sparse files store no blocks for it, so even the gigabyte case is quick and small.
            return truncate(path.c_str(), oversize) == 0;
        }
        // Reached only by a value outside the enumeration, since each case returns.
        return false;
    };
    // One byte more than 64 MiB (67108865) and one byte more than 1 GiB (1073741825), so the limit
    // itself is tested and not just some huge size.
    const off_t beyondPlists = (off_t(64) << 20) + 1, beyondData = (off_t(1) << 30) + 1;
    auto nsPath = [](const std::string &p) { return NSString::stringWithUTF8String(p.c_str()); };
    // The file field must name the very path that readsSomething opens below the folder. If the
    // two drift apart, the reader finds no file, returns false and the test passes without testing
    // anything.
    struct Reader {
        const char *name;
        std::string file; // where the hostile item goes, below the folder
        off_t oversize;
        std::function<bool(const std::string &folder)> readsSomething;
    };
    // The lambdas that return an object pointer count as true when it isn't null, through the
    // conversion to bool.
    const std::vector<Reader> readers = {
        {"dictionary", "x.plist", beyondPlists,
         [&](const std::string &d) { return NSDictionary::dictionaryWithContentsOfFile(nsPath(d + "/x.plist")); }},
        {"array", "x.plist", beyondPlists,
         [&](const std::string &d) { return NSArray::arrayWithContentsOfFile(nsPath(d + "/x.plist")); }},
        {"data", "x.bin", beyondData,
         [&](const std::string &d) { return NSData::dataWithContentsOfFile(nsPath(d + "/x.bin")); }},
        {"string", "x.txt", beyondData,
         [&](const std::string &d) {
             return NSString::stringWithContentsOfFile(nsPath(d + "/x.txt"), NSUTF8StringEncoding);
         }},
        {"url data", "x.plist", beyondPlists,
         [&](const std::string &d) {
             rt::Owned<CFDataRef> data;
             SInt32 error = 0;
             // Success or data left in the output would each count as having read something, so
             // both must be absent.
             return CFURLCreateDataAndPropertiesFromResource(nullptr, url(d + "/x.plist"), data.out(), nullptr, nullptr,
                                                             &error) ||
                    data;
         }},
        {"preferences", "home/Library/Preferences/com.example.hostile.plist", beyondPlists,
         [&](const std::string &d) {
             const char *old = getenv("HOME");
             // Copied before the variable is changed, because setenv may invalidate the pointer
             // that getenv returned.
             std::string kept = old ? old : "";
             setenv("HOME", (d + "/home").c_str(), 1);
             rt::Owned<CFPropertyListRef> v(CFPreferencesCopyAppValue(CFSTR("key"), CFSTR("com.example.hostile")));
             // Puts the environment back for the tests that follow, and removes HOME again if it
             // wasn't set before.
             old ? setenv("HOME", kept.c_str(), 1) : unsetenv("HOME");
             return bool(v);
         }},
        {"bundle information", "B.bundle/Contents/Info.plist", beyondPlists,
         [&](const std::string &d) {
             CFURLRef u = XToCF<CFURLRef>(NSURL::fileURLWithPath(nsPath(d + "/B.bundle"), YES));
             rt::Owned<CFBundleRef> b(CFBundleCreate(nullptr, u));
             CFDictionaryRef info = b ? CFBundleGetInfoDictionary(b.get()) : nullptr;
             // A bundle object and a non-empty information dictionary can exist without a readable
             // Info.plist, so only an identifier counts as something read.
             return info && CFDictionaryGetCount(info) > 0 && CFDictionaryGetValue(info, CFSTR("CFBundleIdentifier"));
         }},
        {"strings file", "S.bundle/Contents/Resources/English.lproj/Localizable.strings", beyondPlists,
         [&](const std::string &d) {
             fs::create_directories(d + "/S.bundle/Contents");
             CFURLRef u = XToCF<CFURLRef>(NSURL::fileURLWithPath(nsPath(d + "/S.bundle"), YES));
             rt::Owned<CFBundleRef> b(CFBundleCreate(nullptr, u));
             rt::Owned<CFStringRef> s(b ? CFBundleCopyLocalizedString(b.get(), CFSTR("key"), CFSTR("fallback"), nullptr)
                                        : nullptr);
             // The lookup hands back the given default when the key isn't found, so any other
             // string would have to come from the strings file.
             return s && !XBridge<NSString>(s.get())->isEqualToString(XSTR("fallback"));
         }},
    };
    const std::vector<std::pair<const char *, Kind>> kinds = {{"FIFO", Kind::Fifo},
                                                              {"link to /dev/zero", Kind::DeviceLink},
                                                              {"folder", Kind::Folder},
                                                              {"oversized", Kind::Oversized}};
    for (const Reader &reader : readers)
        for (const auto &[kindName, kind] : kinds) {
            SCOPED_TRACE(std::string(reader.name) + ", " + kindName);
            // A new folder for each combination: mkfifo, symlink and mkdir fail if the name is
            // already taken, and several readers use x.plist.
            TempDir here;
            ASSERT_TRUE(place(kind, here / reader.file, reader.oversize));
            // Declared after the folder, so it is drained first and objects from this round don't
            // pile up until the test ends.
            rt::AutoreleasePool inner;
            EXPECT_FALSE(reader.readsSomething(here.path()));
        }
}

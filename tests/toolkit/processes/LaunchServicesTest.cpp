// The toolkit's launch services: kind tests and their caches, type codes,
// launching and opening, finding applications.
#include "Support.h"

#include <Toolkit/XLaunchServicesUtilities.h>
#include <Toolkit/XStringLaunchServices.h>
#include <Toolkit/XStringOSType.h>
#include <Toolkit/XStringProcesses.h>
#include <Toolkit/XWorkspaceLaunchServices.h>

#include <Carbon/XForkStore.h>
#include <Foundation/NSHFSFileTypes.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <climits>
#include <cstdlib>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace ptest;
namespace LS = XStringLaunchServices;

namespace {

// Builds a new string object on each call, even for equal text. That matters below: the kind cache
// is keyed by the object, so a fresh object forces a fresh query.
NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }

// Gives a null string the printable form "(nil)", so a comparison can expect a missing result as
// plain text, as the table of applications below does.
std::string str(NSString *s) { return s ? s->utf8() : "(nil)"; }

} // namespace

// Sends one path that names nothing through each query and pins the answer given on failure: NO, 0
// or null, apart from the plain-file test.
TEST(ToolkitLaunchServices, MissingPath) {
    rt::AutoreleasePool pool;
    NSString *missing = ns(scratch() + "/missing");
    EXPECT_TRUE(LS::isPlainFile(missing)) << "the one test whose default is YES";
    for (auto test : {LS::isPackage, LS::isApplication, LS::isContainer, LS::isAlias, LS::isSymbolicLink,
                      LS::isInvisible, LS::isVolume, LS::isDirectory, LS::isFolder})
        EXPECT_FALSE(test(missing));
    EXPECT_EQ(LS::HFSFileType(missing), 0u);
    EXPECT_EQ(LS::HFSCreator(missing), 0u);
    EXPECT_EQ(LS::HFSFileTypeString(missing), nullptr);
    EXPECT_FALSE(LS::launchWithLaunchFlags(missing, kLSLaunchDefaults));
    EXPECT_EQ(LS::applicationOfRole(missing, kLSRolesAll), nullptr);
    // With the key pointer null, no later call can take this failure for a stored answer.
    EXPECT_EQ(LS::gLSLatestLSSelf, nullptr) << "a failed query leaves the cache empty";
    LSItemInfoRecord record;
    // The record starts uninitialised, so the two null checks show that a failing call still
    // clears the string fields. A caller that releases them unless null would otherwise act on
    // stray pointers.
    EXPECT_FALSE(LS::getLSItemInfoRecord(missing, &record, kLSRequestAllInfo));
    EXPECT_EQ(record.extension, nullptr);
    EXPECT_EQ(record.iconFileName, nullptr);
}

// Separates four notions that are easy to mix up, asked by path and then by file reference. An
// application bundle is a directory and a package but not a folder; the root is a volume and
// counts as neither folder nor directory.
TEST(ToolkitLaunchServices, FoldersDirectoriesPackagesAndVolumes) {
    rt::AutoreleasePool pool;
    struct Case {
        std::string path;
        BOOL folder, directory, package, volume;
    };
    // Columns are folder, directory, package, volume. The plain folder and the text file are
    // created while the table is being built, so they exist before the loop starts.
    const Case cases[] = {
        {probeApp(), NO, YES, YES, NO},
        {"/", NO, NO, NO, YES},
        {folder("plain"), YES, YES, NO, NO},
        {writeFile("file.txt", "x"), NO, NO, NO, NO},
    };
    // The reference tests cache by the reference's address: one storage per item.
    FSRef refs[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        FSRef &ref = refs[i];
        NSString *path = ns(c.path);
        EXPECT_EQ(LS::isFolder(path), c.folder) << c.path;
        EXPECT_EQ(LS::isDirectory(path), c.directory) << c.path;
        EXPECT_EQ(LS::isPackage(path), c.package) << c.path;
        EXPECT_EQ(LS::isVolume(path), c.volume) << c.path;
        // Asserted rather than expected, because the reference is uninitialised storage until this
        // call fills it and the four tests after it read it.
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(c.path.c_str()), &ref, nullptr), noErr);
        // Both sides are turned into bool so that only truth is compared, not which nonzero value
        // stands for true.
        EXPECT_EQ(bool(FSIsFolder(&ref)), bool(c.folder)) << c.path;
        EXPECT_EQ(bool(FSIsDirectory(&ref)), bool(c.directory)) << c.path;
        EXPECT_EQ(bool(FSIsPackage(&ref)), bool(c.package)) << c.path;
        EXPECT_EQ(bool(FSIsVolume(&ref)), bool(c.volume)) << c.path;
    }
    EXPECT_TRUE(LS::isApplication(ns(probeApp())));
    // The leading dot is enough to make the file invisible; no Finder flag is written here.
    EXPECT_TRUE(LS::isInvisible(ns(writeFile(".dot", ""))));
    std::string link = scratch() + "/link-to-root";
    // The target is the root, which is a container, yet the link must answer NO to that test
    // below: the link itself is judged, not what it points to.
    ASSERT_EQ(symlink("/", link.c_str()), 0);
    EXPECT_TRUE(LS::isSymbolicLink(ns(link)));
    EXPECT_TRUE(LS::isAlias(ns(link)));
    EXPECT_FALSE(LS::isContainer(ns(link)));
    EXPECT_FALSE(FSIsInvisible(nullptr));
}

// Checks the full grid of six items against eight kinds, then pairs of kinds through a combined
// mask, and last the caller's default when there is nothing to ask.
TEST(ToolkitLaunchServices, EveryKindTestOnEachItem) {
    rt::AutoreleasePool pool;
    std::string link = scratch() + "/link-to-folder";
    ASSERT_EQ(symlink(folder("linked").c_str(), link.c_str()), 0);
    // plain, package, application, container, alias, symlink, invisible, volume.
    struct Case {
        std::string path;
        BOOL kinds[8];
    };
    // Kinds overlap, so a row can hold several YES entries: the bundle is package, application and
    // container at once, and the link is plain file, alias and symbolic link although its target
    // is a folder.
    const Case cases[] = {
        {probeApp(), {NO, YES, YES, YES, NO, NO, NO, NO}},
        {"/", {NO, NO, NO, YES, NO, NO, NO, YES}},
        {folder("kinds"), {NO, NO, NO, YES, NO, NO, NO, NO}},
        {writeFile("kinds.txt", "x"), {YES, NO, NO, NO, NO, NO, NO, NO}},
        {writeFile(".hidden", "x"), {YES, NO, NO, NO, NO, NO, YES, NO}},
        {link, {YES, NO, NO, NO, YES, YES, NO, NO}},
    };
    // Index k means the same kind here, in the masks below and in the kinds column of each row.
    // Reordering one of the three means reordering all of them.
    BOOL(*const tests[8])
    (const NSString *) = {LS::isPlainFile, LS::isPackage,      LS::isApplication, LS::isContainer,
                          LS::isAlias,     LS::isSymbolicLink, LS::isInvisible,   LS::isVolume};
    const LSItemInfoFlags masks[8] = {kLSItemInfoIsPlainFile, kLSItemInfoIsPackage,   kLSItemInfoIsApplication,
                                      kLSItemInfoIsContainer, kLSItemInfoIsAliasFile, kLSItemInfoIsSymlink,
                                      kLSItemInfoIsInvisible, kLSItemInfoIsVolume};
    for (const Case &c : cases) {
        // A new object each time, so that each test asks the platform.
        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ(tests[k](ns(c.path)), c.kinds[k]) << c.path << " kind " << k;
        // A mask of several bits is on only when all of them are set.
        NSString *path = ns(c.path);
        // Starting b at a + 1 gives each of the 28 pairs once. For the bundle, package with
        // application gives YES, while package with volume gives NO because one bit is missing.
        // The default passed is YES, so a query that failed would show up wherever NO is expected.
        for (size_t a = 0; a < 8; ++a)
            for (size_t b = a + 1; b < 8; ++b)
                EXPECT_EQ(LS::isLSItemInfoRecordFlagOn(path, masks[a] | masks[b], YES), c.kinds[a] && c.kinds[b])
                    << c.path << " kinds " << a << "+" << b;
    }
    // The default answers when the kind cannot be obtained, on both caches.
    NSString *missing = ns(scratch() + "/missing-kind");
    // Each default is the opposite of what a wrong guess would give: a missing item is reported as
    // a volume, and as not plain, purely because the caller said so.
    EXPECT_TRUE(LS::isLSItemInfoRecordFlagOn(missing, kLSItemInfoIsVolume, YES));
    EXPECT_FALSE(LS::isLSItemInfoRecordFlagOn(missing, kLSItemInfoIsPlainFile, NO));
    // A reference can only be made for an item that exists, so the folder is created, referenced
    // and then removed. The reference stays well formed but leads nowhere.
    std::string gone = folder("gone-kind");
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(gone.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    EXPECT_TRUE(FSIsLSItemInfoRecordFlagOn(&ref, kLSItemInfoIsVolume, true));
    EXPECT_FALSE(FSIsLSItemInfoRecordFlagOn(&ref, kLSItemInfoIsPlainFile, false));
    EXPECT_TRUE(FSIsLSItemInfoRecordFlagOn(nullptr, kLSItemInfoIsVolume, true));
    // Neither the failed query nor the null one may leave a reference behind as the cache key.
    EXPECT_EQ(gLatestFSRef, nullptr);
}

// Shows that the two families of calls treat "~" differently, so a path that passes a kind test
// may still fail to launch unless the caller expands it first.
TEST(ToolkitLaunchServices, TildeIsExpandedOnlyByTheInformationQueries) {
    rt::AutoreleasePool pool;
    std::string home = getenv("HOME");
    std::string document = writeFile(home + "/home.probedoc", "");
    NSString *tilde = ns("~/home.probedoc");
    LSItemInfoRecord record;
    // Only the extension is requested. It comes back owned by the caller, hence the release two
    // lines further on.
    ASSERT_TRUE(LS::getLSItemInfoRecord(tilde, &record, kLSRequestExtension));
    EXPECT_EQ(XBridge<NSString>(record.extension)->utf8(), "probedoc");
    CFRelease(record.extension);
    EXPECT_TRUE(LS::isPlainFile(tilde));
    EXPECT_TRUE(LS::isContainer(ns("~"))) << "the home folder";
    // getFSRef: takes the "~" literally.
    EXPECT_EQ(LS::applicationOfRole(tilde, kLSRolesAll), nullptr);
    EXPECT_FALSE(LS::launchWithLaunchFlags(tilde, kLSLaunchDefaults));
    // The full path of the same document does find an application, so the null answer above comes
    // from the tilde and not from an unclaimed document type.
    EXPECT_EQ(str(LS::applicationOfRole(ns(document), kLSRolesAll)), realPath(probeApp()));
    // The role narrows the search: the application that matches under all roles is not offered as
    // a viewer.
    EXPECT_EQ(LS::applicationOfRole(ns(document), kLSRolesViewer), nullptr);
}

// Each half fills a cache, deletes the folder behind it and asks again. A YES after the deletion
// can only be the stored answer, and a NO shows that the file system was consulted.
TEST(ToolkitLaunchServices, CachesAreKeyedByObjectIdentity) {
    rt::AutoreleasePool pool;
    std::string path = folder("changing");
    NSString *asked = ns(path);
    ASSERT_TRUE(LS::isContainer(asked));
    EXPECT_EQ(LS::gLSLatestLSSelf, asked);
    ASSERT_EQ(rmdir(path.c_str()), 0);
    EXPECT_TRUE(LS::isContainer(asked)) << "the same object: the first answer";
    // A different kind test on the same object is served by the same stored record, so the cache
    // holds the item's flags and not one test's result.
    EXPECT_TRUE(LS::isDirectory(asked));
    // The copy has equal text but must be a separate object. The assertion below guards this,
    // since an initialiser may hand back an existing string and the check would then prove
    // nothing.
    NSString *sameText = NSString::alloc()->initWithString(asked);
    ASSERT_NE(sameText, asked);
    EXPECT_FALSE(LS::isContainer(sameText)) << "another object: asked again";
    EXPECT_EQ(LS::gLSLatestLSSelf, nullptr);
    // Made with alloc, so the pool does not own it.
    sameText->release();

    std::string other = folder("changing2");
    FSRef first;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(other.c_str()), &first, nullptr), noErr);
    ASSERT_TRUE(FSIsContainer(&first));
    EXPECT_EQ(gLatestFSRef, &first);
    ASSERT_EQ(rmdir(other.c_str()), 0);
    EXPECT_TRUE(FSIsFolder(&first)) << "the same storage: the first answer";
    // The bytes are identical but the address differs, and the address is the key. Code that
    // reuses one FSRef variable for several items would therefore get the earlier item's answer.
    FSRef copy = first;
    EXPECT_FALSE(FSIsContainer(&copy)) << "other storage: asked again";
    EXPECT_EQ(gLatestFSRef, nullptr);
}

// Writes a type and creator into a file's Finder info and reads them back as codes and as strings,
// then does the same reads on a bundle and on an untyped folder.
TEST(ToolkitLaunchServices, TypeAndCreator) {
    rt::AutoreleasePool pool;
    std::string typed = writeFile("typed", "");
    // Both codes are set in one zeroed 32-byte buffer before the single write, so the remaining
    // fields are stored as zero.
    UInt8 info[32] = {};
    XFinderInfoSetFileType(info, XFourCC("TEXT"));
    XFinderInfoSetCreator(info, XFourCC("ttxt"));
    ASSERT_EQ(XFinderInfoWrite(typed.c_str(), info), noErr);
    EXPECT_EQ(LS::HFSFileType(ns(typed)), XFourCC("TEXT"));
    EXPECT_EQ(str(LS::HFSFileTypeString(ns(typed))), "TEXT");
    EXPECT_EQ(str(LS::HFSCreatorString(ns(typed))), "ttxt");
    EXPECT_EQ(LS::HFSCreator(ns(probeApp())), XFourCC("PrbA"));
    EXPECT_EQ(str(LS::HFSFileTypeString(ns(probeApp()))), "APPL");
    EXPECT_EQ(LS::HFSFileTypeString(ns(folder("untyped"))), nullptr) << "code 0 has no string";
    EXPECT_EQ(LS::gLSLatestLSSelf, nullptr) << "type and creator use a record of their own, not the kind cache";
}

// Covers the conversion between four-character strings and 32-bit codes in both directions,
// including the inputs that have no counterpart.
TEST(ToolkitLaunchServices, TypeCodeConversions) {
    rt::AutoreleasePool pool;
    // The first character lands in the highest byte: T, E, X, T are 0x54, 0x45, 0x58, 0x54. Three
    // or five characters give 0, as does null, so 0 doubles as "no code".
    EXPECT_EQ(XStringOSType::OSType(ns("TEXT")), 0x54455854u);
    EXPECT_EQ(XStringOSType::OSType(ns("TEX")), 0u);
    EXPECT_EQ(XStringOSType::OSType(ns("TEXTS")), 0u);
    EXPECT_EQ(XStringOSType::OSType(nullptr), 0u);
    EXPECT_EQ(str(XStringOSType::stringWithOSType(0x54455854)), "TEXT");
    EXPECT_EQ(XStringOSType::stringWithOSType(0), nullptr);
    NSString *mutableCode = XStringOSType::stringWithOSType(NSMutableString::class_(), 0x54455854);
    EXPECT_TRUE(mutableCode && mutableCode->isKindOfClass(NSMutableString::class_()));
    // A class that is not a kind of string gets null instead of an object of the wrong type.
    EXPECT_EQ(XStringOSType::stringWithOSType(NSNumber::class_(), 0x54455854), nullptr);
    EXPECT_TRUE(XStringOSType::isEqualToOSType(ns("TEXT"), 0x54455854));
    EXPECT_FALSE(XStringOSType::isEqualToOSType(ns("TEXT"), 0x54455855));
    EXPECT_FALSE(XStringOSType::isEqualToOSType(ns(""), 0));
    EXPECT_EQ(XStringOSType::OSTypeNumber(ns("TEXT"))->unsignedLongValue(), 0x54455854ul);
    // Mac OS Roman beyond ASCII: © is 0xA9.
    NSString *copyright = XStringOSType::stringWithOSType(0xA9616263);
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->characterAtIndex(0), 0x00A9);
    // The way back must use the same encoding. In UTF-8 the sign takes two bytes, and the string
    // would no longer fit four.
    EXPECT_EQ(XStringOSType::OSType(copyright), 0xA9616263u);
    EXPECT_EQ(str(NSFileTypeForHFSTypeCode(XFourCC("TEXT"))), "'TEXT'");
    EXPECT_EQ(NSHFSTypeCodeFromFileType(ns("TEXT")), 0u) << "only the quoted form";
}

TEST(ToolkitLaunchServices, LaunchingAnApplicationAndOpeningADocument) {
    rt::AutoreleasePool pool;
    // A fresh log is taken before each launch, so that the lines read afterwards belong to that
    // launch.
    std::string log = newLog();
    ASSERT_TRUE(LS::launchWithLaunchFlags(ns(probeApp()), kLSLaunchDefaults | kLSLaunchDontAddToRecents));
    ASSERT_TRUE(waitForLine(log, "ready"));
    // The first line is "started", the process id and then any document path. Waiting for "ready"
    // first ensures that there is a line to index.
    EXPECT_EQ(linesOf(log)[0], "started " + std::to_string(pidsIn(log)[0])) << "no document";
    EXPECT_TRUE(XStringProcesses::isRunningProcess(ns(probeApp())));

    std::string docLog = newLog();
    std::string document = writeFile("opened.probedoc", "");
    // The probe is still running from the launch above. Without the new-instance flag the document
    // could go to that process, and no "started" line would be written to this log.
    ASSERT_TRUE(LS::launchWithLaunchFlags(ns(document), kLSLaunchDefaults | kLSLaunchNewInstance));
    ASSERT_TRUE(waitForLine(docLog, "ready"));
    EXPECT_EQ(linesOf(docLog)[0], "started " + std::to_string(pidsIn(docLog)[0]) + " " + realPath(document));

    std::string urlLog = newLog();
    rt::Owned<CFURLRef> app(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(ns(quietApp())),
                                                          kCFURLPOSIXPathStyle, true));
    ASSERT_TRUE(LSLaunchURLWithLaunchFlags(app.get(), kLSLaunchDefaults));
    ASSERT_TRUE(waitForLine(urlLog, "ready"));
    EXPECT_FALSE(LSLaunchURLWithLaunchFlags(nullptr, kLSLaunchDefaults));

    std::string openLog = newLog();
    rt::Owned<CFURLRef> doc(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(ns(document)),
                                                          kCFURLPOSIXPathStyle, false));
    ASSERT_TRUE(CFURLOpenWithLSLaunchFlags(doc.get(), kLSLaunchDefaults | kLSLaunchNewInstance));
    ASSERT_TRUE(waitForLine(openLog, "ready"));
    // A string passed off as a URL must be refused by its type, not merely by a null check.
    EXPECT_FALSE(CFURLOpenWithLSLaunchFlags(reinterpret_cast<CFURLRef>(CFSTR("/x")), kLSLaunchDefaults));
    EXPECT_FALSE(CFURLOpenWithLSLaunchFlags(nullptr, kLSLaunchDefaults));
}

// Looks up applications by name, creator and identifier, alone and combined, then launches one by
// name.
TEST(ToolkitLaunchServices, ApplicationsByNameCreatorAndIdentifier) {
    rt::AutoreleasePool pool;
    NSWorkspace *workspace = NSWorkspace::sharedWorkspace();
    struct Case {
        const char *name, *creator, *identifier;
        std::string app;
    };
    // Criteria that are given must all hold: ProcessQuiet with creator PrbA finds nothing, since
    // that code belongs to the other application. A creator that is not four characters long is
    // ignored, and no criteria at all find nothing.
    const Case cases[] = {
        {"ProcessProbe", nullptr, nullptr, probeApp()},
        {nullptr, "PrbA", nullptr, probeApp()},
        {nullptr, nullptr, "org.x.tests.ProcessQuiet", quietApp()},
        {"ProcessQuiet", "Prb", nullptr, quietApp()},   // three characters: any creator
        {"ProcessQuiet", "PrbAA", nullptr, quietApp()}, // five characters: any creator
        {"ProcessQuiet", "PrbA", nullptr, "(nil)"},
        {nullptr, nullptr, nullptr, "(nil)"},
    };
    for (const auto &c : cases) {
        NSString *found = XWorkspaceLaunchServices::applicationForName(workspace, c.name ? ns(c.name) : nullptr,
                                                                       c.creator ? ns(c.creator) : nullptr,
                                                                       c.identifier ? ns(c.identifier) : nullptr);
        // The marker for "not found" is compared as it stands; only real locations go through
        // realPath.
        EXPECT_EQ(str(found), c.app == "(nil)" ? c.app : realPath(c.app)) << (c.name ? c.name : "-");
    }

    std::string log = newLog();
    ASSERT_TRUE(XWorkspaceLaunchServices::launchApplication(workspace, ns("ProcessProbe"), kLSLaunchDefaults));
    ASSERT_TRUE(waitForLine(log, "ready"));
    EXPECT_FALSE(XWorkspaceLaunchServices::launchApplication(workspace, nullptr, kLSLaunchDefaults));
    EXPECT_FALSE(XWorkspaceLaunchServices::launchApplication(workspace, ns("NoSuchApplication"), kLSLaunchDefaults));
}

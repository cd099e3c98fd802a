// Launch Services: item kinds, type and creator, finding applications,
// launching and opening.
#include "Support.h"

#include <Carbon/LaunchServices.h>
#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace ptest;

namespace {

// The Create call returns a reference the caller must release, and Owned takes it over. The URL
// lives as long as the Owned, so callers keep it in a variable while they use get(). The length is
// in bytes, as the path is passed in file system form.
rt::Owned<CFURLRef> urlOf(const std::string &path, bool isDirectory = false) {
    return rt::Owned<CFURLRef>(CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.c_str()), CFIndex(path.size()), isDirectory));
}

// Gives an empty string for a null URL or one without a path, so a failed lookup shows up as a
// mismatch in the comparison.
std::string pathOfURL(CFURLRef url) {
    UInt8 path[PATH_MAX];
    return url && CFURLGetFileSystemRepresentation(url, true, path, sizeof path) ? reinterpret_cast<char *>(path) : "";
}

// An empty string stands for a reference that yields no path.
std::string pathOfRef(const FSRef &ref) {
    UInt8 path[PATH_MAX];
    return FSRefMakePath(&ref, path, sizeof path) == noErr ? reinterpret_cast<char *>(path) : "";
}

// Writes a whole new 32-byte record, so whatever is passed as 0 is cleared and not kept. ASSERT_EQ
// returns from this helper only: a failed write marks the test as failed, but the test itself runs
// on.
void setFinderInfo(const std::string &path, OSType type, OSType creator, UInt16 flags) {
    UInt8 info[32] = {};
    XFinderInfoSetFileType(info, type);
    XFinderInfoSetCreator(info, creator);
    XFinderInfoSetFlags(info, flags);
    ASSERT_EQ(XFinderInfoWrite(path.c_str(), info), noErr);
}

// All bits set stands for a failed query, as no expected value in the table equals it. The URL is
// made as a non-directory even for folders, so the container bit cannot come from a hint in the
// URL.
LSItemInfoFlags kindOfURL(const std::string &path) {
    LSItemInfoRecord info;
    auto url = urlOf(path);
    return LSCopyItemInfoForURL(url.get(), kLSRequestAllFlags, &info) == noErr ? info.flags : 0xFFFFFFFF;
}

// Waits for at least count processes, then insists on exactly count. A surplus already in the log
// fails, one that starts later is not noticed.
bool runningCount(const std::string &log, size_t count) {
    return eventually([&] { return pidsIn(log).size() >= count; }) && pidsIn(log).size() == count;
}

} // namespace

TEST(LaunchServices, KindBitsFromTheFileSystemAndTheBundle) {
    std::string plain = writeFile("doc.txt", "text");
    std::string hidden = writeFile(".hidden", "");
    std::string flaggedInvisible = writeFile("flagged", "");
    setFinderInfo(flaggedInvisible, 0, 0, kIsInvisible);
    std::string alias = writeFile("alias", "");
    // An alias by Finder flag alone. The symbolic link below must report the alias bit too, but
    // with the symlink bit beside it.
    setFinderInfo(alias, 0, 0, kIsAlias);
    std::string link = scratch() + "/link";
    ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
    std::string plainFolder = folder("folder");
    // Three different things make a folder a package here: the .bundle extension, a
    // Contents/Info.plist inside it, and the Finder's bundle flag. The folder before them has none
    // and stays a mere container.
    std::string bundle = folder("Thing.bundle");
    std::string layout = folder("Layout");
    folder("Layout/Contents");
    writeFile("Layout/Contents/Info.plist", "<plist version=\"1.0\"><dict><key>CFBundlePackageType</key>"
                                            "<string>APPL</string></dict></plist>");
    std::string flaggedPackage = folder("flaggedpackage");
    setFinderInfo(flaggedPackage, 0, 0, kHasBundle);

    // Layout has no .app extension, so its application bits have to come from the APPL package
    // type in its Info.plist. The probe application must show exactly the same set.
    const LSItemInfoFlags app =
        kLSItemInfoIsContainer | kLSItemInfoIsPackage | kLSItemInfoIsApplication | kLSItemInfoIsNativeApp;
    // The whole flag word is compared, so a bit too many fails as surely as a missing one. "/" and
    // "/proc" are mount points, which is why they count as volumes.
    const struct {
        std::string path;
        LSItemInfoFlags flags;
    } cases[] = {
        {plain, kLSItemInfoIsPlainFile},
        {hidden, kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {flaggedInvisible, kLSItemInfoIsPlainFile | kLSItemInfoIsInvisible},
        {alias, kLSItemInfoIsPlainFile | kLSItemInfoIsAliasFile},
        {link, kLSItemInfoIsPlainFile | kLSItemInfoIsSymlink | kLSItemInfoIsAliasFile},
        {plainFolder, kLSItemInfoIsContainer},
        {bundle, kLSItemInfoIsContainer | kLSItemInfoIsPackage},
        {flaggedPackage, kLSItemInfoIsContainer | kLSItemInfoIsPackage},
        {layout, app},
        {probeApp(), app},
        {"/", kLSItemInfoIsContainer | kLSItemInfoIsVolume},
        {"/proc", kLSItemInfoIsContainer | kLSItemInfoIsVolume},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kindOfURL(c.path), c.flags) << c.path;

    // Through a reference: the object it names (a link is followed).
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(link.c_str()), &ref, nullptr), noErr);
    LSItemInfoRecord info;
    ASSERT_EQ(LSCopyItemInfoForRef(&ref, kLSRequestAllFlags, &info), noErr);
    // The same link asked for by URL carries the symlink and alias bits. The reference already
    // names doc.txt, so only the plain file bit is left.
    EXPECT_EQ(info.flags, kLSItemInfoIsPlainFile);

    // Three failures with three codes: a file URL whose file is missing, a URL that names no file
    // at all, and a null reference.
    auto missing = urlOf(scratch() + "/missing");
    EXPECT_EQ(LSCopyItemInfoForURL(missing.get(), kLSRequestAllFlags, &info), fnfErr);
    rt::Owned<CFURLRef> web(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("http://example.com/"), nullptr));
    EXPECT_EQ(LSCopyItemInfoForURL(web.get(), kLSRequestAllFlags, &info), kLSDataUnavailableErr);
    EXPECT_EQ(LSCopyItemInfoForRef(nullptr, kLSRequestAllFlags, &info), paramErr);
}

TEST(LaunchServices, TypeCreatorExtensionAndIconAsAskedFor) {
    std::string typed = writeFile("notes.text", "x");
    setFinderInfo(typed, XFourCC("TEXT"), XFourCC("ttxt"), 0);
    // Left uninitialised on purpose of the checks below: flags of 0 and a null extension then show
    // that the call also fills in fields that were not requested.
    LSItemInfoRecord info;
    auto url = urlOf(typed);
    ASSERT_EQ(LSCopyItemInfoForURL(url.get(), kLSRequestTypeCreator, &info), noErr);
    EXPECT_EQ(info.filetype, XFourCC("TEXT"));
    EXPECT_EQ(info.creator, XFourCC("ttxt"));
    EXPECT_EQ(info.flags, 0u) << "no flags were asked for";
    EXPECT_EQ(info.extension, nullptr);

    // The same file with everything requested: the extension now arrives without its dot, while
    // the icon name stays null for a plain document.
    ASSERT_EQ(LSCopyItemInfoForURL(url.get(), kLSRequestAllInfo, &info), noErr);
    ASSERT_NE(info.extension, nullptr);
    EXPECT_EQ(XBridge<NSString>(info.extension)->utf8(), "text");
    EXPECT_EQ(CFGetRetainCount(info.extension), 1) << "owned by the caller";
    CFRelease(info.extension);
    EXPECT_EQ(info.iconFileName, nullptr);

    auto app = urlOf(probeApp(), true);
    ASSERT_EQ(LSCopyItemInfoForURL(app.get(), kLSRequestAllInfo, &info), noErr);
    EXPECT_EQ(info.filetype, XFourCC("APPL"));
    EXPECT_EQ(info.creator, XFourCC("PrbA"));
    ASSERT_NE(info.iconFileName, nullptr);
    EXPECT_EQ(XBridge<NSString>(info.iconFileName)->utf8(), "Probe.icns");
    // The next call overwrites info, so both strings must be released here or the only pointers to
    // them are lost.
    CFRelease(info.iconFileName);
    CFRelease(info.extension);

    // The extension is what follows the last dot of the name, not a leading one.
    for (const auto &[name, extension] :
         {std::pair<std::string, std::string>{".profile", "(none)"}, {"archive.tar.gz", "gz"}, {"noext", "(none)"}}) {
        auto item = urlOf(writeFile(name, ""));
        ASSERT_EQ(LSCopyItemInfoForURL(item.get(), kLSRequestExtension, &info), noErr);
        // "(none)" stands for a null extension, which keeps it apart from an empty string. Of
        // "archive.tar.gz" only "gz" counts.
        EXPECT_EQ(info.extension ? XBridge<NSString>(info.extension)->utf8() : "(none)", extension) << name;
        if (info.extension) CFRelease(info.extension);
    }

    // An ordinary folder without Finder info has type and creator 0, unlike the application above
    // with its APPL.
    auto plainFolder = urlOf(folder("plain"), true);
    ASSERT_EQ(LSCopyItemInfoForURL(plainFolder.get(), kLSRequestTypeCreator, &info), noErr);
    EXPECT_EQ(info.filetype, 0u);
    EXPECT_EQ(info.creator, 0u);
}

TEST(LaunchServices, FindingApplications) {
    struct Case {
        OSType creator;
        CFStringRef identifier;
        CFStringRef name;
        OSStatus status;
        std::string app;
    };
    // Identifier and name match regardless of case, and the name with or without ".app". When two
    // criteria are given both must fit: PrbA is the probe's creator but ProcessQuiet is the other
    // application's name, so that pair finds nothing. With no criterion at all the call is refused
    // as a bad parameter, not answered with "not found".
    const Case cases[] = {
        {XFourCC("PrbA"), nullptr, nullptr, noErr, probeApp()},
        {0, CFSTR("ORG.X.TESTS.PROCESSQUIET"), nullptr, noErr, quietApp()},
        {0, nullptr, CFSTR("ProcessQuiet"), noErr, quietApp()},
        {0, nullptr, CFSTR("processprobe.app"), noErr, probeApp()},
        {XFourCC("PrbA"), nullptr, CFSTR("ProcessQuiet"), kLSApplicationNotFoundErr, ""},
        {XFourCC("none"), nullptr, nullptr, kLSApplicationNotFoundErr, ""},
        {0, nullptr, nullptr, paramErr, ""},
    };
    for (const auto &c : cases) {
        FSRef ref;
        CFURLRef url = nullptr;
        ASSERT_EQ(LSFindApplicationForInfo(c.creator, c.identifier, c.name, &ref, &url), c.status) << c.app;
        // A failed search hands out no URL, so there is nothing to compare or release.
        if (c.status != noErr) continue;
        // The reference is compared with the resolved path, the URL with the path as the helper
        // spells it. If a folder on the way is a link, the two differ.
        EXPECT_EQ(pathOfRef(ref), realPath(c.app));
        EXPECT_EQ(pathOfURL(url), c.app);
        CFRelease(url);
    }
}

// The application is found by extension (in any case), by file type alone, or because the item is
// itself an application. Roles are matched exactly: the probe is found as editor of .probedoc but
// not as its viewer, and the other way round for .probeview.
TEST(LaunchServices, ApplicationForAnItemAndRole) {
    std::string edited = writeFile("a.PROBEDOC", "");
    std::string viewed = writeFile("b.probeview", "");
    std::string typed = writeFile("typed", "");
    // This file has no extension, so only the type PrbD can lead to the probe.
    setFinderInfo(typed, XFourCC("PrbD"), 0, 0);
    std::string other = writeFile("c.txt", "");
    struct Case {
        std::string item;
        LSRolesMask roles;
        OSStatus status;
    };
    const Case cases[] = {
        {edited, kLSRolesAll, noErr},     {edited, kLSRolesViewer, kLSApplicationNotFoundErr},
        {viewed, kLSRolesViewer, noErr},  {viewed, kLSRolesEditor, kLSApplicationNotFoundErr},
        {typed, kLSRolesEditor, noErr},   {other, kLSRolesAll, kLSApplicationNotFoundErr},
        {probeApp(), kLSRolesAll, noErr},
    };
    for (const auto &c : cases) {
        FSRef item, app;
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(c.item.c_str()), &item, nullptr), noErr);
        ASSERT_EQ(LSGetApplicationForItem(&item, c.roles, &app, nullptr), c.status) << c.item;
        if (c.status == noErr) {
            EXPECT_EQ(pathOfRef(app), realPath(probeApp())) << c.item;
        }
    }
    CFURLRef appURL = nullptr;
    auto url = urlOf(edited);
    ASSERT_EQ(LSGetApplicationForURL(url.get(), kLSRolesAll, nullptr, &appURL), noErr);
    EXPECT_EQ(pathOfURL(appURL), probeApp());
    CFRelease(appURL);
    // No application claims this scheme, so the answer is "not found" and no URL is handed out
    // that would need releasing.
    rt::Owned<CFURLRef> web(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("nowhere://x"), nullptr));
    EXPECT_EQ(LSGetApplicationForURL(web.get(), kLSRolesAll, nullptr, &appURL), kLSApplicationNotFoundErr);
}

TEST(LaunchServices, LaunchingReusesARunningCopyUnlessANewInstanceIsAsked) {
    std::string log = newLog();
    auto app = urlOf(probeApp(), true);
    // Names the application and no documents. spec is used again further down with other flags,
    // and it only borrows the URL, so app has to outlive those calls.
    LSLaunchURLSpec spec = {app.get(), nullptr, nullptr, kLSLaunchDefaults, nullptr};
    CFURLRef launched = nullptr;
    ASSERT_EQ(LSOpenFromURLSpec(&spec, &launched), noErr);
    EXPECT_EQ(pathOfURL(launched), realPath(probeApp()));
    CFRelease(launched);
    // The launch may return before the probe has written anything. Without this wait pidsIn could
    // be empty and the [0] below out of range.
    ASSERT_TRUE(waitForLine(log, "ready"));
    ASSERT_EQ(pidsIn(log).size(), 1u);
    // Started detached: in another session, without documents.
    pid_t first = pidsIn(log)[0];
    EXPECT_NE(getsid(first), getsid(0));
    // The exact match matters: a document would follow the process id on this line, as the next
    // test shows.
    EXPECT_EQ(linesOf(log)[0], "started " + std::to_string(first));

    // Reaching a running copy needs the session bus, so without one this part is passed over.
    if (haveSessionBus()) {
        ASSERT_EQ(LSOpenFromURLSpec(&spec, nullptr), noErr);
        // Nothing is supposed to happen, so there is no event to wait for. The pause gives a
        // wrongly started second copy time to show up in the log.
        sleepMs(300);
        EXPECT_EQ(pidsIn(log).size(), 1u) << "the running copy is used";
        ProcessSerialNumber front;
        ASSERT_EQ(GetFrontProcess(&front), noErr);
        EXPECT_TRUE(samePSN(front, psnOf(first))) << "and brought forward";
    }

    // The count comes to 2 with or without the block above, since that block must not have started
    // a process.
    spec.launchFlags = kLSLaunchDefaults | kLSLaunchNewInstance;
    ASSERT_EQ(LSOpenFromURLSpec(&spec, nullptr), noErr);
    EXPECT_TRUE(runningCount(log, 2));

    // Both requests must be refused with a code of their own: one for the Classic environment, one
    // for a folder that is not an application.
    spec.launchFlags = kLSLaunchInClassic;
    EXPECT_EQ(LSOpenFromURLSpec(&spec, nullptr), kLSNoClassicEnvironmentErr);
    auto notAnApp = urlOf(folder("plain"), true);
    LSLaunchURLSpec wrong = {notAnApp.get(), nullptr, nullptr, kLSLaunchDefaults, nullptr};
    EXPECT_EQ(LSOpenFromURLSpec(&wrong, nullptr), kLSNotAnApplicationErr);
}

TEST(LaunchServices, OpeningADocumentWithItsClaimingApplication) {
    std::string document = writeFile("letter.probedoc", "Dear");
    std::string log = newLog();
    auto url = urlOf(document);
    CFURLRef launched = nullptr;
    // The caller names only the document. The URL that comes back tells which application was
    // chosen for it.
    ASSERT_EQ(LSOpenCFURLRef(url.get(), &launched), noErr);
    EXPECT_EQ(pathOfURL(launched), realPath(probeApp()));
    CFRelease(launched);
    ASSERT_TRUE(waitForLine(log, "ready"));
    pid_t pid = pidsIn(log)[0];
    // A new process gets the document on its command line, so the resolved path follows the
    // process id in the first log line.
    EXPECT_EQ(linesOf(log)[0], "started " + std::to_string(pid) + " " + realPath(document));

    if (haveSessionBus()) {
        // The running copy is sent the documents.
        std::string second = writeFile("second.probedoc", "");
        auto secondURL = urlOf(second);
        // The log is still the one of the first launch, so a second process would add to its pids.
        // The count of 1 below shows that the path went to the running copy.
        ASSERT_EQ(LSOpenCFURLRef(secondURL.get(), nullptr), noErr);
        ASSERT_TRUE(waitForLine(log, "open "));
        EXPECT_EQ(pidsIn(log).size(), 1u);
        // Each "open " line overwrites seen, so the verdict is that of the last one.
        bool seen = false;
        for (const auto &line : linesOf(log))
            if (line.rfind("open ", 0) == 0) seen = line.find("second.probedoc") != std::string::npos;
        EXPECT_TRUE(seen);
    }

    // Nothing claims it and there is no display: nothing is opened.
    unsetenv("DISPLAY");
    // The variables stay unset for the rest of the process, so whatever needs a display has to
    // come before this point.
    unsetenv("WAYLAND_DISPLAY");
    auto unclaimed = urlOf(writeFile("plain.unclaimed", ""));
    EXPECT_EQ(LSOpenCFURLRef(unclaimed.get(), nullptr), kLSApplicationNotFoundErr);
    // The extension is one the probe claims, yet the file does not exist, and that is what must be
    // reported.
    auto missing = urlOf(scratch() + "/missing.probedoc");
    EXPECT_EQ(LSOpenCFURLRef(missing.get(), nullptr), fnfErr);
}

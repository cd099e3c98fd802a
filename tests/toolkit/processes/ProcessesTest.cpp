// The toolkit's process utilities: the walk, running and front tests by
// location, and NSString(XStringProcesses).
#include "Support.h"

#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringProcesses.h>
#include <Toolkit/XWorkspaceLaunchServices.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <climits>
#include <cstdlib>
#include <unistd.h>

using namespace ptest;

namespace {

NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }

// Used inside expressions, so it must return a value, which rules out the fatal ASSERT macros. On
// failure the caller gets a zeroed reference and the test carries on with a recorded error naming
// the path.
FSRef refOf(const std::string &path) {
    FSRef ref = {};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

std::string text(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : "(null)"; }

// Reads the link that Linux keeps to the running program. readlink adds no terminating zero, so
// the string is built from the returned length; a failure gives an empty string.
std::string ownExecutable() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string();
}

} // namespace

// Distinguishes three ways of finding no process. An input that cannot be turned into a location
// leaves the output alone, while a location that matches nobody sets it to the null serial number.
// Callers must go by the result, not by the output.
TEST(ToolkitProcesses, MissingPathAndPathThatDoesNotRun) {
    rt::AutoreleasePool pool;
    NSString *missing = ns(scratch() + "/Missing.app");
    // The value 7, 7 is a marker: it differs from the null serial number, so "untouched" and
    // "cleared" can be told apart.
    ProcessSerialNumber out = {7, 7};
    EXPECT_FALSE(XStringProcesses::getProcessSerialNumber(missing, &out));
    EXPECT_TRUE(samePSN(out, {7, 7})) << "left as the caller set it";
    EXPECT_FALSE(XStringProcesses::isRunningProcess(missing));
    EXPECT_FALSE(XStringProcesses::isFrontProcess(missing));
    EXPECT_FALSE(XStringProcesses::activateProcess(missing));

    NSString *idle = ns(quietApp());
    // The application exists but is not running, so the search does take place and clears the
    // marker.
    EXPECT_FALSE(XStringProcesses::getProcessSerialNumber(idle, &out));
    EXPECT_TRUE(samePSN(out, kPSNNull));
    EXPECT_FALSE(XStringProcesses::isRunningProcess(idle));

    // Not a URL: false, the output untouched; a URL of a missing file:
    // false, the output cleared.
    out = {7, 7};
    EXPECT_FALSE(CFURLGetProcessSerialNumber(reinterpret_cast<CFURLRef>(CFSTR("/x")), &out));
    EXPECT_TRUE(samePSN(out, {7, 7}));
    rt::Owned<CFURLRef> url(
        CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(missing), kCFURLPOSIXPathStyle, false));
    // The output still holds 7, 7 from the rejected call above, which makes the clearing visible.
    // The same missing path given as a string left it untouched, so the two entry points differ
    // here.
    EXPECT_FALSE(CFURLGetProcessSerialNumber(url.get(), &out));
    EXPECT_TRUE(samePSN(out, kPSNNull));
    EXPECT_FALSE(CFURLIsRunningProcess(url.get()));
}

// A process started from a bundle's inner executable is located by the bundle. Asking for the
// executable's own path therefore answers NO even though that very file is running.
TEST(ToolkitProcesses, BundlePathRunsNotTheExecutableInside) {
    rt::AutoreleasePool pool;
    pid_t probe = start(probeExecutable());
    ASSERT_GT(probe, 0);
    EXPECT_TRUE(XStringProcesses::isRunningProcess(ns(probeApp())));
    EXPECT_FALSE(XStringProcesses::isRunningProcess(ns(probeExecutable())));
    ProcessSerialNumber psn = kPSNNull;
    ASSERT_TRUE(XStringProcesses::getProcessSerialNumber(ns(probeApp()), &psn));
    EXPECT_TRUE(samePSN(psn, psnOf(probe)));
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(ns(probeApp())),
                                                          kCFURLPOSIXPathStyle, true));
    EXPECT_TRUE(CFURLIsRunningProcess(url.get()));
    // Left uninitialised on purpose of the check: the assertion on the next call must pass before
    // the value is compared.
    ProcessSerialNumber byURL;
    ASSERT_TRUE(CFURLGetProcessSerialNumber(url.get(), &byURL));
    EXPECT_TRUE(samePSN(byURL, psn));

    // And back from the serial number to the path.
    NSString *path = XStringProcesses::stringWithProcessSerialNumber(&psn);
    ASSERT_NE(path, nullptr);
    // The two paths are compared as file references, so a different spelling of the same location
    // does not count as a difference.
    FSRef a = refOf(path->utf8()), b = refOf(probeApp());
    EXPECT_EQ(FSCompareFSRefs(&a, &b), noErr);
    EXPECT_EQ(XStringProcesses::stringWithProcessSerialNumber(nullptr), nullptr);
    // The class method makes an instance of the class it is sent to.
    NSString *mutablePath = XStringProcesses::stringWithProcessSerialNumber(NSMutableString::class_(), &psn);
    EXPECT_TRUE(mutablePath && mutablePath->isKindOfClass(NSMutableString::class_()));
    // As with type codes, a class that cannot hold a string yields null.
    EXPECT_EQ(XStringProcesses::stringWithProcessSerialNumber(NSNumber::class_(), &psn), nullptr);
    // The serial number outlives its process. Once the probe has stopped, the same number must no
    // longer lead to a path.
    stop(probe);
    EXPECT_EQ(XStringProcesses::stringWithProcessSerialNumber(&psn), nullptr);
    EXPECT_FALSE(XStringProcesses::isRunningProcess(ns(probeApp())));
}

// Runs the same application twice and checks that lookups by reference and by path both settle on
// the earlier process, and that activation picks that one too.
TEST(ToolkitProcesses, TwoInstancesAnswerTheFirstInProcessOrder) {
    rt::AutoreleasePool pool;
    pid_t first = start(probeExecutable());
    ASSERT_GT(first, 0);
    // Process order follows the start time, so the pause keeps the two starts from falling on the
    // same tick.
    sleepMs(30); // a later start time
    pid_t second = start(probeExecutable());
    ASSERT_GT(second, 0);
    FSRef app = refOf(probeApp());
    ProcessSerialNumber psn;
    ASSERT_TRUE(FSGetProcessSerialNumber(&app, &psn));
    EXPECT_TRUE(samePSN(psn, psnOf(first)));
    ASSERT_TRUE(XStringProcesses::getProcessSerialNumber(ns(probeApp()), &psn));
    EXPECT_TRUE(samePSN(psn, psnOf(first)));
    EXPECT_TRUE(FSIsRunningProcess(&app));

    // Bringing another process to the front needs the session bus. Without one the test ends here,
    // with the lookup checks already done.
    if (!haveSessionBus()) return;
    ASSERT_TRUE(XStringProcesses::activateProcess(ns(probeApp())));
    ProcessSerialNumber front;
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_TRUE(samePSN(front, psnOf(first))) << "the first one only";
    EXPECT_TRUE(FSSetFrontProcess(&app));
}

// Compares the packed list of locations with a plain walk over the processes, using one process
// that appears in the walk but cannot appear in the list.
TEST(ToolkitProcesses, LocationListHoldsWholeEntriesOfProcessesWithALocation) {
    rt::AutoreleasePool pool;
    pid_t probe = start(probeExecutable());
    ASSERT_GT(probe, 0);
    // A process whose executable was deleted has no location.
    std::string copy = scratch() + "/sleeper";
    std::string command = "cp " + quietExecutable() + " " + copy;
    ASSERT_EQ(std::system(command.c_str()), 0);
    pid_t sleeper = start(copy);
    ASSERT_GT(sleeper, 0);
    // Must come after the start. Linux keeps a running program alive when its file is unlinked, so
    // the process goes on while its location is gone.
    ASSERT_EQ(unlink(copy.c_str()), 0);

    rt::Owned<CFMutableDataRef> all(FSCopyAllProcess());
    ASSERT_TRUE(all);
    // Entries are file references laid end to end, 80 bytes each: two processes give 160 bytes. A
    // remainder would mean a partial entry, and the loop below would read misaligned data.
    ASSERT_EQ(CFDataGetLength(all.get()) % 80, 0);
    size_t entries = size_t(CFDataGetLength(all.get()) / 80);
    FSRef app = refOf(probeApp()), mine = refOf(ownExecutable());
    size_t probes = 0, tests = 0;
    for (size_t i = 0; i < entries; ++i) {
        const FSRef *entry = reinterpret_cast<const FSRef *>(CFDataGetBytePtr(all.get()) + 80 * i);
        probes += FSCompareFSRefs(&app, entry) == noErr;
        tests += FSCompareFSRefs(&mine, entry) == noErr;
    }
    // Exactly one probe was started, so a second match would mean a duplicate entry. The test
    // program itself is only required at least once, as another copy of it may be running.
    EXPECT_EQ(probes, 1u);
    EXPECT_GE(tests, 1u);
    // The sleeper is walked but has no location, so it has no entry.
    ProcessSerialNumber psn = kPSNNull, gone = psnOf(sleeper);
    bool walked = false;
    while (GetNextProcess(&psn) == noErr)
        walked |= samePSN(psn, gone);
    EXPECT_TRUE(walked);
    rt::Owned<CFMutableDataRef> again(CFDataCreateMutable(kCFAllocatorDefault, 0));
    // True means "carry on", not "added". The process without a location leaves the data at length
    // 0, and one such process must not cut the list short for those after it.
    EXPECT_TRUE(FSCopyAllProcessEnumeration(&gone, again.get()));
    EXPECT_EQ(CFDataGetLength(again.get()), 0);
    EXPECT_TRUE(FSCopyAllProcessEnumeration(&psn, nullptr));
}

// Pins the callback contract: true continues, false stops, and the walk itself returns true only
// if it was not stopped. A missing callback counts as failure.
TEST(ToolkitProcesses, WalkCallbacks) {
    EXPECT_FALSE(EnumerateAllProcess(nullptr, nullptr));
    size_t seen = 0;
    // No captures are allowed in a lambda that has to become a plain function pointer, so the
    // counter travels through the user argument.
    auto counting = [](const ProcessSerialNumber *, void *user) -> Boolean {
        ++*static_cast<size_t *>(user);
        return true;
    };
    EXPECT_TRUE(EnumerateAllProcess(counting, &seen));
    EXPECT_GE(seen, 1u);
    auto stopping = [](const ProcessSerialNumber *, void *user) -> Boolean {
        ++*static_cast<size_t *>(user);
        return false;
    };
    seen = 0;
    EXPECT_FALSE(EnumerateAllProcess(stopping, &seen));
    // One call and no more: the walk ends at the first false instead of visiting the rest and
    // merely remembering the result.
    EXPECT_EQ(seen, 1u);

    // The matching callback stops at a match and goes on without a record.
    ProcessSerialNumber self, match = kPSNNull;
    GetCurrentProcess(&self);
    FSRef mine = refOf(ownExecutable());
    // Holds the location sought, the found flag and where to store the serial number. The callback
    // reports a match through the flag, because its own false only says that the walk should stop.
    ProcessSearchRecord record = {&mine, false, &match};
    EXPECT_FALSE(FSGetProcessSerialNumberEnumeration(&self, &record));
    EXPECT_TRUE(record.found);
    EXPECT_TRUE(samePSN(match, self));
    EXPECT_TRUE(FSGetProcessSerialNumberEnumeration(&self, nullptr));
    EXPECT_TRUE(FSCopyAllProcessEnumeration(&self, nullptr));
}

// Checks that the reference, URL, name and item information of the running test program agree with
// what the kernel reports as its executable.
TEST(ToolkitProcesses, CurrentProcess) {
    rt::AutoreleasePool pool;
    FSRef current, mine = refOf(ownExecutable());
    ASSERT_TRUE(FSGetCurrentProcess(&current));
    EXPECT_EQ(FSCompareFSRefs(&current, &mine), noErr);
    rt::Owned<CFURLRef> url(CFURLCopyCurrentProcess());
    ASSERT_TRUE(url);
    FSRef fromURL;
    ASSERT_TRUE(CFURLGetFSRef(url.get(), &fromURL));
    EXPECT_EQ(FSCompareFSRefs(&fromURL, &mine), noErr);
    rt::Owned<CFStringRef> name(CFStringCopyCurrentProcessName());
    EXPECT_EQ(text(name.get()), "test_toolkit_processes");
    EXPECT_FALSE(FSGetCurrentProcess(nullptr));

    LSItemInfoRecord info;
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    ASSERT_TRUE(ProcessCopyItemInfo(&self, kLSRequestAllFlags, &info));
    // Compares the whole flag word, not one bit: a bare executable is a plain file and carries no
    // application or package flag.
    EXPECT_EQ(info.flags, kLSItemInfoIsPlainFile);
    EXPECT_FALSE(ProcessCopyItemInfo(nullptr, kLSRequestAllFlags, &info));
}

// Follows the front process through its stages: none recorded, this program, the probe, and none
// again after the probe has ended. The order is essential, since each stage relies on the state
// left by the one before.
TEST(ToolkitProcesses, FrontProcess) {
    rt::AutoreleasePool pool;
    NSWorkspace *workspace = NSWorkspace::sharedWorkspace();
    EXPECT_EQ(CFStringCopyFrontProcessName(), nullptr) << "no front process recorded";
    FSRef front;
    EXPECT_FALSE(FSGetFrontProcess(&front));
    EXPECT_EQ(XWorkspaceLaunchServices::frontProcessPath(workspace), nullptr);

    // From here on this program is the front one, so the empty state had to be checked earlier.
    ASSERT_TRUE(ProcessActivate());
    rt::Owned<CFStringRef> name(CFStringCopyFrontProcessName());
    EXPECT_EQ(text(name.get()), "test_toolkit_processes");
    EXPECT_EQ(CFGetRetainCount(name.get()), 1) << "owned by the caller";
    FSRef mine = refOf(ownExecutable());
    EXPECT_TRUE(FSIsFrontProcess(&mine));
    // This program does have a name and a location, but an identifier belongs to a bundle, so null
    // is the right answer and not a failure to find the process.
    EXPECT_EQ(XWorkspaceLaunchServices::frontProcessIdentifier(workspace), nullptr) << "not a bundle";

    X_REQUIRE_SESSION_BUS();
    pid_t probe = start(probeExecutable());
    ASSERT_GT(probe, 0);
    ProcessSerialNumber psn = psnOf(probe);
    ASSERT_TRUE(XStringProcesses::activateProcess(ns(probeApp())));
    ASSERT_TRUE(XStringProcesses::isFrontProcess(ns(probeApp())));
    // There is a single front process: activating the probe displaces this program.
    EXPECT_FALSE(FSIsFrontProcess(&mine));
    rt::Owned<CFStringRef> probeName(CFStringCopyFrontProcessName());
    EXPECT_EQ(text(probeName.get()), "Process Probe");
    NSString *path = XWorkspaceLaunchServices::frontProcessPath(workspace);
    ASSERT_NE(path, nullptr);
    FSRef a = refOf(path->utf8()), b = refOf(probeApp());
    EXPECT_EQ(FSCompareFSRefs(&a, &b), noErr);
    NSString *identifier = XWorkspaceLaunchServices::frontProcessIdentifier(workspace);
    EXPECT_EQ(identifier ? identifier->utf8() : "(nil)", "org.x.tests.ProcessProbe");

    LSItemInfoRecord info;
    ASSERT_TRUE(ProcessCopyItemInfo(&psn, kLSRequestAllFlags, &info));
    // Only the one bit is tested here, because a bundle has further kinds set, such as package and
    // container.
    EXPECT_TRUE(info.flags & kLSItemInfoIsApplication);

    // The front process went away: no name, nothing leaked.
    stop(probe);
    EXPECT_EQ(CFStringCopyFrontProcessName(), nullptr);
    EXPECT_FALSE(XStringProcesses::isFrontProcess(ns(probeApp())));
}

// Runs the failing calls from one table, checking for each both the false result and what became
// of the output serial number.
TEST(ToolkitProcesses, NullAndNotRunningArgumentsAnswerFalse) {
    rt::AutoreleasePool pool;
    FSRef idle = refOf(quietApp()), mine = refOf(ownExecutable());
    ProcessSerialNumber out = {7, 7};
    rt::Owned<CFURLRef> idleURL(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, XToCF<CFStringRef>(ns(quietApp())),
                                                              kCFURLPOSIXPathStyle, true));
    struct Case {
        const char *what;
        // One signature serves each row, so every call receives the full set of arguments and uses
        // what it needs. The lambdas capture nothing and so convert to this pointer type.
        bool (*call)(const FSRef *idle, const FSRef *mine, CFURLRef url, ProcessSerialNumber *out);
        // False only for the row that searches for a valid URL and finds no process; there the
        // output is cleared. The other rows must leave the marker in place.
        bool outUntouched;
    };
    const Case cases[] = {
        {"FSGetProcessSerialNumber(null, out)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *o) -> bool {
             return FSGetProcessSerialNumber(nullptr, o);
         },
         true},
        {"FSGetProcessSerialNumber(mine, null)",
         [](const FSRef *, const FSRef *m, CFURLRef, ProcessSerialNumber *) -> bool {
             // This program is running and would be found, so the false result is down to the
             // missing output.
             return FSGetProcessSerialNumber(m, nullptr);
         },
         true},
        {"CFURLGetProcessSerialNumber(null, out)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *o) -> bool {
             return CFURLGetProcessSerialNumber(nullptr, o);
         },
         true},
        {"CFURLGetProcessSerialNumber(url, null)",
         [](const FSRef *, const FSRef *, CFURLRef u, ProcessSerialNumber *) -> bool {
             return CFURLGetProcessSerialNumber(u, nullptr);
         },
         true},
        {"CFURLGetProcessSerialNumber(not running)",
         [](const FSRef *, const FSRef *, CFURLRef u, ProcessSerialNumber *o) -> bool {
             return CFURLGetProcessSerialNumber(u, o);
         },
         false},
        {"FSSetFrontProcess(null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             return FSSetFrontProcess(nullptr);
         },
         true},
        {"FSSetFrontProcess(not running)",
         [](const FSRef *i, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool { return FSSetFrontProcess(i); },
         true},
        {"FSIsRunningProcess(null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             return FSIsRunningProcess(nullptr);
         },
         true},
        {"FSIsRunningProcess(not running)",
         [](const FSRef *i, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool { return FSIsRunningProcess(i); },
         true},
        {"CFURLIsRunningProcess(null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             return CFURLIsRunningProcess(nullptr);
         },
         true},
        {"CFURLIsRunningProcess(not a URL)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             // The string is a valid path, yet it must not be accepted in place of a URL.
             return CFURLIsRunningProcess(reinterpret_cast<CFURLRef>(CFSTR("/")));
         },
         true},
        {"CFURLIsRunningProcess(not running)",
         [](const FSRef *, const FSRef *, CFURLRef u, ProcessSerialNumber *) -> bool {
             return CFURLIsRunningProcess(u);
         },
         true},
        {"FSGetFrontProcess(null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             return FSGetFrontProcess(nullptr);
         },
         true},
        {"FSIsFrontProcess(null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *) -> bool {
             return FSIsFrontProcess(nullptr);
         },
         true},
        {"FSIsFrontProcess(mine, nothing in front)",
         [](const FSRef *, const FSRef *m, CFURLRef, ProcessSerialNumber *) -> bool { return FSIsFrontProcess(m); },
         true},
        {"ProcessCopyItemInfo(psn, null)",
         [](const FSRef *, const FSRef *, CFURLRef, ProcessSerialNumber *o) -> bool {
             return ProcessCopyItemInfo(o, kLSRequestAllFlags, nullptr);
         },
         true},
    };
    for (const Case &c : cases) {
        // Set again for each row, so a row that clears the output cannot affect the check of the
        // next one.
        out = {7, 7};
        EXPECT_FALSE(c.call(&idle, &mine, idleURL.get(), &out)) << c.what;
        EXPECT_TRUE(samePSN(out, c.outUntouched ? ProcessSerialNumber{7, 7} : kPSNNull)) << c.what;
    }
}

// Takes a live process whose executable has been unlinked and checks that each query needing its
// location fails cleanly, without stopping a walk.
TEST(ToolkitProcesses, ProcessWithoutALocationHasNoPathNorItemInfo) {
    rt::AutoreleasePool pool;
    std::string copy = scratch() + "/unlocated";
    std::string command = "cp " + quietExecutable() + " " + copy;
    ASSERT_EQ(std::system(command.c_str()), 0);
    pid_t sleeper = start(copy);
    ASSERT_GT(sleeper, 0);
    ASSERT_EQ(unlink(copy.c_str()), 0);
    ProcessSerialNumber psn = psnOf(sleeper);

    // The receiver is released on failure (the leak check sees it otherwise).
    EXPECT_EQ(XStringProcesses::initWithProcessSerialNumber(NSString::alloc(), &psn), nullptr);
    EXPECT_EQ(XStringProcesses::initWithProcessSerialNumber(NSString::alloc(), nullptr), nullptr);
    EXPECT_EQ(XStringProcesses::stringWithProcessSerialNumber(&kPSNNull), nullptr);

    // The record is cleared even when the location is missing.
    LSItemInfoRecord info = {0xFFFF, 1, 2, nullptr, nullptr, 3};
    EXPECT_FALSE(ProcessCopyItemInfo(&psn, kLSRequestAllInfo, &info));
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.filetype, 0u);
    EXPECT_EQ(info.creator, 0u);
    EXPECT_EQ(info.kindID, 0u);
    EXPECT_EQ(info.extension, nullptr);
    EXPECT_EQ(info.iconFileName, nullptr);

    // A process without a location matches nothing and lets the walk go on.
    FSRef mine = refOf(ownExecutable());
    ProcessSerialNumber match = {7, 7};
    ProcessSearchRecord record = {&mine, false, &match};
    // True lets the walk move on to the next process. The flag stays false and the marker stays in
    // place, so a process without a location can never be taken for a match.
    EXPECT_TRUE(FSGetProcessSerialNumberEnumeration(&psn, &record));
    EXPECT_FALSE(record.found);
    EXPECT_TRUE(samePSN(match, {7, 7}));
    stop(sleeper);
}

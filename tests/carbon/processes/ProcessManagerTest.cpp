// The Process Manager: serial numbers, the walk, locations, names,
// information and the front process.
#include "Support.h"

#include <AppKit/XProcessSession.h>
#include <Carbon/ProcessManager.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ptest;

namespace {

// Starts from the reserved number that means "no process". Each call replaces psn with the next
// process, and any error, not only the normal end, finishes the list. Processes that start later
// are not in it.
std::vector<ProcessSerialNumber> walk() {
    std::vector<ProcessSerialNumber> all;
    ProcessSerialNumber psn = {0, kNoProcess};
    while (GetNextProcess(&psn) == noErr)
        all.push_back(psn);
    return all;
}

bool listed(const std::vector<ProcessSerialNumber> &all, const ProcessSerialNumber &psn) {
    for (const auto &p : all)
        if (samePSN(p, psn)) return true;
    return false;
}

// Two different texts keep a process without a location apart from a location that cannot be
// turned into a path.
std::string locationOf(const ProcessSerialNumber &psn) {
    FSRef ref;
    if (GetProcessBundleLocation(&psn, &ref) != noErr) return "(none)";
    UInt8 path[PATH_MAX];
    return FSRefMakePath(&ref, path, sizeof path) == noErr ? reinterpret_cast<char *>(path) : "(no path)";
}

// The copied name belongs to the caller. owned releases it on return, after the returned string
// has been built from it.
std::string nameOf(const ProcessSerialNumber &psn) {
    CFStringRef name = nullptr;
    if (CopyProcessName(&psn, &name) != noErr) return "(none)";
    rt::Owned<CFStringRef> owned(name);
    return XBridge<NSString>(name)->utf8();
}

} // namespace

TEST(ProcessManager, SerialNumbersNameOneProcessInstance) {
    ProcessSerialNumber self;
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    // The high half carries the start time and the low half the process id. Together they name one
    // run of a program, even when the system gives the same id out again.
    EXPECT_NE(self.highLongOfPSN, 0u) << "never one of the reserved numbers";
    EXPECT_EQ(self.lowLongOfPSN, UInt32(getpid()));

    ProcessSerialNumber byPID;
    ASSERT_EQ(GetProcessForPID(getpid(), &byPID), noErr);
    EXPECT_TRUE(samePSN(byPID, self));
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&self, &pid), noErr);
    EXPECT_EQ(pid, getpid());

    // The same process id with another start time is another process: gone.
    ProcessSerialNumber earlier = {self.highLongOfPSN - 1, self.lowLongOfPSN};
    // Only the high half differs from this process's own number, so a lookup that went by process
    // id alone would succeed here. All three calls have to compare the start time as well.
    EXPECT_EQ(GetProcessPID(&earlier, &pid), procNotFound);
    FSRef ref;
    EXPECT_EQ(GetProcessBundleLocation(&earlier, &ref), procNotFound);
    ProcessInfoRec info = {};
    // The caller states the size of its record before the call, and a length of 0 is refused, as a
    // later test shows.
    info.processInfoLength = sizeof info;
    EXPECT_EQ(GetProcessInformation(&earlier, &info), procNotFound);

    // A process that ended is gone too.
    pid_t child = start(quietExecutable());
    ASSERT_GT(child, 0);
    // The number has to be taken while the child lives, because its start time can no longer be
    // looked up afterwards.
    ProcessSerialNumber ended = psnOf(child);
    // A reserved number would also give procNotFound below, and the check after stop would then
    // prove nothing.
    ASSERT_NE(ended.highLongOfPSN, 0u);
    stop(child);
    EXPECT_EQ(GetProcessPID(&ended, &pid), procNotFound);
    EXPECT_FALSE(listed(walk(), ended));
}

TEST(ProcessManager, WalkIsOrderedEndsAndNeverHandsOutReservedNumbers) {
    pid_t a = start(quietExecutable());
    pid_t b = start(probeExecutable());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    std::vector<ProcessSerialNumber> all = walk();
    // At least this process and the two just started. The test copes with any others that run on
    // the same machine.
    ASSERT_GE(all.size(), 3u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_NE(all[i].highLongOfPSN, 0u);
        if (i > 0) {
            const auto &p = all[i - 1], &q = all[i];
            // The high half decides and the low half breaks ties: {5, 9} comes before {6, 2}, and
            // {5, 2} before {5, 9}. Equal neighbours fail, so this also catches a process listed
            // twice.
            EXPECT_TRUE(p.highLongOfPSN < q.highLongOfPSN ||
                        (p.highLongOfPSN == q.highLongOfPSN && p.lowLongOfPSN < q.lowLongOfPSN))
                << "ordered by start time, then process id";
        }
    }
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    EXPECT_TRUE(listed(all, self));
    EXPECT_TRUE(listed(all, psnOf(a)));
    EXPECT_TRUE(listed(all, psnOf(b)));
    // Started earlier, walked earlier.
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (samePSN(all[i], psnOf(a))) ia = i;
        if (samePSN(all[i], psnOf(b))) ib = i;
    }
    EXPECT_LT(ia, ib);

    // A step from the last process ends the walk; so does one from a number
    // no process has beyond every other.
    ProcessSerialNumber last = all.back();
    EXPECT_EQ(GetNextProcess(&last), procNotFound);
    ProcessSerialNumber beyond = {0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(GetNextProcess(&beyond), procNotFound);
    // From a process that ended, the walk goes on with the next one.
    ProcessSerialNumber afterA = psnOf(a);
    stop(a);
    // The step looks for the next greater number and does not need the starting one to exist. The
    // process b still runs and comes later, so there is one to find.
    ASSERT_EQ(GetNextProcess(&afterA), noErr);
    EXPECT_FALSE(samePSN(afterA, psnOf(a)));

    EXPECT_EQ(GetNextProcess(nullptr), paramErr);
    // Of the reserved numbers, kNoProcess is the one that begins a walk. This one is refused as a
    // bad parameter, not treated as the end.
    ProcessSerialNumber system = {0, kSystemProcess};
    EXPECT_EQ(GetNextProcess(&system), paramErr);
}

TEST(ProcessManager, LocationIsTheEnclosingBundleElseTheExecutable) {
    pid_t probe = start(probeExecutable());
    ASSERT_GT(probe, 0);
    // The process runs the executable inside the bundle, but the answer is the bundle folder
    // around it.
    EXPECT_EQ(locationOf(psnOf(probe)), realPath(probeApp()));
    EXPECT_EQ(nameOf(psnOf(probe)), "Process Probe") << "CFBundleName";

    // This reserved number stands for the calling process, so no lookup of the real one is needed
    // first.
    ProcessSerialNumber self = {0, kCurrentProcess};
    char exe[PATH_MAX];
    // readlink adds no terminating zero, hence the byte kept free and the zero set by hand below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    EXPECT_EQ(locationOf(self), exe);
    // Outside a bundle, the name is that of the executable file.
    EXPECT_EQ(nameOf(self), "test_carbon_processes");

    // A bundle without CFBundleName is named after its folder.
    pid_t quiet = start(quietExecutable());
    ASSERT_GT(quiet, 0);
    EXPECT_EQ(nameOf(psnOf(quiet)), "ProcessQuiet");

    // An executable that was deleted has no location.
    std::string copy = scratch() + "/sleeper";
    std::string command = "cp " + quietExecutable() + " " + copy;
    ASSERT_EQ(std::system(command.c_str()), 0);
    pid_t sleeper = start(copy);
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(locationOf(psnOf(sleeper)), copy);
    ASSERT_EQ(unlink(copy.c_str()), 0);
    FSRef ref;
    // The process runs on after its file is unlinked, so its number is still valid. The error is
    // therefore fnfErr and not procNotFound.
    ProcessSerialNumber gone = psnOf(sleeper);
    EXPECT_EQ(GetProcessBundleLocation(&gone, &ref), fnfErr);

    EXPECT_EQ(GetProcessBundleLocation(nullptr, &ref), paramErr);
    CFStringRef name = nullptr;
    ProcessSerialNumber none = {0, kNoProcess};
    EXPECT_EQ(CopyProcessName(&none, &name), procNotFound);
    // A failed call must leave the null in place, so a caller never releases something it was not
    // given.
    EXPECT_EQ(name, nullptr);
}

TEST(ProcessManager, InformationFromTheBundle) {
    pid_t probe = start(probeExecutable());
    ASSERT_GT(probe, 0);
    ProcessSerialNumber psn = psnOf(probe), self;
    GetCurrentProcess(&self);
    Str31 name = {};
    ProcessInfoRec info = {};
    info.processInfoLength = sizeof info;
    // The name goes into a buffer the caller supplies. It is a Pascal string: name[0] holds the
    // length, 13 for "Process Probe", and the text begins at name + 1.
    info.processName = name;
    ASSERT_EQ(GetProcessInformation(&psn, &info), noErr);
    EXPECT_TRUE(samePSN(info.processNumber, psn));
    EXPECT_EQ(info.processType, XFourCC("APPL"));
    EXPECT_EQ(info.processSignature, XFourCC("PrbA"));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Process Probe");
    EXPECT_TRUE(samePSN(info.processLauncher, self)) << "started by the test";
    EXPECT_EQ(info.processName, name);
    EXPECT_EQ(info.processAppSpec, nullptr);
    EXPECT_GT(info.processSize, 0u);
    EXPECT_TRUE(info.processMode & modeHighLevelEventAware);

    // The caller's length bounds what is written.
    ProcessInfoRec shortInfo;
    // Filling the record with 0xAB makes untouched bytes recognisable. The length stops just
    // before processType, so that field must still read 0xABABABAB while processNumber, which lies
    // before it, is filled in.
    memset(&shortInfo, 0xAB, sizeof shortInfo);
    shortInfo.processInfoLength = offsetof(ProcessInfoRec, processType);
    // The pattern would otherwise be taken for the address of a name buffer and written through.
    shortInfo.processName = nullptr;
    ASSERT_EQ(GetProcessInformation(&psn, &shortInfo), noErr);
    EXPECT_TRUE(samePSN(shortInfo.processNumber, psn));
    EXPECT_EQ(shortInfo.processType, 0xABABABABu);

    // Outside a bundle: no type.
    ProcessInfoRec mine = {};
    mine.processInfoLength = sizeof mine;
    ASSERT_EQ(GetProcessInformation(&self, &mine), noErr);
    EXPECT_EQ(mine.processType, 0u);
    EXPECT_EQ(mine.processSignature, XFourCC("????"));

    // info was good for the first call, so the zero length alone accounts for the refusal.
    info.processInfoLength = 0;
    EXPECT_EQ(GetProcessInformation(&psn, &info), paramErr);
    EXPECT_EQ(GetProcessInformation(&psn, nullptr), paramErr);
}

TEST(ProcessManager, FrontProcessRecordAndBringingForward) {
    ProcessSerialNumber front;
    // Holds only while no front process is recorded in the runtime folder, so it has to precede
    // every SetFrontProcess here.
    EXPECT_EQ(GetFrontProcess(&front), procNotFound) << "nothing recorded yet";
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    ASSERT_EQ(SetFrontProcess(&self), noErr);
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_TRUE(samePSN(front, self));
    std::string record = std::string(getenv("XDG_RUNTIME_DIR")) + "/x-front-process";
    struct stat st;
    ASSERT_EQ(stat(record.c_str(), &st), 0);
    // The mask picks the bits for group and others: 0600 passes, 0644 would leave 044.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A recorded process that is gone is no front process.
    pid_t quiet = start(quietExecutable());
    ASSERT_GT(quiet, 0);
    ProcessSerialNumber quietPSN = psnOf(quiet);
    // Writes the record by hand, as two decimal numbers with a space between them, because this
    // process does not answer a request to come forward. The temporary stream closes at the end of
    // the statement, before the record is read back.
    std::ofstream(record) << quietPSN.highLongOfPSN << " " << quietPSN.lowLongOfPSN << "\n";
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_TRUE(samePSN(front, quietPSN));
    stop(quiet);
    // The record still names the ended process, so the reader has to check that the process exists
    // and not just trust the file.
    EXPECT_EQ(GetFrontProcess(&front), procNotFound);
    EXPECT_EQ(SetFrontProcess(&quietPSN), procNotFound);
    // A reserved number counts as a process that does not exist here, whereas GetNextProcess calls
    // it a bad parameter.
    ProcessSerialNumber system = {0, kSystemProcess};
    EXPECT_EQ(SetFrontProcess(&system), procNotFound);
    EXPECT_EQ(SetFrontProcess(nullptr), paramErr);
}

TEST(ProcessManager, SetFrontProcessAsksTheApplication) {
    X_REQUIRE_SESSION_BUS();
    std::string log;
    pid_t probe = start(probeExecutable(), &log);
    ASSERT_GT(probe, 0);
    ProcessSerialNumber psn = psnOf(probe), front;
    ASSERT_EQ(SetFrontProcess(&psn), noErr);
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_TRUE(samePSN(front, psn));

    // The application keeps the record itself when it is brought forward:
    // another process's record is replaced by the probe's own.
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    // With this process in the record first, only the probe can be the one that puts its own
    // number there afterwards.
    ASSERT_TRUE(xprocess::writeFrontRecord({self.highLongOfPSN, self.lowLongOfPSN}));
    ASSERT_EQ(xprocess::askToBringForward({psn.highLongOfPSN, psn.lowLongOfPSN}), noErr);
    // The probe writes the record in its own time after the request, so the test polls instead of
    // looking once.
    ASSERT_TRUE(eventually([&] { return GetFrontProcess(&front) == noErr && samePSN(front, psn); }));

    // A process that runs but does not listen cannot be asked.
    pid_t quiet = start(quietExecutable());
    ASSERT_GT(quiet, 0);
    ProcessSerialNumber quietPSN = psnOf(quiet);
    // The process exists, so this is a failed connection and not procNotFound. The record must
    // still name the probe.
    EXPECT_EQ(SetFrontProcess(&quietPSN), connectionInvalid);
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_TRUE(samePSN(front, psn)) << "a failed request changes nothing";
}

TEST(ProcessManager, FrontRecordNeedsAPrivateFolder) {
    std::string open = scratch() + "/open";
    // Mode 0755 lets others read the folder, and that alone should rule it out.
    ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // returned.
    std::string saved = getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    std::string path = xprocess::frontRecordPath();
    // Put back before the checks, as the last one expects the path in the original folder again.
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    // rfind with position 0 gives 0 only when path begins with open, so any other value means that
    // another place was chosen.
    EXPECT_NE(path.rfind(open, 0), 0u) << "a folder others can read is not used: " << path;
    EXPECT_EQ(xprocess::frontRecordPath(), saved + "/x-front-process");
}

TEST(ProcessManager, KillProcessEndsThatInstance) {
    pid_t quiet = start(quietExecutable());
    ASSERT_GT(quiet, 0);
    ProcessSerialNumber psn = psnOf(quiet);
    // The right process id with a start time one higher. It must be refused, or a number kept from
    // an earlier process could end whichever one now has that id.
    ProcessSerialNumber other = {psn.highLongOfPSN + 1, psn.lowLongOfPSN};
    EXPECT_EQ(KillProcess(&other), procNotFound);
    ASSERT_EQ(KillProcess(&psn), noErr);
    int status = 0;
    // Waits for the child to end and reaps it. The status then shows that a signal ended it, not
    // an exit of its own.
    ASSERT_EQ(waitpid(quiet, &status, 0), quiet);
    EXPECT_TRUE(WIFSIGNALED(status));
}

// The Process Manager over /proc: the walk, locations, names and process
// information, the front process.
#include <Carbon/ProcessManager.h>

#include "FilesInternal.h"
#include "LaunchServicesInternal.h"

#include <AppKit/XProcessSession.h>
#include <CoreFoundation/CFBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <unistd.h>
#include <vector>

using xprocess::Serial;

namespace {

// Orders serials by high and then by low, so {5, 900} comes before {7, 12}. The sort and both
// searches of the list must use this same order.
bool before(const Serial &a, const Serial &b) { return a.high != b.high ? a.high < b.high : a.low < b.low; }

// The list that a walk goes through: taken again at the start of each walk,
// and when a step names a process the list does not hold or the list is old.
class ProcessList {
  public:
    // A null after starts a walk with a fresh list; otherwise the result is the first serial
    // greater than *after. Since upper_bound needs only the order, a walk goes on even when the
    // process it stood on has gone: with {5, 900} and {7, 12} listed, both {5, 900} and the
    // unlisted {6, 1} lead to {7, 12}. False means an empty list or the end of the walk.
    bool next(const Serial *after, Serial &out) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto now = std::chrono::steady_clock::now();
        if (!after) {
            take(now);
            if (list_.empty()) return false;
            out = list_.front();
            return true;
        }
        bool held = std::binary_search(list_.begin(), list_.end(), *after, before);
        if (!held || now - takenAt_ > kMaxAge) take(now);
        auto it = std::upper_bound(list_.begin(), list_.end(), *after, before);
        if (it == list_.end()) return false;
        out = *it;
        return true;
    }

  private:
    static constexpr std::chrono::seconds kMaxAge{2};

    // Call with mutex_ held. The time is stored before opendir, so when /proc cannot be opened the
    // list is empty but still counts as fresh.
    void take(std::chrono::steady_clock::time_point now) {
        list_.clear();
        takenAt_ = now;
        DIR *dir = ::opendir("/proc");
        if (!dir) return;
        int folder = ::dirfd(dir);
        uid_t euid = ::geteuid();
        while (dirent *entry = ::readdir(dir)) {
            // /proc also has entries such as self and meminfo; a process folder is named by a
            // number without a leading zero.
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            char *end = nullptr;
            long pid = std::strtol(entry->d_name, &end, 10);
            // Refuses a name with anything after its digits and a number that does not fit a
            // positive int.
            if (*end || pid <= 0 || pid > INT_MAX) continue;
            xprocess::Stat st;
            if (xprocess::readStat(folder, pid_t(pid), st) && xprocess::isListed(st, euid))
                list_.push_back(xprocess::serialOf(st));
        }
        ::closedir(dir);
        // readdir promises no order, and the searches in next() need a sorted list.
        std::sort(list_.begin(), list_.end(), before);
    }

    // Held for the whole of next(), so the list cannot be replaced between the test of its age and
    // the search.
    std::mutex mutex_;
    std::vector<Serial> list_;
    std::chrono::steady_clock::time_point takenAt_;
};

ProcessList &processList() {
    static ProcessList *list = new ProcessList; // lives until exit
    return *list;
}

// The serial number a caller's number stands for; {0, 0} for the reserved
// ones other than kCurrentProcess.
Serial serialFrom(const ProcessSerialNumber &psn) {
    // A high half of 0 marks a reserved number, so callers test the result's high for 0 before
    // they use low as a process ID.
    if (psn.highLongOfPSN == 0) return psn.lowLongOfPSN == kCurrentProcess ? xprocess::current() : Serial{};
    return {psn.highLongOfPSN, psn.lowLongOfPSN};
}

ProcessSerialNumber psnOf(const Serial &s) { return {s.high, s.low}; }

// path is the bundle's folder when bundle is true and the executable itself otherwise.
struct Location {
    std::string path;
    bool bundle = false;
};

// .../B/Contents/MacOS/name gives B.
bool enclosingBundle(const std::string &exe, std::string &bundle) {
    // For /Apps/Foo.app/Contents/MacOS/Foo the steps up reach MacOS, Contents and then
    // /Apps/Foo.app. Only the two folder names are tested, not the bundle's extension.
    std::string folder = xfiles::parentPath(exe);
    if (xfiles::leafName(folder) != "MacOS") return false;
    std::string contents = xfiles::parentPath(folder);
    if (xfiles::leafName(contents) != "Contents") return false;
    bundle = xfiles::parentPath(contents);
    // An executable in /Contents/MacOS would make the root folder its bundle. bundle may be set
    // even when the result is false, so locate() overwrites it.
    return bundle != "/" && bundle != ".";
}

// Reads the executable's path from the /proc link and prefers the bundle around it. procNotFound
// covers a reserved number, an unreadable link and a serial that is not live; fnfErr means that
// the process runs but its unbundled executable was deleted.
OSStatus locate(const ProcessSerialNumber *psn, Location &out) {
    if (!psn) return paramErr;
    Serial serial = serialFrom(*psn);
    if (serial.high == 0) return procNotFound;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%u/exe", serial.low);
    char target[PATH_MAX];
    // readlink adds no terminating null and cuts a long target silently, so a result that fills
    // the buffer counts as a failure and the string is built from n.
    ssize_t n = ::readlink(link, target, sizeof target);
    // Checked after reading the link: the link read is that process's.
    if (n <= 0 || size_t(n) >= sizeof target || !xprocess::isLive(serial)) return procNotFound;
    std::string exe(target, size_t(n));
    static const std::string deleted = " (deleted)";
    // Linux adds this suffix to the link when the executable has been unlinked. Without it the
    // path can still lead to the bundle, for example after the executable was replaced during the
    // run.
    bool gone = exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0;
    if (gone) exe.resize(exe.size() - deleted.size());
    if (exe.empty() || exe[0] != '/') return procNotFound;
    out.bundle = enclosingBundle(exe, out.path);
    if (!out.bundle) {
        if (gone) return fnfErr;
        out.path = exe;
    }
    return noErr;
}

NSString *stringIn(NSDictionary *info, const char *key) {
    // A missing dictionary, a missing value and an empty string all give null, so callers need one
    // test before they fall back to the file name.
    auto *s = info ? XCast<NSString>(info->objectForKey(NSString::stringWithUTF8(key))) : nullptr;
    return s && s->length() > 0 ? s : nullptr;
}

std::string nameWithoutExtension(const std::string &path) {
    std::string name = xfiles::leafName(path);
    // Only the last dot counts and a leading one is kept: Foo.app gives Foo, a.tar.gz gives a.tar
    // and .hidden stays whole.
    size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name;
}

// The name as a Pascal string of at most 31 bytes of UTF-8, cut at a
// character boundary.
void putPascalName(const std::string &name, StringPtr out) {
    size_t length = std::min<size_t>(name.size(), 31);
    // name[length] is the first byte left out; if it continues a character, the cut moves back.
    // With 30 ASCII bytes and then a two-byte character, length drops from 31 to 30. out must have
    // room for 32 bytes.
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    out[0] = UInt8(length);
    std::memcpy(out + 1, name.data(), length);
}

UInt32 ticksOf(uint64_t clockTicks) {
    static const long perSecond = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
    // Converts to sixtieths of a second: at 100 clock ticks a second, 250 become 150. Multiplying
    // first keeps the loss from the integer division below one sixtieth.
    return UInt32(clockTicks * 60 / uint64_t(perSecond));
}

} // namespace

namespace xprocess {

OSStatus locationPath(const ProcessSerialNumber *psn, std::string &path) {
    Location location;
    OSStatus err = locate(psn, location);
    if (err == noErr) path = std::move(location.path);
    return err;
}

bool findByLocation(const FSRef *location, ProcessSerialNumber *out) {
    if (!location) return false;
    // This number makes GetNextProcess start a new walk. Processes whose location cannot be found
    // are passed over, and the first match in serial order wins.
    ProcessSerialNumber psn = {0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        FSRef ref;
        if (GetProcessBundleLocation(&psn, &ref) == noErr && FSCompareFSRefs(location, &ref) == noErr) {
            if (out) *out = psn;
            return true;
        }
    }
    return false;
}

} // namespace xprocess

extern "C" {

OSErr GetNextProcess(ProcessSerialNumber *PSN) {
    if (!PSN) return paramErr;
    Serial next;
    // kNoProcess begins a walk, while kCurrentProcess continues after the caller's own process.
    // *PSN keeps its value when the walk ends with procNotFound.
    if (PSN->highLongOfPSN == 0 && PSN->lowLongOfPSN == kNoProcess) {
        if (!processList().next(nullptr, next)) return procNotFound;
    } else {
        Serial after = serialFrom(*PSN);
        if (after.high == 0) return paramErr;
        if (!processList().next(&after, next)) return procNotFound;
    }
    *PSN = psnOf(next);
    return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber *PSN) {
    if (!PSN) return paramErr;
    Serial front;
    // The record can outlast the process it names, so it counts only while that serial is live.
    if (!xprocess::readFrontRecord(front) || !xprocess::isLive(front)) return procNotFound;
    *PSN = psnOf(front);
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber *PSN) {
    if (!PSN) return paramErr;
    Serial target = serialFrom(*PSN);
    if (target.high == 0) return procNotFound;
    if (target == xprocess::current()) {
        xprocess::bringSelfForward();
        return noErr;
    }
    OSErr err = xprocess::askToBringForward(target);
    // Written only after the request succeeded, so a refused one does not change the record here.
    if (err == noErr) xprocess::writeFrontRecord(target);
    return err;
}

OSErr GetProcessInformation(const ProcessSerialNumber *PSN, ProcessInfoRec *info) {
    if (!PSN || !info || info->processInfoLength < sizeof(UInt32)) return paramErr;
    Serial serial = serialFrom(*PSN);
    xprocess::Stat st;
    if (serial.high == 0 || !xprocess::isLive(serial, &st)) return procNotFound;
    rt::AutoreleasePool pool;
    // The record is built in full and copied out at the end, cut to the caller's
    // processInfoLength. The length and the two pointers are carried over so that the copy does
    // not replace them with zeros.
    ProcessInfoRec record = {};
    record.processInfoLength = info->processInfoLength;
    record.processName = info->processName;
    record.processAppSpec = info->processAppSpec;
    record.processNumber = psnOf(serial);
    record.processSignature = XFourCC("????");
    Location location;
    // A process that cannot be located still gets a record, with an empty name and the
    // background-only mode.
    bool located = locate(PSN, location) == noErr;
    std::string name = located ? nameWithoutExtension(location.path) : std::string();
    if (located && location.bundle) {
        NSDictionary *dict = xls::infoOf(location.path);
        UInt32 type = 0, creator = 0;
        rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(location.path.c_str()), CFIndex(location.path.size()),
            true));
        if (url && CFBundleGetPackageInfoInDirectory(url.get(), &type, &creator)) {
            record.processType = type;
            record.processSignature = creator;
        } else {
            record.processType = XFourCC("APPL");
        }
        auto *background = dict ? XCast<NSNumber>(dict->objectForKey(XSTR("LSBackgroundOnly"))) : nullptr;
        record.processMode = modeCanBackground | modeHighLevelEventAware |
                             (background && background->boolValue() ? UInt32(modeOnlyBackground) : 0u);
        if (NSString *bundleName = stringIn(dict, "CFBundleName")) name = bundleName->utf8();
    } else {
        record.processMode = modeCanBackground | modeOnlyBackground;
    }
    long page = ::sysconf(_SC_PAGESIZE);
    uint64_t resident = st.rss > 0 ? uint64_t(st.rss) * uint64_t(page > 0 ? page : 4096) : 0;
    // A process with 4 GiB or more resident is reported as 0xFFFFFFFF instead of wrapping to a
    // small size.
    record.processSize = UInt32(std::min<uint64_t>(resident, 0xFFFFFFFFu));
    Serial launcher;
    // A parent without a serial leaves the launcher at {0, 0} from the zeroed record.
    if (xprocess::serialOfPID(st.ppid, launcher)) record.processLauncher = psnOf(launcher);
    record.processLaunchDate = ticksOf(st.starttime);
    record.processActiveTime = ticksOf(st.utime + st.stime);
    if (record.processName) putPascalName(name, record.processName);
    std::memcpy(info, &record, std::min<size_t>(info->processInfoLength, sizeof record));
    return noErr;
}

OSStatus GetProcessBundleLocation(const ProcessSerialNumber *psn, FSRef *location) {
    if (!psn || !location) return paramErr;
    Location found;
    if (OSStatus err = locate(psn, found); err != noErr) return err;
    return xfiles::makeRefOfCanonical(found.path, location, nullptr);
}

OSStatus CopyProcessName(const ProcessSerialNumber *psn, CFStringRef *name) {
    if (!psn || !name) return paramErr;
    Location location;
    if (OSStatus err = locate(psn, location); err != noErr) return err;
    // The strings below may belong to this pool, which ends with the call, so the result is
    // retained first and the caller must release it.
    rt::AutoreleasePool pool;
    NSString *result = location.bundle ? stringIn(xls::infoOf(location.path), "CFBundleName") : nullptr;
    if (!result) result = NSString::stringWithUTF8(nameWithoutExtension(location.path));
    if (!result) return paramErr;
    *name = XToCF<CFStringRef>(XRetain(result));
    return noErr;
}

OSErr KillProcess(const ProcessSerialNumber *inProcess) {
    if (!inProcess) return paramErr;
    Serial serial = serialFrom(*inProcess);
    if (serial.high == 0 || !xprocess::isLive(serial)) return procNotFound;
    // The live check takes the whole serial, because the process ID in low may have passed to
    // another process. Failures other than ESRCH are reported as permErr.
    if (::kill(pid_t(serial.low), SIGKILL) != 0) return errno == ESRCH ? OSErr(procNotFound) : OSErr(permErr);
    return noErr;
}

} // extern "C"

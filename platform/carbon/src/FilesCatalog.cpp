// FSCatalogInfo read from and written to the inode and the side store.
#include "FilesInternal.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <Carbon/XForkStore.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace xfiles {

namespace {

// Translates between Linux file metadata and the File Manager's catalog record. FSGetCatalogInfo
// resolves a reference to a path and a statx record, from which fillCatalogInfo fills the fields
// whose bits are set. FSSetCatalogInfo goes the other way in a fixed order: Finder information,
// dates, owner and mode, then the lock. Finder information, backup dates and creation dates that
// differ from the inode's birth time are kept in the side store. Dates in both directions pass
// through the two XUTCDateTime functions at the C boundary.
constexpr int64_t kSeconds1904To1970 = 2082844800;

// Volume reference numbers: -100, -101, ... in the order devices are met,
// the root file system's first.
class VolumeTable {
  public:
    // The lock covers the lookup and the insertion together, so two threads asking about a new
    // device get the same number. add relies on the caller holding it.
    FSVolumeRefNum number(uint64_t device) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first request enters the root device before its own, which is how the root gets -100
        // whatever device was asked for.
        if (numbers_.empty()) {
            struct statx st;
            if (statPath("/", st) == noErr) add(makedev(st.stx_dev_major, st.stx_dev_minor));
        }
        auto it = numbers_.find(device);
        return it != numbers_.end() ? it->second : add(device);
    }

  private:
    FSVolumeRefNum add(uint64_t device) {
        // The size is read before the insertion: an empty table gives -100, one entry gives -101.
        FSVolumeRefNum n = FSVolumeRefNum(-100 - SInt32(numbers_.size()));
        // The number is a 16-bit type, so the cast can wrap to a value above -100; the first test
        // catches that. With 31901 entries the result would be -32001, and 0 is stored instead.
        if (n > -100 || n < -32000) n = 0; // beyond any sensible count of devices
        numbers_[device] = n;
        return n;
    }
    std::mutex mutex_;
    std::map<uint64_t, FSVolumeRefNum> numbers_;
};

UTCDateTime fromTimestamp(const struct statx_timestamp &t) {
    UTCDateTime d;
    XUTCDateTimeFromUnix(t.tv_sec, t.tv_nsec, &d);
    return d;
}

UTCDateTime fromSeconds(int64_t seconds) {
    UTCDateTime d;
    XUTCDateTimeFromUnix(seconds, 0, &d);
    return d;
}

struct timespec toTimespec(const UTCDateTime &d) {
    SInt64 seconds;
    UInt32 nanoseconds;
    XUTCDateTimeToUnix(&d, &seconds, &nanoseconds);
    struct timespec ts;
    ts.tv_sec = seconds;
    ts.tv_nsec = nanoseconds;
    return ts;
}

UInt32 countEntries(const std::string &folder) {
    DIR *dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, not as an error.
    if (!dir) return 0;
    UInt32 count = 0;
    // Hidden entries are counted; only the two that every folder lists for itself and its parent
    // are left out.
    while (dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) ++count;
    closedir(dir);
    return count;
}

bool isLocked(const struct statx &st) {
    // The mask tells whether the file system reports this attribute at all. Where it does not, the
    // item counts as unlocked.
    return (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (st.stx_attributes & STATX_ATTR_IMMUTABLE);
}

// Sets or clears the immutable flag, which is what "locked" is here.
OSErr setLocked(const std::string &path, const struct statx &st, bool locked) {
    if (S_ISLNK(st.stx_mode)) return permErr;
    // O_NOFOLLOW refuses a link that has taken the item's place, and O_NONBLOCK keeps the open
    // from waiting for a writer on a FIFO.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errFromErrno(errno);
    int flags = 0;
    OSErr err = noErr;
    // Setting replaces the whole flag word, so the present flags are read first and only the one
    // bit is changed.
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errFromErrno(errno);
    } else {
        flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) err = errFromErrno(errno);
    }
    close(fd);
    return err;
}

UInt8 privilegesOf(const std::string &path, const struct statx &st) {
    UInt8 privileges = 0;
    if (st.stx_uid != geteuid()) privileges |= kioACUserNotOwnerMask;
    // These bits record denials: one is set when the right is missing. The kernel is asked with
    // the effective IDs, so ACLs and read-only mounts count as well as the mode.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) privileges |= kioACUserNoMakeChangesMask;
    if (S_ISDIR(st.stx_mode) && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        privileges |= kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask;
    return privileges;
}

// Gives the caller's real rights as an rwx digit: read and execute without write is 4 + 1 = 5.
UInt8 accessOf(const std::string &path) {
    UInt8 access = 0;
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) access |= 4;
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) access |= 2;
    if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) access |= 1;
    return access;
}

// The side store's Finder information; an item we may not read counts as
// having none.
OSErr readFinderInfo(const std::string &path, UInt8 info[32]) {
    OSErr err = XFinderInfoRead(path.c_str(), info);
    if (err == permErr) {
        std::memset(info, 0, 32);
        return noErr;
    }
    return err;
}

OSErr fillCatalogInfo(const std::string &path, const struct statx &st, FSCatalogInfoBitmap which, FSCatalogInfo *info) {
    // Fields that were not asked for, or do not apply to the item, read as zero.
    std::memset(info, 0, sizeof(FSCatalogInfo));
    const bool isFolder = S_ISDIR(st.stx_mode);
    if (which & kFSCatInfoTextEncoding) info->textEncodingHint = 0x08000100; // names are UTF-8
    if (which & kFSCatInfoNodeFlags)
        info->nodeFlags = UInt16((isFolder ? kFSNodeIsDirectoryMask : 0) | (isLocked(st) ? kFSNodeLockedMask : 0));
    if (which & kFSCatInfoVolume) info->volume = volumeRefNum(makedev(st.stx_dev_major, st.stx_dev_minor));
    if (which & kFSCatInfoParentDirID) {
        if (path == "/") {
            // The root has no parent folder on disk, so a reserved ID stands in for one.
            info->parentDirID = fsRtParID;
        } else {
            struct statx parent;
            OSErr err = statPath(parentPath(path), parent);
            if (err != noErr) return err;
            info->parentDirID = UInt32(parent.stx_ino);
        }
    }
    if (which & kFSCatInfoNodeID) info->nodeID = UInt32(st.stx_ino);
    if (which & kFSCatInfoUserPrivs) info->userPrivileges = privilegesOf(path, st);
    if (which & (kFSCatInfoCreateDate | kFSCatInfoBackupDate)) {
        XFileDates kept;
        // Unreadable dates are treated as none kept; the reset also drops anything a failed read
        // left behind.
        if (XFileDatesRead(path.c_str(), kept) != noErr) kept = XFileDates();
        // A date kept in the side store wins, then the birth time if the file system reports one,
        // then the modification time.
        if (which & kFSCatInfoCreateDate)
            info->createDate = kept.hasCreate                ? fromSeconds(kept.create)
                               : (st.stx_mask & STATX_BTIME) ? fromTimestamp(st.stx_btime)
                                                             : fromTimestamp(st.stx_mtime);
        // Without a stored date the field stays zero, which writeDates in turn takes to mean "no
        // backup date".
        if ((which & kFSCatInfoBackupDate) && kept.hasBackup) info->backupDate = fromSeconds(kept.backup);
    }
    if (which & kFSCatInfoContentMod) info->contentModDate = fromTimestamp(st.stx_mtime);
    if (which & kFSCatInfoAttrMod) info->attributeModDate = fromTimestamp(st.stx_ctime);
    if (which & kFSCatInfoAccessDate) info->accessDate = fromTimestamp(st.stx_atime);
    if (which & (kFSCatInfoPermissions | kFSCatInfoUserAccess)) {
        FSPermissionInfo permissions{};
        permissions.userID = st.stx_uid;
        permissions.groupID = st.stx_gid;
        permissions.mode = UInt16(st.stx_mode);
        // The access checks cost system calls, so they are made only on request; otherwise
        // userAccess stays 0.
        if (which & kFSCatInfoUserAccess) permissions.userAccess = accessOf(path);
        std::memcpy(info->permissions, &permissions, sizeof(permissions));
    }
    if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
        // One 32-byte block holds both records: the first 16 bytes are the basic part and the last
        // 16 the extended part.
        UInt8 stored[32];
        OSErr err = readFinderInfo(path, stored);
        if (err != noErr) return err;
        if (which & kFSCatInfoFinderInfo) std::memcpy(info->finderInfo, stored, 16);
        if (which & kFSCatInfoFinderXInfo) std::memcpy(info->extFinderInfo, stored + 16, 16);
    }
    if ((which & kFSCatInfoValence) && isFolder) info->valence = countEntries(path);
    if ((which & kFSCatInfoDataSizes) && S_ISREG(st.stx_mode)) {
        info->dataLogicalSize = st.stx_size;
        // statx counts blocks in units of 512 bytes whatever the file system's block size: 8
        // blocks are 4096 bytes. A sparse file can thus have a physical size below its logical
        // one.
        info->dataPhysicalSize = st.stx_blocks * 512;
    }
    if ((which & kFSCatInfoRsrcSizes) && !isFolder) {
        uint64_t size = 0;
        if (XResourceForkSize(path.c_str(), size) != noErr) size = 0;
        uint64_t block = st.stx_blksize ? st.stx_blksize : 4096;
        info->rsrcLogicalSize = size;
        // Rounds up to whole blocks: 5000 bytes with 4096-byte blocks give 9095 / 4096 = 2 blocks,
        // or 8192. An empty fork stays at 0.
        info->rsrcPhysicalSize = (size + block - 1) / block * block;
    }
    return noErr;
}

OSErr fillName(const std::string &path, HFSUniStr255 *outName) {
    std::memset(outName, 0, sizeof(HFSUniStr255));
    std::string leaf = leafName(path);
    std::u16string units;
    xstr::decodeFileSystem(leaf, units);
    // The record has room for 255 UTF-16 units, and its length counts units, not bytes.
    if (units.size() > 255) units.resize(255);
    outName->length = UInt16(units.size());
    std::memcpy(outName->unicode, units.data(), units.size() * sizeof(UniChar));
    return noErr;
}

OSErr writeDates(const std::string &path, const struct statx &st, FSCatalogInfoBitmap which,
                 const FSCatalogInfo *info) {
    if (which & (kFSCatInfoCreateDate | kFSCatInfoBackupDate)) {
        XFileDates kept;
        // Both dates are written back together, so the stored record is read first to keep the one
        // not being set. Unlike in fillCatalogInfo, a failed read stops here, as going on would
        // overwrite the other date with nothing.
        OSErr err = XFileDatesRead(path.c_str(), kept);
        if (err != noErr) return err;
        if (which & kFSCatInfoCreateDate) {
            SInt64 seconds;
            UInt32 nanoseconds;
            // The nanoseconds are dropped: the side store receives whole seconds, and the
            // comparison with the birth time is in whole seconds too.
            XUTCDateTimeToUnix(&info->createDate, &seconds, &nanoseconds);
            // The birth time itself needs no entry.
            kept.hasCreate = !((st.stx_mask & STATX_BTIME) && st.stx_btime.tv_sec == seconds);
            kept.create = seconds;
        }
        if (which & kFSCatInfoBackupDate) {
            const UTCDateTime &d = info->backupDate;
            // An all-zero date removes the entry.
            kept.hasBackup = d.highSeconds || d.lowSeconds || d.fraction;
            SInt64 seconds;
            UInt32 nanoseconds;
            XUTCDateTimeToUnix(&d, &seconds, &nanoseconds);
            kept.backup = seconds;
        }
        if ((err = XFileDatesWrite(path.c_str(), kept)) != noErr) return err;
    }
    if (which & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
        struct timespec times[2];
        // UTIME_OMIT leaves a time as it is, so one can be set without the other. Slot 0 is the
        // access time and slot 1 the modification time; toTimespec replaces the whole slot.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_nsec = UTIME_OMIT;
        times[0].tv_sec = times[1].tv_sec = 0;
        if (which & kFSCatInfoAccessDate) times[0] = toTimespec(info->accessDate);
        if (which & kFSCatInfoContentMod) times[1] = toTimespec(info->contentModDate);
        // Applies to a link itself, not to what it points at.
        if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return errFromErrno(errno);
    }
    return noErr;
}

OSErr writePermissions(const std::string &path, const struct statx &st, const FSCatalogInfo *info) {
    // Copied out because the catalog record holds the permissions as raw storage; fillCatalogInfo
    // copies them in the same way.
    FSPermissionInfo permissions;
    std::memcpy(&permissions, info->permissions, sizeof(permissions));
    if (permissions.userID != st.stx_uid || permissions.groupID != st.stx_gid) {
        // An ID of -1 tells the kernel to leave it alone. A change of group alone therefore does
        // not also ask for a change of owner.
        uid_t uid = permissions.userID != st.stx_uid ? uid_t(permissions.userID) : uid_t(-1);
        gid_t gid = permissions.groupID != st.stx_gid ? gid_t(permissions.groupID) : gid_t(-1);
        // The owner goes before the mode because a change of owner can clear the set-user-ID and
        // set-group-ID bits, which the later fchmodat then puts back if asked for. The mask there
        // drops the file type bits that fillCatalogInfo includes in the mode.
        if (fchownat(AT_FDCWD, path.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) return errFromErrno(errno);
    }
    // Links carry no mode of their own.
    if (!S_ISLNK(st.stx_mode) && fchmodat(AT_FDCWD, path.c_str(), permissions.mode & 07777, 0) != 0)
        return errFromErrno(errno);
    return noErr;
}

} // namespace

FSVolumeRefNum volumeRefNum(uint64_t device) {
    static VolumeTable *table = new VolumeTable; // lives until exit
    return table->number(device);
}

} // namespace xfiles

using namespace xfiles;

extern "C" {

void XUTCDateTimeFromUnix(SInt64 seconds, UInt32 nanoseconds, UTCDateTime *out) {
    if (!out) return;
    // From the start of 1904 to the start of 1970 there are 24107 days of 86400 seconds, so Unix
    // time 0 becomes 2082844800.
    int64_t since1904 = seconds + kSeconds1904To1970;
    // Times before 1904 become the zero date, fraction included, and the next line caps the other
    // end at 48 bits. Without these limits the split into 16 and 32 bits would wrap to an
    // unrelated date.
    if (since1904 < 0) since1904 = 0, nanoseconds = 0;
    if (since1904 > 0xFFFFFFFFFFFFll) since1904 = 0xFFFFFFFFFFFFll;
    out->highSeconds = UInt16(since1904 >> 32);
    out->lowSeconds = UInt32(since1904);
    // Scales nanoseconds to 65536ths, rounding down: 500000000 gives 32768, and the largest,
    // 999999999, gives 65535 and still fits.
    out->fraction = UInt16((uint64_t(nanoseconds) << 16) / 1000000000u);
}

// Fraction 1 is about 15258.8 ns and comes out as 15259, which XUTCDateTimeFromUnix turns back
// into 1; 15258 would turn into 0. Either output may be null, and a null input leaves both
// untouched.
void XUTCDateTimeToUnix(const UTCDateTime *in, SInt64 *seconds, UInt32 *nanoseconds) {
    if (!in) return;
    int64_t since1904 = (int64_t(in->highSeconds) << 32) | in->lowSeconds;
    if (seconds) *seconds = since1904 - kSeconds1904To1970;
    // Rounded up so that a time read back converts to the same fraction.
    if (nanoseconds) *nanoseconds = UInt32((uint64_t(in->fraction) * 1000000000u + 65535) >> 16);
}

OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                       HFSUniStr255 *outName, FSSpecPtr fsSpec, FSRef *parentRef) {
    if (!ref) return paramErr;
    // Asking for an FSSpec fails the whole call before anything else is filled in; the record is
    // cleared first.
    if (fsSpec) {
        std::memset(fsSpec, 0, sizeof(FSSpec));
        return unimpErr;
    }
    std::string path;
    struct statx st;
    OSStatus err = resolve(ref, path, st);
    if (err != noErr) return OSErr(err);
    // The name and the parent reference are filled in only after this has succeeded.
    if (catalogInfo && (err = fillCatalogInfo(path, st, whichInfo, catalogInfo)) != noErr) return OSErr(err);
    if (outName) fillName(path, outName);
    // The root yields an all-zero reference, as it has no parent.
    if (parentRef) {
        if (path == "/")
            std::memset(parentRef, 0, sizeof(FSRef));
        else if ((err = makeRefOfCanonical(parentPath(path), parentRef, nullptr)) != noErr)
            return OSErr(err);
    }
    return noErr;
}

OSErr FSSetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo) {
    if (!ref || !catalogInfo) return paramErr;
    std::string path;
    struct statx st;
    OSStatus err = resolve(ref, path, st);
    if (err != noErr) return OSErr(err);
    // The side store first: the dates and the mode set afterwards may take
    // away the right to write it.
    if (whichInfo & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
        UInt8 stored[32];
        // The whole 32-byte block is written back, so it is read first to keep the half not being
        // set. This calls XFinderInfoRead directly because readFinderInfo turns a refused read
        // into zeros, which would then be stored over the real data.
        if ((err = XFinderInfoRead(path.c_str(), stored)) != noErr) return OSErr(err);
        if (whichInfo & kFSCatInfoFinderInfo) std::memcpy(stored, catalogInfo->finderInfo, 16);
        if (whichInfo & kFSCatInfoFinderXInfo) std::memcpy(stored + 16, catalogInfo->extFinderInfo, 16);
        if ((err = XFinderInfoWrite(path.c_str(), stored)) != noErr) return OSErr(err);
    }
    if ((err = writeDates(path, st, whichInfo, catalogInfo)) != noErr) return OSErr(err);
    if ((whichInfo & kFSCatInfoPermissions) && (err = writePermissions(path, st, catalogInfo)) != noErr)
        return OSErr(err);
    // The lock comes last because an immutable inode refuses changes to its dates, owner and mode.
    if (whichInfo & kFSCatInfoNodeFlags) {
        bool locked = catalogInfo->nodeFlags & kFSNodeLockedMask;
        // Nothing is done when the state already matches, so clearing the lock bit on an unlocked
        // item works even where the file system has no such flag.
        if (locked != isLocked(st) && (err = setLocked(path, st, locked)) != noErr) return OSErr(err);
    }
    return noErr;
}

} // extern "C"

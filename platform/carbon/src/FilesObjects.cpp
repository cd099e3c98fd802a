// Folder iterators, bulk catalog reads, and creating, deleting, renaming and
// exchanging objects.
#include "FilesInternal.h"

#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <new>
#include <mutex>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_set>

// The iterator: one open folder, read through its descriptor a buffer of
// entries at a time.
struct OpaqueFSIterator {
    static constexpr size_t kBuffer = 64 * 1024;
    std::string folder; // canonical path of the folder
    int fd = -1;
    uint64_t device = 0;          // the folder's
    // Set by FSOpenIterator. If it were wrongly true, references would carry an inode number that
    // is not the object's.
    bool listingSuffices = false; // entries' inode numbers and kinds may be taken from the listing
    std::unique_ptr<char[]> buffer{new char[kBuffer]};
    // Byte offsets into buffer. at moves by each entry's reclen until it reaches end, and then the
    // buffer is filled again.
    size_t at = 0, end = 0; // the entries not handed out yet
    // Keeps later calls from reading the folder again once its end has been seen.
    bool done = false;
    // Becomes the birth bound of the references made straight from this buffer.
    struct timespec listed = {0, 0}; // when the buffer was filled
    std::string path;                // the current entry's, reused
    ~OpaqueFSIterator() {
        if (fd >= 0) close(fd);
    }
};

namespace {

// An entry as the kernel lists it.
struct KernelDirent {
    // Laid over the bytes getdents64 returns, so the order and width of the fields must match the
    // kernel's record. name is declared with one character but runs on to a zero byte within
    // reclen.
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

} // namespace

namespace xfiles {

OSErr componentOf(UniCharCount length, const UniChar *name, std::string &out) {
    if (!name && length) return paramErr;
    if (length == 0) return errFSMissingName;
    // This limit counts UTF-16 units; the one at the end counts file-system bytes. A name can pass
    // the first and fail the second: 100 characters of three bytes each make 300 bytes, more than
    // the 255 of NAME_MAX.
    if (length > 255) return errFSNameTooLong;
    rt::Owned<CFStringRef> s(CFStringCreateWithCharacters(nullptr, name, CFIndex(length)));
    char buffer[NAME_MAX * 4 + 1];
    if (!s || !CFStringGetFileSystemRepresentation(s.get(), buffer, sizeof buffer)) return bdNamErr;
    out.assign(buffer);
    if (out.size() != std::strlen(buffer) || out.empty() || out == "." || out == ".." ||
        out.find('/') != std::string::npos)
        return bdNamErr;
    if (out.size() > NAME_MAX) return errFSNameTooLong;
    return noErr;
}

std::string childPath(const std::string &folder, const std::string &name) {
    // The root already ends in a slash: "/" and "a" give "/a", while "/x" and "a" give "/x/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

namespace {

// The folder a reference names, with its canonical path.
OSErr folderOf(const FSRef *ref, std::string &path, struct statx &st) {
    OSStatus err = resolve(ref, path, st);
    if (err != noErr) return OSErr(err);
    return S_ISDIR(st.stx_mode) ? OSErr(noErr) : OSErr(errFSNotAFolder);
}

OSErr nameOf(const std::string &leaf, HFSUniStr255 *out) {
    std::memset(out, 0, sizeof *out);
    rt::Owned<CFStringRef> s(CFStringCreateWithFileSystemRepresentation(nullptr, leaf.c_str()));
    if (!s) return bdNamErr;
    CFIndex n = CFStringGetLength(s.get());
    // Clips the name to the 255 units that out->unicode can hold.
    if (n > 255) n = 255;
    CFStringGetCharacters(s.get(), CFRangeMake(0, n), out->unicode);
    out->length = UInt16(n);
    return noErr;
}

OSErr folderOf(const FSRef *ref, std::string &path) {
    struct statx st;
    return folderOf(ref, path, st);
}

// The folders that hold a mount point, from the mount table, read again
// whenever the kernel says it changed. An entry that is a mount point names
// another inode in the listing than the object found there.
class MountParents {
  public:
    // Answers true whenever the mount table cannot be read. A needless true costs one statx for
    // each entry; a wrong false would let a mount point's listed inode number pass for that of the
    // object mounted there.
    bool holdsMountPoint(const std::string &folder) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ < 0) {
            // Kept open between calls, because poll reports the changes made since this descriptor
            // was last polled.
            fd_ = open("/proc/self/mountinfo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) return true; // nothing known: every folder may
            loaded_ = false;
        }
        struct pollfd p = {fd_, POLLPRI, 0};
        // Polled before the table is read, so a change that happens during load() is reported at
        // the next call instead of being lost.
        if (poll(&p, 1, 0) < 0) return true;
        if (!loaded_ || (p.revents & (POLLPRI | POLLERR))) loaded_ = load();
        // After a failed load the set may be half filled, so it is not consulted, and the next
        // call loads again.
        return !loaded_ || parents_.count(folder);
    }

  private:
    static constexpr size_t kLargest = 16 << 20;

    bool load() {
        parents_.clear();
        std::string text;
        char buffer[65536];
        // Going back to the start makes the kernel produce the table anew on the same descriptor.
        if (lseek(fd_, 0, SEEK_SET) != 0) return false;
        for (;;) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // The test for a negative n comes first, since the conversion to size_t would turn it
            // into a huge number. A table above the limit counts as unreadable.
            if (n < 0 || text.size() + size_t(n) > kLargest) return false;
            if (n == 0) break;
            text.append(buffer, size_t(n));
        }
        // "id parent major:minor root mountpoint ..."; spaces and the like
        // in the mount point are written as \ooo.
        size_t line = 0;
        while (line < text.size()) {
            size_t end = text.find('\n', line);
            if (end == std::string::npos) end = text.size();
            size_t at = line;
            // Steps over four fields to the mount point. In "36 35 98:0 / /mnt/my\040disk rw", at
            // ends on the slash of "/mnt/my\040disk". A line with too few fields leaves at beyond
            // end and is skipped.
            for (int field = 0; field < 4 && at < end; ++field) {
                at = text.find(' ', at);
                if (at == std::string::npos || at >= end) break;
                ++at;
            }
            if (at < end) {
                size_t stop = text.find(' ', at);
                if (stop == std::string::npos || stop > end) stop = end;
                std::string point;
                for (size_t i = at; i < stop; ++i) {
                    // The bound makes sure that three characters follow the backslash within the
                    // field. For \040 the value goes 0, 4, 32, which is a space, and i skips the
                    // three digits. Anything that is not octal is kept as it stands.
                    if (text[i] == '\\' && i + 3 < stop) {
                        int value = 0;
                        bool octal = true;
                        for (size_t k = 1; k <= 3; ++k) {
                            char c = text[i + k];
                            if (c < '0' || c > '7') octal = false;
                            value = value * 8 + (c - '0');
                        }
                        if (octal) {
                            point += char(value);
                            i += 3;
                            continue;
                        }
                    }
                    point += text[i];
                }
                // The set holds the folder above each mount point: "/mnt/my disk" adds "/mnt". The
                // root is left out, as it is no entry of another folder.
                if (!point.empty() && point[0] == '/' && point != "/") parents_.insert(parentPath(point));
            }
            line = end + 1;
        }
        return true;
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool loaded_ = false;
    std::unordered_set<std::string> parents_;
};

bool holdsMountPoint(const std::string &folder) {
    // Shared by all iterators, so the table is read once per change and not once per folder. It is
    // never deleted, which keeps it usable while other static objects are being destroyed.
    static MountParents *parents = new MountParents; // lives until exit
    return parents->holdsMountPoint(folder);
}

// File systems whose listings give each entry's inode number as its status
// does, and its kind.
bool listsIdentities(int fd) {
    struct statfs fs;
    // An unknown file system, or one that cannot be asked, gets the slower way with a statx for
    // each entry.
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Applies the settable catalog information of a new object; the object is
// removed again when that fails.
OSErr finishCreated(const std::string &path, FSCatalogInfoBitmap which, const FSCatalogInfo *info, FSRef *newRef,
                    bool folder) {
    FSRef ref;
    // The path is canonical already, being a resolved folder joined with one checked name.
    OSStatus err = makeRefOfCanonical(path, &ref, nullptr);
    if (err == noErr && info && (which & kFSCatInfoSettableInfo))
        err = FSSetCatalogInfo(&ref, which & kFSCatInfoSettableInfo, info);
    // The caller sees either a complete object or none. The object is new, so a folder is still
    // expected to be empty and rmdir is enough.
    if (err != noErr) {
        if (folder)
            rmdir(path.c_str());
        else
            unlink(path.c_str());
        // Side data recorded under this path must not pass to a later object of the same name.
        XForkStoreForget(path.c_str());
        return OSErr(err);
    }
    // Written on success only, so a failed creation leaves the caller's reference untouched.
    if (newRef) *newRef = ref;
    return noErr;
}

} // namespace
} // namespace xfiles

using namespace xfiles;

extern "C" {

OSErr FSOpenIterator(const FSRef *container, FSIteratorFlags flags, FSIterator *iterator) {
    if (!container || !iterator) return paramErr;
    *iterator = nullptr;
    if (flags != kFSIterateFlat) return flags == kFSIterateSubtree ? errFSIteratorNotSupported : errFSBadIteratorFlags;
    std::string folder;
    struct statx st;
    if (OSErr err = folderOf(container, folder, st); err != noErr) return err;
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errFromErrno(errno);
    // The folder opened must be the one resolved (device and inode).
    struct statx opened;
    // A mismatch is no error here. It just switches off the listing shortcut, because the device
    // number and mount check belong to the folder that was resolved.
    bool same = statx(fd, "", AT_EMPTY_PATH, STATX_INO, &opened) == 0 &&
                makedev(opened.stx_dev_major, opened.stx_dev_minor) == makedev(st.stx_dev_major, st.stx_dev_minor) &&
                opened.stx_ino == st.stx_ino;
    OpaqueFSIterator *it = new (std::nothrow) OpaqueFSIterator;
    if (!it) {
        close(fd);
        return memFullErr;
    }
    // From here the iterator owns the descriptor, and its destructor closes it.
    it->fd = fd;
    it->device = makedev(st.stx_dev_major, st.stx_dev_minor);
    it->listingSuffices = same && listsIdentities(fd) && !holdsMountPoint(folder);
    // Moved last, because holdsMountPoint still needs the path on the line before.
    it->folder = std::move(folder);
    *iterator = it;
    return noErr;
}

Boolean XFSRefIsFolder(const FSRef *ref) {
    if (!ref) return false;
    RefKind kind = kindOf(ref);
    // A kind recorded in the reference is answered without touching the disk, even if the object
    // has since gone. The path is resolved only when the kind is unknown.
    if (kind != RefKind::unknown) return kind == RefKind::folder;
    std::string path;
    struct statx st;
    return resolve(ref, path, st) == noErr && S_ISDIR(st.stx_mode);
}

OSErr FSCloseIterator(FSIterator iterator) {
    if (!iterator) return errFSBadIteratorFlags;
    delete iterator;
    return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount *actualObjects,
                           Boolean *containerChanged, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfos,
                           FSRef *refs, FSSpecPtr specs, HFSUniStr255 *names) {
    if (actualObjects) *actualObjects = 0;
    if (containerChanged) *containerChanged = false;
    if (!iterator || !actualObjects) return paramErr;
    if (specs) return unimpErr;
    if (maximumObjects == 0) return errFSBadItemCount;
    if (whichInfo & ~kFSCatInfoGettableInfo) return errFSBadInfoBitmap;
    ItemCount n = 0;
    while (n < maximumObjects) {
        // One buffer can serve several calls: a caller that asks for 10 objects at a time
        // continues at the entry where the last call stopped.
        if (iterator->at >= iterator->end) {
            if (iterator->done) break;
            long got = syscall(SYS_getdents64, iterator->fd, iterator->buffer.get(), OpaqueFSIterator::kBuffer);
            if (got < 0 && errno == EINTR) continue;
            // Objects already gathered are handed over as a success; the next call reads again and
            // meets the error, if it persists, with n at 0.
            if (got < 0) return n ? OSErr(noErr) : errFromErrno(errno);
            // Every entry of the buffer was there when it was filled.
            clock_gettime(CLOCK_REALTIME, &iterator->listed);
            iterator->at = 0;
            iterator->end = size_t(got);
            if (got == 0) {
                iterator->done = true;
                break;
            }
        }
        const auto *entry = reinterpret_cast<const KernelDirent *>(iterator->buffer.get() + iterator->at);
        // A zero length would leave at where it is and repeat the same entry for ever.
        if (entry->reclen == 0) { // not a listing: nothing more to take from it
            iterator->done = true;
            iterator->end = 0;
            break;
        }
        // Advanced before the entry is looked at, so the continue statements below cannot meet it
        // twice.
        iterator->at += entry->reclen;
        const char *name = entry->name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        std::string &path = iterator->path;
        path.assign(iterator->folder);
        // A folder path of one character is the root, which has its slash already.
        if (path.size() != 1) path += '/';
        path += name;
        FSRef ref;
        // The shortcut needs a caller that wants no catalog information, since a listing has no
        // dates or sizes. Entries of unknown kind and folders take the statx below.
        if (iterator->listingSuffices && whichInfo == kFSCatInfoNone && entry->type != DT_UNKNOWN &&
            entry->type != DT_DIR) {
            // Not a folder: the listing says all a reference holds.
            Identity id;
            id.device = iterator->device;
            id.inode = entry->ino;
            id.hasBirth = true;
            // The time of listing stands in for the birth time. An object that reuses the inode
            // number later is born after this bound and so is not mistaken for this one.
            id.birthIsBound = true;
            id.birthSeconds = iterator->listed.tv_sec;
            id.birthNanoseconds = uint32_t(iterator->listed.tv_nsec);
            makeRefOfEntry(path, id, entry->type == DT_LNK, RefKind::other, &ref);
            if (refs) refs[n] = ref;
            if (names) nameOf(name, &names[n]);
            if (catalogInfos) std::memset(&catalogInfos[n], 0, sizeof(FSCatalogInfo));
            ++n;
            continue;
        }
        struct statx st;
        // Relative to the open folder: no walk down the whole path again.
        if (statx(iterator->fd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            continue; // gone since it was listed
        makeRefOfStatus(path, st, &ref);
        if (refs) refs[n] = ref;
        if (names) nameOf(name, &names[n]);
        if (catalogInfos) {
            std::memset(&catalogInfos[n], 0, sizeof(FSCatalogInfo));
            if (whichInfo == kFSCatInfoNodeFlags) {
                // What a walk asks for, from the status at hand.
                const bool locked =
                    (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (st.stx_attributes & STATX_ATTR_IMMUTABLE);
                // Answered from the status already read, which saves a full FSGetCatalogInfo for
                // each entry. The lock bit counts only where the file system reports that it
                // supports the immutable attribute.
                catalogInfos[n].nodeFlags =
                    UInt16((S_ISDIR(st.stx_mode) ? kFSNodeIsDirectoryMask : 0) | (locked ? kFSNodeLockedMask : 0));
            } else if (whichInfo != kFSCatInfoNone) {
                OSErr err = FSGetCatalogInfo(&ref, whichInfo, &catalogInfos[n], nullptr, nullptr, nullptr);
                // n stays as it is, so the next entry overwrites this slot and the output arrays
                // remain in step without gaps.
                if (err != noErr) continue;
            }
        }
        ++n;
    }
    *actualObjects = n;
    // A short count is still a success. The end is reported by the call that finds nothing at all:
    // with 25 entries and a maximum of 10, the calls give 10, 10, 5 and then errFSNoMoreItems.
    return n ? OSErr(noErr) : OSErr(errFSNoMoreItems);
}

OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                          FSSpecPtr newSpec) {
    if (!parentRef) return paramErr;
    if (newSpec) return unimpErr;
    std::string folder, leaf;
    if (OSErr err = componentOf(nameLength, name, leaf); err != noErr) return err;
    if (OSErr err = folderOf(parentRef, folder); err != noErr) return err;
    std::string path = childPath(folder, leaf);
    // O_EXCL makes the test for an existing name and the creation one step, so a file made by
    // someone else at the same moment gives dupFNErr and is not taken over.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST ? OSErr(dupFNErr) : errFromErrno(errno);
    close(fd);
    return finishCreated(path, whichInfo, catalogInfo, newRef, false);
}

OSErr FSCreateDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                               FSSpecPtr newSpec, UInt32 *newDirID) {
    if (!parentRef) return paramErr;
    if (newSpec) return unimpErr;
    std::string folder, leaf;
    if (OSErr err = componentOf(nameLength, name, leaf); err != noErr) return err;
    if (OSErr err = folderOf(parentRef, folder); err != noErr) return err;
    std::string path = childPath(folder, leaf);
    if (mkdir(path.c_str(), 0777) != 0) return errno == EEXIST ? OSErr(dupFNErr) : errFromErrno(errno);
    FSRef ref;
    OSErr err = finishCreated(path, whichInfo, catalogInfo, &ref, true);
    if (err != noErr) return err;
    if (newRef) *newRef = ref;
    // The ID is the low 32 bits of the inode number, or 0 if the status cannot be read; the folder
    // exists either way.
    if (newDirID) {
        struct statx st;
        *newDirID = statPath(path, st) == noErr ? UInt32(st.stx_ino) : 0;
    }
    return noErr;
}

OSErr FSDeleteObject(const FSRef *ref) {
    std::string path;
    struct statx st;
    if (OSStatus err = resolve(ref, path, st); err != noErr) return OSErr(err);
    if (path == "/") return permErr;
    // rmdir takes empty folders only, so a folder with contents stays whole and is reported as
    // fBsyErr.
    int rc = S_ISDIR(st.stx_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    if (rc != 0) return errno == ENOTEMPTY || errno == EEXIST ? OSErr(fBsyErr) : errFromErrno(errno);
    // Done after the removal succeeded, so a failed delete keeps the object's side data.
    XForkStoreForget(path.c_str());
    return noErr;
}

OSErr FSRenameUnicode(const FSRef *ref, UniCharCount nameLength, const UniChar *name, TextEncoding, FSRef *newRef) {
    std::string path, leaf;
    struct statx st;
    if (OSErr err = componentOf(nameLength, name, leaf); err != noErr) return err;
    if (OSStatus err = resolve(ref, path, st); err != noErr) return OSErr(err);
    if (path == "/") return permErr;
    // The object stays in its folder; only the last component changes.
    std::string target = childPath(parentPath(path), leaf);
    // Renaming to the present name would fail as a duplicate of itself, so it skips straight to
    // the new reference.
    if (target != path) {
        // Never over an existing name.
        if (syscall(SYS_renameat2, AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
            return errno == EEXIST ? OSErr(dupFNErr) : errFromErrno(errno);
        // Side data kept in an AppleDouble file moves with the name.
        std::string oldSide = childPath(parentPath(path), "._" + leafName(path));
        std::string newSide = childPath(parentPath(target), "._" + leaf);
        struct statx side;
        // Renaming "x" to "y" in one folder also takes "._x" to "._y". It comes second, so a
        // refused rename leaves the pair together.
        if (statPath(oldSide, side) == noErr && S_ISREG(side.stx_mode)) rename(oldSide.c_str(), newSide.c_str());
    }
    return newRef ? OSErr(makeRefOfCanonical(target, newRef, nullptr)) : OSErr(noErr);
}

OSErr FSExchangeObjects(const FSRef *ref, const FSRef *destRef) {
    std::string a, b;
    struct statx sa, sb;
    if (OSStatus err = resolve(ref, a, sa); err != noErr) return OSErr(err);
    if (OSStatus err = resolve(destRef, b, sb); err != noErr) return OSErr(err);
    if (!S_ISREG(sa.stx_mode) || !S_ISREG(sb.stx_mode)) return notAFileErr;
    // A rename cannot cross file systems, so this is told apart early as diffVolErr.
    if (sa.stx_dev_major != sb.stx_dev_major || sa.stx_dev_minor != sb.stx_dev_minor) return diffVolErr;
    // Swaps the two names in one step, so neither path is missing at any moment.
    if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return errFromErrno(errno);
    // Each identity now lives at the other's path.
    FSRef scratch;
    makeRefOfCanonical(a, &scratch, nullptr);
    makeRefOfCanonical(b, &scratch, nullptr);
    return noErr;
}

} // extern "C"

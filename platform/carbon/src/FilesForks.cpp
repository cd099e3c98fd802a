// Forks: the data fork is the file; the resource fork lives in the side store
// and is held in memory while it is open.
#include "FilesInternal.h"

#include <Carbon/XForkStore.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace xfiles {
namespace {

const char16_t kDataForkName[] = u"";
const char16_t kResourceForkName[] = u"RESOURCE_FORK";
// Counts the characters without the closing zero, since fork names travel with a length. It must
// change together with the string, because kindOf compares exactly this many characters.
constexpr UniCharCount kResourceForkNameLength = 13;
// A resource fork is read whole into memory; the side store keeps no more.
constexpr SInt64 kMaxResourceFork = 16 << 20;

enum class Kind { Data, Resource };

// One open fork. A data fork works through fd and leaves bytes empty; a resource fork works on
// bytes and keeps fd at -1. There is no destructor, so code that drops a Fork must close fd
// itself.
struct Fork {
    Kind kind = Kind::Data;
    std::string path;
    int fd = -1;              // data fork
    std::vector<UInt8> bytes; // resource fork
    // Set when an edit changes bytes and cleared once the side store has taken them, so an
    // untouched fork is not written back.
    bool dirty = false;
    bool canRead = false;
    bool canWrite = false;
    // Never negative, since position() refuses such results. Data forks keep their mark here too
    // and leave the descriptor's own offset alone.
    SInt64 mark = 0;
};

// The mutex guards the map, the counter and the Fork objects themselves, so a reference to a Fork
// must not be used after the lock is released.
struct ForkTable {
    std::mutex mutex;
    std::map<FSIORefNum, Fork> forks;
    FSIORefNum next = 1;
};

ForkTable &table() {
    static ForkTable *t = new ForkTable; // lives for the process
    return *t;
}

OSErr kindOf(UniCharCount length, const UniChar *name, Kind &kind) {
    // Length 0 means the data fork whatever name points to, so a null name is accepted here.
    if (length == 0) {
        kind = Kind::Data;
        return noErr;
    }
    // The length is tested first, so the comparison stays within the caller's 13 characters. It is
    // exact: a lower-case spelling gives errFSForkNotFound.
    if (name && length == kResourceForkNameLength &&
        std::equal(name, name + length, reinterpret_cast<const UniChar *>(kResourceForkName))) {
        kind = Kind::Resource;
        return noErr;
    }
    return errFSForkNotFound;
}

SInt64 sizeOf(const Fork &f) {
    // The size in memory includes edits not stored yet. A data fork's size is asked of the file
    // each time, because others may change it; -1 means that fstat failed.
    if (f.kind == Kind::Resource) return SInt64(f.bytes.size());
    struct stat st;
    return fstat(f.fd, &st) == 0 ? SInt64(st.st_size) : -1;
}

// The absolute position a mode and offset name, or posErr.
OSErr position(const Fork &f, UInt16 mode, SInt64 offset, SInt64 &out) {
    // The low two bits choose the base and higher bits are ignored. With the mark at 40 in a
    // 100-byte fork and an offset of -10, fsFromStart gives posErr, fsFromLEOF 90, fsFromMark 30,
    // and fsAtMark 40, because it ignores the offset.
    switch (mode & 3) {
    case fsAtMark:
        out = f.mark;
        break;
    case fsFromStart:
        out = offset;
        break;
    case fsFromLEOF:
        out = sizeOf(f) + offset;
        break;
    case fsFromMark:
        out = f.mark + offset;
        break;
    }
    return out < 0 ? OSErr(posErr) : OSErr(noErr);
}

// Runs fn on the open fork numbered n, under the table's lock.
template <class F> OSErr withFork(FSIORefNum n, F fn) {
    auto &t = table();
    // Held until fn returns, so calls on different forks take turns, disk work included. The mutex
    // is not recursive: an fn that called another function using this table would deadlock.
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.forks.find(n);
    if (it == t.forks.end()) return rfNumErr;
    return fn(it->second);
}

OSErr storeResourceFork(Fork &f) {
    if (!f.dirty) return noErr;
    OSErr err = XResourceForkWrite(f.path.c_str(), f.bytes);
    // dirty survives a failed write, so a later flush or close tries again with the same bytes.
    if (err == noErr) f.dirty = false;
    return err;
}

OSErr regularFile(const FSRef *ref, std::string &path) {
    struct statx st;
    OSStatus err = resolve(ref, path, st);
    if (err != noErr) return OSErr(err);
    return S_ISREG(st.stx_mode) ? OSErr(noErr) : OSErr(notAFileErr);
}

} // namespace
} // namespace xfiles

using namespace xfiles;

extern "C" {

OSErr FSGetDataForkName(HFSUniStr255 *name) {
    if (!name) return paramErr;
    // The zeroed length is the whole answer: kindOf takes length 0 as the data fork.
    std::memset(name, 0, sizeof *name);
    (void)kDataForkName;
    return noErr;
}

OSErr FSGetResourceForkName(HFSUniStr255 *name) {
    if (!name) return paramErr;
    std::memset(name, 0, sizeof *name);
    name->length = kResourceForkNameLength;
    std::memcpy(name->unicode, kResourceForkName, kResourceForkNameLength * sizeof(UniChar));
    return noErr;
}

OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName, SInt8 permissions,
                 FSIORefNum *forkRefNum) {
    if (!ref || !forkRefNum) return paramErr;
    *forkRefNum = 0;
    Fork f;
    if (OSErr err = kindOf(forkNameLength, forkName, f.kind); err != noErr) return err;
    if (OSErr err = regularFile(ref, f.path); err != noErr) return err;
    // fsRdWrPerm carries both the read and the write bit, so the masks cover it. fsRdWrShPerm
    // carries neither and has to be named, as does fsCurPerm, which is 0 and asks for whatever
    // access can be had.
    f.canRead = permissions == fsCurPerm || (permissions & fsRdPerm) || permissions == fsRdWrShPerm;
    f.canWrite = permissions == fsCurPerm || (permissions & fsWrPerm) || permissions == fsRdWrShPerm;
    if (f.kind == Kind::Data) {
        // O_NOFOLLOW refuses a symbolic link that took the path's place after it was resolved, and
        // O_NONBLOCK keeps the open from waiting if the path now names a pipe.
        int flags = (f.canWrite ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        f.fd = open(f.path.c_str(), flags);
        // fsCurPerm settles for less: a file that may be read but not written opens read-only, and
        // later writes give wrPermErr. An explicit request to write fails with permErr instead.
        if (f.fd < 0 && permissions == fsCurPerm && errno == EACCES) {
            f.canWrite = false;
            f.fd = open(f.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        }
        if (f.fd < 0) return errno == EACCES ? OSErr(permErr) : errFromErrno(errno);
        struct stat st;
        // Checked on the descriptor, because the path may have come to name another object since
        // regularFile looked.
        if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(f.fd);
            return notAFileErr;
        }
    } else {
        uint64_t size = 0;
        if (OSErr err = XResourceForkSize(f.path.c_str(), size); err != noErr) return err;
        // The size is asked for first, so an oversized fork is turned away before its bytes are
        // loaded.
        if (size > uint64_t(kMaxResourceFork)) return memFullErr;
        if (OSErr err = XResourceForkRead(f.path.c_str(), f.bytes); err != noErr) return err;
        // A resource fork opens no descriptor that would test the file's write permission, so it
        // is asked for here, before the caller makes edits that could not be stored.
        if (f.canWrite && access(f.path.c_str(), W_OK) != 0) {
            if (permissions != fsCurPerm) return permErr;
            f.canWrite = false;
        }
    }
    auto &t = table();
    // Taken only now, so a slow open does not hold up calls on other forks.
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.forks.size() >= 4096) {
        if (f.fd >= 0) close(f.fd);
        return tmfoErr;
    }
    // Finds a free number from 1 to 32767. The cap of 4096 open forks means there is one, so the
    // loop ends. If 32767 is next but taken, the search goes on from 1.
    while (t.forks.count(t.next) || t.next <= 0)
        t.next = FSIORefNum(t.next <= 0 || t.next == SHRT_MAX ? 1 : t.next + 1);
    FSIORefNum n = t.next;
    // Moving on delays the reuse of a closed fork's number, so a stale number tends to give
    // rfNumErr instead of reaching another fork.
    t.next = FSIORefNum(n == SHRT_MAX ? 1 : n + 1);
    t.forks.emplace(n, std::move(f));
    *forkRefNum = n;
    return noErr;
}

OSErr FSCloseFork(FSIORefNum forkRefNum) {
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.forks.find(forkRefNum);
    if (it == t.forks.end()) return rfNumErr;
    Fork &f = it->second;
    OSErr err = noErr;
    // The last chance to store edits. The entry is erased below even if this fails, so a caller
    // that wants to be able to retry must flush before closing.
    if (f.kind == Kind::Resource) err = storeResourceFork(f);
    if (f.fd >= 0 && close(f.fd) != 0 && err == noErr) err = ioErr;
    t.forks.erase(it);
    return err;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *forkSize) {
    if (!forkSize) return paramErr;
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        SInt64 size = sizeOf(f);
        if (size < 0) return ioErr;
        *forkSize = size;
        return OSErr(noErr);
    });
}

OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        if (!f.canWrite) return wrPermErr;
        SInt64 size;
        // Mode and offset name the new end the way they name a position: fsFromLEOF with -10 cuts
        // a 100-byte fork to 90.
        if (OSErr err = position(f, positionMode, positionOffset, size); err != noErr) return err;
        if (f.kind == Kind::Resource) {
            if (size > kMaxResourceFork) return dskFulErr;
            f.bytes.resize(size_t(size));
            f.dirty = true;
        } else if (ftruncate(f.fd, size) != 0) {
            return errno == ENOSPC ? OSErr(dskFulErr) : errFromErrno(errno);
        }
        // A cut may not leave the mark past the end: at a new size of 90, a mark of 95 moves to
        // 90. Growing leaves it alone.
        f.mark = std::min(f.mark, size);
        return OSErr(noErr);
    });
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *pos) {
    if (!pos) return paramErr;
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        *pos = f.mark;
        return OSErr(noErr);
    });
}

OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        SInt64 at;
        if (OSErr err = position(f, positionMode, positionOffset, at); err != noErr) return err;
        // The end itself is a valid mark; one byte further is eofErr.
        if (at > sizeOf(f)) return eofErr;
        f.mark = at;
        return OSErr(noErr);
    });
}

OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                 void *buffer, ByteCount *actualCount) {
    if (actualCount) *actualCount = 0;
    if (!buffer && requestCount) return paramErr;
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        if (!f.canRead) return OSErr(afpAccessDenied);
        SInt64 at;
        if (OSErr err = position(f, positionMode, positionOffset, at); err != noErr) return err;
        ByteCount done = 0;
        if (f.kind == Kind::Resource) {
            if (at < SInt64(f.bytes.size())) {
                // In a 100-byte fork, a request for 20 bytes at 90 copies 10, moves the mark to
                // 100 and returns eofErr.
                done = ByteCount(std::min<SInt64>(requestCount, SInt64(f.bytes.size()) - at));
                std::memcpy(buffer, f.bytes.data() + at, done);
            }
        } else {
            auto *out = static_cast<char *>(buffer);
            while (done < requestCount) {
                ssize_t n = pread(f.fd, out + done, requestCount - done, at + done);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    // Bytes that arrived before the error still count, in the mark and in
                    // actualCount.
                    f.mark = at + done;
                    if (actualCount) *actualCount = done;
                    return ioErr;
                }
                if (n == 0) break;
                done += ByteCount(n);
            }
        }
        f.mark = at + done;
        if (actualCount) *actualCount = done;
        return done < requestCount ? OSErr(eofErr) : OSErr(noErr);
    });
}

OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                  const void *buffer, ByteCount *actualCount) {
    if (actualCount) *actualCount = 0;
    if (!buffer && requestCount) return paramErr;
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        if (!f.canWrite) return wrPermErr;
        SInt64 at;
        if (OSErr err = position(f, positionMode, positionOffset, at); err != noErr) return err;
        ByteCount done = 0;
        if (f.kind == Kind::Resource) {
            if (at + SInt64(requestCount) > kMaxResourceFork) return dskFulErr;
            // A write past the end fills the gap with zeros. The test keeps a write inside the
            // fork from shortening it.
            if (f.bytes.size() < size_t(at) + requestCount) f.bytes.resize(size_t(at) + requestCount);
            std::memcpy(f.bytes.data() + at, buffer, requestCount);
            f.dirty = true;
            done = requestCount;
        } else {
            auto *in = static_cast<const char *>(buffer);
            while (done < requestCount) {
                ssize_t n = pwrite(f.fd, in + done, requestCount - done, at + done);
                if (n < 0 && errno == EINTR) continue;
                // A result of 0 is taken as a full disk, since retrying it might never end.
                if (n <= 0) {
                    f.mark = at + done;
                    if (actualCount) *actualCount = done;
                    return n < 0 && errno != ENOSPC ? errFromErrno(errno) : OSErr(dskFulErr);
                }
                done += ByteCount(n);
            }
        }
        f.mark = at + done;
        if (actualCount) *actualCount = done;
        return OSErr(noErr);
    });
}

OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags flags, UInt16 positionMode, SInt64 positionOffset,
                     UInt64 requestCount, UInt64 *actualCount) {
    if (actualCount) *actualCount = 0;
    if (flags & ~(kFSAllocAllOrNothingMask | kFSAllocContiguousMask | kFSAllocNoRoundUpMask)) return errFSBadAllocFlags;
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        if (!f.canWrite) return wrPermErr;
        SInt64 at;
        if (OSErr err = position(f, positionMode, positionOffset, at); err != noErr) return err;
        if (requestCount > UInt64(INT64_MAX - at)) return posErr;
        if (f.kind == Kind::Resource) {
            // Nothing is reserved for a resource fork; the request is just held against the limit.
            if (at + SInt64(requestCount) > kMaxResourceFork) return dskFulErr;
        } else if (requestCount && posix_fallocate(f.fd, at, SInt64(requestCount)) != 0) {
            return dskFulErr;
        }
        if (actualCount) *actualCount = requestCount;
        return OSErr(noErr);
    });
}

OSErr FSFlushFork(FSIORefNum forkRefNum) {
    return withFork(forkRefNum, [&](Fork &f) -> OSErr {
        // Success clears dirty, so a close right afterwards has nothing left to write.
        if (f.kind == Kind::Resource) return storeResourceFork(f);
        return fsync(f.fd) == 0 ? OSErr(noErr) : errFromErrno(errno);
    });
}

OSErr XFSCopyForkBytes(FSIORefNum source, FSIORefNum destination, SInt64 count, SInt64 *copied) {
    if (copied) *copied = 0;
    if (count < 0) return paramErr;
    auto &t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto a = t.forks.find(source), b = t.forks.find(destination);
    if (a == t.forks.end() || b == t.forks.end()) return rfNumErr;
    Fork &from = a->second, &to = b->second;
    if (!from.canRead) return afpAccessDenied;
    if (!to.canWrite) return wrPermErr;
    SInt64 done = 0;
    if (from.kind == Kind::Data && to.kind == Kind::Data) {
        // The copy runs from byte 0 to byte 0 and leaves both marks where they were. A destination
        // that was longer keeps its tail.
        loff_t in = 0, out = 0;
        while (done < count) {
            ssize_t n = copy_file_range(from.fd, &in, to.fd, &out, size_t(std::min<SInt64>(count - done, 1 << 30)), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) && done == 0)
                break; // no kernel copy here: copy through memory below
            if (n < 0) return errno == ENOSPC ? OSErr(dskFulErr) : errFromErrno(errno);
            if (n == 0) break;
            done += n;
        }
        // A kernel copy that moved nothing also goes on to the loop below, because copy_file_range
        // can return 0 for files that pread can still read.
        if (done > 0 || count == 0) {
            if (copied) *copied = done;
            return done < count ? OSErr(eofErr) : OSErr(noErr);
        }
    }
    std::vector<UInt8> buffer(size_t(std::min<SInt64>(count, 1 << 20)));
    while (done < count) {
        size_t chunk = size_t(std::min<SInt64>(count - done, SInt64(buffer.size())));
        ssize_t n;
        if (from.kind == Kind::Resource) {
            if (done >= SInt64(from.bytes.size())) break;
            n = ssize_t(std::min<SInt64>(chunk, SInt64(from.bytes.size()) - done));
            std::memcpy(buffer.data(), from.bytes.data() + done, size_t(n));
        } else {
            n = pread(from.fd, buffer.data(), chunk, done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ioErr;
            if (n == 0) break;
        }
        if (to.kind == Kind::Resource) {
            if (done + n > kMaxResourceFork) return dskFulErr;
            if (to.bytes.size() < size_t(done + n)) to.bytes.resize(size_t(done + n));
            std::memcpy(to.bytes.data() + done, buffer.data(), size_t(n));
            to.dirty = true;
        } else {
            // pwrite may take part of a chunk. done advances after the whole chunk is out, so the
            // next read starts at the right place.
            for (ssize_t w = 0; w < n;) {
                ssize_t m = pwrite(to.fd, buffer.data() + w, size_t(n - w), done + w);
                if (m < 0 && errno == EINTR) continue;
                if (m <= 0) return m < 0 && errno != ENOSPC ? errFromErrno(errno) : OSErr(dskFulErr);
                w += m;
            }
        }
        done += n;
    }
    if (copied) *copied = done;
    return done < count ? OSErr(eofErr) : OSErr(noErr);
}

OSErr FSCreateFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName) {
    Kind kind;
    if (!ref) return paramErr;
    if (OSErr err = kindOf(forkNameLength, forkName, kind); err != noErr) return errFSBadForkName;
    std::string path;
    if (OSErr err = regularFile(ref, path); err != noErr) return err;
    // An empty resource fork and a missing one are stored alike.
    return noErr;
}

OSErr FSDeleteFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName) {
    Kind kind;
    if (!ref) return paramErr;
    if (OSErr err = kindOf(forkNameLength, forkName, kind); err != noErr) return err;
    std::string path;
    if (OSErr err = regularFile(ref, path); err != noErr) return err;
    if (kind == Kind::Data) {
        // A file cannot lose its data fork, so deleting that fork empties the file and leaves it
        // in place.
        int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errFromErrno(errno);
        int rc = ftruncate(fd, 0);
        close(fd);
        return rc == 0 ? OSErr(noErr) : errFromErrno(errno);
    }
    uint64_t size = 0;
    if (OSErr err = XResourceForkSize(path.c_str(), size); err != noErr) return err;
    // The store does not tell an empty fork from a missing one, so size 0 counts as no fork.
    if (size == 0) return errFSForkNotFound;
    return XResourceForkWrite(path.c_str(), {});
}

} // extern "C"

// Property-list files: reading and replacing files whole, and the
// contents-of-file methods of NSArray and NSDictionary.
#include "CFPropertyListInternal.h"

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/Owned.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xplist {
namespace {

// write may take fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. A call interrupted by a signal is repeated.
bool writeAll(int fd, const void *bytes, size_t length) {
    const char *p = static_cast<const char *>(bytes);
    while (length) {
        ssize_t n = write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= size_t(n);
    }
    return true;
}

// A temporary file beside the target, made with O_EXCL so that nothing
// existing is taken over; the umask applies to its mode as to any new file.
int createTemporary(const std::string &target, std::string &temp) {
    // Shared by all threads, so two that reach this at the same nanosecond in one process still
    // get different names.
    static std::atomic<unsigned> counter{0};
    size_t slash = target.rfind('/');
    // The temporary must be in the target's own folder because rename can't move a file across
    // file systems.
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%d.%x%lx", int(getpid()), counter.fetch_add(1),
                      static_cast<unsigned long>(now.tv_nsec));
        temp = dir + "." + base + suffix;
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another attempt; other errors go back at once, with
        // errno for the caller to read.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

// On success out holds the whole file and err is 0; on failure out is empty and err holds an errno
// value. A file larger than limit is refused, not cut short.
bool readFile(const char *path, std::string &out, int &err, size_t limit) {
    out.clear();
    // Without blocking: a FIFO or a device is refused before anything is read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st;
    // Type and size are taken from the open descriptor, so they belong to the very file that is
    // read, even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0) {
        err = errno;
        close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || uint64_t(st.st_size) > limit) {
        err = S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : EFBIG;
        close(fd);
        return false;
    }
    // The size is only a hint for memory. Reading goes on until read returns 0, whatever size was
    // reported.
    if (st.st_size > 0) out.reserve(size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (n > 0 && out.size() + size_t(n) > limit)) {
            err = n < 0 ? errno : EFBIG; // a file that grows while it is read stays bounded too
            out.clear();
            close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    close(fd);
    err = 0;
    return true;
}

// Writes a temporary file and renames it over the target, so a reader finds either the old content
// or the whole new one. The target is untouched if a step up to the rename fails.
bool writeFileAtomically(const char *path, const void *bytes, size_t length, int &err) {
    std::string target = path;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file the link names, and keep the link.
        char resolved[PATH_MAX];
        if (!realpath(path, resolved)) {
            err = errno;
            return false;
        }
        target = resolved;
    }
    bool existed = stat(target.c_str(), &st) == 0;
    // Only a regular file may be replaced: a rename over a device node would put a plain file in
    // its place.
    if (existed && !S_ISREG(st.st_mode)) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return false;
    }
    std::string temp;
    int fd = createTemporary(target, temp);
    if (fd < 0) {
        err = errno;
        return false;
    }
    // The old file's mode is carried over first. fsync must come before the rename, or a crash
    // could leave the target's name on data that never reached the disk.
    bool ok = (!existed || fchmod(fd, st.st_mode & 07777) == 0) && writeAll(fd, bytes, length) && fsync(fd) == 0;
    if (!ok) err = errno;
    // The descriptor is closed in either case, but an error from close counts only if none came
    // before, so err keeps the first cause.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // Keeps failed attempts from leaving temporaries beside the target.
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    size_t slash = target.rfind('/');
    // "a" gives ".", "/a" gives "/" and "/d/a" gives "/d".
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so trouble with syncing the folder doesn't turn the
    // result into a failure.
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    err = 0;
    return true;
}

// Writes through the existing file, so its inode, mode and links stay. Opening empties it first,
// so a failure midway leaves partial content; writeFileAtomically avoids that.
bool writeFileInPlace(const char *path, const void *bytes, size_t length, int &err) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bool ok = writeAll(fd, bytes, length);
    if (!ok) err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) err = 0;
    return ok;
}

namespace {

// Null stands for an empty path, an unreadable file and content that doesn't parse alike; the
// reasons in err and error aren't passed on.
NSObject *readPropertyListFile(const NSString *path, CFOptionFlags mutability) {
    if (!path || !path->length()) return nullptr;
    std::string bytes, error;
    int err = 0;
    if (!readFile(path->fileSystemRepresentation(), bytes, err)) return nullptr;
    return parse(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), mutability, error);
}

BOOL writePropertyListFile(const NSObject *plist, const NSString *path, BOOL atomically) {
    if (!path || !path->length()) return NO;
    std::string xml;
    // The XML is complete before the file is opened, so a list that can't be written leaves an
    // existing file alone.
    if (!writeXML(plist, xml)) return NO;
    int err = 0;
    const char *target = path->fileSystemRepresentation();
    return atomically ? writeFileAtomically(target, xml.data(), xml.size(), err)
                      : writeFileInPlace(target, xml.data(), xml.size(), err);
}

} // namespace
} // namespace xplist

NSArray *NSArray::arrayWithContentsOfFile(NSString *path) {
    return XAutorelease(alloc()->initWithContentsOfFile(path));
}

NSArray *NSArray::initWithContentsOfFile(NSString *path) {
    // The receiver's class decides how the file is parsed: a mutable array asks for mutable
    // containers inside it as well.
    bool isMutable = isKindOfClass(NSMutableArray::class_());
    rt::Owned<NSObject *> plist(
        xplist::readPropertyListFile(path, isMutable ? kCFPropertyListMutableContainers : kCFPropertyListImmutable));
    // The cast gives null both when reading failed and when the root is something else, such as a
    // dictionary, so both end in initFailed.
    const NSArray *array = XCast<NSArray>(plist.get());
    if (!array) return rt::initFailed(this);
    return initWithArray(array);
}

BOOL NSArray::writeToFile(NSString *path, BOOL atomically) const {
    return xplist::writePropertyListFile(this, path, atomically);
}

NSDictionary *NSDictionary::dictionaryWithContentsOfFile(NSString *path) {
    return XAutorelease(alloc()->initWithContentsOfFile(path));
}

NSDictionary *NSDictionary::initWithContentsOfFile(NSString *path) {
    bool isMutable = isKindOfClass(NSMutableDictionary::class_());
    rt::Owned<NSObject *> plist(
        xplist::readPropertyListFile(path, isMutable ? kCFPropertyListMutableContainers : kCFPropertyListImmutable));
    // Works as in NSArray: a root of another type fails like an unreadable file, and plist is held
    // by Owned until the entries have been handed to initWithDictionary.
    const NSDictionary *dictionary = XCast<NSDictionary>(plist.get());
    if (!dictionary) return rt::initFailed(this);
    return initWithDictionary(dictionary);
}

BOOL NSDictionary::writeToFile(NSString *path, BOOL atomically) const {
    return xplist::writePropertyListFile(this, path, atomically);
}

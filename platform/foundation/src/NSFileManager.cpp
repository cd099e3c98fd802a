// The file manager: questions, attributes, folders and files.
#include "NSFileManagerInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSInvocation.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>

// The system call number of fchmodat2 (Linux 6.6), for C libraries that
// do not name it yet; whether the running kernel has it is found out at the
// first call.
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif

// Answers questions about files, changes attributes and creates, reads and compares items through
// Linux system calls, and hands removing, copying and moving to the tree functions in fm. A path
// object becomes a std::string through pathOf, and the attribute calls then turn it into a folder
// descriptor plus a name (At), so that very long paths still work. Handler and RecentItems link a
// running tree operation with its caller's handler: an item reported to the handler is noted per
// thread, and locate finds it there when the handler asks about it. Failure comes back as NO or
// null.
X_IMPLEMENT_CLASS(NSFileManager, NSObject, )

NSString *const NSFileType = XSTR("NSFileType");
NSString *const NSFileSize = XSTR("NSFileSize");
NSString *const NSFileModificationDate = XSTR("NSFileModificationDate");
NSString *const NSFileCreationDate = XSTR("NSFileCreationDate");
NSString *const NSFileReferenceCount = XSTR("NSFileReferenceCount");
NSString *const NSFileDeviceIdentifier = XSTR("NSFileDeviceIdentifier");
NSString *const NSFileOwnerAccountName = XSTR("NSFileOwnerAccountName");
NSString *const NSFileGroupOwnerAccountName = XSTR("NSFileGroupOwnerAccountName");
NSString *const NSFileOwnerAccountID = XSTR("NSFileOwnerAccountID");
NSString *const NSFileGroupOwnerAccountID = XSTR("NSFileGroupOwnerAccountID");
NSString *const NSFilePosixPermissions = XSTR("NSFilePosixPermissions");
// The one key that both attributesOf and fileSystemAttributesAtPath fill, so an item can be
// matched with its file system.
NSString *const NSFileSystemNumber = XSTR("NSFileSystemNumber");
NSString *const NSFileSystemFileNumber = XSTR("NSFileSystemFileNumber");
// The values that typeOf gives for NSFileType. A FIFO has none of its own and comes out as
// NSFileTypeUnknown.
NSString *const NSFileTypeDirectory = XSTR("NSFileTypeDirectory");
NSString *const NSFileTypeRegular = XSTR("NSFileTypeRegular");
NSString *const NSFileTypeSymbolicLink = XSTR("NSFileTypeSymbolicLink");
NSString *const NSFileTypeSocket = XSTR("NSFileTypeSocket");
NSString *const NSFileTypeCharacterSpecial = XSTR("NSFileTypeCharacterSpecial");
NSString *const NSFileTypeBlockSpecial = XSTR("NSFileTypeBlockSpecial");
NSString *const NSFileTypeUnknown = XSTR("NSFileTypeUnknown");
NSString *const NSFileSystemSize = XSTR("NSFileSystemSize");
NSString *const NSFileSystemFreeSize = XSTR("NSFileSystemFreeSize");
NSString *const NSFileSystemNodes = XSTR("NSFileSystemNodes");
NSString *const NSFileSystemFreeNodes = XSTR("NSFileSystemFreeNodes");
// Keys of the dictionary that Handler::proceedAfterError passes on. Their text differs from the
// constant names, so a handler that looks up literal strings depends on "Path", "Error" and
// "ToPath".
NSString *const NSFileManagerErrorPathKey = XSTR("Path");
NSString *const NSFileManagerErrorTextKey = XSTR("Error");
NSString *const NSFileManagerErrorToPathKey = XSTR("ToPath");

namespace fm {

// Returns 0 or an errno value, and a second call does nothing. The descriptor is given up whatever
// the result, because Linux releases it even when close reports EINTR; closing again could hit a
// descriptor that another thread has just been given.
int Fd::close() {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? 0 : errno;
}

// A null path becomes an empty string, so callers need to test only for empty.
std::string pathOf(const NSString *path) { return path ? path->fileSystemPath() : std::string(); }

NSString *stringOfPath(const std::string &path) { return NSString::stringWithFileSystemPath(path); }

// Adds a slash only where one is needed: "" and "a" give "a", "/" and "a" give "/a", "x" and "a"
// give "x/a".
std::string joinPath(const std::string &folder, const std::string &name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string withoutTrailingSlashes(const std::string &path) {
    std::string p = path;
    // Stops at one character so that the root survives: "a//" becomes "a", and "///" becomes "/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// Works on the text alone, without asking the system: "/a/b/" gives "/a", "/a" gives "/", and a
// bare "a" gives ".", so the result can be passed straight to a system call.
std::string folderOf(const std::string &path) {
    std::string p = withoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return p.substr(0, slash);
}

// The last component: "/a/b/" gives "b". The root has no name and gives an empty string.
std::string nameOf(const std::string &path) {
    std::string p = withoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

namespace {
// Reads a folder's entries but "." and "..", sorted by name.
template <class Entry, class Make> int readFolder(int folderFd, std::vector<Entry> &out, Make make) {
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller
    // keeps folderFd. Both share one read position, which is why the stream is rewound before
    // reading; otherwise a second listing of the same descriptor would start where the first
    // ended.
    int copy = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    DIR *dir = ::fdopendir(copy);
    // Until fdopendir succeeds the duplicate still belongs to this function. errno is saved first
    // because close may overwrite it.
    if (!dir) {
        int e = errno;
        ::close(copy);
        return e;
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call, since make or push_back may have left a value behind.
    errno = 0;
    while (struct dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(make(e));
        errno = 0;
    }
    // Taken before closedir can change it.
    int err = errno;
    ::closedir(dir);
    // The system gives entries in no fixed order. sameContents compares two listings directly and
    // relies on this sort. After a read error, out holds the entries read so far along with the
    // nonzero result.
    std::sort(out.begin(), out.end());
    return err;
}
} // namespace

int listFolder(int folderFd, std::vector<std::string> &names) {
    return readFolder(folderFd, names, [](const struct dirent *e) { return std::string(e->d_name); });
}

// Also keeps the type that the folder itself records. Some file systems do not supply it and
// report DT_UNKNOWN, so a user of the entries must be ready to look at the item.
int listFolder(int folderFd, std::vector<FolderEntry> &entries) {
    return readFolder(folderFd, entries, [](const struct dirent *e) { return FolderEntry{e->d_name, e->d_type}; });
}

namespace {
// An invocation of the handler's method for the selector, when the handler
// publishes it with two object arguments.
rt::Owned<NSInvocation *> invocationFor(NSFileManager *manager, id handler, const char *selector) {
    if (!handler) return nullptr;
    SEL sel = sel_registerName(selector);
    if (!handler->respondsToSelector(sel)) return nullptr;
    NSMethodSignature *signature = handler->methodSignatureForSelector(sel);
    // The count includes the two hidden arguments, self and the selector, so two visible ones make
    // 4 and they sit at indexes 2 and 3. A method of another shape is treated as absent, because
    // setArgument would otherwise store object pointers in slots of a different type.
    if (!signature || signature->numberOfArguments() != 4 ||
        std::strcmp(signature->getArgumentTypeAtIndex(2), "@") != 0 ||
        std::strcmp(signature->getArgumentTypeAtIndex(3), "@") != 0)
        return nullptr;
    rt::Owned<NSInvocation *> invocation = rt::retained(NSInvocation::invocationWithMethodSignature(signature));
    invocation->setTarget(handler);
    invocation->setSelector(sel);
    // The manager is the same for every call, so it is set once here. Index 3 is filled in before
    // each invoke.
    invocation->setArgument(&manager, 2);
    return invocation;
}
} // namespace

// Both invocations are looked up once and reused for each item. A null one means that the handler
// does not take that message, and the methods below test for that.
Handler::Handler(NSFileManager *manager, id handler)
    : handler_(rt::retained(handler)), willProcess_(invocationFor(manager, handler, "fileManager:willProcessPath:")),
      proceed_(invocationFor(manager, handler, "fileManager:shouldProceedAfterError:")) {}

void Handler::willProcess(const std::string &path) { willProcess(path, nullptr, nullptr, std::string()); }

// Notes the item before invoking, so that a handler asking the manager about this path during the
// call is led to the open folder. The note is skipped when there is no recent list or no folder.
void Handler::willProcess(const std::string &path, RecentItems *recent, std::shared_ptr<const Fd> folder,
                          const std::string &name) {
    if (!willProcess_) return;
    // Each report has its own pool, so the temporary strings of a large tree do not pile up until
    // the whole operation ends.
    rt::AutoreleasePool pool;
    NSString *p = stringOfPath(path);
    if (recent && folder) recent->note(p, std::move(folder), name);
    willProcess_->setArgument(&p, 3);
    willProcess_->invoke();
}

namespace {
// The innermost list of this thread. Being per thread, it hides the items of an operation on one
// thread from questions asked on another.
thread_local RecentItems *currentRecent = nullptr;
} // namespace

// Lists form a stack through outer_: an operation started from within a handler puts its own list
// on top, and the destructor brings the outer one back. They must therefore be destroyed on the
// thread that made them, in reverse order.
RecentItems::RecentItems() : outer_(currentRecent) { currentRecent = this; }

RecentItems::~RecentItems() { currentRecent = outer_; }

// Two slots are used in turn, so the two latest items can be found and a third note replaces the
// first. The shared folder keeps its descriptor open for as long as the slot holds it.
void RecentItems::note(NSString *path, std::shared_ptr<const Fd> folder, const std::string &name) {
    Item &item = items_[next_];
    next_ = (next_ + 1) % 2;
    item.path.assign(path);
    item.folder = std::move(folder);
    item.name = name;
}

// On success, folder and name are borrowed from the slot: they stay usable only until that slot is
// overwritten or the list is destroyed, and the caller must not close the descriptor. On failure
// both are left untouched. Only the innermost list is searched.
bool RecentItems::find(const NSString *path, int &folder, const char *&name) {
    const RecentItems *recent = currentRecent;
    if (!recent || !path) return false;
    // The string just reported is the one a handler keeps; an equal one
    // names the same item.
    const Item *found = nullptr;
    // Identity is tried over both slots before equality is tried on either, so an exact match in
    // the second slot wins over an equal string in the first.
    for (const Item &item : recent->items_)
        if (item.path.get() == path) found = &item;
    for (const Item &item : recent->items_)
        if (!found && item.path && item.path->isEqualToString(path)) found = &item;
    if (!found) return false;
    folder = found->folder->get();
    name = found->name.c_str();
    return true;
}

// Returns true only when the handler answers yes; without a suitable method the answer is false.
// toPath may be null, and its key is then left out.
bool Handler::proceedAfterError(const std::string &path, int error, const std::string *toPath) {
    if (!proceed_) return false;
    rt::AutoreleasePool pool;
    NSMutableDictionary *info = NSMutableDictionary::dictionary();
    info->setObject(stringOfPath(path), NSFileManagerErrorPathKey);
    info->setObject(NSString::stringWithUTF8String(std::strerror(error)), NSFileManagerErrorTextKey);
    if (toPath) info->setObject(stringOfPath(*toPath), NSFileManagerErrorToPathKey);
    proceed_->setArgument(&info, 3);
    proceed_->invoke();
    // The handler may declare its answer as any small integer type, so the raw bytes are fetched
    // and any nonzero byte counts as yes. This works for one byte as well as eight and in either
    // byte order. A method returning nothing, or more than 16 bytes, counts as no.
    unsigned char answer[16] = {};
    NSUInteger size = proceed_->methodSignature()->methodReturnLength();
    if (size == 0 || size > sizeof answer) return false;
    proceed_->getReturnValue(answer);
    return std::any_of(answer, answer + size, [](unsigned char b) { return b != 0; });
}

} // namespace fm

namespace {
using fm::pathOf;

// Where a path is for the *at calls: paths the system takes in one call as
// they are; a longer one through a descriptor of a folder on its way,
// reached in pieces that each fit (links on the way are followed as the
// whole path would follow them).
struct At {
    // Owns the descriptor that folder refers to when reach had to open one. It stays empty for
    // short paths and for items from RecentItems, whose descriptor is borrowed.
    fm::Fd held;
    int folder = AT_FDCWD;
    std::string rest;
    const char *leaf = nullptr; // the name in folder, when it is not rest
    const char *name() const { return leaf ? leaf : rest.c_str(); }
};

bool reach(const std::string &path, At &at) {
    size_t start = 0;
    // PATH_MAX counts the closing null, so up to 4095 characters fit and the loop is skipped for
    // them. Those paths stay whole in rest, relative to the current directory.
    while (path.size() - start >= PATH_MAX) {
        // Looks back from the last usable position for a slash. For a path of 5000 characters with
        // that slash at index 4090, the piece is characters 0 to 4089, the next start is 4091, and
        // the remaining 909 characters fit in one call.
        size_t cut = path.rfind('/', start + PATH_MAX - 2);
        // A stretch without a usable slash cannot be split, so it fails with the error the system
        // itself would give.
        if (cut == std::string::npos || cut <= start) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string piece = path.substr(start, cut - start);
        // O_PATH needs only search permission on the way, as walking the path would, and not the
        // right to read each folder.
        fm::Fd next(::openat(at.folder, piece.empty() ? "/" : piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next) return false;
        // Replaces the previous folder only after the next one is open, because openat above still
        // needed it.
        at.held = std::move(next);
        at.folder = at.held.get();
        start = cut + 1;
        // Repeated slashes are skipped because a remainder beginning with one would be absolute,
        // and the system would then ignore the folder descriptor.
        while (start < path.size() && path[start] == '/')
            ++start;
    }
    // Nothing is left when the path ended in slashes right after the cut; the item is then the
    // opened folder itself. An empty path would also end up as ".", so callers reject it
    // beforehand.
    at.rest = start < path.size() ? path.substr(start) : std::string(1, '.');
    return true;
}

// Where the item of a path string is: an item that a running copy has just
// reported through the folder it is made in, any other through its path.
bool locate(const NSString *path, At &at) {
    if (fm::RecentItems::find(path, at.folder, at.leaf)) return true;
    std::string p = pathOf(path);
    // Covers a null path too, since pathOf makes it empty.
    if (p.empty()) {
        errno = ENOENT;
        return false;
    }
    return reach(p, at);
}

NSString *typeOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return NSFileTypeDirectory;
    case S_IFREG:
        return NSFileTypeRegular;
    case S_IFLNK:
        return NSFileTypeSymbolicLink;
    case S_IFSOCK:
        return NSFileTypeSocket;
    case S_IFCHR:
        return NSFileTypeCharacterSpecial;
    case S_IFBLK:
        return NSFileTypeBlockSpecial;
    default:
        return NSFileTypeUnknown;
    }
}

// Nanoseconds count forward from the second, also before 1970: -2 s and 500000000 ns give -1.5.
NSDate *dateOf(const struct statx_timestamp &t) {
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

// An account name as a string object. The last one asked for is kept: the
// items of a tree mostly share an owner and a group.
struct AccountString {
    std::string name;
    rt::Owned<NSString *> string;

    // The result belongs to this object and is replaced when another name is asked for, so the
    // caller must use or retain it before then.
    NSString *of(const std::string &account) {
        if (!string || name != account) {
            string = rt::retained(fm::stringOfPath(account));
            name = account;
        }
        return string.get();
    }
};

// Nil with errno set when the item cannot be looked at.
NSDictionary *attributesOf(const NSString *path, bool traverse) {
    At at;
    // statx is used instead of stat because it can also report the creation time.
    struct statx st;
    if (!locate(path, at) ||
        ::statx(at.folder, at.name(), traverse ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return nullptr;
    NSMutableDictionary *d = NSMutableDictionary::dictionaryWithCapacity(14);
    d->setObject(typeOf(st.stx_mode), NSFileType);
    d->setObject(NSNumber::numberWithUnsignedLongLong(st.stx_size), NSFileSize);
    d->setObject(dateOf(st.stx_mtime), NSFileModificationDate);
    // Not every file system records a creation time, and the mask says whether this one did. The
    // key is left out otherwise, rather than holding a meaningless date.
    if (st.stx_mask & STATX_BTIME) d->setObject(dateOf(st.stx_btime), NSFileCreationDate);
    d->setObject(NSNumber::numberWithUnsignedLong(st.stx_nlink), NSFileReferenceCount);
    if (S_ISCHR(st.stx_mode) || S_ISBLK(st.stx_mode))
        d->setObject(NSNumber::numberWithUnsignedLongLong(makedev(st.stx_rdev_major, st.stx_rdev_minor)),
                     NSFileDeviceIdentifier);
    // The mask keeps the permission bits with set-user-id, set-group-id and sticky, and drops the
    // file type.
    d->setObject(NSNumber::numberWithUnsignedLong(st.stx_mode & 07777), NSFilePosixPermissions);
    d->setObject(NSNumber::numberWithUnsignedLong(st.stx_uid), NSFileOwnerAccountID);
    d->setObject(NSNumber::numberWithUnsignedLong(st.stx_gid), NSFileGroupOwnerAccountID);
    // One cache for each role and thread, so that differing owner and group names do not push each
    // other out and no lock is needed.
    thread_local AccountString owner, group;
    // An ID without an account leaves out the name key, while the numeric ID above is still there.
    if (auto name = fm::userName(st.stx_uid)) d->setObject(owner.of(*name), NSFileOwnerAccountName);
    if (auto name = fm::groupName(st.stx_gid)) d->setObject(group.of(*name), NSFileGroupOwnerAccountName);
    d->setObject(NSNumber::numberWithUnsignedLongLong(makedev(st.stx_dev_major, st.stx_dev_minor)), NSFileSystemNumber);
    d->setObject(NSNumber::numberWithUnsignedLongLong(st.stx_ino), NSFileSystemFileNumber);
    return d;
}

// The mode of an item itself; a symbolic link keeps its own (Linux gives links none).
bool changeMode(int folder, const char *name, mode_t mode) {
    // One call that never follows a link (refused for a link itself). Kernels
    // without it answer ENOSYS once, and the library's fchmodat serves from then on.
    static std::atomic<bool> noFchmodat2{false};
    // Relaxed order is enough, because the flag protects no other data: a thread that sees it late
    // only makes one more call that fails.
    if (!noFchmodat2.load(std::memory_order_relaxed)) {
        if (::syscall(SYS_fchmodat2, folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
        // A missing system call is remembered for the whole process. The "not supported" answers
        // go on to the steps below, while a real refusal such as EPERM is final.
        if (errno == ENOSYS)
            noFchmodat2.store(true, std::memory_order_relaxed);
        else if (errno != EOPNOTSUPP && errno != ENOTSUP && errno != EINVAL)
            return false;
    }
    if (::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return true;
    // "Not supported" may mean a link or merely a library that cannot do this, so the item is
    // looked at to find out which.
    if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Counts as success although nothing changed, so a link does not make the setting of
    // attributes fail.
    if (S_ISLNK(st.st_mode)) return true;
    // The library could not change it without following; the item is no link.
    return ::fchmodat(folder, name, mode, 0) == 0;
}

// Applies what the dictionary holds and carries on after a failure, so false can mean that some of
// the attributes were set. Keys with a value of another class are ignored.
bool applyAttributes(const NSDictionary *attributes, At &at) {
    const char *name = at.name();
    struct stat st;
    // Comes before the null test so that a missing item fails even when there is nothing to set.
    // The values read also let unneeded changes be skipped.
    if (::fstatat(at.folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!attributes) return true;
    bool ok = true;
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    // A name takes precedence over a numeric ID, and the ID is not tried when the name is unknown:
    // the owner then stays as it is and the result is false.
    if (auto *n = XCast<NSString>(attributes->objectForKey(NSFileOwnerAccountName))) {
        uid = fm::userID(n->utf8());
        ok = ok && uid.has_value();
    } else if (auto *n = XCast<NSNumber>(attributes->objectForKey(NSFileOwnerAccountID))) {
        uid = static_cast<uid_t>(n->unsignedLongValue());
    }
    if (auto *n = XCast<NSString>(attributes->objectForKey(NSFileGroupOwnerAccountName))) {
        gid = fm::groupID(n->utf8());
        ok = ok && gid.has_value();
    } else if (auto *n = XCast<NSNumber>(attributes->objectForKey(NSFileGroupOwnerAccountID))) {
        gid = static_cast<gid_t>(n->unsignedLongValue());
    }
    // Owners first: changing them clears the set-id bits that the mode may set.
    bool newOwner = uid && *uid != st.st_uid;
    bool newGroup = gid && *gid != st.st_gid;
    // An ID of -1 tells the system to leave that half alone. With no real change the call is
    // skipped altogether, so an ordinary user can apply attributes that name the present owner.
    if ((newOwner || newGroup) && ::fchownat(at.folder, name, newOwner ? *uid : static_cast<uid_t>(-1),
                                             newGroup ? *gid : static_cast<gid_t>(-1), AT_SYMLINK_NOFOLLOW) != 0)
        ok = false;
    if (auto *n = XCast<NSNumber>(attributes->objectForKey(NSFilePosixPermissions))) {
        mode_t mode = static_cast<mode_t>(n->unsignedLongValue() & 07777);
        // st was read before the owner change, which may have cleared bits since. Its mode can
        // therefore be trusted only when neither owner nor group was changed.
        bool unchanged = !newOwner && !newGroup && (st.st_mode & 07777) == mode;
        if (!S_ISLNK(st.st_mode) && !unchanged && !changeMode(at.folder, name, mode)) ok = false;
    }
    if (auto *date = XCast<NSDate>(attributes->objectForKey(NSFileModificationDate))) {
        double t = date->timeIntervalSince1970();
        // Rounds down rather than toward zero, because the nanoseconds must not be negative: -1.25
        // becomes -2 s and 750000000 ns.
        double whole = std::floor(t);
        struct timespec times[2];
        times[0].tv_sec = 0;
        // Leaves the access time as it is.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(whole);
        times[1].tv_nsec = static_cast<long>((t - whole) * 1e9);
        if (::utimensat(at.folder, name, times, AT_SYMLINK_NOFOLLOW) != 0) ok = false;
    }
    return ok;
}

// For an item just made by its path. It goes straight to reach and does not consult RecentItems.
bool applyAttributes(const NSDictionary *attributes, const std::string &path) {
    At at;
    return !path.empty() && reach(path, at) && applyAttributes(attributes, at);
}

// Null when the folder cannot be opened or fully read; a partial listing is not returned. An empty
// folder gives an empty array.
NSArray *namesOf(const std::string &path) {
    if (path.empty()) return nullptr;
    fm::Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return nullptr;
    std::vector<std::string> names;
    if (fm::listFolder(folder.get(), names) != 0) return nullptr;
    NSMutableArray *result = NSMutableArray::arrayWithCapacity(names.size());
    for (const auto &n : names)
        result->addObject(fm::stringOfPath(n));
    return result;
}

// Adds each folder before its contents, with names relative to the starting folder. Sorting is per
// folder: "a" holding "b", next to "a.txt", gives "a", "a/b", "a.txt". A folder that cannot be
// read is still listed, but without contents. One descriptor stays open for each level of depth.
void subpaths(int folder, const std::string &prefix, NSMutableArray *out) {
    std::vector<std::string> names;
    if (fm::listFolder(folder, names) != 0) return;
    for (const auto &n : names) {
        std::string rel = prefix.empty() ? n : prefix + "/" + n;
        out->addObject(fm::stringOfPath(rel));
        struct stat st;
        if (::fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW covers the moment between the look and the open: if the folder has been
            // replaced by a link, the walk does not leave the tree.
            fm::Fd sub(::openat(folder, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub) subpaths(sub.get(), rel, out);
        }
    }
}

// Compares type and contents but not owners, permissions or dates. Links are compared by the text
// of their targets and are not followed. Folders must hold the same names, with equal items under
// each.
bool sameContents(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) return false;
    if (S_ISLNK(sa.st_mode)) {
        char ta[PATH_MAX], tb[PATH_MAX];
        ssize_t na = ::readlink(a.c_str(), ta, sizeof ta), nb = ::readlink(b.c_str(), tb, sizeof tb);
        return na >= 0 && na == nb && std::memcmp(ta, tb, static_cast<size_t>(na)) == 0;
    }
    if (S_ISDIR(sa.st_mode)) {
        std::vector<std::string> na, nb;
        fm::Fd fa(::open(a.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            fb(::open(b.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fa || !fb || fm::listFolder(fa.get(), na) != 0 || fm::listFolder(fb.get(), nb) != 0 || na != nb)
            return false;
        for (const auto &n : na)
            if (!sameContents(fm::joinPath(a, n), fm::joinPath(b, n))) return false;
        return true;
    }
    // Decided without opening, since opening a FIFO to read would wait for a writer. Devices are
    // equal when their device numbers are.
    if (!S_ISREG(sa.st_mode)) return sa.st_rdev == sb.st_rdev;
    if (sa.st_size != sb.st_size) return false;
    fm::Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC)), fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa || !fb) return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        ssize_t ra = ::read(fa.get(), ba.data(), ba.size());
        if (ra < 0) return false;
        size_t got = 0;
        // read may return fewer bytes than asked, so the second file is read until it matches the
        // first one's block. Ending early means the files differ.
        while (got < static_cast<size_t>(ra)) {
            ssize_t rb = ::read(fb.get(), bb.data() + got, static_cast<size_t>(ra) - got);
            if (rb <= 0) return false;
            got += static_cast<size_t>(rb);
        }
        if (std::memcmp(ba.data(), bb.data(), got) != 0) return false;
        // The first file has ended; the second must have too, as it may have grown since the sizes
        // were compared.
        if (ra == 0) return ::read(fb.get(), bb.data(), 1) == 0;
    }
}

// Leaves no uninitialised pointer in the caller's variable. The caller may pass null.
void clearError(NSError **error) {
    if (error) *error = nullptr;
}
} // namespace

NSFileManager *NSFileManager::defaultManager() {
    // A local static is set up once, even when several threads make the first call together.
    static NSFileManager *shared = [] {
        auto *m = new NSFileManager();
        m->makeImmortal();
        return m;
    }();
    return shared;
}

BOOL NSFileManager::fileExistsAtPath(const NSString *path) const { return fileExistsAtPath(path, nullptr); }

// Follows links, so a link whose target is missing gives NO. isDirectory is written only when the
// answer is YES.
BOOL NSFileManager::fileExistsAtPath(const NSString *path, BOOL *isDirectory) const {
    At at;
    struct stat st;
    if (!locate(path, at) || ::fstatat(at.folder, at.name(), &st, 0) != 0) return NO;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode) ? YES : NO;
    return YES;
}

// access follows links and checks the real user and group IDs, not the effective ones. The same
// goes for the next two methods; for a folder, execute permission means the right to search it.
BOOL NSFileManager::isReadableFileAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    return !p.empty() && ::access(p.c_str(), R_OK) == 0;
}

BOOL NSFileManager::isWritableFileAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    return !p.empty() && ::access(p.c_str(), W_OK) == 0;
}

BOOL NSFileManager::isExecutableFileAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    return !p.empty() && ::access(p.c_str(), X_OK) == 0;
}

// Removing an entry changes its folder, so write and search rights are needed there and not on the
// item. lstat lets a link with a missing target count as present.
BOOL NSFileManager::isDeletableFileAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    struct stat st;
    if (p.empty() || ::lstat(p.c_str(), &st) != 0) return NO;
    return ::access(fm::folderOf(p).c_str(), W_OK | X_OK) == 0;
}

BOOL NSFileManager::removeFileAtPath(const NSString *path, id handler) {
    return fm::removeTree(this, pathOf(path), handler) ? YES : NO;
}

BOOL NSFileManager::copyPath(const NSString *source, const NSString *destination, id handler) {
    return fm::copyTree(this, pathOf(source), pathOf(destination), handler) ? YES : NO;
}

BOOL NSFileManager::movePath(const NSString *source, const NSString *destination, id handler) {
    return fm::moveTree(this, pathOf(source), pathOf(destination), handler) ? YES : NO;
}

NSDictionary *NSFileManager::fileAttributesAtPath(const NSString *path, BOOL traverseLink) const {
    return attributesOf(path, traverseLink);
}

NSDictionary *NSFileManager::attributesOfItemAtPath(const NSString *path, NSError **error) const {
    clearError(error);
    return attributesOf(path, false);
}

// Goes through locate, so a handler can change an item that has just been reported to it.
BOOL NSFileManager::changeFileAttributes(const NSDictionary *attributes, const NSString *path) {
    At at;
    return locate(path, at) && applyAttributes(attributes, at) ? YES : NO;
}

BOOL NSFileManager::setAttributes(const NSDictionary *attributes, const NSString *path, NSError **error) {
    clearError(error);
    return changeFileAttributes(attributes, path);
}

NSDictionary *NSFileManager::fileSystemAttributesAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    struct statvfs vs;
    struct stat st;
    if (p.empty() || ::statvfs(p.c_str(), &vs) != 0 || ::stat(p.c_str(), &st) != 0) return nullptr;
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. The count is
    // widened first so that the product is computed in 64 bits.
    d->setObject(NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(vs.f_blocks) * vs.f_frsize),
                 NSFileSystemSize);
    // f_bavail and f_favail count what an ordinary user may still take, leaving out the part
    // reserved for root.
    d->setObject(NSNumber::numberWithUnsignedLongLong(static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize),
                 NSFileSystemFreeSize);
    d->setObject(NSNumber::numberWithUnsignedLongLong(vs.f_files), NSFileSystemNodes);
    d->setObject(NSNumber::numberWithUnsignedLongLong(vs.f_favail), NSFileSystemFreeNodes);
    d->setObject(NSNumber::numberWithUnsignedLongLong(st.st_dev), NSFileSystemNumber);
    return d;
}

// Fails when the item already exists. The umask reduces 0777. If the attributes cannot be applied
// the result is NO, but the new folder stays.
BOOL NSFileManager::createDirectoryAtPath(const NSString *path, const NSDictionary *attributes) {
    std::string p = pathOf(path);
    if (p.empty() || ::mkdir(p.c_str(), 0777) != 0) return NO;
    return applyAttributes(attributes, p) ? YES : NO;
}

BOOL NSFileManager::createDirectoryAtPath(const NSString *path, BOOL withIntermediateDirectories,
                                          const NSDictionary *attributes, NSError **error) {
    clearError(error);
    if (!withIntermediateDirectories) return createDirectoryAtPath(path, attributes);
    std::string p = fm::withoutTrailingSlashes(pathOf(path));
    if (p.empty()) return NO;
    struct stat st;
    // A folder that is already there counts as success and its attributes are left alone.
    if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? YES : NO;
    // Starts at index 1 to pass over the root slash. For "/a/b/c" it makes "/a" and "/a/b", and
    // the last folder is made after the loop. Only that last one gets the attributes.
    for (size_t at = p.find('/', 1); at != std::string::npos; at = p.find('/', at + 1)) {
        std::string part = p.substr(0, at);
        // If the existing item is not a folder, the next mkdir fails, so its type need not be
        // checked here.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return NO;
    }
    // Another process may have made the folder since the stat above. That is fine as long as it
    // really is a folder.
    if (::mkdir(p.c_str(), 0777) != 0 && !(errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return NO;
    return applyAttributes(attributes, p) ? YES : NO;
}

NSArray *NSFileManager::directoryContentsAtPath(const NSString *path) const { return namesOf(pathOf(path)); }

NSArray *NSFileManager::contentsOfDirectoryAtPath(const NSString *path, NSError **error) const {
    clearError(error);
    return namesOf(pathOf(path));
}

// The starting folder may be reached through a link, but links found below it are listed without
// being entered.
NSArray *NSFileManager::subpathsAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    if (p.empty()) return nullptr;
    fm::Fd folder(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return nullptr;
    NSMutableArray *out = NSMutableArray::array();
    subpaths(folder.get(), std::string(), out);
    return out;
}

// Replaces the contents of an existing file, which keeps its permissions unless attributes change
// them. Null contents make an empty file. After a failed write, the part written so far remains.
BOOL NSFileManager::createFileAtPath(const NSString *path, const NSData *contents, const NSDictionary *attributes) {
    std::string p = pathOf(path);
    if (p.empty()) return NO;
    fm::Fd out(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out) return NO;
    const char *bytes = contents ? static_cast<const char *>(contents->bytes()) : nullptr;
    size_t left = contents ? contents->length() : 0;
    while (left > 0) {
        // write may take only part of the data, so the loop moves on by the amount accepted. An
        // interrupted call is simply repeated.
        ssize_t n = ::write(out.get(), bytes, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return NO;
        bytes += n;
        left -= static_cast<size_t>(n);
    }
    // Closed by hand because some file systems report a failed write only at this point. It also
    // comes before the attributes, so that no later write disturbs a modification date being set.
    if (out.close() != 0) return NO;
    return applyAttributes(attributes, p) ? YES : NO;
}

NSData *NSFileManager::contentsAtPath(const NSString *path) const {
    return path ? NSData::dataWithContentsOfFile(path) : nullptr;
}

BOOL NSFileManager::contentsEqualAtPath(const NSString *path1, const NSString *path2) const {
    return sameContents(pathOf(path1), pathOf(path2)) ? YES : NO;
}

// The target is stored as text and need not exist. An item already at path makes the call fail.
BOOL NSFileManager::createSymbolicLinkAtPath(const NSString *path, const NSString *target) {
    std::string p = pathOf(path), t = pathOf(target);
    return !p.empty() && !t.empty() && ::symlink(t.c_str(), p.c_str()) == 0;
}

NSString *NSFileManager::pathContentOfSymbolicLinkAtPath(const NSString *path) const {
    std::string p = pathOf(path);
    if (p.empty()) return nullptr;
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = ::readlink(p.c_str(), buffer.data(), buffer.size());
        if (n < 0) return nullptr;
        // readlink neither ends the text with a null nor says when it was cut, so a full buffer
        // may be incomplete. A target of 256 bytes fills the first buffer and is read again with
        // 512.
        if (static_cast<size_t>(n) < buffer.size())
            return fm::stringOfPath(std::string(buffer.data(), static_cast<size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

BOOL NSFileManager::removeItemAtPath(const NSString *path, NSError **error) {
    clearError(error);
    return removeFileAtPath(path, nullptr);
}

BOOL NSFileManager::copyItemAtPath(const NSString *source, const NSString *destination, NSError **error) {
    clearError(error);
    return copyPath(source, destination, nullptr);
}

BOOL NSFileManager::moveItemAtPath(const NSString *source, const NSString *destination, NSError **error) {
    clearError(error);
    return movePath(source, destination, nullptr);
}

NSString *NSFileManager::currentDirectoryPath() const {
    std::vector<char> buffer(PATH_MAX);
    while (!::getcwd(buffer.data(), buffer.size())) {
        // ERANGE only means that the buffer is too small. Other errors, such as a current
        // directory that has been removed, end in null.
        if (errno != ERANGE) return nullptr;
        buffer.resize(buffer.size() * 2);
    }
    return fm::stringOfPath(buffer.data());
}

// The current directory belongs to the whole process, so this changes what relative paths mean on
// every thread.
BOOL NSFileManager::changeCurrentDirectoryPath(const NSString *path) {
    std::string p = pathOf(path);
    return !p.empty() && ::chdir(p.c_str()) == 0;
}

const char *NSFileManager::fileSystemRepresentationWithPath(const NSString *path) const {
    return path ? path->fileSystemRepresentation() : nullptr;
}

NSString *NSFileManager::stringWithFileSystemRepresentation(const char *bytes, NSUInteger length) const {
    return NSString::stringWithFileSystemRepresentation(bytes, length);
}

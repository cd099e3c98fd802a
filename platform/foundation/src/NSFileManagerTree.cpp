// The file manager's tree operations: copy, remove and move, walked through
// folder descriptors so that no symbolic link on the way is followed.
#include "NSFileManagerInternal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fm {
namespace {

constexpr size_t kChunk = size_t(1) << 30;

// Copies the rest of one open file into another: in the kernel where the
// file systems allow it, else through a buffer. 0 or an errno value.
int copyData(int in, int out, off_t size, std::vector<char> &buffer) {
    if (size > 0) {
        off_t copied = 0;
        for (;;) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n > 0) {
                copied += n;
                // Stopped short of what was asked, at the size the file had
                // when it was looked at: that is its end, and one more call
                // would only say so.
                if (static_cast<size_t>(n) < kChunk && copied == size) return 0;
                continue;
            }
            if (n == 0 && copied > 0) return 0;
            if (n == 0) break; // reported empty although the size says otherwise: read it
            if (errno == EINTR) continue;
            if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                                errno == EBADF || errno == EPERM))
                break; // not offered between these two files
            return errno;
        }
        while (copied == 0) {
            ssize_t n = ::sendfile(out, in, nullptr, kChunk);
            if (n > 0) {
                copied += n;
                while (true) {
                    n = ::sendfile(out, in, nullptr, kChunk);
                    if (n == 0) return 0;
                    if (n < 0 && errno != EINTR) return errno;
                }
            }
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (errno != EINVAL && errno != ENOSYS) return errno;
            break;
        }
    }
    if (buffer.empty()) buffer.resize(size_t(1) << 20);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        const char *p = buffer.data();
        while (n > 0) {
            ssize_t w = ::write(out, p, static_cast<size_t>(n));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            p += w;
            n -= w;
        }
    }
}

// The process's creation mask, read without changing it (other threads may
// be making files); all bits when it cannot be read.
mode_t creationMask() {
    mode_t mask = 07777;
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(status);
    }
    return mask;
}

struct timespec accessTime(const struct stat &st) {
    return st.st_atim;
}
struct timespec modifyTime(const struct stat &st) {
    return st.st_mtim;
}

// One item on either side: the folder descriptor that holds it, its name in
// that folder and its whole path (for the handler).
struct Place {
    int folder;
    const char *name;
    const std::string &path;
};

// The folders on the way down a walk, with at most kHeld descriptors open
// whatever the depth: when a walk goes deeper, the descriptor of the highest
// open folder is closed, and on the way back up a closed folder is opened
// again through ".." of its child and checked to be the same folder.
class FolderStack {
  public:
    static constexpr size_t kHeld = 32;

    // Adds an open folder at the bottom; false when it cannot be checked.
    bool push(Fd fd) {
        struct stat st;
        if (::fstat(fd.get(), &st) != 0) return false;
        levels_.push_back(Level{std::move(fd), st.st_dev, st.st_ino});
        if (levels_.size() - firstOpen_ > kHeld) levels_[firstOpen_++].fd.reset();
        return true;
    }
    // The descriptor of the bottom folder.
    int bottom() const { return levels_.back().fd.get(); }
    bool empty() const { return levels_.empty(); }
    // Removes the bottom folder, leaving the one above it open. An errno
    // value when that one cannot be opened again (it was moved or removed).
    int pop() {
        Level child = std::move(levels_.back());
        levels_.pop_back();
        if (levels_.empty()) {
            firstOpen_ = 0;
            return 0;
        }
        Level &parent = levels_.back();
        if (parent.fd) return 0;
        firstOpen_ = levels_.size() - 1;
        Fd again(::openat(child.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!again || ::fstat(again.get(), &st) != 0) return errno ? errno : EIO;
        if (st.st_dev != parent.dev || st.st_ino != parent.ino) return ESTALE;
        parent.fd = std::move(again);
        return 0;
    }

  private:
    struct Level {
        Fd fd;
        dev_t dev;
        ino_t ino;
    };
    std::vector<Level> levels_;
    size_t firstOpen_ = 0; // the levels above it have no descriptor
};

class Copier {
  public:
    explicit Copier(Handler &handler) : handler_(handler), umask_(creationMask()) {}

    bool run(const std::string &source, const std::string &destination) {
        std::string src = withoutTrailingSlashes(source), dst = withoutTrailingSlashes(destination);
        struct stat st;
        if (::lstat(src.c_str(), &st) != 0) {
            fail(src, errno, dst);
            return false;
        }
        std::string parent = folderOf(dst), name = nameOf(dst);
        Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parentFd) {
            fail(src, errno, dst);
            return false;
        }
        if (S_ISDIR(st.st_mode) && inside(src, parent)) {
            fail(src, EINVAL, dst);
            return false;
        }
        enterFolder();
        copyItem(Place{AT_FDCWD, src.c_str(), src}, Place{parentFd.get(), name.c_str(), dst}, st);
        // Going on after errors counts as success, but only with a copy in place.
        struct stat made;
        return ok() && ::fstatat(parentFd.get(), name.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0;
    }

  private:
    bool ok() const { return !stopped_; }

    // One level for each destination folder on the way down, when the
    // handler hears of items.
    void enterFolder() {
        if (handler_.wantsItems()) held_.emplace_back();
    }
    void leaveFolder() {
        if (!held_.empty()) held_.pop_back();
    }
    // A descriptor of the bottom destination folder that stays open while
    // the recent items need it: a copy of folder, shared by the items in it.
    // Only the recent items hold one, so a walk of any depth keeps at most
    // two open.
    std::shared_ptr<const Fd> heldFolder(int folder) {
        std::weak_ptr<const Fd> &level = held_.back();
        if (auto shared = level.lock()) return shared;
        Fd copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (!copy) return nullptr;
        auto shared = std::make_shared<const Fd>(std::move(copy));
        level = shared;
        return shared;
    }

    // Reports an error; the walk goes on only when the handler says so.
    bool fail(const std::string &path, int error, const std::string &toPath) {
        if (!handler_.proceedAfterError(path, error, &toPath)) stopped_ = true;
        return !stopped_;
    }

    // Whether the folder lies inside (or is) the source folder.
    static bool inside(const std::string &source, const std::string &folder) {
        char *s = ::realpath(source.c_str(), nullptr);
        char *f = ::realpath(folder.c_str(), nullptr);
        bool within = false;
        if (s && f) {
            std::string sp(s), fp(f);
            within = fp == sp || (fp.size() > sp.size() && fp.compare(0, sp.size(), sp) == 0 &&
                                  (sp == "/" || fp[sp.size()] == '/'));
        }
        std::free(s);
        std::free(f);
        return within;
    }

    // Regular files, folders and symbolic links are copied. Devices, FIFOs
    // and sockets are refused before anything is made for them: a copy of a
    // device node would give whoever can read the copy the device itself.
    void copyItem(Place src, Place dst, const struct stat &st) {
        const mode_t type = st.st_mode & S_IFMT;
        if (type != S_IFDIR && type != S_IFREG && type != S_IFLNK) {
            fail(src.path, EOPNOTSUPP, dst.path);
            return;
        }
        report(dst);
        if (type == S_IFDIR)
            copyFolder(src, dst, st);
        else if (type == S_IFREG)
            copyFile(src, dst);
        else
            copyLink(src, dst, st);
    }

    // Tells the handler of an item before it is made.
    void report(Place dst) {
        if (held_.empty())
            handler_.willProcess(dst.path);
        else
            handler_.willProcess(dst.path, &recent_, heldFolder(dst.folder), dst.name);
    }

    void setTimes(int folder, const char *name, const struct stat &st, int flags) {
        struct timespec times[2] = {accessTime(st), modifyTime(st)};
        ::utimensat(folder, name, times, flags);
    }

    void copyLink(Place src, Place dst, const struct stat &st) {
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n;
        for (;;) {
            n = ::readlinkat(src.folder, src.name, target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) < target.size()) break;
            target.resize(target.size() * 2);
        }
        if (n < 0) {
            fail(src.path, errno, dst.path);
            return;
        }
        target[static_cast<size_t>(n)] = '\0';
        if (::symlinkat(target.data(), dst.folder, dst.name) != 0) {
            fail(src.path, errno, dst.path);
            return;
        }
        setTimes(dst.folder, dst.name, st, AT_SYMLINK_NOFOLLOW);
    }

    static Fd openSource(Place src) {
        return Fd(::openat(src.folder, src.name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    }

    void copyFile(Place src, Place dst) {
        Fd in = openSource(src);
        struct stat st;
        if (!in || ::fstat(in.get(), &st) != 0) {
            fail(src.path, errno, dst.path);
            return;
        }
        if (!S_ISREG(st.st_mode)) { // replaced by something else since it was looked at
            fail(src.path, EOPNOTSUPP, dst.path);
            return;
        }
        copyOpenFile(std::move(in), st, src.path, dst);
    }

    // A folder entry that says it is a regular file is opened and looked at
    // through its descriptor, which is all that its copy needs; false, with
    // nothing reported, when it is no regular file after all or cannot be
    // opened, and the general way looks at it again.
    bool copyRegularEntry(Place src, Place dst) {
        Fd in = openSource(src);
        struct stat st;
        if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        report(dst);
        copyOpenFile(std::move(in), st, src.path, dst);
        return true;
    }

    void copyOpenFile(Fd in, const struct stat &st, const std::string &srcPath, Place dst) {
        // Made with its mode where the creation mask leaves it whole; set-id
        // bits are set after the data (writing clears them).
        mode_t mode = st.st_mode & 07777;
        bool atOnce = (mode & 07000) == 0 && (mode & ~umask_) == mode;
        Fd out(
            ::openat(dst.folder, dst.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, atOnce ? mode : 0600));
        if (!out) {
            fail(srcPath, errno, dst.path);
            return;
        }
        int error = copyData(in.get(), out.get(), st.st_size, buffer_);
        if (!error && !atOnce && ::fchmod(out.get(), mode) != 0) error = errno;
        if (!error) {
            struct timespec times[2] = {accessTime(st), modifyTime(st)};
            ::futimens(out.get(), times);
        }
        int closing = out.close();
        if (!error) error = closing;
        if (error) {
            // A partly written file is no copy.
            ::unlinkat(dst.folder, dst.name, 0);
            fail(srcPath, error, dst.path);
        }
    }

    void copyFolder(Place src, Place dst, const struct stat &st) {
        Fd from(::openat(src.folder, src.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from) {
            fail(src.path, errno, dst.path);
            return;
        }
        std::vector<FolderEntry> entries;
        if (int error = listFolder(from.get(), entries)) {
            fail(src.path, error, dst.path);
            return;
        }
        if (::mkdirat(dst.folder, dst.name, 0700) != 0) {
            fail(src.path, errno, dst.path);
            return;
        }
        Fd to(::openat(dst.folder, dst.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!to) {
            fail(src.path, errno, dst.path);
            return;
        }
        // The folder gets its mode at once (the handler may change it while
        // the contents are copied); only a folder that its owner could not
        // fill is kept writable until its contents are in.
        mode_t mode = st.st_mode & 07777;
        mode_t working = mode | S_IWUSR | S_IXUSR;
        ::fchmod(to.get(), working);
        if (!sources_.push(std::move(from))) {
            fail(src.path, errno, dst.path);
            return;
        }
        if (!destinations_.push(std::move(to))) {
            fail(src.path, errno, dst.path);
            sources_.pop();
            return;
        }
        enterFolder();
        for (const auto &entry : entries) {
            if (stopped_) break;
            const char *name = entry.name.c_str();
            std::string srcPath = joinPath(src.path, entry.name), dstPath = joinPath(dst.path, entry.name);
            const Place from{sources_.bottom(), name, srcPath}, to{destinations_.bottom(), name, dstPath};
            if (entry.type == DT_REG && copyRegularEntry(from, to)) continue;
            struct stat item;
            if (::fstatat(from.folder, name, &item, AT_SYMLINK_NOFOLLOW) != 0) {
                fail(srcPath, errno, dstPath);
                continue;
            }
            copyItem(from, to, item);
        }
        leaveFolder();
        struct stat now;
        const int folder = destinations_.bottom();
        if (working != mode && ::fstat(folder, &now) == 0 && (now.st_mode & 07777) == working) ::fchmod(folder, mode);
        struct timespec times[2] = {accessTime(st), modifyTime(st)};
        ::futimens(folder, times);
        int lost = sources_.pop();
        if (int e = destinations_.pop()) lost = e;
        if (lost) fail(src.path, lost, dst.path);
    }

    Handler &handler_;
    bool stopped_ = false;
    mode_t umask_;
    std::vector<char> buffer_;
    FolderStack sources_, destinations_;
    // Where the items that the handler heard of last are.
    RecentItems recent_;
    std::vector<std::weak_ptr<const Fd>> held_;
};

class Remover {
  public:
    explicit Remover(Handler &handler) : handler_(handler) {}

    bool run(const std::string &path) {
        std::string p = withoutTrailingSlashes(path);
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) {
            fail(p, errno);
            return false;
        }
        std::string parent = folderOf(p), name = nameOf(p);
        Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parentFd) {
            fail(p, errno);
            return false;
        }
        removeItem(parentFd.get(), name.c_str(), p, S_ISDIR(st.st_mode));
        // Going on after errors counts as success, but only with the item gone.
        struct stat left;
        return !stopped_ && ::fstatat(parentFd.get(), name.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0;
    }

  private:
    void fail(const std::string &path, int error) {
        if (!handler_.proceedAfterError(path, error, nullptr)) stopped_ = true;
    }

    void removeItem(int folder, const char *name, const std::string &path, bool isFolder) {
        handler_.willProcess(path);
        if (isFolder) {
            Fd contents(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!contents) {
                fail(path, errno);
                return;
            }
            std::vector<std::string> names;
            if (int error = listFolder(contents.get(), names)) {
                fail(path, error);
                return;
            }
            if (!folders_.push(std::move(contents))) {
                fail(path, errno);
                return;
            }
            for (const auto &n : names) {
                if (stopped_) break;
                struct stat st;
                std::string itemPath = joinPath(path, n);
                if (::fstatat(folders_.bottom(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) fail(itemPath, errno);
                    continue;
                }
                removeItem(folders_.bottom(), n.c_str(), itemPath, S_ISDIR(st.st_mode));
            }
            if (int lost = folders_.pop()) fail(path, lost);
            if (stopped_) return;
            // The folder that holds this one may have been opened again.
            if (!folders_.empty()) folder = folders_.bottom();
        }
        if (::unlinkat(folder, name, isFolder ? AT_REMOVEDIR : 0) != 0) fail(path, errno);
    }

    Handler &handler_;
    bool stopped_ = false;
    FolderStack folders_;
};

bool exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

bool copyTree(NSFileManager *manager, const std::string &source, const std::string &destination, id handler) {
    if (source.empty() || destination.empty() || exists(destination)) return false;
    Handler h(manager, handler);
    return Copier(h).run(source, destination);
}

bool removeTree(NSFileManager *manager, const std::string &path, id handler) {
    if (path.empty()) return false;
    Handler h(manager, handler);
    return Remover(h).run(path);
}

bool moveTree(NSFileManager *manager, const std::string &source, const std::string &destination, id handler) {
    if (source.empty() || destination.empty() || !exists(source) || exists(destination)) return false;
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL && ::rename(source.c_str(), destination.c_str()) == 0) return true;
    int error = errno;
    if (error != EXDEV) {
        Handler h(manager, handler);
        std::string to = destination;
        h.proceedAfterError(source, error, &to);
        return false;
    }
    return copyTree(manager, source, destination, handler) && removeTree(manager, source, handler);
}

} // namespace fm

BOOL NSFileManager::exchangeItemAtPath(const NSString *path, const NSString *otherPath) {
    std::string a = fm::withoutTrailingSlashes(fm::pathOf(path)), b = fm::withoutTrailingSlashes(fm::pathOf(otherPath));
    if (a.empty() || b.empty() || !fm::exists(a) || !fm::exists(b)) return NO;
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return YES;
    if (errno != EINVAL && errno != ENOSYS) return NO;
    // The file system cannot swap: go through a third name beside the first.
    std::string third;
    for (int attempt = 0; attempt < 100 && third.empty(); ++attempt) {
        // Short, so that it fits wherever the first name fits.
        std::string candidate =
            fm::joinPath(fm::folderOf(a), ".swap-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        if (!fm::exists(candidate)) third = candidate;
    }
    if (third.empty() || ::rename(a.c_str(), third.c_str()) != 0) return NO;
    if (::rename(b.c_str(), a.c_str()) != 0) {
        ::rename(third.c_str(), a.c_str());
        return NO;
    }
    if (::rename(third.c_str(), b.c_str()) != 0) {
        ::rename(a.c_str(), b.c_str());
        ::rename(third.c_str(), a.c_str());
        return NO;
    }
    return YES;
}

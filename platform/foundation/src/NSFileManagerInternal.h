// Pieces shared by the file manager's sources.
#pragma once

#include <Foundation/NSFileManager.h>
#include <Runtime/Owned.h>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include <Runtime/NSInvocation.h>

namespace fm {

// A file descriptor closed on every way out.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&o) noexcept : fd_(o.release()) {}
    Fd &operator=(Fd &&o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // close(2) with its error: 0 or an errno value.
    int close();

  private:
    int fd_ = -1;
};

// The path of a string, or empty for nil.
std::string pathOf(const NSString *path);
// Autoreleased string of a path's bytes, and back: any bytes round-trip
// (NSString's file-system representation).
NSString *stringOfPath(const std::string &path);
// "a/b" from "a" and "b"; the separator is not doubled.
std::string joinPath(const std::string &folder, const std::string &name);
// The folder part ("." when there is none) and the last component of a path
// without trailing separators.
std::string folderOf(const std::string &path);
std::string nameOf(const std::string &path);
std::string withoutTrailingSlashes(const std::string &path);

// The names of a folder (no "." or ".."), sorted by bytes. The descriptor is
// left open and untouched. An errno value on failure.
int listFolder(int folderFd, std::vector<std::string> &names);
// The same with the type that each entry gives (a DT_ value; DT_UNKNOWN
// where the file system tells none).
struct FolderEntry {
    std::string name;
    unsigned char type;
    bool operator<(const FolderEntry &o) const { return name < o.name; }
};
int listFolder(int folderFd, std::vector<FolderEntry> &entries);

// Account names of ids and ids of names.
std::optional<std::string> userName(uid_t uid);
std::optional<std::string> groupName(gid_t gid);
std::optional<uid_t> userID(const std::string &name);
std::optional<gid_t> groupID(const std::string &name);

// The last items a copy on this thread reported to its handler, with the
// folder each is made in: while a copy runs, the file manager reaches an item
// that it is asked about by the very path it reported through that folder,
// without resolving the whole path again.
class RecentItems {
  public:
    // Serves the thread's questions while it lives.
    RecentItems();
    ~RecentItems();
    RecentItems(const RecentItems &) = delete;
    RecentItems &operator=(const RecentItems &) = delete;

    // The item named name in folder has been reported as path.
    void note(NSString *path, std::shared_ptr<const Fd> folder, const std::string &name);
    // The folder descriptor and name of a recent item reported as path;
    // false for any other path. Both stay valid until the next note.
    static bool find(const NSString *path, int &folder, const char *&name);

  private:
    struct Item {
        rt::Owned<NSString *> path;
        std::shared_ptr<const Fd> folder;
        std::string name;
    };
    // The item just reported and the one before it, which a handler changes
    // when it hears of the next.
    Item items_[2];
    size_t next_ = 0;
    RecentItems *outer_;
};

// Calls a handler's published callbacks by selector.
class Handler {
  public:
    Handler(NSFileManager *manager, id handler);
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    // Whether the handler hears of each item.
    bool wantsItems() const { return bool(willProcess_); }
    // fileManager:willProcessPath: with the path.
    void willProcess(const std::string &path);
    // The same for an item that is made as name in folder; recent, when
    // given, remembers where it is.
    void willProcess(const std::string &path, RecentItems *recent, std::shared_ptr<const Fd> folder,
                     const std::string &name);
    // fileManager:shouldProceedAfterError: with {"Path", "Error", "ToPath"};
    // false without a handler that answers it.
    bool proceedAfterError(const std::string &path, int error, const std::string *toPath);

  private:
    rt::Owned<id> handler_;
    rt::Owned<NSInvocation *> willProcess_;
    rt::Owned<NSInvocation *> proceed_;
};

// The tree operations behind copyPath, removeFileAtPath and movePath.
bool copyTree(NSFileManager *manager, const std::string &source, const std::string &destination, id handler);
bool removeTree(NSFileManager *manager, const std::string &path, id handler);
bool moveTree(NSFileManager *manager, const std::string &source, const std::string &destination, id handler);

} // namespace fm

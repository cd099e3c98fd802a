// Account names of owners and groups. Answers are kept for a short while
// (and only while /etc/passwd and /etc/group stay unchanged): a copy asks for
// the same few names once per item.
#include "NSFileManagerInternal.h"

#include <cerrno>
#include <chrono>
#include <grp.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>

namespace fm {
namespace {

using Clock = std::chrono::steady_clock;
// The longest that answers are kept even when both files look unchanged, since accounts can also
// come from other sources, such as a directory service.
constexpr auto kKeep = std::chrono::seconds(2);
// Within this time after a check, answers are given without looking at the files, which saves two
// stat calls per name.
constexpr auto kRecheck = std::chrono::milliseconds(100);

// Calls a reentrant lookup with a buffer that grows until the entry fits.
template <class Entry, class Lookup> std::optional<Entry> lookUp(Lookup lookup, std::vector<char> &buffer) {
    // The entry returned points into buffer, so the caller must copy its strings before the buffer
    // is used again.
    buffer.resize(4096);
    for (;;) {
        Entry entry, *found = nullptr;
        int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
        // Doubles from 4096 bytes up to 1 MiB. An entry that still does not fit is treated as not
        // found.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A result of 0 with no entry means that there is no such account; errors give the same
        // empty answer.
        if (rc != 0 || !found) return std::nullopt;
        return *found;
    }
}

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    // No real file has this size, so a missing file differs from an empty one, while two failed
    // looks compare equal.
    off_t size = -1;
    struct timespec mtime = {0, 0};
    bool operator==(const Stamp &o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stampOf(const char *path) {
    Stamp s;
    struct stat st;
    if (::stat(path, &st) == 0) {
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
    }
    return s;
}

// Four tables, one for each direction and kind, share a mutex, a scratch buffer and one staleness
// check. Each public method supplies only the lookup, and remembered does the rest.
class Accounts {
  public:
    std::optional<std::string> userName(uid_t uid) {
        return remembered(userNames_, uid, [&](std::vector<char> &buffer) -> std::optional<std::string> {
            auto e = lookUp<struct passwd>(
                [&](struct passwd *p, char *b, size_t n, struct passwd **r) { return ::getpwuid_r(uid, p, b, n, r); },
                buffer);
            return e ? std::optional<std::string>(e->pw_name) : std::nullopt;
        });
    }
    std::optional<std::string> groupName(gid_t gid) {
        return remembered(groupNames_, gid, [&](std::vector<char> &buffer) -> std::optional<std::string> {
            auto e = lookUp<struct group>(
                [&](struct group *g, char *b, size_t n, struct group **r) { return ::getgrgid_r(gid, g, b, n, r); },
                buffer);
            return e ? std::optional<std::string>(e->gr_name) : std::nullopt;
        });
    }
    std::optional<uid_t> userID(const std::string &name) {
        return remembered(userIDs_, name, [&](std::vector<char> &buffer) -> std::optional<uid_t> {
            auto e = lookUp<struct passwd>([&](struct passwd *p, char *b, size_t n,
                                               struct passwd **r) { return ::getpwnam_r(name.c_str(), p, b, n, r); },
                                           buffer);
            return e ? std::optional<uid_t>(e->pw_uid) : std::nullopt;
        });
    }
    std::optional<gid_t> groupID(const std::string &name) {
        return remembered(groupIDs_, name, [&](std::vector<char> &buffer) -> std::optional<gid_t> {
            auto e = lookUp<struct group>([&](struct group *g, char *b, size_t n,
                                              struct group **r) { return ::getgrnam_r(name.c_str(), g, b, n, r); },
                                          buffer);
            return e ? std::optional<gid_t>(e->gr_gid) : std::nullopt;
        });
    }

  private:
    template <class Key, class Value, class Ask>
    std::optional<Value> remembered(std::map<Key, std::optional<Value>> &table, const Key &key, Ask ask) {
        // Held during the lookup as well, because buffer_ is shared; a slow lookup makes other
        // threads wait. The mutex is not recursive, so ask must not call back into this class.
        std::lock_guard<std::mutex> lock(mutex_);
        forgetWhenStale();
        auto it = table.find(key);
        if (it != table.end()) return it->second;
        std::optional<Value> value = ask(buffer_);
        // Empty answers are kept too, so an ID without an account does not cost a lookup for each
        // item.
        table.emplace(key, value);
        return value;
    }

    void forgetWhenStale() {
        auto now = Clock::now();
        // With a fill at 0 ms, a call at 50 ms returns here, one at 150 ms compares the stamps,
        // and one at 2100 ms clears the tables whatever the stamps say.
        if (now - checked_ < kRecheck) return;
        checked_ = now;
        // Stamped before new answers are looked up, so a file changed in between shows a
        // difference at the next check.
        Stamp passwd = stampOf("/etc/passwd"), group = stampOf("/etc/group");
        if (now - filled_ < kKeep && passwd == passwd_ && group == group_) return;
        userNames_.clear();
        groupNames_.clear();
        userIDs_.clear();
        groupIDs_.clear();
        passwd_ = passwd;
        group_ = group;
        filled_ = now;
    }

    std::mutex mutex_;
    std::vector<char> buffer_;
    Clock::time_point checked_{}, filled_{};
    Stamp passwd_, group_;
    std::map<uid_t, std::optional<std::string>> userNames_;
    std::map<gid_t, std::optional<std::string>> groupNames_;
    std::map<std::string, std::optional<uid_t>> userIDs_;
    std::map<std::string, std::optional<gid_t>> groupIDs_;
};

Accounts &accounts() {
    static Accounts *shared = new Accounts(); // used until the very end of the process
    return *shared;
}

} // namespace

std::optional<std::string> userName(uid_t uid) { return accounts().userName(uid); }
std::optional<std::string> groupName(gid_t gid) { return accounts().groupName(gid); }
std::optional<uid_t> userID(const std::string &name) { return accounts().userID(name); }
std::optional<gid_t> groupID(const std::string &name) { return accounts().groupID(name); }

} // namespace fm

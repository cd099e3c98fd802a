// FSRef: references by identity (device, inode, birth time), their paths and
// names. The layout is described in Carbon/Files.h.
#include "FilesInternal.h"

#include <CoreFoundation/StringEncodingInternal.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/sysmacros.h>
#include <memory>
#include <vector>
#include <utility>

namespace xfiles {

namespace {

// Packs an object's device, inode and birth time into an FSRef, with its path as a hint when that
// fits, and later turns the reference back into a current path. Making a reference canonicalises
// the path, reads its status, encodes it and records the path in a process-wide table guarded by a
// mutex. Resolving tries that table, then the hint, then a bounded search near the old place, and
// accepts a candidate only after its identity has been read again and matched. The Carbon entry
// points at the end wrap these steps and translate failures into Carbon error codes.
constexpr uint32_t kRefMagic = 0x58465231; // 'XFR1'
constexpr uint16_t kFlagNamesLink = 0x0001;
constexpr uint16_t kFlagWholePathHint = 0x0002;
constexpr uint16_t kFlagHasBirth = 0x0004;
constexpr uint16_t kFlagBirthIsBound = 0x0008; // with kFlagHasBirth: born no later than
constexpr uint16_t kFlagFolder = 0x0010;
// With neither folder bit set the kind is unknown, which is why two bits are used rather than one.
constexpr uint16_t kFlagNotFolder = 0x0020;
// The fixed fields end here: the last is a 4-byte value at offset 32, so the hint starts at 36.
constexpr size_t kHintOffset = 36;
constexpr size_t kHintCapacity = sizeof(FSRef) - kHintOffset;

// The moved-object search: levels below each starting folder, starting
// folders (the nearest existing folder of the old path, then its parent),
// and entries read in all.
constexpr int kSearchDepth = 4;
constexpr int kSearchAncestors = 2;
// One budget covers both starting folders, so the second search gets only what the first left
// over.
constexpr size_t kSearchBudget = 50000;

struct RefFields {
    uint16_t flags = 0;
    Identity id;
    std::string hint;
};

// Copies bytes instead of casting, so the offset needs no alignment. The bounds are not checked:
// offset plus sizeof(T) must stay within the FSRef.
template <class T> void put(FSRef *ref, size_t offset, T value) {
    std::memcpy(ref->hidden + offset, &value, sizeof(T));
}
template <class T> T get(const FSRef *ref, size_t offset) {
    T value;
    std::memcpy(&value, ref->hidden + offset, sizeof(T));
    return value;
}

void encodeRef(const Identity &id, bool namesLink, RefKind kind, const std::string &path, FSRef *ref) {
    // Zeroing first gives the bytes after a short hint, or of an omitted one, a fixed value.
    std::memset(ref, 0, sizeof(FSRef));
    uint16_t flags = (namesLink ? kFlagNamesLink : 0) | (id.hasBirth ? kFlagHasBirth : 0) |
                     (id.hasBirth && id.birthIsBound ? kFlagBirthIsBound : 0) |
                     (kind == RefKind::folder ? kFlagFolder : kind == RefKind::other ? kFlagNotFolder : 0);
    uint16_t hintLength = 0;
    // A path that does not fit is left out whole, since a shortened one could name a different
    // object. Such a reference depends on the path table to be resolved.
    if (path.size() <= kHintCapacity) {
        flags |= kFlagWholePathHint;
        hintLength = uint16_t(path.size());
        std::memcpy(ref->hidden + kHintOffset, path.data(), path.size());
    }
    put<uint32_t>(ref, 0, kRefMagic);
    put<uint16_t>(ref, 4, flags);
    put<uint16_t>(ref, 6, hintLength);
    put<uint64_t>(ref, 8, id.device);
    put<uint64_t>(ref, 16, id.inode);
    put<int64_t>(ref, 24, id.hasBirth ? id.birthSeconds : 0);
    put<uint32_t>(ref, 32, id.hasBirth ? id.birthNanoseconds : 0);
}

// Returns false for a wrong magic number or an impossible hint length, and out may then be partly
// filled. The hint stays empty when the reference carries no whole path.
bool decodeRef(const FSRef *ref, RefFields &out) {
    if (get<uint32_t>(ref, 0) != kRefMagic) return false;
    out.flags = get<uint16_t>(ref, 4);
    uint16_t hintLength = get<uint16_t>(ref, 6);
    // This must come before the hint is read: it keeps the copy below inside the FSRef.
    if (hintLength > kHintCapacity) return false;
    out.id.device = get<uint64_t>(ref, 8);
    out.id.inode = get<uint64_t>(ref, 16);
    out.id.hasBirth = out.flags & kFlagHasBirth;
    out.id.birthIsBound = out.id.hasBirth && (out.flags & kFlagBirthIsBound);
    out.id.birthSeconds = get<int64_t>(ref, 24);
    out.id.birthNanoseconds = get<uint32_t>(ref, 32);
    if (out.flags & kFlagWholePathHint)
        out.hint.assign(reinterpret_cast<const char *>(ref->hidden + kHintOffset), hintLength);
    return true;
}

// The path last seen for each identity. Two generations: when the young one
// is full it becomes the old one, so the table keeps between kGeneration and
// 2 × kGeneration of the most recently used entries. A generation is an
// open-addressed array of slots, its paths stored one after another in
// blocks, so that remembering a path costs no allocation of its own.
class PathTable {
  public:
    void remember(const Identity &id, const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        young_.put(id.device, id.inode, path);
        // Either limit retires the young generation: 131072 entries, or 33554432 bytes of stored
        // paths. The swap makes it the old one, and the clear then discards what was old before.
        if (young_.count >= kGeneration || young_.bytes >= kGenerationBytes) {
            std::swap(old_, young_);
            young_.clear();
        }
    }
    bool lookup(const Identity &id, std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The young generation is asked first because its path is the newer one when both hold the
        // object. A hit in the old generation does not move the entry, so only remember keeps it
        // from being dropped. Birth time is not part of the key, so the caller must check that the
        // path still leads to the same object.
        return young_.get(id.device, id.inode, path) || old_.get(id.device, id.inode, path);
    }

  private:
    static constexpr size_t kGeneration = 1 << 17;
    static constexpr size_t kGenerationBytes = 32 << 20; // paths stored, some replaced since
    static constexpr size_t kBlock = 1 << 20;

    struct Entry {
        uint64_t device;
        uint64_t inode;
        // Not null-terminated; length gives the end. The bytes belong to the generation's blocks
        // and go away with them.
        const char *path;
        size_t length;
    };

    struct Generation {
        std::vector<Entry> entries;
        std::vector<uint32_t> slots; // 0 free, else an entry's index + 1; a power of two, at most half full
        std::vector<std::unique_ptr<char[]>> blocks;
        size_t used = kBlock; // of the last block
        size_t count = 0;
        size_t bytes = 0;

        static size_t hash(uint64_t device, uint64_t inode) {
            uint64_t h = (device * 0x9E3779B97F4A7C15ull) ^ inode;
            h ^= h >> 29;
            h *= 0xBF58476D1CE4E5B9ull;
            return size_t(h ^ (h >> 32));
        }
        // Linear probing: returns the slot holding the key, or the free slot where it belongs. The
        // table must not be empty, and at least half the slots being free is what ends the loop.
        // Entries are never removed singly, so a free slot proves the key absent.
        uint32_t &find(uint64_t device, uint64_t inode) {
            size_t mask = slots.size() - 1;
            size_t i = hash(device, inode) & mask;
            while (slots[i]) {
                const Entry &e = entries[slots[i] - 1];
                if (e.device == device && e.inode == inode) break;
                i = (i + 1) & mask;
            }
            return slots[i];
        }
        // Copies the path into block storage. The pointer stays valid until clear, because growing
        // the vector moves the block owners and not the blocks.
        const char *store(const std::string &path) {
            if (path.empty()) return "";
            bytes += path.size();
            // A path over 262144 bytes gets a block of its own, so that it does not waste the rest
            // of a shared one.
            if (path.size() > kBlock / 4) {
                blocks.emplace_back(new char[path.size()]);
                std::memcpy(blocks.back().get(), path.data(), path.size());
                const char *own = blocks.back().get();
                // Keep filling the current block.
                if (blocks.size() > 1) std::swap(blocks.back(), blocks[blocks.size() - 2]);
                return own;
            }
            // A path is never split between blocks; the unused tail is abandoned. As used starts
            // at kBlock, the first short path also lands here and allocates a block.
            if (kBlock - used < path.size()) {
                blocks.emplace_back(new char[kBlock]);
                used = 0;
            }
            char *at = blocks.back().get() + used;
            std::memcpy(at, path.data(), path.size());
            used += path.size();
            return at;
        }
        void grow() {
            // Starts at 1024 slots and doubles, keeping the size a power of two for the mask.
            // After the swap, slots is the empty new array and old holds the indices to place
            // again; the entries themselves do not move.
            std::vector<uint32_t> old(slots.empty() ? 1024 : slots.size() * 2, 0);
            old.swap(slots);
            for (uint32_t index : old)
                if (index) {
                    const Entry &e = entries[index - 1];
                    find(e.device, e.inode) = index;
                }
        }
        void put(uint64_t device, uint64_t inode, const std::string &path) {
            // Growing has to happen before find, since it would invalidate the slot reference.
            // With 512 entries in 1024 slots, the next put sees 1026 > 1024 and doubles to 2048.
            if ((count + 1) * 2 > slots.size()) grow();
            uint32_t &slot = find(device, inode);
            if (slot) {
                Entry &e = entries[slot - 1];
                if (path.size() <= e.length) {
                    // The entry's bytes are its own: a path no longer than
                    // they are takes their place.
                    std::memcpy(const_cast<char *>(e.path), path.data(), path.size());
                } else {
                    // The former bytes stay in their block until clear, and they remain counted in
                    // bytes.
                    e.path = store(path);
                }
                // The length also limits later reuse: after a 30-byte path is replaced by one of
                // 20, a path of 25 takes new storage.
                e.length = path.size();
                return;
            }
            entries.push_back(Entry{device, inode, store(path), path.size()});
            // The slot reference is still good here, because push_back can move entries but not
            // slots. Storing index + 1 leaves 0 to mean free.
            slot = uint32_t(entries.size());
            ++count;
        }
        bool get(uint64_t device, uint64_t inode, std::string &path) {
            // A generation that has never been written has no slots, and find would index outside
            // the array.
            if (slots.empty()) return false;
            uint32_t slot = find(device, inode);
            if (!slot) return false;
            const Entry &e = entries[slot - 1];
            path.assign(e.path, e.length);
            return true;
        }
        void clear() {
            // Slots keep their size, so a reused generation need not grow again. They must be
            // zeroed along with the entries, or they would index entries that are gone.
            std::fill(slots.begin(), slots.end(), 0);
            entries.clear();
            blocks.clear();
            used = kBlock;
            count = 0;
            bytes = 0;
        }
    };

    std::mutex mutex_;
    Generation young_, old_;
};

PathTable &pathTable() {
    // Never deleted, so code that runs during static destruction can still use the table.
    static PathTable *table = new PathTable; // lives until exit
    return *table;
}

// Checks that a path leads to the wanted object now, which rejects a stale path since taken by
// another file. Since st is filled before the comparison, it describes the wrong object when a
// mismatch gives false.
bool matches(const std::string &path, const Identity &id, struct statx &st) {
    return statPath(path, st) == noErr && sameObject(identityOf(st), id);
}

// Breadth-first search by identity below root, on the object's device, not
// following links; budget counts the entries read.
bool searchBelow(const std::string &root, const Identity &id, size_t &budget, std::string &found, struct statx &st) {
    std::deque<std::pair<std::string, int>> folders{{root, 0}};
    while (!folders.empty() && budget > 0) {
        auto [folder, depth] = folders.front();
        folders.pop_front();
        DIR *dir = opendir(folder.c_str());
        // A folder that cannot be opened is skipped, and the search goes on with the rest.
        if (!dir) continue;
        while (dirent *entry = readdir(dir)) {
            if (budget == 0) break;
            // The entries "." and ".." are charged to the budget too.
            --budget;
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
            std::string child = folder == "/" ? "/" + std::string(entry->d_name) : folder + "/" + entry->d_name;
            // The inode number from the listing is compared first, so a status call is made only
            // for likely candidates.
            if (entry->d_ino == id.inode && matches(child, id, st)) {
                closedir(dir);
                found = child;
                return true;
            }
            // Folders at depths 0 to 3 are read, so an object is found at most four levels below
            // root. An unknown entry type is let through because some file systems do not report
            // one; the status call below decides.
            if (depth + 1 >= kSearchDepth || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
            // Folders on the object's device only.
            struct statx cst;
            if (statPath(child, cst) == noErr && S_ISDIR(cst.stx_mode) &&
                makedev(cst.stx_dev_major, cst.stx_dev_minor) == id.device)
                folders.emplace_back(child, depth + 1);
        }
        closedir(dir);
    }
    return false;
}

// The nearest existing folder of a path (its parent, or the parent's parent...).
std::string nearestExistingFolder(const std::string &path) {
    std::string folder = parentPath(path);
    struct statx st;
    // Ends at "/" at the latest for an absolute path. For /a/b/c.txt with /a/b gone, it tries /a/b
    // and then returns /a.
    while (folder != "/" && !(statPath(folder, st) == noErr && S_ISDIR(st.stx_mode)))
        folder = parentPath(folder);
    return folder;
}

} // namespace

// Looks for an object that has left its old path. For /home/u/docs/x with docs still there, it
// searches below docs and then below /home/u, which also finds a move to a sibling folder. False
// means only that the object was not found within the limits, not that it is gone.
bool searchMoved(const std::string &oldPath, const Identity &id, std::string &found, struct statx &st) {
    if (oldPath.empty() || oldPath[0] != '/') return false;
    size_t budget = kSearchBudget;
    std::string start = nearestExistingFolder(oldPath);
    for (int i = 0; i < kSearchAncestors; ++i) {
        if (searchBelow(start, id, budget, found, st)) return true;
        if (start == "/") break;
        start = parentPath(start);
    }
    return false;
}

namespace {

std::string realPath(const char *path, OSErr &err) {
    // With a null buffer realpath allocates the result, which must be freed here. It fails unless
    // the whole path exists.
    char *resolved = realpath(path, nullptr);
    if (!resolved) {
        err = errFromErrno(errno);
        return {};
    }
    std::string result(resolved);
    std::free(resolved);
    err = noErr;
    return result;
}

} // namespace

namespace {

bool bornNoLater(const Identity &a, const Identity &bound) {
    return a.birthSeconds < bound.birthSeconds ||
           (a.birthSeconds == bound.birthSeconds && a.birthNanoseconds <= bound.birthNanoseconds);
}

} // namespace

// Device and inode must agree; the birth time then tells a reused inode number from the original
// object. If either side has no birth time, or both have just an upper bound, there is nothing to
// contradict and they count as the same. Against a bound of 100 seconds, an exact birth at 90
// matches and one at 120 does not.
bool sameObject(const Identity &a, const Identity &b) {
    if (a.device != b.device || a.inode != b.inode) return false;
    if (!a.hasBirth || !b.hasBirth || (a.birthIsBound && b.birthIsBound)) return true;
    if (a.birthIsBound) return bornNoLater(b, a);
    if (b.birthIsBound) return bornNoLater(a, b);
    return a.birthSeconds == b.birthSeconds && a.birthNanoseconds == b.birthNanoseconds;
}

// Unlike the makeRef functions, this leaves the path table alone, so the hint may be all that
// resolve has to go on.
void refOfIdentity(const Identity &id, bool namesLink, const std::string &pathHint, FSRef *ref) {
    encodeRef(id, namesLink, RefKind::unknown, pathHint, ref);
}

// Answers from the flag bits without touching the disk, so it describes the object as it was when
// the reference was made. Null or a foreign magic number gives unknown.
RefKind kindOf(const FSRef *ref) {
    if (!ref || get<uint32_t>(ref, 0) != kRefMagic) return RefKind::unknown;
    uint16_t flags = get<uint16_t>(ref, 4);
    return (flags & kFlagFolder) ? RefKind::folder : (flags & kFlagNotFolder) ? RefKind::other : RefKind::unknown;
}

Identity identityOf(const struct statx &st) {
    Identity id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = st.stx_ino;
    // The file system may not supply a birth time even though it was asked for; the returned mask
    // tells whether the field is valid.
    id.hasBirth = st.stx_mask & STATX_BTIME;
    if (id.hasBirth) {
        id.birthSeconds = st.stx_btime.tv_sec;
        id.birthNanoseconds = st.stx_btime.tv_nsec;
    }
    return id;
}

OSErr statPath(const std::string &path, struct statx &st) {
    // Links are not followed, so a link has an identity of its own, separate from its target's.
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return errFromErrno(errno);
    return noErr;
}

OSErr errFromErrno(int error) {
    switch (error) {
    case 0:
        return noErr;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return fnfErr;
    case ENAMETOOLONG:
        return pathTooLongErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return permErr;
    case EEXIST:
    case ENOTEMPTY:
        return dupFNErr;
    case ENOMEM:
        return memFullErr;
    case EINVAL:
        return paramErr;
    default:
        // Any error not listed becomes ioErr, so a failure is never reported as noErr.
        return ioErr;
    }
}

// Works on the text alone: "/a/b" gives "/a", "/a" and "/" give "/", and "a" gives ".".
std::string parentPath(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string leafName(const std::string &path) {
    if (path == "/") return "/";
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OSStatus makeRef(const char *path, bool followLeaf, FSRef *ref, struct statx *stOut) {
    if (!path || !ref) return paramErr;
    if (!*path) return fnfErr;
    if (std::strlen(path) >= PATH_MAX) return pathTooLongErr;
    std::string given(path);
    std::string leaf = leafName(given);
    // These endings cannot be kept as a leaf: a trailing slash leaves an empty name, and "." or
    // ".." joined to a folder would not be canonical. They are resolved in full even when the
    // caller asked not to follow links.
    bool follow = followLeaf || given.back() == '/' || leaf == "." || leaf == "..";
    OSErr err;
    std::string canonical;
    if (follow) {
        canonical = realPath(path, err);
    } else {
        // Only the folder is resolved and the leaf is put back as given, so a link is named rather
        // than its target. Whether the leaf exists is found out later, by the status call in
        // makeRefOfCanonical.
        std::string folder = given.find('/') == std::string::npos ? "." : parentPath(given);
        canonical = realPath(folder.c_str(), err);
        if (err == noErr) canonical = canonical == "/" ? "/" + leaf : canonical + "/" + leaf;
    }
    if (err != noErr) return err;
    return makeRefOfCanonical(canonical, ref, stOut);
}

// The path must already be absolute and resolved, because it is stored as it stands in both hint
// and table. On failure the reference is left unwritten.
OSStatus makeRefOfCanonical(const std::string &path, FSRef *ref, struct statx *stOut) {
    struct statx st;
    if (OSErr err = statPath(path, st); err != noErr) return err;
    makeRefOfStatus(path, st, ref);
    if (stOut) *stOut = st;
    return noErr;
}

void makeRefOfStatus(const std::string &path, const struct statx &st, FSRef *ref) {
    Identity id = identityOf(st);
    encodeRef(id, S_ISLNK(st.stx_mode), S_ISDIR(st.stx_mode) ? RefKind::folder : RefKind::other, path, ref);
    pathTable().remember(id, path);
}

// Takes identity and kind from the caller without a status call, so both must describe the object
// at this path.
void makeRefOfEntry(const std::string &path, const Identity &id, bool namesLink, RefKind kind, FSRef *ref) {
    encodeRef(id, namesLink, kind, path, ref);
    pathTable().remember(id, path);
}

OSStatus resolve(const FSRef *ref, std::string &path, struct statx &st) {
    if (!ref) return paramErr;
    RefFields fields;
    if (!decodeRef(ref, fields)) return errFSBadFSRef;
    std::string remembered;
    bool known = pathTable().lookup(fields.id, remembered);
    // The remembered path comes before the hint because it can be newer: the hint is fixed when
    // the reference is made, while the table follows later finds.
    if (known && matches(remembered, fields.id, st)) {
        path = std::move(remembered);
        return noErr;
    }
    // Skips the hint when it equals the path that has just failed, saving a second status call.
    if (!fields.hint.empty() && fields.hint != remembered && matches(fields.hint, fields.id, st)) {
        path = fields.hint;
        pathTable().remember(fields.id, path);
        return noErr;
    }
    std::string found;
    // Starts from the remembered path if there is one. With neither path nor hint the string is
    // empty and the search fails at once.
    if (searchMoved(known ? remembered : fields.hint, fields.id, found, st)) {
        path = std::move(found);
        pathTable().remember(fields.id, path);
        return noErr;
    }
    return fnfErr;
}

OSStatus pathOf(const FSRef *ref, std::string &path) {
    struct statx st;
    return resolve(ref, path, st);
}

} // namespace xfiles

using namespace xfiles;

extern "C" {

OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
    return FSPathMakeRefWithOptions(path, kFSPathMakeRefDefaultOptions, ref, isDirectory);
}

OSStatus FSPathMakeRefWithOptions(const UInt8 *path, OptionBits options, FSRef *ref, Boolean *isDirectory) {
    struct statx st;
    OSStatus err =
        makeRef(reinterpret_cast<const char *>(path), !(options & kFSPathMakeRefDoNotFollowLeafSymlink), ref, &st);
    // Written only on success. A link that was not followed reports false, even if it points to a
    // folder.
    if (err == noErr && isDirectory) *isDirectory = S_ISDIR(st.stx_mode);
    return err;
}

OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize) {
    if (!ref || !path || maxPathSize == 0) return paramErr;
    // The buffer holds an empty string if a later step fails.
    path[0] = 0;
    std::string found;
    OSStatus err = pathOf(ref, found);
    if (err != noErr) return err;
    // The terminator needs room too: a 10-byte path requires a size of 11. Nothing is cut short to
    // fit.
    if (found.size() + 1 > maxPathSize) return pathTooLongErr;
    std::memcpy(path, found.c_str(), found.size() + 1);
    return noErr;
}

OSErr FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2) {
    if (!ref1 || !ref2) return paramErr;
    RefFields a, b;
    if (!decodeRef(ref1, a) || !decodeRef(ref2, b)) return errFSBadFSRef;
    // Different devices get their own error before identities are compared. Neither object has to
    // exist any more.
    if (a.id.device != b.id.device) return diffVolErr;
    return sameObject(a.id, b.id) ? OSErr(noErr) : OSErr(errFSRefsDifferent);
}

// Makes a reference to an existing child of a folder. The text encoding argument is ignored.
OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name, TextEncoding,
                         FSRef *newRef) {
    if (!parentRef || !newRef || (!name && nameLength)) return paramErr;
    if (nameLength == 0) return errFSMissingName;
    if (nameLength > 255) return errFSNameTooLong;
    // Names are carried as the string layer carries file-system names; one
    // that does not come back the same (a lone surrogate) names nothing.
    const std::u16string_view units(reinterpret_cast<const char16_t *>(name), nameLength);
    std::string utf8 = xstr::encodeFileSystem(units);
    std::u16string back;
    xstr::decodeFileSystem(utf8, back);
    if (back != units) return bdNamErr;
    // A slash would reach into another folder, and a null character would end the path early in
    // the system calls.
    if (utf8 == "." || utf8 == ".." || utf8.find('/') != std::string::npos || utf8.find('\0') != std::string::npos)
        return bdNamErr;
    // The earlier limit counts UTF-16 units, this one bytes: 200 characters of three bytes each
    // pass the first and fail here with 600.
    if (utf8.size() > NAME_MAX) return fnfErr; // longer than any name the file system holds
    std::string folder;
    struct statx st;
    OSStatus err = resolve(parentRef, folder, st);
    if (err != noErr) return err;
    // The status is that of the object itself, so a reference to a link is refused even when the
    // link leads to a folder.
    if (!S_ISDIR(st.stx_mode)) return errFSNotAFolder;
    std::string child = folder == "/" ? "/" + utf8 : folder + "/" + utf8;
    // The resolved folder path plus one plain name is already canonical. A child that is a link is
    // named itself.
    return makeRefOfCanonical(child, newRef, nullptr);
}

} // extern "C"

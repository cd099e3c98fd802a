// The side store: user extended attributes, or an AppleDouble file "._name"
// where the file system refuses them (see Carbon/XForkStore.h).
#include <Carbon/XForkStore.h>

#include "FilesInternal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Keeps Finder information, the resource fork and dates beside a file's own data. Each kind has an
// attribute name and an AppleDouble entry ID, and the public reading and writing calls pass both
// to readStored or writeStored. Those try the extended attribute first and turn to the "._name"
// file when attributes are refused or, for reading, when the attribute is absent. A write that
// succeeds as an attribute also strips the same entry from the "._name" file, so that an old value
// cannot reappear later.
constexpr const char *kFinderInfoName = "user.com.apple.FinderInfo";
constexpr const char *kResourceForkName = "user.com.apple.ResourceFork";
constexpr const char *kFileDatesName = "user.x.FileDates";

// AppleDouble (version 2) entry IDs.
constexpr uint32_t kEntryResourceFork = 2;
constexpr uint32_t kEntryFileDates = 8;
constexpr uint32_t kEntryFinderInfo = 9;
constexpr uint32_t kAppleDoubleMagic = 0x00051607;
constexpr uint32_t kAppleDoubleVersion = 0x00020000;
// Magic 4, version 4, filler 16 and entry count 2 bytes. Each descriptor after it is an ID, an
// offset and a length of 4 bytes each.
constexpr size_t kHeaderSize = 26;
constexpr size_t kDescriptorSize = 12;
constexpr size_t kMaxStoreSize = size_t(1) << 30;

// Seconds between 1970-01-01 and 2000-01-01 (AppleDouble's epoch).
constexpr int64_t kSeconds1970To2000 = 946684800;

uint32_t readBE32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void putBE32(std::vector<uint8_t> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(uint8_t(v >> s));
}

// Errors that mean the attribute cannot hold the data here, so the AppleDouble file takes over.
// Others are reported to the caller.
bool refused(int error) { return error == ENOTSUP || error == EPERM || error == E2BIG || error == ENOSPC; }

// "/a/b" gives "/a/._b"; the root is treated apart so that "/b" gives "/._b" without a double
// slash.
std::string appleDoublePath(const std::string &path) {
    std::string folder = xfiles::parentPath(path);
    std::string name = xfiles::leafName(path);
    return (folder == "/" ? "/" : folder + "/") + "._" + name;
}

struct Entry {
    uint32_t id;
    std::vector<uint8_t> data;
};

// The entries of an AppleDouble file; false when there is none or it is not
// one (a malformed file counts as none).
bool readAppleDouble(const std::string &file, std::vector<Entry> &entries) {
    entries.clear();
    // Without blocking, and only a regular file: a FIFO or a device under
    // the name is no AppleDouble file.
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Checks the open descriptor, not the path, so the test applies to the very file that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    ssize_t n;
    // Reading ends once kMaxStoreSize is reached; an entry that lies beyond the bytes read then
    // fails the range check below.
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < kMaxStoreSize)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(fd);
    if (n < 0 || bytes.size() < kHeaderSize || readBE32(bytes.data()) != kAppleDoubleMagic) return false;
    // The count is the last two bytes of the header, high one first. Two entries need 26 + 2 * 12
    // = 50 bytes before any data.
    size_t count = (size_t(bytes[24]) << 8) | bytes[25];
    if (kHeaderSize + count * kDescriptorSize > bytes.size()) return false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t *d = bytes.data() + kHeaderSize + i * kDescriptorSize;
        uint32_t id = readBE32(d), offset = readBE32(d + 4), length = readBE32(d + 8);
        // Added in 64 bits, because in 32 bits an offset of 0xFFFFFFF0 plus a length of 0x20 would
        // wrap to 0x10 and pass.
        if (uint64_t(offset) + length > bytes.size()) return false;
        entries.push_back({id, std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + length)});
    }
    return true;
}

// Writes the entries (Finder information first, resource fork last), or
// removes the file when there are none. Replaced whole through a temporary
// file in the same folder.
OSErr writeAppleDouble(const std::string &file, std::vector<Entry> entries) {
    // A file that is already gone counts as removed.
    if (entries.empty()) {
        if (unlink(file.c_str()) != 0 && errno != ENOENT) return xfiles::errFromErrno(errno);
        return noErr;
    }
    // Entries other than these two share the middle rank, and the stable sort keeps their order
    // among themselves.
    auto rank = [](uint32_t id) { return id == kEntryFinderInfo ? 0 : id == kEntryResourceFork ? 2 : 1; };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry &a, const Entry &b) { return rank(a.id) < rank(b.id); });
    std::vector<uint8_t> out;
    putBE32(out, kAppleDoubleMagic);
    putBE32(out, kAppleDoubleVersion);
    const char filler[] = "Mac OS X        ";
    // Exactly 16 characters, leaving out the array's terminating null.
    out.insert(out.end(), filler, filler + 16);
    out.push_back(uint8_t(entries.size() >> 8));
    out.push_back(uint8_t(entries.size()));
    // Data starts after all the descriptors. With 32 bytes of Finder information and a resource
    // fork, the offsets are 50 and 82.
    uint32_t offset = uint32_t(kHeaderSize + entries.size() * kDescriptorSize);
    for (const Entry &e : entries) {
        putBE32(out, e.id);
        putBE32(out, offset);
        putBE32(out, uint32_t(e.data.size()));
        offset += uint32_t(e.data.size());
    }
    for (const Entry &e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());

    // The same folder means the same file system, so rename can swap the new file in with one
    // step. mkstemp writes the final name into its argument, hence the null-terminated, writable
    // copy.
    std::string temp = file + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return xfiles::errFromErrno(errno);
    // mkstemp creates the file for its owner only; this lets others read it.
    fchmod(fd, 0644);
    size_t written = 0;
    // A write may take only part of the data, so the loop goes on from where it stopped and
    // retries after a signal.
    while (written < out.size()) {
        ssize_t n = write(fd, out.data() + written, out.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += size_t(n);
    }
    // A short write counts as a failure even if errno is 0.
    int error = written == out.size() ? 0 : (errno ? errno : EIO);
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(name.data(), file.c_str()) != 0) error = errno;
    if (error) {
        // Only the temporary file is removed; the previous AppleDouble file stays as it was.
        unlink(name.data());
        return xfiles::errFromErrno(error);
    }
    return noErr;
}

// Reads one kind of stored data (empty when there is none).
OSErr readStored(const char *cpath, const char *attribute, uint32_t entryID, std::vector<uint8_t> &out) {
    out.clear();
    if (!cpath) return paramErr;
    std::string path(cpath);
    // Asks for the size, then for the data. If the value grew in between, the second call fails
    // with ERANGE and the loop starts over; if it shrank, the buffer is cut to what was read.
    for (;;) {
        ssize_t size = lgetxattr(cpath, attribute, nullptr, 0);
        if (size >= 0) {
            out.resize(size_t(size));
            // An empty value skips the second call, since a size of 0 would only ask for the
            // length again.
            ssize_t got = size ? lgetxattr(cpath, attribute, out.data(), out.size()) : 0;
            if (got < 0 && errno == ERANGE) continue; // grew meanwhile
            if (got < 0) break;
            out.resize(size_t(got));
            return noErr;
        }
        break;
    }
    // No attribute (the AppleDouble file of an item copied from another file
    // system still counts), or none possible.
    int error = errno;
    // An absent or refused attribute leads on to the AppleDouble file. If that has no such entry
    // either, the result is empty data with noErr.
    if (error != ENODATA && !refused(error)) return xfiles::errFromErrno(error);
    std::vector<Entry> entries;
    if (readAppleDouble(appleDoublePath(path), entries)) {
        for (Entry &e : entries)
            if (e.id == entryID) {
                out = std::move(e.data);
                break;
            }
    }
    return noErr;
}

// Replaces one entry, or removes it when data is null, and writes the others back. Removing the
// last entry deletes the file, and with no file and nothing to add none is created.
OSErr updateAppleDouble(const std::string &path, uint32_t entryID, const std::vector<uint8_t> *data) {
    std::string file = appleDoublePath(path);
    std::vector<Entry> entries;
    bool exists = readAppleDouble(file, entries);
    if (!exists && !data) return noErr;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry &e) { return e.id == entryID; }),
                  entries.end());
    if (data) entries.push_back({entryID, *data});
    return writeAppleDouble(file, std::move(entries));
}

// Writes one kind of stored data; null data removes it.
OSErr writeStored(const char *cpath, const char *attribute, uint32_t entryID, const std::vector<uint8_t> *data) {
    if (!cpath) return paramErr;
    std::string path(cpath);
    int result = data ? lsetxattr(cpath, attribute, data->data(), data->size(), 0) : lremovexattr(cpath, attribute);
    int error = result == 0 ? 0 : errno;
    // Removing what is not there is a success.
    if (!data && error == ENODATA) error = 0;
    // A stale entry of an AppleDouble file must not show through.
    if (error == 0) return updateAppleDouble(path, entryID, nullptr);
    if (!refused(error)) return xfiles::errFromErrno(error);
    if (data) lremovexattr(cpath, attribute); // too large for the attribute: the old value goes
    return updateAppleDouble(path, entryID, data);
}

bool allZero(const UInt8 *bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](UInt8 b) { return b == 0; });
}

// Stores a date as signed 32-bit seconds from 2000, with INT32_MIN standing for no date. 946684860
// is stored as 60, and values out of range are clamped.
void putDate(std::vector<uint8_t> &out, bool present, int64_t seconds) {
    int64_t since2000 = present ? seconds - kSeconds1970To2000 : INT32_MIN;
    since2000 = std::clamp<int64_t>(since2000, INT32_MIN, INT32_MAX);
    putBE32(out, uint32_t(int32_t(since2000)));
}

} // namespace

// The 32 bytes are zeroed first, so missing information reads as zeros, shorter data is padded and
// longer data is cut.
OSErr XFinderInfoRead(const char *path, UInt8 out[32]) {
    if (!out) return paramErr;
    std::memset(out, 0, 32);
    std::vector<uint8_t> data;
    OSErr err = readStored(path, kFinderInfoName, kEntryFinderInfo, data);
    if (err == noErr && !data.empty()) std::memcpy(out, data.data(), std::min<size_t>(data.size(), 32));
    return err;
}

OSErr XFinderInfoWrite(const char *path, const UInt8 in[32]) {
    if (!in) return paramErr;
    std::vector<uint8_t> data(in, in + 32);
    // All zeros is the same as no information, so the stored copy is removed; XFinderInfoRead then
    // gives zeros again.
    return writeStored(path, kFinderInfoName, kEntryFinderInfo, allZero(in, 32) ? nullptr : &data);
}

OSErr XResourceForkRead(const char *path, std::vector<UInt8> &out) {
    return readStored(path, kResourceForkName, kEntryResourceFork, out);
}

OSErr XResourceForkWrite(const char *path, const std::vector<UInt8> &in) {
    // An empty fork is removed, not stored; both cases read back as empty.
    return writeStored(path, kResourceForkName, kEntryResourceFork, in.empty() ? nullptr : &in);
}

OSErr XResourceForkSize(const char *path, uint64_t &size) {
    size = 0;
    if (!path) return paramErr;
    // Asks only for the attribute's length, so a large fork is not loaded; without the attribute
    // the fork is read in full and measured.
    ssize_t n = lgetxattr(path, kResourceForkName, nullptr, 0);
    if (n >= 0) {
        size = uint64_t(n);
        return noErr;
    }
    std::vector<UInt8> data;
    OSErr err = XResourceForkRead(path, data);
    size = data.size();
    return err;
}

OSErr XFileDatesRead(const char *path, XFileDates &out) {
    out = XFileDates();
    std::vector<uint8_t> data;
    OSErr err = readStored(path, kFileDatesName, kEntryFileDates, data);
    // Fewer than four 32-bit dates count as none: out keeps its defaults and the status is still
    // returned.
    if (err != noErr || data.size() < 16) return err;
    auto date = [&](size_t index, bool &has, int64_t &seconds) {
        int32_t since2000 = int32_t(readBE32(data.data() + 4 * index));
        has = since2000 != INT32_MIN;
        seconds = has ? since2000 + kSeconds1970To2000 : 0;
    };
    // The slots are creation, modification, backup and access, so backup is index 2. A stored 60
    // comes back as 946684860.
    date(0, out.hasCreate, out.create);
    date(2, out.hasBackup, out.backup);
    return noErr;
}

OSErr XFileDatesWrite(const char *path, const XFileDates &in) {
    // With neither date set, the stored entry is removed instead of being filled with empty slots.
    if (!in.hasCreate && !in.hasBackup) return writeStored(path, kFileDatesName, kEntryFileDates, nullptr);
    std::vector<uint8_t> data;
    putDate(data, in.hasCreate, in.create);
    putDate(data, false, 0); // modification: the inode's
    putDate(data, in.hasBackup, in.backup);
    putDate(data, false, 0); // access: the inode's
    return writeStored(path, kFileDatesName, kEntryFileDates, &data);
}

// Deletes the whole AppleDouble file with all its entries and leaves the attributes alone. The
// result of unlink is ignored, so a missing file does not matter.
void XForkStoreForget(const char *path) {
    if (path) unlink(appleDoublePath(path).c_str());
}

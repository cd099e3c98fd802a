// The alias record's bytes, big-endian throughout.
#include "AliasesInternal.h"

#include <cstring>

namespace xalias {

namespace {

// Turns an alias record into an 84-byte header followed by the path, name and relative path as
// plain bytes, and back again. encode checks the strings, sizes the buffer once and fills it at
// fixed offsets with the put helpers; decode reads the same offsets with the get helpers and
// touches the caller's record only after its last check. Both use the same string checks, so an
// offset or rule changed on one side has to change on the other.
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void put64(std::vector<uint8_t> &b, size_t at, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b[at + i] = uint8_t(v >> (56 - 8 * i));
}
uint16_t get16(const uint8_t *b) { return uint16_t((b[0] << 8) | b[1]); }
uint32_t get32(const uint8_t *b) {
    // The casts come before the shifts: a byte promoted to int and shifted by 24 could reach the
    // sign bit.
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
uint64_t get64(const uint8_t *b) { return (uint64_t(get32(b)) << 32) | get32(b + 4); }

void putIdentity(std::vector<uint8_t> &b, size_t at, const xfiles::Identity &id) {
    put64(b, at, id.device);
    put64(b, at + 8, id.inode);
    // Signed seconds travel as their 64-bit pattern. Without a birth time both fields are written
    // as zeros, which getIdentity insists on.
    put64(b, at + 16, id.hasBirth ? uint64_t(id.birthSeconds) : 0);
    put32(b, at + 24, id.hasBirth ? id.birthNanoseconds : 0);
}

bool getIdentity(const uint8_t *b, bool hasBirth, xfiles::Identity &id) {
    id.device = get64(b);
    id.inode = get64(b + 8);
    id.hasBirth = hasBirth;
    id.birthSeconds = int64_t(get64(b + 16));
    id.birthNanoseconds = get32(b + 24);
    if (!hasBirth) return id.birthSeconds == 0 && id.birthNanoseconds == 0;
    return id.birthNanoseconds < 1000000000u;
}

std::string leafOf(const std::string &path) {
    // Without a slash, npos + 1 wraps to 0 and the whole string comes back. "/a/b" gives "b", and
    // "/" gives an empty string, which is why decode treats the root apart.
    size_t slash = path.find_last_of('/');
    return path.substr(slash + 1);
}

bool goodPath(const std::string &path) {
    if (path.empty() || path[0] != '/' || path.size() > kMaxPathLength) return false;
    if (path.find('\0') != std::string::npos) return false;
    return path == "/" || path.back() != '/';
}

bool goodName(const std::string &name) {
    return !name.empty() && name.size() <= kMaxNameLength && name.find('\0') == std::string::npos &&
           (name == "/" || name.find('/') == std::string::npos);
}

bool goodRelative(const std::string &relative) {
    return !relative.empty() && relative.size() <= kMaxPathLength && relative[0] != '/' &&
           relative.find('\0') == std::string::npos;
}

} // namespace

bool encode(const Record &r, std::vector<uint8_t> &out) {
    if (!goodPath(r.path) || !goodName(r.name)) return false;
    if (r.hasRelative && !goodRelative(r.relative)) return false;
    size_t relative = r.hasRelative ? r.relative.size() : 0;
    // With the length limits already checked, the total is at most 84 + 4095 + 255 + 4095 = 8529,
    // so it and the three lengths fit their 16-bit fields.
    size_t total = kFixedSize + r.path.size() + r.name.size() + relative;
    if (total > kMaxRecordSize) return false;
    out.assign(total, 0);
    uint16_t flags = (r.isFolder ? kFlagFolder : 0) | (r.target.hasBirth ? kFlagTargetBirth : 0) |
                     (r.parent.hasBirth ? kFlagParentBirth : 0) | (r.hasRelative ? kFlagRelative : 0) |
                     (r.namesLink ? kFlagNamesLink : 0);
    put32(out, 0, r.userType);
    put16(out, 4, uint16_t(total));
    put16(out, 6, kVersion);
    put16(out, 8, flags);
    put16(out, 10, uint16_t(r.path.size()));
    put16(out, 12, uint16_t(r.name.size()));
    put16(out, 14, uint16_t(relative));
    put32(out, 16, r.fileSystemType);
    put64(out, 20, r.fileSystemID);
    putIdentity(out, 28, r.target);
    putIdentity(out, 56, r.parent);
    size_t at = kFixedSize;
    std::memcpy(out.data() + at, r.path.data(), r.path.size());
    at += r.path.size();
    std::memcpy(out.data() + at, r.name.data(), r.name.size());
    at += r.name.size();
    if (relative) std::memcpy(out.data() + at, r.relative.data(), relative);
    return true;
}

bool decode(const uint8_t *b, size_t size, Record &r) {
    if (!b || size < kFixedSize || size > kMaxRecordSize) return false;
    size_t total = get16(b + 4);
    // The block may be longer than the record, as a handle's can be; bytes after total are
    // ignored.
    if (total < kFixedSize || total > size) return false;
    if (get16(b + 6) != kVersion) return false;
    uint16_t flags = get16(b + 8);
    if (flags & ~kKnownFlags) return false;
    size_t pathLength = get16(b + 10), nameLength = get16(b + 12), relativeLength = get16(b + 14);
    // This sum keeps the text reads below inside the block: the three lengths must fill the record
    // exactly, and total is already known not to exceed size.
    if (kFixedSize + pathLength + nameLength + relativeLength != total) return false;
    if (bool(flags & kFlagRelative) != (relativeLength != 0)) return false;

    // Filled on the side, so that a record refused halfway leaves r as it was.
    Record out;
    out.userType = get32(b);
    out.isFolder = flags & kFlagFolder;
    out.namesLink = flags & kFlagNamesLink;
    out.fileSystemType = get32(b + 16);
    out.fileSystemID = get64(b + 20);
    if (!getIdentity(b + 28, flags & kFlagTargetBirth, out.target)) return false;
    if (!getIdentity(b + 56, flags & kFlagParentBirth, out.parent)) return false;
    const char *text = reinterpret_cast<const char *>(b + kFixedSize);
    out.path.assign(text, pathLength);
    out.name.assign(text + pathLength, nameLength);
    out.hasRelative = relativeLength != 0;
    if (out.hasRelative) out.relative.assign(text + pathLength + nameLength, relativeLength);
    if (!goodPath(out.path) || !goodName(out.name)) return false;
    // The name is stored separately but must agree with the path, so the two cannot contradict
    // each other after a read.
    if (out.name != (out.path == "/" ? std::string("/") : leafOf(out.path))) return false;
    if (out.hasRelative && !goodRelative(out.relative)) return false;
    r = std::move(out);
    return true;
}

} // namespace xalias

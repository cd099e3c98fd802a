// The Alias Manager: making, resolving and updating alias records, and alias
// files. The record's bytes are in AliasesRecord.cpp.
#include "AliasesInternal.h"

#include <Carbon/Aliases.h>
#include <Carbon/MacMemory.h>
#include <Carbon/XForkStore.h>
#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using xalias::Record;
using xfiles::Identity;

namespace {

// Splits an absolute path at its slashes. The scan starts after the leading slash and skips empty
// parts, so "/a//b/" gives a and b, and "/" gives an empty list.
std::vector<std::string> componentsOf(const std::string &path) {
    std::vector<std::string> parts;
    size_t at = 1;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// The path of target relative to folder, both canonical.
std::string relativePath(const std::string &folder, const std::string &target) {
    // The shared leading components are dropped, each folder component left over becomes "..", and
    // the rest of the target follows. From /a/b/c to /a/d/e one component is shared, which gives
    // "../../d/e"; equal paths give ".".
    auto from = componentsOf(folder), to = componentsOf(target);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common])
        ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i)
        out += out.empty() ? ".." : "/..";
    for (size_t i = common; i < to.size(); ++i)
        out += (out.empty() ? "" : "/") + to[i];
    return out.empty() ? "." : out;
}

// The root already ends in a slash, so it is handled apart to avoid "//name".
std::string joined(const std::string &folder, const std::string &name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The file system's type and id of a path (a link's folder for a link).
void fileSystemOf(const std::string &path, uint32_t &type, uint64_t &id) {
    struct statfs fs;
    type = 0;
    id = 0;
    // On failure both values stay 0, and followRenumberedDevice takes an id of 0 as unknown.
    if (statfs(path.c_str(), &fs) != 0) return;
    type = uint32_t(fs.f_type);
    uint32_t words[2];
    static_assert(sizeof(fs.f_fsid) == sizeof(words), "fsid is two words");
    std::memcpy(words, &fs.f_fsid, sizeof(words));
    id = (uint64_t(words[0]) << 32) | words[1];
}

// Gathers what resolveRecord can later search by: path, identity, parent identity, file system id
// and, when fromFile is given, a relative path. The bytes are meant for the caller only when noErr
// is returned.
OSErr makeRecord(const FSRef *fromFile, const FSRef *target, uint32_t userType, std::vector<uint8_t> &bytes) {
    if (!target) return paramErr;
    Record r;
    struct statx st;
    if (OSStatus err = xfiles::resolve(target, r.path, st); err != noErr) return OSErr(err);
    r.userType = userType;
    r.target = xfiles::identityOf(st);
    r.isFolder = S_ISDIR(st.stx_mode);
    r.namesLink = S_ISLNK(st.stx_mode);
    r.name = xfiles::leafName(r.path);
    // The root has no folder above it, so it serves as its own parent.
    std::string parent = r.path == "/" ? "/" : xfiles::parentPath(r.path);
    struct statx pst;
    if (OSErr err = xfiles::statPath(parent, pst); err != noErr) return err;
    r.parent = xfiles::identityOf(pst);
    // statfs follows symbolic links and would describe the file system of the link's destination,
    // so a link is looked up through the folder that holds it.
    fileSystemOf(r.namesLink ? parent : r.path, r.fileSystemType, r.fileSystemID);
    if (fromFile) {
        std::string from;
        if (OSStatus err = xfiles::pathOf(fromFile, from); err != noErr) return OSErr(err);
        r.hasRelative = true;
        // The relative path starts at the folder holding fromFile, not at fromFile itself;
        // resolveRecord must join it to the same folder.
        r.relative = relativePath(from == "/" ? "/" : xfiles::parentPath(from), r.path);
    }
    if (r.path.size() > xalias::kMaxPathLength || r.name.size() > xalias::kMaxNameLength) return pathTooLongErr;
    if (!xalias::encode(r, bytes)) return pathTooLongErr;
    return noErr;
}

// A null handle, an emptied one and one without bytes all count as no record. The length given to
// decode is the handle's real size, not the size field inside the record.
bool readRecord(AliasHandle alias, Record &r) {
    if (!alias || !*alias) return false;
    Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
    if (size <= 0) return false;
    return xalias::decode(reinterpret_cast<const uint8_t *>(*alias), size_t(size), r);
}

// A device that was numbered anew keeps its file system's id: the record's
// identity is moved onto the device that now holds that file system.
void followRenumberedDevice(const Record &r, Identity &target, Identity &parent) {
    if (!r.fileSystemID) return;
    std::string folder = r.path == "/" ? "/" : xfiles::parentPath(r.path);
    struct statx st;
    // The item or its folders may be gone, so this climbs to the nearest ancestor that still
    // exists. The root ends the loop at the latest.
    while (folder != "/" && xfiles::statPath(folder, st) != noErr)
        folder = xfiles::parentPath(folder);
    if (xfiles::statPath(folder, st) != noErr) return;
    uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    uint32_t type;
    uint64_t id;
    fileSystemOf(folder, type, id);
    // A different file system id means another volume now sits at that path, and the stored device
    // number must stay as it is. The same id on the same device needs no change.
    if (id != r.fileSystemID || device == target.device) return;
    // The parent is compared with the target's old device number, so this must come before the
    // target is changed. If both were on device 5 and the file system is now on 9, both become 9;
    // a parent on another device is left alone.
    if (parent.device == target.device) parent.device = device;
    target.device = device;
}

OSErr refAt(const std::string &path, bool namesLink, FSRef *out) {
    return OSErr(xfiles::makeRef(path.c_str(), !namesLink, out, nullptr));
}

// Tries the strongest evidence first and returns at the first hit, so a moved item is preferred
// over a different one now at its old path. changed is set only on success and tells the caller
// that the record no longer describes the target exactly; the record itself is not rewritten.
OSErr resolveRecord(const Record &r, const FSRef *fromFile, FSRef *target, bool &changed) {
    Identity id = r.target, parentID = r.parent;
    followRenumberedDevice(r, id, parentID);
    struct statx st;

    // 1. By identity: at the stored path, where this process last saw it, or
    // found by the bounded search.
    if (xfiles::statPath(r.path, st) == noErr && xfiles::sameObject(xfiles::identityOf(st), id)) {
        // Found in place, the record is out of date only if followRenumberedDevice had to replace
        // the device number.
        changed = id.device != r.target.device;
        return OSErr(xfiles::makeRefOfCanonical(r.path, target, nullptr));
    }
    FSRef probe;
    xfiles::refOfIdentity(id, r.namesLink, std::string(), &probe); // the path table only
    std::string found;
    // The search on disk runs only when the path table gives no item that still resolves.
    if (xfiles::resolve(&probe, found, st) == noErr || xfiles::searchMoved(r.path, id, found, st)) {
        changed = true;
        return OSErr(xfiles::makeRefOfCanonical(found, target, nullptr));
    }
    // 2. By the stored path.
    if (refAt(r.path, r.namesLink, target) == noErr) {
        changed = true;
        return noErr;
    }
    // 3. By the parent's identity and the name.
    if (r.path != "/") {
        // This helps when the folder was moved or renamed and the item inside was replaced: the
        // folder is found by identity, the item by its old name. The root has no such folder and
        // skips the step.
        xfiles::refOfIdentity(parentID, false, xfiles::parentPath(r.path), &probe);
        std::string folder;
        if (xfiles::resolve(&probe, folder, st) == noErr && S_ISDIR(st.stx_mode) &&
            xfiles::makeRefOfCanonical(joined(folder, r.name), target, nullptr) == noErr) {
            changed = true;
            return noErr;
        }
    }
    // 4. Relative to the file the record was made for.
    if (fromFile && r.hasRelative) {
        std::string from;
        if (xfiles::pathOf(fromFile, from) == noErr) {
            std::string folder = from == "/" ? "/" : xfiles::parentPath(from);
            // The relative path can contain "..", so the joined path is not canonical and goes
            // through refAt. With fromFile now at /new/docs/a and "../img/p" stored, it looks up
            // /new/docs/../img/p. This serves a tree that was copied or moved as a whole.
            if (refAt(joined(folder, r.relative), r.namesLink, target) == noErr) {
                changed = true;
                return noErr;
            }
        }
    }
    return fnfErr;
}

// PtrToHand copies the bytes into a new handle, which the caller then owns. *out is written only
// on success.
OSErr newHandleWith(const std::vector<uint8_t> &bytes, AliasHandle *out) {
    Handle h = nullptr;
    OSErr err = PtrToHand(bytes.data(), &h, long(bytes.size()));
    if (err != noErr) return err;
    if (!h) return memFullErr;
    *out = reinterpret_cast<AliasHandle>(h);
    return noErr;
}

uint32_t be32(const UInt8 *b) {
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// Link is a symbolic link, followed by the file system; RecordFile is a regular file flagged as an
// alias, whose data fork holds a record.
enum class AliasKind { None, Link, RecordFile };

AliasKind kindOf(const std::string &path, const struct statx &st) {
    if (S_ISLNK(st.stx_mode)) return AliasKind::Link;
    if (!S_ISREG(st.stx_mode)) return AliasKind::None;
    UInt8 info[32];
    // Finder information that cannot be read makes the file an ordinary one instead of failing the
    // call.
    if (XFinderInfoRead(path.c_str(), info) != noErr) return AliasKind::None;
    return (XFinderInfoFlags(info) & kIsAlias) ? AliasKind::RecordFile : AliasKind::None;
}

// The record in an alias file's data fork: a regular file, not followed
// through a link, opened without blocking, at most one record long.
OSErr readAliasFile(const std::string &path, Record &r) {
    // The item may have been replaced since kindOf looked at it. O_NOFOLLOW refuses a link,
    // O_NONBLOCK keeps a FIFO from hanging the open, and fstat below checks the type of what was
    // really opened.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return xfiles::errFromErrno(errno);
    struct stat st;
    std::vector<uint8_t> bytes;
    OSErr err = noErr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        err = paramErr;
    else if (st.st_size < off_t(xalias::kFixedSize) || st.st_size > off_t(xalias::kMaxRecordSize))
        err = paramErr;
    if (err == noErr) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            // A read interrupted by a signal is repeated. End of file or another error leaves the
            // loop early, and the count check below turns that into ioErr, for instance when the
            // file shrank after fstat.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        if (done != bytes.size()) err = ioErr;
    }
    close(fd);
    if (err != noErr) return err;
    return xalias::decode(bytes.data(), bytes.size(), r) ? OSErr(noErr) : OSErr(paramErr);
}

// A name that is not valid UTF-8, or is longer than the 255 UTF-16 units the structure holds,
// comes out empty and is never cut short.
void setName(HFSUniStr255 *out, const std::string &utf8) {
    out->length = 0;
    rt::Owned<CFStringRef> s(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                                     CFIndex(utf8.size()), kCFStringEncodingUTF8, false));
    if (!s) return;
    CFIndex length = CFStringGetLength(s.get());
    if (length <= 255) {
        CFStringGetCharacters(s.get(), CFRangeMake(0, length), out->unicode);
        out->length = UInt16(length);
    }
}

} // namespace

extern "C" {

// *inAlias is null after any failure past the first check. A new record gets user type 0; a null
// target is refused by makeRecord.
OSErr FSNewAlias(const FSRef *fromFile, const FSRef *target, AliasHandle *inAlias) {
    if (!inAlias) return paramErr;
    *inAlias = nullptr;
    std::vector<uint8_t> bytes;
    if (OSErr err = makeRecord(fromFile, target, 0, bytes); err != noErr) return err;
    return newHandleWith(bytes, inAlias);
}

OSErr FSNewAliasMinimal(const FSRef *target, AliasHandle *inAlias) { return FSNewAlias(nullptr, target, inAlias); }

// Builds a complete new record first, carrying over the user type, and touches the handle only if
// the bytes differ. A target that cannot be resolved therefore leaves the old record intact.
OSErr FSUpdateAlias(const FSRef *fromFile, const FSRef *target, AliasHandle alias, Boolean *wasChanged) {
    if (wasChanged) *wasChanged = false;
    if (!alias || !*alias) return paramErr;
    std::vector<uint8_t> bytes;
    if (OSErr err = makeRecord(fromFile, target, GetAliasUserType(alias), bytes); err != noErr) return err;
    Handle h = reinterpret_cast<Handle>(alias);
    Size size = GetHandleSize(h);
    if (size_t(size) == bytes.size() && std::memcmp(*h, bytes.data(), bytes.size()) == 0) return noErr;
    SetHandleSize(h, Size(bytes.size()));
    // SetHandleSize returns nothing, so its result is asked from MemError before copying. Resizing
    // can move the block, which is why *h is read again below and no earlier pointer may be kept.
    if (OSErr err = MemError(); err != noErr) return err;
    std::memcpy(*h, bytes.data(), bytes.size());
    if (wasChanged) *wasChanged = true;
    return noErr;
}

OSErr FSResolveAlias(const FSRef *fromFile, AliasHandle alias, FSRef *target, Boolean *wasChanged) {
    return FSResolveAliasWithMountFlags(fromFile, alias, target, wasChanged, 0);
}

// The mount flags are ignored. A true *wasChanged is only a hint: the record is left as it was,
// and FSUpdateAlias is what rewrites it.
OSErr FSResolveAliasWithMountFlags(const FSRef *fromFile, AliasHandle inAlias, FSRef *target, Boolean *wasChanged,
                                   unsigned long) {
    if (wasChanged) *wasChanged = false;
    if (!inAlias || !target) return paramErr;
    Record r;
    if (!readRecord(inAlias, r)) return paramErr;
    bool changed = false;
    OSErr err = resolveRecord(r, fromFile, target, changed);
    if (err == noErr && wasChanged) *wasChanged = changed;
    return err;
}

OSErr FSResolveAliasFile(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder, Boolean *wasAliased) {
    return FSResolveAliasFileWithMountFlags(theRef, resolveAliasChains, targetIsFolder, wasAliased, 0);
}

OSErr FSResolveAliasFileWithMountFlags(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder,
                                       Boolean *wasAliased, unsigned long) {
    if (!theRef || !targetIsFolder || !wasAliased) return paramErr;
    *wasAliased = false;
    *targetIsFolder = false;
    // The walk uses a copy, so *theRef keeps its old value when any step fails.
    FSRef current = *theRef;
    for (int hop = 0;; ++hop) {
        std::string path;
        struct statx st;
        if (OSStatus err = xfiles::resolve(&current, path, st); err != noErr) return OSErr(err);
        AliasKind kind = kindOf(path, st);
        // The first alias is always followed, later ones only on request. If A is an alias to
        // alias B, which names file C, the result is B without resolveAliasChains and C with it.
        bool done = kind == AliasKind::None || (hop > 0 && !resolveAliasChains);
        if (done) {
            *theRef = current;
            *targetIsFolder = S_ISDIR(st.stx_mode);
            return noErr;
        }
        // This ends alias files that point at each other in a circle. Up to kXAliasChainLimit hops
        // are made; if the item reached is still an alias to be followed, the answer is fnfErr.
        if (hop >= kXAliasChainLimit) return fnfErr;
        FSRef next;
        if (kind == AliasKind::Link) {
            // The whole chain of links at once; a dangling link finds nothing.
            OSStatus err = xfiles::makeRef(path.c_str(), true, &next, nullptr);
            if (err != noErr) return OSErr(err);
        } else {
            Record r;
            if (OSErr err = readAliasFile(path, r); err != noErr) return err;
            bool changed = false;
            // The alias file itself serves as fromFile, so a relative path in its record is taken
            // from the folder where the alias file lies now.
            if (OSErr err = resolveRecord(r, &current, &next, changed); err != noErr) return err;
        }
        *wasAliased = true;
        current = next;
    }
}

// Both flags describe the item itself, without resolving it: a symbolic link to a folder is an
// alias and not a folder.
OSErr FSIsAliasFile(const FSRef *fileRef, Boolean *aliasFileFlag, Boolean *folderFlag) {
    if (!fileRef || !aliasFileFlag || !folderFlag) return paramErr;
    *aliasFileFlag = false;
    *folderFlag = false;
    std::string path;
    struct statx st;
    if (OSStatus err = xfiles::resolve(fileRef, path, st); err != noErr) return OSErr(err);
    *aliasFileFlag = kindOf(path, st) != AliasKind::None;
    *folderFlag = S_ISDIR(st.stx_mode);
    return noErr;
}

Size GetAliasSizeFromPtr(const AliasRecord *alias) {
    if (!alias) return 0;
    // The size is stored as two bytes, high byte first, whatever the host's order: 0x01 0x2C gives
    // 300.
    return Size((alias->aliasSizeBytes[0] << 8) | alias->aliasSizeBytes[1]);
}

Size GetAliasSize(AliasHandle alias) { return alias ? GetAliasSizeFromPtr(*alias) : 0; }

OSType GetAliasUserTypeFromPtr(const AliasRecord *alias) { return alias ? be32(alias->userTypeBytes) : 0; }

OSType GetAliasUserType(AliasHandle alias) { return alias ? GetAliasUserTypeFromPtr(*alias) : 0; }

void SetAliasUserTypeWithPtr(AliasPtr alias, OSType userType) {
    if (!alias) return;
    // Writes the high byte first, matching be32: 0x54455854 is stored as 54 45 58 54. The record
    // changes in place and keeps its size.
    for (int i = 0; i < 4; ++i)
        alias->userTypeBytes[i] = UInt8(userType >> (24 - 8 * i));
}

void SetAliasUserType(AliasHandle alias, OSType userType) {
    if (alias) SetAliasUserTypeWithPtr(*alias, userType);
}

// Answers from the stored record alone, without looking for the target, so it also works when the
// target is gone and may give an outdated path. Each output may be null.
OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255 *targetName, HFSUniStr255 *volumeName,
                         CFStringRef *pathString, FSAliasInfoBitmap *whichInfo, FSAliasInfo *info) {
    if (pathString) *pathString = nullptr;
    if (whichInfo) *whichInfo = kFSAliasInfoNone;
    Record r;
    if (!readRecord(inAlias, r)) return paramErr;
    if (targetName) setName(targetName, r.name);
    // The record's volume name is not reported; the caller gets an empty one.
    if (volumeName) volumeName->length = 0;
    if (pathString) {
        *pathString = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(r.path.data()),
                                              CFIndex(r.path.size()), kCFStringEncodingUTF8, false);
        // The path's bytes could not be made into a string, for instance because they are not
        // valid UTF-8. targetName has been filled by then, but info has not.
        if (!*pathString) return paramErr;
    }
    if (info) {
        info->isDirectory = r.isFolder;
        info->nodeID = UInt32(r.target.inode);
        info->parentDirID = UInt32(r.parent.inode);
        // The bitmap names the fields that were really filled, so it stays kFSAliasInfoNone when
        // the caller passes no info.
        if (whichInfo) *whichInfo = kFSAliasInfoIsDirectory | kFSAliasInfoIDs;
    }
    return noErr;
}

} // extern "C"

// The side store of the Finder information, the resource fork and the dates
// that POSIX file systems do not keep, in the forms the original platform
// uses on file systems without them.
//
// The rule:
//   1. The store is the item's extended attributes in the user namespace:
//        "user.com.apple.FinderInfo"    32 bytes: 16 Finder + 16 extended
//                                       Finder information, big-endian fields
//        "user.com.apple.ResourceFork"  the resource fork's bytes
//        "user.x.FileDates"             16 bytes: creation, modification,
//                                       backup and access dates, big-endian
//                                       signed seconds since 2000-01-01 UTC
//                                       (AppleDouble's File Dates entry);
//                                       only creation and backup are used
//   2. Where the file system refuses user extended attributes (ENOTSUP, and
//      EPERM for symbolic links, which cannot carry them), an AppleDouble file
//      "._<name>" beside the item holds the same data (version 2, entries 9
//      Finder information, 8 File Dates, 2 resource fork).
// Reading takes the attribute when it exists, else the AppleDouble entry
// when the file exists, else "absent" (all-zero Finder information, an empty
// resource fork, no dates). Writing all-zero Finder information, an empty
// resource fork or no dates removes the attribute (or the entry; an
// AppleDouble file left with no entries is removed).
//
// Paths are POSIX paths of the item itself; a symbolic link is never
// followed. Results are noErr, fnfErr (no such item), permErr, or ioErr.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFBase.h>

#include <cstdint>
#include <string>
#include <vector>

X_EXPORT OSErr XFinderInfoRead(const char *path, UInt8 out[32]);
X_EXPORT OSErr XFinderInfoWrite(const char *path, const UInt8 in[32]);
// Missing resource fork: noErr and an empty vector.
X_EXPORT OSErr XResourceForkRead(const char *path, std::vector<UInt8> &out);
X_EXPORT OSErr XResourceForkWrite(const char *path, const std::vector<UInt8> &in);
// The size of the resource fork (0 when there is none).
X_EXPORT OSErr XResourceForkSize(const char *path, uint64_t &size);

// Kept dates, in seconds since 1970-01-01 UTC; present false when none is kept.
struct X_EXPORT XFileDates {
    bool hasCreate = false;
    int64_t create = 0;
    bool hasBackup = false;
    int64_t backup = 0;
};
X_EXPORT OSErr XFileDatesRead(const char *path, XFileDates &out);
X_EXPORT OSErr XFileDatesWrite(const char *path, const XFileDates &in);

// Removes the stored data of an item (attributes go with the item; this is
// for the AppleDouble file after the item itself was deleted).
X_EXPORT void XForkStoreForget(const char *path);

// Fields of a 16-byte Finder information as stored (big-endian).
inline OSType XFinderInfoFileType(const UInt8 *info) {
    return (OSType(info[0]) << 24) | (OSType(info[1]) << 16) | (OSType(info[2]) << 8) | OSType(info[3]);
}
inline OSType XFinderInfoCreator(const UInt8 *info) { return XFinderInfoFileType(info + 4); }
inline UInt16 XFinderInfoFlags(const UInt8 *info) { return UInt16((info[8] << 8) | info[9]); }
inline void XFinderInfoSetFileType(UInt8 *info, OSType type) {
    for (int i = 0; i < 4; ++i)
        info[i] = UInt8(type >> (24 - 8 * i));
}
inline void XFinderInfoSetCreator(UInt8 *info, OSType creator) { XFinderInfoSetFileType(info + 4, creator); }
inline void XFinderInfoSetFlags(UInt8 *info, UInt16 flags) {
    info[8] = UInt8(flags >> 8);
    info[9] = UInt8(flags);
}

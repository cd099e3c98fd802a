// The Alias Manager: records that find a file-system object again after it
// was moved or renamed, and alias files. docs/aliases.md has the record's
// layout.
//
// A record carries the target's identity (device, inode, birth time, as an
// FSRef does), the identity of its file system, its full path, its parent
// folder's identity and its name, and, when made relative to a file, the
// target's path relative to that file's folder. All of it is big-endian and
// self-contained: records may be stored in preference files and documents
// and read on another run.
//
// Resolution, in this order:
//   1. by identity: where the path table or the stored path says, else by
//      the bounded search by identity that FSRef resolution does;
//   2. by the stored full path (an object there is taken as the target);
//   3. by the parent's identity and the stored name;
//   4. for a relative record and a fromFile: by the relative path from
//      fromFile's folder.
// wasChanged is true when the target was not found by identity at the
// stored path (the record no longer describes it; FSUpdateAlias brings it
// up to date). Nothing is ever mounted and the user is never asked: the
// mount flags are accepted and ignored.
//
// Records read from outside (preference files, documents, alias files) are
// checked strictly before use: version, flags, lengths, the size in the
// header against the bytes at hand (at most 65535), an absolute path without
// NUL whose last component is the stored name. A malformed record gives
// paramErr and is never resolved.
//
// Alias files: a symbolic link, or a regular file whose Finder flags have
// kIsAlias and whose data fork holds an alias record (at most 65535 bytes).
#pragma once

#include <Carbon/Files.h>

#pragma pack(push, 2)

// The header of a record; the rest of it is private. The fields are
// big-endian bytes: read them with GetAliasUserType and GetAliasSize.
struct X_EXPORT AliasRecord {
    UInt8 userTypeBytes[4];
    UInt8 aliasSizeBytes[2];
};
typedef struct AliasRecord AliasRecord;
typedef AliasRecord *AliasPtr;
typedef AliasPtr *AliasHandle;

#pragma pack(pop)

// Mount flags of the resolving calls (accepted, nothing is mounted).
enum : unsigned long {
    kResolveAliasFileNoUI = 0x00000001,
    kResolveAliasTryFileIDFirst = 0x00000002,
};

// The longest chain of alias files that FSResolveAliasFile follows.
enum : int { kXAliasChainLimit = 16 };

// What FSCopyAliasInfo answers.
typedef UInt32 FSAliasInfoBitmap;
enum : FSAliasInfoBitmap {
    kFSAliasInfoNone = 0x00000000,
    kFSAliasInfoIsDirectory = 0x00000010,
    kFSAliasInfoIDs = 0x00000040,
};

struct X_EXPORT FSAliasInfo {
    Boolean isDirectory;
    UInt32 nodeID;      // the target's inode cut to 32 bits
    UInt32 parentDirID; // the parent's inode cut to 32 bits
};
typedef struct FSAliasInfo FSAliasInfo;

CF_EXTERN_C_BEGIN

// A new record of target in *inAlias (a new handle; dispose of it with
// DisposeHandle). fromFile, when not null, makes the record relative too.
// paramErr for null arguments, fnfErr when an object is gone,
// pathTooLongErr for a path the record cannot hold.
CF_EXPORT OSErr FSNewAlias(const FSRef *fromFile, const FSRef *target, AliasHandle *inAlias);
// The same without a relative part.
CF_EXPORT OSErr FSNewAliasMinimal(const FSRef *target, AliasHandle *inAlias);
// Makes alias describe target (the user type is kept); wasChanged, when
// given, tells whether the record's bytes changed.
CF_EXPORT OSErr FSUpdateAlias(const FSRef *fromFile, const FSRef *target, AliasHandle alias, Boolean *wasChanged);

// The object the record names (see above). fnfErr when none is found,
// paramErr for null arguments or a malformed record. wasChanged may be null.
CF_EXPORT OSErr FSResolveAlias(const FSRef *fromFile, AliasHandle alias, FSRef *target, Boolean *wasChanged);
CF_EXPORT OSErr FSResolveAliasWithMountFlags(const FSRef *fromFile, AliasHandle inAlias, FSRef *target,
                                             Boolean *wasChanged, unsigned long mountFlags);

// When theRef is an alias file, replaces it by its target (and, with
// resolveAliasChains, the target's target while that is an alias file, up
// to kXAliasChainLimit files; beyond that fnfErr); otherwise theRef stays.
// targetIsFolder and wasAliased are required, as on the original platform.
CF_EXPORT OSErr FSResolveAliasFile(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder,
                                   Boolean *wasAliased);
CF_EXPORT OSErr FSResolveAliasFileWithMountFlags(FSRef *theRef, Boolean resolveAliasChains, Boolean *targetIsFolder,
                                                 Boolean *wasAliased, unsigned long mountFlags);
// Whether the object is an alias file, and whether it is a folder.
CF_EXPORT OSErr FSIsAliasFile(const FSRef *fileRef, Boolean *aliasFileFlag, Boolean *folderFlag);

// The whole record's size from its header (0 for null); the handle may be
// larger.
CF_EXPORT Size GetAliasSize(AliasHandle alias);
CF_EXPORT Size GetAliasSizeFromPtr(const AliasRecord *alias);
CF_EXPORT OSType GetAliasUserType(AliasHandle alias);
CF_EXPORT OSType GetAliasUserTypeFromPtr(const AliasRecord *alias);
CF_EXPORT void SetAliasUserType(AliasHandle alias, OSType userType);
CF_EXPORT void SetAliasUserTypeWithPtr(AliasPtr alias, OSType userType);

// What the record says, without resolving it: the target's name, the name of
// the folder its file system is mounted on (empty when the record does not
// say), its stored full path (an owned string) and, per whichInfo, whether it
// is a folder and its IDs. Each output may be null. paramErr for a malformed
// record.
CF_EXPORT OSStatus FSCopyAliasInfo(AliasHandle inAlias, HFSUniStr255 *targetName, HFSUniStr255 *volumeName,
                                   CFStringRef *pathString, FSAliasInfoBitmap *whichInfo, FSAliasInfo *info);

CF_EXTERN_C_END

// The File Manager's references and catalog information on a POSIX file
// system.
//
// FSRef. An FSRef names one existing object by its identity: the device and
// inode numbers (and the birth time where the file system reports one, so a
// reused inode number is not mistaken for the old object). Its 80 bytes are
// self-contained and may be copied, stored and sent like any other value; they
// are never to be compared byte by byte (use FSCompareFSRefs). Layout:
//
//   0  magic 'XFR1'              4
//   4  flags                     2   names a link itself / whole path in
//                                    the hint / birth time present / the
//                                    birth time is a bound / folder / not
//                                    a folder
//   6  hint length               2
//   8  device                    8
//  16  inode                     8
//  24  birth time (s, ns)        8+4
//  36  path hint                44   the path when it fits, else empty
//
// The path of a reference is found again, in this order: the path last seen
// for that identity in this process (a process-wide table kept by every call
// that makes or resolves a reference), the path hint, and, when the object is
// no longer at either (it was renamed or moved), a search by identity below
// the nearest still-existing folder of its old path and of that folder's
// parent, a few levels deep. Paths are canonical: symbolic links in the
// folders are resolved; the leaf is too unless the reference was made with
// kFSPathMakeRefDoNotFollowLeafSymlink (or through FSMakeFSRefUnicode, which
// names the directory entry itself).
//
// Names (HFSUniStr255) are the UTF-16 form of the POSIX name. A name of 0
// units is errFSMissingName, of more than 255 units errFSNameTooLong; names
// holding "/" or NUL, and "." and "..", are bdNamErr (they name no child).
//
// FSCatalogInfo. Node IDs are inode numbers cut to 32 bits (the root folder's
// parent ID is 1); volume reference numbers are small negative numbers, one
// per device, handed out from -100 downwards in the order devices are met
// (the root file system's first). Dates are the inode's: creation = birth
// time (or the modification time where there is none), content modification
// = mtime, attribute modification = ctime, access = atime; creation and
// backup dates that were set are kept in the side store (Carbon/XForkStore.h)
// and win over the inode's. finderInfo and extFinderInfo hold the 32 bytes of
// the side store's Finder information exactly as stored: big-endian fields,
// the layout of FileInfo/FolderInfo and ExtendedFileInfo/ExtendedFolderInfo
// (so the label colour is bits 1-3 of byte 9). rsrcLogicalSize is the size of
// the side store's resource fork. permissions[] is an FSPermissionInfo
// (owner, group, then mode in its low 16 bits of the third word's memory
// layout; see FSPermissionInfo).
//
// FSSpec and the HFS path style are not offered; FSGetCatalogInfo refuses a
// non-null FSSpec output with unimpErr.
#pragma once

#include <Runtime/XExport.h>

#include <Carbon/TextCommon.h>
#include <CoreFoundation/CFURL.h>

#pragma pack(push, 2)

struct X_EXPORT FSRef {
    UInt8 hidden[80];
};
typedef struct FSRef FSRef;
typedef FSRef *FSRefPtr;
static_assert(sizeof(FSRef) == 80, "FSRef is 80 bytes");

typedef SInt16 FSVolumeRefNum;

struct X_EXPORT HFSUniStr255 {
    UInt16 length;
    UniChar unicode[255];
};
typedef struct HFSUniStr255 HFSUniStr255;
typedef const HFSUniStr255 *ConstHFSUniStr255Param;
static_assert(sizeof(HFSUniStr255) == 512, "HFSUniStr255 is 512 bytes");

// Seconds since 1904-01-01 00:00 UTC (48 bits) and 1/65536 s.
struct X_EXPORT UTCDateTime {
    UInt16 highSeconds;
    UInt32 lowSeconds;
    UInt16 fraction;
};
typedef struct UTCDateTime UTCDateTime;
static_assert(sizeof(UTCDateTime) == 8, "UTCDateTime is 8 bytes");

// QuickDraw's point and rectangle, defined once for whichever header comes first.
#ifndef X_QUICKDRAW_POINT_RECT
#define X_QUICKDRAW_POINT_RECT
struct X_EXPORT Point {
    SInt16 v;
    SInt16 h;
};
typedef struct Point Point;

struct X_EXPORT Rect {
    SInt16 top;
    SInt16 left;
    SInt16 bottom;
    SInt16 right;
};
typedef struct Rect Rect;
#endif

// The Finder information (16 bytes) of a file and of a folder.
struct X_EXPORT FileInfo {
    OSType fileType;
    OSType fileCreator;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};
typedef struct FileInfo FileInfo;

struct X_EXPORT FolderInfo {
    Rect windowBounds;
    UInt16 finderFlags;
    Point location;
    UInt16 reservedField;
};
typedef struct FolderInfo FolderInfo;

// The extended Finder information (16 bytes).
struct X_EXPORT ExtendedFileInfo {
    SInt16 reserved1[4];
    UInt16 extendedFinderFlags;
    SInt16 reserved2;
    SInt32 putAwayFolderID;
};
typedef struct ExtendedFileInfo ExtendedFileInfo;

struct X_EXPORT ExtendedFolderInfo {
    Point scrollPosition;
    SInt32 reserved1;
    UInt16 extendedFinderFlags;
    SInt16 reserved2;
    SInt32 putAwayFolderID;
};
typedef struct ExtendedFolderInfo ExtendedFolderInfo;

// The classic names of the same records.
struct X_EXPORT FInfo {
    OSType fdType;
    OSType fdCreator;
    UInt16 fdFlags;
    Point fdLocation;
    SInt16 fdFldr;
};
typedef struct FInfo FInfo;

struct X_EXPORT FXInfo {
    SInt16 fdIconID;
    SInt16 fdReserved[3];
    SInt8 fdScript;
    SInt8 fdXFlags;
    SInt16 fdComment;
    SInt32 fdPutAway;
};
typedef struct FXInfo FXInfo;

static_assert(sizeof(FileInfo) == 16 && sizeof(FolderInfo) == 16 && sizeof(FInfo) == 16, "Finder info is 16 bytes");
static_assert(sizeof(ExtendedFileInfo) == 16 && sizeof(ExtendedFolderInfo) == 16 && sizeof(FXInfo) == 16,
              "extended Finder info is 16 bytes");

// Finder flags (finderFlags / fdFlags).
enum : UInt16 {
    kIsOnDesk = 0x0001,
    kColor = 0x000E,
    kIsShared = 0x0040,
    kHasNoINITs = 0x0080,
    kHasBeenInited = 0x0100,
    kHasCustomIcon = 0x0400,
    kIsStationery = 0x0800,
    kNameLocked = 0x1000,
    kHasBundle = 0x2000,
    kIsInvisible = 0x4000,
    kIsAlias = 0x8000,
};

// Owner, group and mode of an object, as it lies in FSCatalogInfo.permissions.
struct X_EXPORT FSPermissionInfo {
    UInt32 userID;
    UInt32 groupID;
    UInt8 reserved1;
    UInt8 userAccess;
    UInt16 mode;
    UInt32 reserved2;
};
typedef struct FSPermissionInfo FSPermissionInfo;
static_assert(sizeof(FSPermissionInfo) == 16, "FSPermissionInfo is 16 bytes");

struct X_EXPORT FSCatalogInfo {
    UInt16 nodeFlags;
    FSVolumeRefNum volume;
    UInt32 parentDirID;
    UInt32 nodeID;
    UInt8 sharingFlags;
    UInt8 userPrivileges;
    UInt8 reserved1;
    UInt8 reserved2;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime attributeModDate;
    UTCDateTime accessDate;
    UTCDateTime backupDate;
    UInt32 permissions[4];
    UInt8 finderInfo[16];
    UInt8 extFinderInfo[16];
    UInt64 dataLogicalSize;
    UInt64 dataPhysicalSize;
    UInt64 rsrcLogicalSize;
    UInt64 rsrcPhysicalSize;
    UInt32 valence;
    TextEncoding textEncodingHint;
};
typedef struct FSCatalogInfo FSCatalogInfo;
typedef FSCatalogInfo *FSCatalogInfoPtr;
static_assert(sizeof(FSCatalogInfo) == 144, "FSCatalogInfo is 144 bytes");

// Not offered on this system (see above); declared for the signatures only.
struct X_EXPORT FSSpec {
    SInt16 vRefNum;
    SInt32 parID;
    Str63 name;
};
typedef struct FSSpec FSSpec;
typedef FSSpec *FSSpecPtr;

#pragma pack(pop)

typedef UInt32 FSCatalogInfoBitmap;
enum : FSCatalogInfoBitmap {
    kFSCatInfoNone = 0x00000000,
    kFSCatInfoTextEncoding = 0x00000001,
    kFSCatInfoNodeFlags = 0x00000002,
    kFSCatInfoVolume = 0x00000004,
    kFSCatInfoParentDirID = 0x00000008,
    kFSCatInfoNodeID = 0x00000010,
    kFSCatInfoCreateDate = 0x00000020,
    kFSCatInfoContentMod = 0x00000040,
    kFSCatInfoAttrMod = 0x00000080,
    kFSCatInfoAccessDate = 0x00000100,
    kFSCatInfoBackupDate = 0x00000200,
    kFSCatInfoPermissions = 0x00000400,
    kFSCatInfoFinderInfo = 0x00000800,
    kFSCatInfoFinderXInfo = 0x00001000,
    kFSCatInfoValence = 0x00002000,
    kFSCatInfoDataSizes = 0x00004000,
    kFSCatInfoRsrcSizes = 0x00008000,
    kFSCatInfoSharingFlags = 0x00010000,
    kFSCatInfoUserPrivs = 0x00020000,
    kFSCatInfoUserAccess = 0x00080000,
    kFSCatInfoAllDates = 0x000003E0,
    kFSCatInfoGettableInfo = 0x0003FFFF,
    kFSCatInfoSettableInfo = 0x00001FE3,
};

// nodeFlags.
enum : UInt16 {
    kFSNodeLockedBit = 0,
    kFSNodeLockedMask = 0x0001,
    kFSNodeIsDirectoryBit = 4,
    kFSNodeIsDirectoryMask = 0x0010,
};

// userPrivileges (for the calling process).
enum : UInt8 {
    kioACUserNoSeeFolderMask = 0x01,
    kioACUserNoSeeFilesMask = 0x02,
    kioACUserNoMakeChangesMask = 0x04,
    kioACUserNotOwnerMask = 0x80,
};

enum : OptionBits { kFSPathMakeRefDefaultOptions = 0, kFSPathMakeRefDoNotFollowLeafSymlink = 0x01 };

enum : UInt32 { fsRtParID = 1, fsRtDirID = 2 };

enum : OSErr {
    nsvErr = -35,
    bdNamErr = -37,
    wrPermErr = -61,
    fidNotFound = -1300,
    notAFileErr = -1302,
    diffVolErr = -1303,
    errFSUnknownCall = -1400,
    errFSBadFSRef = -1401,
    errFSBadBuffer = -1403,
    errFSBadInfoBitmap = -1405,
    errFSNotAFolder = -1407,
    errFSNameTooLong = -1410,
    errFSMissingName = -1411,
    errFSRefsDifferent = -1420,
    errFSNoMoreItems = -1417,
    errFSBadItemCount = -1418,
    errFSBadPosMode = -1402,
    errFSBadIteratorFlags = -1413,
    errFSIteratorNotFound = -1414,
    errFSIteratorNotSupported = -1415,
    errFSForkNotFound = -1409,
    errFSForkExists = -1421,
    errFSBadForkName = -1406,
    errFSBadAllocFlags = -1408,
    errFSNotEnoughSpaceForOperation = -1425,
    eofErr = -39,
    posErr = -40,
    fnOpnErr = -38,
    rfNumErr = -51,
    fBsyErr = -47,
    dskFulErr = -34,
    tmfoErr = -42,
    opWrErr = -49,
    pathTooLongErr = -2110,
    afpAccessDenied = -5000,
};

CF_EXTERN_C_BEGIN

// A reference to the object at a UTF-8 path (relative paths are taken from
// the current folder; "~" is not expanded). fnfErr when nothing is there,
// pathTooLongErr for a path the system cannot look up, paramErr for null
// arguments. isDirectory, when given, tells whether the object is a folder.
CF_EXPORT OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);
CF_EXPORT OSStatus FSPathMakeRefWithOptions(const UInt8 *path, OptionBits options, FSRef *ref, Boolean *isDirectory);
// The object's path, zero-terminated, into maxPathSize bytes; pathTooLongErr
// (and an empty string) when it does not fit, fnfErr when the object is gone.
CF_EXPORT OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);
// noErr for the same object; diffVolErr for objects on different devices,
// errFSRefsDifferent otherwise; paramErr for null; errFSBadFSRef for bytes
// that are no reference.
CF_EXPORT OSErr FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2);
// The object called name in the folder parentRef (the entry itself, a link is
// not followed). fnfErr when there is none; the text-encoding hint is ignored.
CF_EXPORT OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                   TextEncoding textEncodingHint, FSRef *newRef);
// Any output may be null. parentRef of the root folder is all zero.
CF_EXPORT OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                 HFSUniStr255 *outName, FSSpecPtr fsSpec, FSRef *parentRef);
// Writes the dates (content modification and access on the inode, creation
// and backup in the side store; attribute modification cannot be set and is
// ignored), the permissions (owner and group when they change, and the mode
// bits), the Finder information, and the locked node flag. The other fields
// are ignored.
CF_EXPORT OSErr FSSetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo);

// File URLs of references (folders get the directory flag) and references of
// file URLs.
CF_EXPORT CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *fsRef);
CF_EXPORT Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef);

// Date conversions between UTCDateTime and seconds since 1970-01-01 UTC.
CF_EXPORT void XUTCDateTimeFromUnix(SInt64 seconds, UInt32 nanoseconds, UTCDateTime *out);
CF_EXPORT void XUTCDateTimeToUnix(const UTCDateTime *in, SInt64 *seconds, UInt32 *nanoseconds);

CF_EXTERN_C_END

// ---- folders, objects and forks ----
//
// Iterators. FSOpenIterator opens a flat iterator on a folder (only
// kFSIterateFlat; a symbolic link to a folder is not followed: iterating it is
// errFSNotAFolder). FSGetCatalogInfoBulk hands out the folder's entries ("."
// and ".." excluded) in the order the file system lists them, then
// errFSNoMoreItems with actualObjects 0. The folder is read through its
// descriptor; entries are named relative to it. Asked for no catalog fields
// (or only names), on a local file system that lists inode numbers and kinds
// (ext2/3/4, XFS, Btrfs, tmpfs), the references of entries that are not
// folders come from the listing alone: their birth time is not read, and
// such a reference stands for the object of that inode number born no later
// than the moment it was listed. Folders, and every entry of a folder that
// holds a mount point, are looked at.
//
// XFSRefIsFolder tells whether a reference names a folder (not a link to
// one). A reference from an iterator or a lookup carries its object's kind
// and answers without asking the file system (nor whether the object is
// still there); others are resolved.
//
// Forks. The data fork is the file's contents. The resource fork is kept in
// the side store (Carbon/XForkStore.h): it is read whole when opened and, when
// written, stored whole (one attribute replace) when closed. A fork reference
// number is a small positive number, valid until FSCloseFork. FSWriteFork
// checks its counts: a short write is an error (dskFulErr for a full device).
// Deleting the data fork empties the file; creating it when the file exists
// is noErr. Deleting a missing resource fork is errFSForkNotFound.

typedef struct OpaqueFSIterator *FSIterator;
typedef OptionBits FSIteratorFlags;
enum : FSIteratorFlags { kFSIterateFlat = 0, kFSIterateSubtree = 1, kFSIterateDelete = 2 };

typedef SInt16 FSIORefNum;
enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3, fsRdWrShPerm = 4 };
enum : UInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };
typedef UInt16 FSAllocationFlags;
enum : FSAllocationFlags {
    kFSAllocDefaultFlags = 0,
    kFSAllocAllOrNothingMask = 0x0001,
    kFSAllocContiguousMask = 0x0002,
    kFSAllocNoRoundUpMask = 0x0004
};

CF_EXTERN_C_BEGIN

CF_EXPORT OSErr FSOpenIterator(const FSRef *container, FSIteratorFlags iteratorFlags, FSIterator *iterator);
CF_EXPORT OSErr FSCloseIterator(FSIterator iterator);
// Up to maximumObjects entries; any of the output arrays may be null.
// containerChanged is always false here.
CF_EXPORT OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maximumObjects, ItemCount *actualObjects,
                                     Boolean *containerChanged, FSCatalogInfoBitmap whichInfo,
                                     FSCatalogInfo *catalogInfos, FSRef *refs, FSSpecPtr specs, HFSUniStr255 *names);

// A new empty file (mode 0666 less the umask) named name in parentRef, with the
// settable catalog information of whichInfo applied; dupFNErr when the name
// is taken. newSpec must be null (FSSpec is not offered).
CF_EXPORT OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                    FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                                    FSSpecPtr newSpec);
// A new folder (mode 0777 less the umask); newDirID, when given, is its node ID.
CF_EXPORT OSErr FSCreateDirectoryUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                         FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                                         FSSpecPtr newSpec, UInt32 *newDirID);
// Removes a file, a link or an empty folder (fBsyErr for a folder that is not
// empty), with its side-store data.
CF_EXPORT OSErr FSDeleteObject(const FSRef *ref);
// Renames within the folder; dupFNErr when the new name is taken.
CF_EXPORT OSErr FSRenameUnicode(const FSRef *ref, UniCharCount nameLength, const UniChar *name,
                                TextEncoding textEncodingHint, FSRef *newRef);
// Swaps the two files' places in one step: each name then holds the other's
// contents and forks. References follow the objects (ref then names the file
// now at destRef's old place). Both must be files on the same device.
CF_EXPORT OSErr FSExchangeObjects(const FSRef *ref, const FSRef *destRef);

CF_EXPORT OSErr FSGetDataForkName(HFSUniStr255 *dataForkName);
CF_EXPORT OSErr FSGetResourceForkName(HFSUniStr255 *resourceForkName);
CF_EXPORT OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName, SInt8 permissions,
                           FSIORefNum *forkRefNum);
CF_EXPORT OSErr FSCloseFork(FSIORefNum forkRefNum);
CF_EXPORT OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *forkSize);
CF_EXPORT OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
CF_EXPORT OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *position);
CF_EXPORT OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
// Reads requestCount bytes; eofErr with the bytes that were there when the
// fork ends first.
CF_EXPORT OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                           void *buffer, ByteCount *actualCount);
CF_EXPORT OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset, ByteCount requestCount,
                            const void *buffer, ByteCount *actualCount);
// Reserves space so that later writes up to the end of the range cannot run
// out of it (dskFulErr when the device has too little room).
CF_EXPORT OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags flags, UInt16 positionMode,
                               SInt64 positionOffset, UInt64 requestCount, UInt64 *actualCount);
CF_EXPORT OSErr FSFlushFork(FSIORefNum forkRefNum);
CF_EXPORT OSErr FSCreateFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName);
// Copies count bytes from the start of one open fork to the start of another
// (in the kernel between data forks); copied receives how many were copied.
CF_EXPORT Boolean XFSRefIsFolder(const FSRef *ref);
CF_EXPORT OSErr XFSCopyForkBytes(FSIORefNum source, FSIORefNum destination, SInt64 count, SInt64 *copied);
CF_EXPORT OSErr FSDeleteFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName);

CF_EXTERN_C_END

#ifdef __cplusplus
#include <string>
namespace xfiles {
// The path of a reference of any length (C++ callers of this platform layer);
// the same search as FSRefMakePath.
X_EXPORT OSStatus pathOf(const FSRef *ref, std::string &path);
// The volume reference number of a device.
X_EXPORT FSVolumeRefNum volumeRefNum(uint64_t device);
} // namespace xfiles
#endif

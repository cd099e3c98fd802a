// The Resource Manager on the resource forks of the File Manager.
//
// Open resource files form a chain, the most recently opened first; the
// current file is where Get1Resource looks and AddResource adds, and
// GetResource searches from the current file towards the ones opened before
// it. A file is read whole when it is opened; its resources' handles belong to
// the Resource Manager (ReleaseResource disposes of one, CloseResFile of all of
// a file's). Changes are written, the whole fork at once, by UpdateResFile and
// by CloseResFile.
//
// With no file open, CurResFile answers 0 (no application resource file is
// opened for a process here), Get1Resource and GetResource answer null with
// ResError resFNotFound, and AddResource fails with addResFailed.
//
// Opening a file that is open already answers its number again and makes it
// current; one CloseResFile closes it. A resource fork that is not a resource
// map is mapReadErr; an empty or missing one eofErr.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>

typedef SInt16 ResFileRefNum;
typedef SInt16 ResID;
typedef SInt16 ResAttributes;
typedef SInt16 ResourceIndex;
typedef SInt16 ResourceCount;

enum : OSErr {
    resNotFound = -192,
    resFNotFound = -193,
    addResFailed = -194,
    rmvResFailed = -196,
    resAttrErr = -198,
    mapReadErr = -199,
};

enum : UInt8 {
    resChanged = 0x02,
    resPreload = 0x04,
    resProtected = 0x08,
    resLocked = 0x10,
    resPurgeable = 0x20,
    resSysHeap = 0x40
};

CF_EXTERN_C_BEGIN

CF_EXPORT OSErr ResError(void);
// permission: fsRdPerm (1), fsWrPerm or fsRdWrPerm (3), fsCurPerm (0, read
// and write where allowed). -1 on failure (see ResError).
CF_EXPORT ResFileRefNum FSOpenResFile(const FSRef *ref, SInt8 permission);
CF_EXPORT void CloseResFile(ResFileRefNum refNum);
CF_EXPORT ResFileRefNum CurResFile(void);
CF_EXPORT void UseResFile(ResFileRefNum refNum);
CF_EXPORT void UpdateResFile(ResFileRefNum refNum);

CF_EXPORT Handle Get1Resource(ResType theType, ResID theID);
CF_EXPORT Handle GetResource(ResType theType, ResID theID);
// index counts from 1, in the file's order.
CF_EXPORT Handle Get1IndResource(ResType theType, ResourceIndex index);
CF_EXPORT ResourceCount Count1Resources(ResType theType);
CF_EXPORT void ReleaseResource(Handle theResource);
// The handle stays the caller's; the resource forgets it.
CF_EXPORT void DetachResource(Handle theResource);
CF_EXPORT void GetResInfo(Handle theResource, ResID *theID, ResType *theType, Str255 name);
CF_EXPORT ResFileRefNum HomeResFile(Handle theResource);
CF_EXPORT long GetResourceSizeOnDisk(Handle theResource);

// Adds the handle's bytes to the current file as a new resource (name may be
// null); the handle becomes the resource's. addResFailed when the file is
// read-only or already holds that type and ID.
CF_EXPORT void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name);
// Removes the resource from its file; the handle becomes the caller's.
CF_EXPORT void RemoveResource(Handle theResource);
// The handle's bytes changed: they are written with the file.
CF_EXPORT void ChangedResource(Handle theResource);
CF_EXPORT void WriteResource(Handle theResource);

// A new file with an empty resource map in its resource fork (dupFNErr in
// ResError when the name is taken).
CF_EXPORT void FSCreateResFile(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                               FSSpecPtr newSpec);
// An empty resource map in the named fork of an existing file; errFSForkExists
// when it holds one already.
CF_EXPORT OSErr FSCreateResourceFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName,
                                     UInt32 flags);

CF_EXTERN_C_END

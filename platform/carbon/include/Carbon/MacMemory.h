// The Memory Manager: nonrelocatable blocks (Ptr) and relocatable blocks
// reached through a master pointer (Handle). Every block carries its size in
// a header in front of it, so GetPtrSize and GetHandleSize are O(1).
//
// A handle is the address of its master pointer; the master pointer holds the
// address of the block (null for an empty handle). SetHandleSize may move an
// unlocked block; a locked block (HLock) never moves, so growing it beyond its
// allocation fails with memFullErr.
//
// MemError reports the result of the last Memory Manager call of the calling
// thread.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

// Nonrelocatable blocks. NewPtr of a negative size fails (null, memFullErr).
CF_EXPORT Ptr NewPtr(Size byteCount);
CF_EXPORT Ptr NewPtrClear(Size byteCount);
CF_EXPORT void DisposePtr(Ptr p);
CF_EXPORT Size GetPtrSize(Ptr p);
// Resizes in place only: fails (memFullErr) when the block would have to move.
CF_EXPORT void SetPtrSize(Ptr p, Size newSize);

// Relocatable blocks.
CF_EXPORT Handle NewHandle(Size byteCount);
CF_EXPORT Handle NewHandleClear(Size byteCount);
// A handle whose master pointer is null (size 0).
CF_EXPORT Handle NewEmptyHandle(void);
CF_EXPORT void DisposeHandle(Handle h);
CF_EXPORT Size GetHandleSize(Handle h);
CF_EXPORT void SetHandleSize(Handle h, Size newSize);
// Frees the block and leaves the master pointer null.
CF_EXPORT void EmptyHandle(Handle h);
// Gives an empty handle a new block of that size.
CF_EXPORT void ReallocateHandle(Handle h, Size byteCount);
CF_EXPORT void HLock(Handle h);
CF_EXPORT void HUnlock(Handle h);
CF_EXPORT void HPurge(Handle h);
CF_EXPORT void HNoPurge(Handle h);
// State bits: 0x80 locked.
CF_EXPORT SInt8 HGetState(Handle h);
CF_EXPORT void HSetState(Handle h, SInt8 flags);

// Copies: *dstHndl receives a new handle holding the bytes (PtrToHand,
// HandToHand); PtrAndHand appends bytes to an existing handle.
CF_EXPORT OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, long size);
CF_EXPORT OSErr HandToHand(Handle *theHndl);
CF_EXPORT OSErr PtrAndHand(const void *ptr1, Handle hand2, long size);
CF_EXPORT OSErr HandAndHand(Handle hand1, Handle hand2);

CF_EXPORT OSErr MemError(void);

// Overlapping ranges are allowed.
CF_EXPORT void BlockMove(const void *srcPtr, void *destPtr, Size byteCount);
CF_EXPORT void BlockMoveData(const void *srcPtr, void *destPtr, Size byteCount);
CF_EXPORT void BlockZero(void *destPtr, Size byteCount);

CF_EXTERN_C_END

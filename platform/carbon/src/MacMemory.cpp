// Memory Manager blocks on the C heap.
//
// Every block (of a Ptr or of a Handle) is preceded by a BlockHeader holding
// its logical size and its allocated capacity. A Handle points at the first
// field of a MasterPointer record, which also keeps the handle's state bits.
#include <Carbon/MacMemory.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocates, resizes and frees relocatable and fixed blocks on top of malloc, realloc and free. A
// header in front of the data carries the size, and a handle adds one indirection through a small
// record, so the data can move while the handle value stays the same. The exported calls are thin
// layers over allocateBlock, resizeBlock and freeBlock. Allocation, sizing and state calls record
// their outcome in a per-thread error code, which MemError returns and which the compound calls
// test after calling one another.
constexpr uint32_t kBlockMagic = 0x4D424C4B;  // 'MBLK'
constexpr uint32_t kMasterMagic = 0x4D485044; // 'MHPD'
// 0x80 doesn't fit a signed 8-bit value as a positive number, hence the cast. The constant is
// negative, so test the bit for non-zero, not for greater than zero.
constexpr SInt8 kLockedState = SInt8(0x80);
constexpr SInt8 kPurgeableState = 0x40;

struct alignas(16) BlockHeader {
    Size size;
    Size capacity;
    uint32_t magic;
    uint32_t reserved;
};
// The data starts right after the header, so a header that is a multiple of 16 bytes keeps the
// data on the same 16-byte alignment as the raw allocation.
static_assert(sizeof(BlockHeader) % 16 == 0);

struct MasterPointer {
    Ptr block; // first: a Handle is the address of this field
    uint32_t magic;
    SInt8 state;
};

// One code per thread, so a failure in one thread doesn't show up in another's MemError.
thread_local OSErr gMemError = noErr;

OSErr setError(OSErr err) {
    gMemError = err;
    return err;
}

BlockHeader *headerOf(Ptr p) { return reinterpret_cast<BlockHeader *>(p) - 1; }

// A new block of byteCount bytes (zeroed when asked), or null.
Ptr allocateBlock(Size byteCount, bool clear) {
    // The upper bound leaves room to add the header size without wrapping. A count of zero passes
    // and gives a real, non-null block made of the header alone.
    if (byteCount < 0 || static_cast<size_t>(byteCount) > SIZE_MAX / 2) return nullptr;
    size_t total = sizeof(BlockHeader) + static_cast<size_t>(byteCount);
    void *raw = clear ? std::calloc(1, total) : std::malloc(total);
    if (!raw) return nullptr;
    auto *header = static_cast<BlockHeader *>(raw);
    header->size = byteCount;
    header->capacity = byteCount;
    header->magic = kBlockMagic;
    header->reserved = 0;
    return reinterpret_cast<Ptr>(header + 1);
}

void freeBlock(Ptr p) {
    if (!p) return;
    BlockHeader *header = headerOf(p);
    header->magic = 0;
    std::free(header);
}

// Resizes a block, moving it when allowed; null (and the old block kept) on failure.
Ptr resizeBlock(Ptr p, Size newSize, bool mayMove) {
    if (newSize < 0 || static_cast<size_t>(newSize) > SIZE_MAX / 2) return nullptr;
    BlockHeader *header = headerOf(p);
    // Shrinking keeps the capacity, so a block can later grow back in place. A block of 100 bytes
    // cut to 40 still has capacity 100: resizing to 90 only rewrites size, while 101 needs
    // realloc. Bytes gained by growing are not cleared, in place or moved.
    if (newSize <= header->capacity) {
        header->size = newSize;
        return p;
    }
    if (!mayMove) return nullptr;
    // realloc carries the header along with the data and leaves the old block intact on failure,
    // so the caller's pointer stays usable when null is returned.
    void *raw = std::realloc(header, sizeof(BlockHeader) + static_cast<size_t>(newSize));
    if (!raw) return nullptr;
    header = static_cast<BlockHeader *>(raw);
    header->size = newSize;
    header->capacity = newSize;
    return reinterpret_cast<Ptr>(header + 1);
}

MasterPointer *masterOf(Handle h) { return reinterpret_cast<MasterPointer *>(h); }

// Only null is rejected without a read; any other value must point at readable memory, because the
// magic is fetched through it.
bool validHandle(Handle h) { return h && masterOf(h)->magic == kMasterMagic; }

Handle newHandle(Size byteCount, bool clear) {
    if (byteCount < 0) {
        setError(memFullErr);
        return nullptr;
    }
    auto *master = new (std::nothrow) MasterPointer{nullptr, kMasterMagic, 0};
    if (!master) {
        setError(memFullErr);
        return nullptr;
    }
    // The record exists before the block, so a failed allocation has to delete it again; otherwise
    // it would leak, as no handle to it is returned.
    master->block = allocateBlock(byteCount, clear);
    if (!master->block) {
        master->magic = 0;
        delete master;
        setError(memFullErr);
        return nullptr;
    }
    setError(noErr);
    return &master->block;
}

} // namespace

extern "C" {

Ptr NewPtr(Size byteCount) {
    Ptr p = allocateBlock(byteCount, false);
    setError(p ? noErr : memFullErr);
    return p;
}

Ptr NewPtrClear(Size byteCount) {
    Ptr p = allocateBlock(byteCount, true);
    setError(p ? noErr : memFullErr);
    return p;
}

void DisposePtr(Ptr p) {
    freeBlock(p);
    setError(noErr);
}

Size GetPtrSize(Ptr p) {
    if (!p) {
        setError(paramErr);
        return 0;
    }
    setError(noErr);
    return headerOf(p)->size;
}

// A Ptr has no indirection through which a move could be made known, so growth beyond the capacity
// fails with memFullErr and leaves the size as it was.
void SetPtrSize(Ptr p, Size newSize) {
    if (!p) {
        setError(paramErr);
        return;
    }
    setError(resizeBlock(p, newSize, false) ? noErr : memFullErr);
}

Handle NewHandle(Size byteCount) { return newHandle(byteCount, false); }

Handle NewHandleClear(Size byteCount) { return newHandle(byteCount, true); }

// The handle is valid but its block is null, unlike NewHandle(0), which owns a zero-length block.
// Code that follows a handle must allow for both.
Handle NewEmptyHandle(void) {
    auto *master = new (std::nothrow) MasterPointer{nullptr, kMasterMagic, 0};
    setError(master ? noErr : memFullErr);
    return master ? &master->block : nullptr;
}

// The locked bit is not consulted here: a locked handle is disposed like any other. Null gives
// nilHandleErr, a wrong magic paramErr.
void DisposeHandle(Handle h) {
    if (!validHandle(h)) {
        setError(h ? paramErr : nilHandleErr);
        return;
    }
    MasterPointer *master = masterOf(h);
    freeBlock(master->block);
    master->block = nullptr;
    master->magic = 0;
    delete master;
    setError(noErr);
}

Size GetHandleSize(Handle h) {
    if (!validHandle(h)) {
        setError(nilHandleErr);
        return 0;
    }
    setError(noErr);
    return *h ? headerOf(*h)->size : 0;
}

void SetHandleSize(Handle h, Size newSize) {
    if (!validHandle(h) || newSize < 0) {
        setError(validHandle(h) ? memFullErr : nilHandleErr);
        return;
    }
    MasterPointer *master = masterOf(h);
    // An empty handle has no header to resize, so it gets a fresh block. This applies even when
    // the handle is locked, as there is no data that could move.
    if (!master->block) {
        master->block = allocateBlock(newSize, false);
        setError(master->block ? noErr : memFullErr);
        return;
    }
    // A locked block may still shrink or grow within its capacity; only a resize that would need
    // realloc is refused, with memFullErr.
    Ptr moved = resizeBlock(master->block, newSize, !(master->state & kLockedState));
    if (!moved) {
        setError(memFullErr);
        return;
    }
    master->block = moved;
    setError(noErr);
}

void EmptyHandle(Handle h) {
    if (!validHandle(h)) {
        setError(nilHandleErr);
        return;
    }
    MasterPointer *master = masterOf(h);
    if (master->state & kLockedState) {
        setError(memFullErr);
        return;
    }
    freeBlock(master->block);
    master->block = nullptr;
    setError(noErr);
}

void ReallocateHandle(Handle h, Size byteCount) {
    if (!validHandle(h)) {
        setError(nilHandleErr);
        return;
    }
    // The old contents are freed before the new block is requested, so a failed allocation leaves
    // the handle valid but empty. A locked handle stops at the test below with its block
    // untouched.
    EmptyHandle(h);
    if (gMemError != noErr) return;
    masterOf(h)->block = allocateBlock(byteCount, false);
    setError(*h ? noErr : memFullErr);
}

static void changeState(Handle h, SInt8 set, SInt8 clear) {
    if (!validHandle(h)) {
        setError(nilHandleErr);
        return;
    }
    // Bits are set first and cleared second, so clear wins where both name a bit. HSetState passes
    // flags and its complement, which replaces the whole state: from 0x80 with flags 0x40, (0x80 |
    // 0x40) & 0x40 leaves 0x40.
    masterOf(h)->state = SInt8((masterOf(h)->state | set) & ~clear);
    setError(noErr);
}

void HLock(Handle h) { changeState(h, kLockedState, 0); }
void HUnlock(Handle h) { changeState(h, 0, kLockedState); }
void HPurge(Handle h) { changeState(h, kPurgeableState, 0); }
void HNoPurge(Handle h) { changeState(h, 0, kPurgeableState); }

SInt8 HGetState(Handle h) {
    if (!validHandle(h)) {
        setError(nilHandleErr);
        return 0;
    }
    setError(noErr);
    return masterOf(h)->state;
}

void HSetState(Handle h, SInt8 flags) { changeState(h, flags, SInt8(~flags)); }

// Once the arguments pass, the destination is nulled before allocating, so it never keeps an old
// handle after a memory failure. A null source is accepted for size zero.
OSErr PtrToHand(const void *srcPtr, Handle *dstHndl, long size) {
    if (!dstHndl || size < 0 || (!srcPtr && size > 0)) return setError(paramErr);
    *dstHndl = nullptr;
    Handle h = NewHandle(size);
    if (!h) return setError(memFullErr);
    if (size > 0) std::memcpy(*h, srcPtr, static_cast<size_t>(size));
    *dstHndl = h;
    return setError(noErr);
}

OSErr HandToHand(Handle *theHndl) {
    if (!theHndl || !validHandle(*theHndl)) return setError(nilHandleErr);
    Handle source = *theHndl;
    Handle copy = nullptr;
    // The copy goes to a local because PtrToHand nulls its destination, which would lose the
    // caller's handle on failure. An empty source copies as a handle with a zero-length block, and
    // the source's state bits are not carried over.
    OSErr err = PtrToHand(*source, &copy, GetHandleSize(source));
    if (err == noErr) *theHndl = copy;
    return setError(err);
}

OSErr PtrAndHand(const void *ptr1, Handle hand2, long size) {
    if (!validHandle(hand2)) return setError(nilHandleErr);
    if (size < 0 || (!ptr1 && size > 0)) return setError(paramErr);
    Size old = GetHandleSize(hand2);
    SetHandleSize(hand2, old + size);
    if (gMemError != noErr) return gMemError;
    // The handle is dereferenced again after the resize because the block may have moved.
    // Appending 3 bytes to 5 writes at offsets 5 to 7.
    if (size > 0) std::memmove(*hand2 + old, ptr1, static_cast<size_t>(size));
    return setError(noErr);
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
    if (!validHandle(hand1) || !validHandle(hand2)) return setError(nilHandleErr);
    Size size = GetHandleSize(hand1);
    // Appending a handle to itself needs its own path: growing may move the block, and a source
    // pointer taken beforehand would then be stale. Here both pointers are read after the resize.
    if (hand1 == hand2) {
        SetHandleSize(hand2, 2 * size);
        if (gMemError != noErr) return gMemError;
        if (size > 0) std::memcpy(*hand2 + size, *hand2, static_cast<size_t>(size));
        return setError(noErr);
    }
    return PtrAndHand(*hand1, hand2, size);
}

OSErr MemError(void) { return gMemError; }

// Overlapping ranges are allowed, thanks to memmove. Null pointers and counts of zero or less do
// nothing, and the error code is left alone.
void BlockMove(const void *srcPtr, void *destPtr, Size byteCount) {
    if (srcPtr && destPtr && byteCount > 0) std::memmove(destPtr, srcPtr, static_cast<size_t>(byteCount));
}

void BlockMoveData(const void *srcPtr, void *destPtr, Size byteCount) { BlockMove(srcPtr, destPtr, byteCount); }

void BlockZero(void *destPtr, Size byteCount) {
    if (destPtr && byteCount > 0) std::memset(destPtr, 0, static_cast<size_t>(byteCount));
}

} // extern "C"

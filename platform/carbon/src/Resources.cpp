// The Resource Manager: open resource files and their resources' handles.
#include "ResourceMap.h"

#include <Carbon/Resources.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

namespace {

// resource.data holds the bytes as last read or written, while edits live in the handle until
// update() copies them back. A changed entry has a handle, since releasing and detaching both
// leave changed entries alone.
struct Entry {
    xres::Resource resource;
    Handle handle = nullptr; // loaded on first use; the Resource Manager's
    bool changed = false;
};

struct ResFile {
    ResFileRefNum number = 0;
    FSRef ref{};
    bool writable = false;
    // Set when entries are added or removed; an edit to one resource sets that entry's changed
    // instead.
    bool dirty = false;
    uint16_t attributes = 0;
    std::list<Entry> entries; // stable addresses for the handle lookups
};

struct State {
    std::recursive_mutex mutex;
    std::list<ResFile> chain; // most recently opened first
    // 0 when no file is current, which is why file numbers start at 1.
    ResFileRefNum current = 0;
    ResFileRefNum next = 1;
    OSErr error = noErr;
};

State &state() {
    static State *s = new State; // lives for the process
    return *s;
}

// Returns err so that a caller can record an error and leave in one statement.
OSErr fail(OSErr err) {
    state().error = err;
    return err;
}

ResFile *fileNumbered(ResFileRefNum n) {
    for (ResFile &f : state().chain)
        if (f.number == n) return &f;
    return nullptr;
}

// The file and entry a resource handle belongs to.
bool findHandle(Handle h, ResFile *&file, std::list<Entry>::iterator &entry) {
    // Entries that are not loaded have null handles, so a null h would match the first of them.
    // file and entry are set only when the result is true.
    if (!h) return false;
    for (ResFile &f : state().chain)
        for (auto it = f.entries.begin(); it != f.entries.end(); ++it)
            if (it->handle == h) {
                file = &f;
                entry = it;
                return true;
            }
    return false;
}

// Runs fn(file, entry) for a resource handle under the lock, with ResError
// cleared; resNotFound (and fallback) when the handle is none of ours.
template <class F, class R> R withResource(Handle h, R fallback, F fn) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *file;
    std::list<Entry>::iterator entry;
    if (!findHandle(h, file, entry)) {
        fail(resNotFound);
        return fallback;
    }
    // fn runs with the lock held and may call fail() to report an error of its own.
    return fn(*file, entry);
}

Handle load(Entry &e) {
    // An entry keeps one handle, so asking again gives the same one until it is released or
    // detached.
    if (e.handle) return e.handle;
    Handle h = NewHandle(Size(e.resource.data.size()));
    if (!h) {
        fail(memFullErr);
        return nullptr;
    }
    // An empty resource gets a handle of size 0 and has nothing to copy.
    if (!e.resource.data.empty()) std::memcpy(*h, e.resource.data.data(), e.resource.data.size());
    e.handle = h;
    return h;
}

// Null means either that the resource is not here or that memory ran out. Callers tell these apart
// by whether load() has set the error.
Handle findIn(ResFile &f, ResType type, ResID id) {
    for (Entry &e : f.entries)
        if (e.resource.type == type && e.resource.id == id) return load(e);
    return nullptr;
}

HFSUniStr255 resourceForkName() {
    HFSUniStr255 name;
    FSGetResourceForkName(&name);
    return name;
}

// Reads the whole fork in one call and treats a short read as ioErr. An empty fork succeeds with
// empty bytes: FSOpenResFile refuses that, while FSCreateResourceFork needs it.
OSErr readFork(const FSRef *ref, std::vector<uint8_t> &bytes) {
    HFSUniStr255 name = resourceForkName();
    FSIORefNum fork = 0;
    OSErr err = FSOpenFork(ref, name.length, name.unicode, fsRdPerm, &fork);
    if (err != noErr) return err;
    SInt64 size = 0;
    err = FSGetForkSize(fork, &size);
    if (err == noErr) {
        bytes.resize(size_t(size));
        ByteCount got = 0;
        if (size) err = FSReadFork(fork, fsFromStart, 0, ByteCount(size), bytes.data(), &got);
        if (err == noErr && got != ByteCount(size)) err = ioErr;
    }
    FSCloseFork(fork);
    return err;
}

OSErr writeFork(const FSRef *ref, const std::vector<uint8_t> &bytes) {
    HFSUniStr255 name = resourceForkName();
    FSIORefNum fork = 0;
    OSErr err = FSOpenFork(ref, name.length, name.unicode, fsWrPerm, &fork);
    if (err != noErr) return err;
    ByteCount put = 0;
    // The fork is emptied first, so a shorter map leaves no old bytes behind its end.
    err = FSSetForkSize(fork, fsFromStart, 0);
    if (err == noErr && !bytes.empty()) err = FSWriteFork(fork, fsFromStart, 0, bytes.size(), bytes.data(), &put);
    if (err == noErr && put != bytes.size()) err = ioErr;
    OSErr closed = FSCloseFork(fork); // the fork is stored whole here
    // The first error wins, but one that shows up only at close is still returned.
    return err != noErr ? err : closed;
}

// Writes the complete fork and not just the changed entries, because offsets and lengths in the
// map depend on all of them. With nothing changed it succeeds without touching the file, even a
// read-only one.
OSErr update(ResFile &f) {
    if (!f.dirty) {
        bool changed = std::any_of(f.entries.begin(), f.entries.end(), [](const Entry &e) { return e.changed; });
        if (!changed) return noErr;
    }
    if (!f.writable) return wrPermErr;
    xres::Map map;
    map.attributes = f.attributes;
    for (Entry &e : f.entries) {
        if (e.changed && e.handle) {
            // The size comes from the handle, as its holder may have resized it since it was
            // loaded.
            Size n = GetHandleSize(e.handle);
            e.resource.data.assign(reinterpret_cast<uint8_t *>(*e.handle), reinterpret_cast<uint8_t *>(*e.handle) + n);
        }
        map.resources.push_back(e.resource);
    }
    std::vector<uint8_t> bytes;
    if (!xres::write(map, bytes)) return addResFailed;
    OSErr err = writeFork(&f.ref, bytes);
    if (err != noErr) return err;
    // The flags are cleared only after the write succeeded, so a failed update can be tried again.
    f.dirty = false;
    for (Entry &e : f.entries)
        e.changed = false;
    return noErr;
}

} // namespace

extern "C" {

OSErr ResError(void) { return state().error; }

ResFileRefNum FSOpenResFile(const FSRef *ref, SInt8 permission) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    if (!ref) return fail(paramErr), -1;
    // A file that is already open is not read again: it becomes current and keeps the access it
    // was first opened with.
    for (ResFile &f : s.chain)
        if (FSCompareFSRefs(&f.ref, ref) == noErr) {
            s.current = f.number;
            return f.number;
        }
    std::vector<uint8_t> bytes;
    if (OSErr err = readFork(ref, bytes); err != noErr) return fail(err), -1;
    if (bytes.empty()) return fail(eofErr), -1;
    xres::Map map;
    if (!xres::read(bytes.data(), bytes.size(), map)) return fail(mapReadErr), -1;
    ResFile f;
    f.ref = *ref;
    f.attributes = map.attributes;
    // fsWrPerm is a single bit, so this accepts fsRdWrPerm too. fsCurPerm counts as writable at
    // first and is settled by the trial open below.
    f.writable = permission == fsCurPerm || (permission & fsWrPerm);
    if (f.writable && permission == fsCurPerm) {
        // Read and write where the file allows it.
        HFSUniStr255 name = resourceForkName();
        FSIORefNum probe = 0;
        if (FSOpenFork(ref, name.length, name.unicode, fsWrPerm, &probe) == noErr)
            FSCloseFork(probe);
        else
            f.writable = false;
    }
    for (xres::Resource &r : map.resources)
        f.entries.push_back(Entry{std::move(r), nullptr, false});
    // Numbers run from 1 to 0x7FFF and then begin again at 1, passing over those of files still
    // open.
    for (int tries = 0; fileNumbered(s.next) || s.next <= 0; ++tries) {
        if (tries > 0x8000) return fail(tmfoErr), -1;
        s.next = ResFileRefNum(s.next >= 0x7FFF ? 1 : s.next + 1);
    }
    f.number = s.next;
    s.next = ResFileRefNum(s.next >= 0x7FFF ? 1 : s.next + 1);
    // New files go to the front, because GetResource searches from the current file towards the
    // back, to files opened earlier.
    s.chain.push_front(std::move(f));
    s.current = s.chain.front().number;
    return s.current;
}

void CloseResFile(ResFileRefNum refNum) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    auto it = std::find_if(s.chain.begin(), s.chain.end(), [&](const ResFile &f) { return f.number == refNum; });
    if (it == s.chain.end()) {
        fail(resFNotFound);
        return;
    }
    // Changes are written before the handles are disposed of, because update() reads from them. A
    // failed write is recorded for ResError, but the file is closed all the same.
    if (it->writable) {
        if (OSErr err = update(*it); err != noErr) fail(err);
    }
    // Handles given out for this file become invalid here. Detached ones are in no entry any more
    // and stay with their holder.
    for (Entry &e : it->entries)
        if (e.handle) DisposeHandle(e.handle);
    // Taken before the erase, which leaves iterators to other list elements valid. With files 3, 2
    // and 1 in the chain, closing a current 2 makes 1 current, and closing a current 1, the
    // oldest, makes 3 current.
    auto after = std::next(it);
    bool wasCurrent = s.current == refNum;
    s.chain.erase(it);
    // The file opened before it becomes current.
    if (wasCurrent) s.current = after != s.chain.end() ? after->number : (s.chain.empty() ? 0 : s.chain.front().number);
}

ResFileRefNum CurResFile(void) {
    std::lock_guard<std::recursive_mutex> lock(state().mutex);
    return state().current;
}

void UseResFile(ResFileRefNum refNum) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    // 0 is accepted and leaves no file current, after which Get1Resource reports resFNotFound.
    if (refNum != 0 && !fileNumbered(refNum)) {
        fail(resFNotFound);
        return;
    }
    s.current = refNum;
}

void UpdateResFile(ResFileRefNum refNum) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f = fileNumbered(refNum);
    if (!f) {
        fail(resFNotFound);
        return;
    }
    if (OSErr err = update(*f); err != noErr) fail(err);
}

Handle Get1Resource(ResType theType, ResID theID) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f = fileNumbered(s.current);
    if (!f) return fail(resFNotFound), nullptr;
    Handle h = findIn(*f, theType, theID);
    // An error set by load() is kept, so a lack of memory is not reported as a missing resource.
    if (!h && s.error == noErr) fail(resNotFound);
    return h;
}

Handle GetResource(ResType theType, ResID theID) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    auto it = std::find_if(s.chain.begin(), s.chain.end(), [&](const ResFile &f) { return f.number == s.current; });
    if (it == s.chain.end()) return fail(resFNotFound), nullptr;
    // Files opened after the current one are not searched: with 3, 2 and 1 in the chain and 2
    // current, only 2 and 1 are.
    for (; it != s.chain.end(); ++it)
        if (Handle h = findIn(*it, theType, theID)) return h;
    if (s.error == noErr) fail(resNotFound);
    return nullptr;
}

Handle Get1IndResource(ResType theType, ResourceIndex index) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f = fileNumbered(s.current);
    if (!f) return fail(resFNotFound), nullptr;
    ResourceIndex n = 0;
    // index counts from 1 among the resources of this type, in the order of the entries, so 0 or a
    // number past the last gives resNotFound. Only the match is loaded.
    for (Entry &e : f->entries)
        if (e.resource.type == theType && ++n == index) return load(e);
    return fail(resNotFound), nullptr;
}

ResourceCount Count1Resources(ResType theType) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f = fileNumbered(s.current);
    if (!f) return fail(resFNotFound), 0;
    // Counts the entries without loading a handle for any of them.
    return ResourceCount(std::count_if(f->entries.begin(), f->entries.end(),
                                       [&](const Entry &e) { return e.resource.type == theType; }));
}

void ReleaseResource(Handle theResource) {
    withResource(theResource, 0, [](ResFile &, std::list<Entry>::iterator e) {
        if (e->changed) return 0; // kept until it is written
        // The bytes stay in resource.data, so the next request makes a new handle; the old one is
        // invalid from here on.
        DisposeHandle(e->handle);
        e->handle = nullptr;
        return 0;
    });
}

void DetachResource(Handle theResource) {
    withResource(theResource, 0, [](ResFile &, std::list<Entry>::iterator e) {
        // update() needs the handle of a changed entry, so that one cannot be given away.
        // Otherwise the handle passes to the caller, and the next request loads a separate copy.
        if (e->changed)
            fail(resAttrErr);
        else
            e->handle = nullptr;
        return 0;
    });
}

void GetResInfo(Handle theResource, ResID *theID, ResType *theType, Str255 name) {
    withResource(theResource, 0, [&](ResFile &, std::list<Entry>::iterator e) {
        if (theID) *theID = e->resource.id;
        if (theType) *theType = e->resource.type;
        if (name) {
            // A resource without a name gives an empty Pascal string. The size fits one byte
            // because names enter from a length byte, both in xres::read and in AddResource.
            name[0] = e->resource.hasName ? uint8_t(e->resource.name.size()) : 0;
            std::memcpy(name + 1, e->resource.name.data(), name[0]);
        }
        return 0;
    });
}

ResFileRefNum HomeResFile(Handle theResource) {
    return withResource(theResource, ResFileRefNum(-1),
                        [](ResFile &f, std::list<Entry>::iterator) { return f.number; });
}

long GetResourceSizeOnDisk(Handle theResource) {
    // This is the size last read or written, not the handle's, so a resource just added gives 0
    // until its file is updated.
    return withResource(theResource, -1L,
                        [](ResFile &, std::list<Entry>::iterator e) { return long(e->resource.data.size()); });
}

void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f = fileNumbered(s.current);
    ResFile *owner;
    std::list<Entry>::iterator existing;
    // A handle that already belongs to a resource is refused, since two entries would then both
    // dispose of it. On failure the handle stays with the caller.
    if (!f || !theData || !f->writable || findHandle(theData, owner, existing)) {
        fail(addResFailed);
        return;
    }
    // xres::read rejects a fork with two resources of one type and ID, so a duplicate would make
    // the whole file unreadable once written.
    for (const Entry &e : f->entries)
        if (e.resource.type == theType && e.resource.id == theID) {
            fail(addResFailed);
            return;
        }
    Entry e;
    e.resource.type = theType;
    e.resource.id = theID;
    if (name && name[0]) {
        e.resource.hasName = true;
        e.resource.name.assign(reinterpret_cast<const char *>(name + 1), name[0]);
    }
    // The entry owns theData from here, and closing the file disposes of it. resource.data stays
    // empty until update() copies the handle's bytes.
    e.handle = theData;
    e.changed = true;
    f->entries.push_back(std::move(e));
    f->dirty = true;
}

void RemoveResource(Handle theResource) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    ResFile *f;
    std::list<Entry>::iterator e;
    if (!findHandle(theResource, f, e) || !f->writable) {
        fail(rmvResFailed);
        return;
    }
    // The handle is not disposed of and passes to the caller. dirty records the removal, as the
    // erased entry can no longer carry a flag.
    f->entries.erase(e);
    f->dirty = true;
}

void ChangedResource(Handle theResource) {
    withResource(theResource, 0, [](ResFile &f, std::list<Entry>::iterator e) {
        // Success only sets a flag. The bytes are read from the handle when the file is next
        // updated or closed, so edits made until then are included.
        if (!f.writable)
            fail(resAttrErr);
        else
            e->changed = true;
        return 0;
    });
}

void WriteResource(Handle theResource) { ChangedResource(theResource); }

OSErr FSCreateResourceFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName, UInt32) {
    if (!ref) return paramErr;
    HFSUniStr255 rsrc = resourceForkName();
    if (forkNameLength != rsrc.length ||
        (forkNameLength && std::memcmp(forkName, rsrc.unicode, forkNameLength * sizeof(UniChar)) != 0))
        return errFSBadForkName;
    std::vector<uint8_t> bytes;
    if (OSErr err = readFork(ref, bytes); err != noErr) return err;
    // Only an empty fork is filled, so resources already there are not overwritten.
    if (!bytes.empty()) return errFSForkExists;
    // An empty map still makes a fork of 256 + 28 + 2 = 286 bytes, so FSOpenResFile can read it
    // and does not stop with eofErr.
    xres::Map empty;
    if (!xres::write(empty, bytes)) return ioErr;
    return writeFork(ref, bytes);
}

void FSCreateResFile(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                     FSSpecPtr newSpec) {
    State &s = state();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.error = noErr;
    FSRef ref;
    OSErr err = FSCreateFileUnicode(parentRef, nameLength, name, whichInfo, catalogInfo, &ref, newSpec);
    if (err == noErr) {
        HFSUniStr255 rsrc = resourceForkName();
        err = FSCreateResourceFork(&ref, rsrc.length, rsrc.unicode, 0);
        // Takes the new file away again when its fork could not be made, since the caller is told
        // that the creation failed.
        if (err != noErr) FSDeleteObject(&ref);
    }
    if (err != noErr) {
        fail(err);
        return;
    }
    // Set only on success. The file is not opened and the current file stays as it was.
    if (newRef) *newRef = ref;
}

} // extern "C"

/*
 * Walks folders, creates and copies files, reads and writes whole forks, recognizes Mach-O files
 * and handles Finder label colors, working on FSRefs. The fork functions open their forks through
 * Fork, which closes them on early returns; writers finish with its close so that a late error is
 * reported. FSCopyFile builds on them: it creates a scratch file beside the destination with
 * FSCreateFile, fills both forks with FSCopyFileFork, and then swaps or renames it into place.
 * Label indexes are translated through kLabelColor around the calls that work on the raw byte.
 */
#include <Toolkit/XFSOperations.h>

#include <Toolkit/XCFStringUtilities.h>
#include <Toolkit/XFSRefUtilities.h>

#include <CoreFoundation/CFUUID.h>
#include <Runtime/Owned.h>

#include <cstring>
#include <vector>

// The position is the label index, so the order matters. The values are distinct and lie within
// the mask 0x0E that FSSetLabelColorValue writes.
const UInt8 kLabelColor[kLabelColorCount] = {0x00, 0x0C, 0x0E, 0x0A, 0x04, 0x08, 0x06, 0x02};

// In host order, compared with the file's first four bytes read as a host word.
const UInt32 machoMagics[7] = {0xBEBAFECA, 0xCAFEBABE, 0xCEFAEDFE, 0xFEEDFACE, 0xCFFAEDFE, 0xFEEDFACF, 0};

namespace {

constexpr SInt64 kLargestFork = 0x7FFFFFFF; // a buffer's length is a signed 32-bit count

bool tooLarge(SInt64 size) { return size < 0 || size > kLargestFork; }

// The folder's items, one reference at a time.
bool nextItem(FSIterator iterator, FSRef *out) {
    ItemCount n = 0;
    return FSGetCatalogInfoBulk(iterator, 1, &n, nullptr, kFSCatInfoNone, nullptr, out, nullptr, nullptr) == noErr &&
           n == 1;
}

// Owns an open fork number. err_ doubles as the state: noErr means open, anything else leaves
// nothing to close. Copying is deleted because two owners would close the same number twice.
class Fork {
  public:
    Fork(const FSRef *ref, const HFSUniStr255 *name, SInt8 permission) {
        err_ = FSOpenFork(ref, name->length, name->unicode, permission, &number_);
    }
    ~Fork() {
        if (err_ == noErr) FSCloseFork(number_);
    }
    Fork(const Fork &) = delete;
    Fork &operator=(const Fork &) = delete;
    bool open() const { return err_ == noErr; }
    FSIORefNum number() const { return number_; }
    // Closes now, reporting whether the fork was stored.
    bool close() {
        if (err_ != noErr) return false;
        // Marked closed before the call, so the destructor does not close the number again even
        // when FSCloseFork fails.
        err_ = fnOpnErr;
        return FSCloseFork(number_) == noErr;
    }

  private:
    OSErr err_ = fnOpnErr;
    FSIORefNum number_ = 0;
};

// A name beside the destination that nothing else uses.
rt::Owned<CFStringRef> temporaryName(CFStringRef name) {
    // The wrapping adds 43 units: two dots, 36 for the UUID and 5 for ".copy". A name of up to 212
    // units thus stays within the 255 that FSCreateFile accepts.
    rt::Owned<CFUUIDRef> uuid(CFUUIDCreate(nullptr));
    rt::Owned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid.get()));
    return rt::Owned<CFStringRef>(CFStringCreateWithFormat(nullptr, nullptr, CFSTR(".%@.%@.copy"), name, text.get()));
}

} // namespace

// Visits the start at depth 0 and then goes level by level: its items at depth 1, theirs at depth
// 2. A false answer from proc ends the whole walk, while clearing descend skips just that folder's
// contents. Both still count as success; false means a null argument or no memory.
Boolean FSEnumerateHierarchy(const FSRef *start, FSEnumerateHierarchyProc proc, void *user) {
    if (!start || !proc) return false;
    Boolean descend = true;
    if (!proc(start, &descend, 0, user) || !descend) return true;
    // A level: the references of the folders the walk may enter (a link
    // never is one, so there are no cycles). An item that is not a folder
    // would only be skipped there, so it is not kept.
    std::vector<FSRef> current, next;
    if (!XFSRefIsFolder(start)) return true;
    try {
        current.push_back(*start);
    } catch (...) {
        return false;
    }
    constexpr ItemCount kBatch = 64;
    FSRef refs[kBatch];
    UInt32 depth = 0;
    while (!current.empty()) {
        ++depth;
        for (const FSRef &folder : current) {
            FSIterator iterator = nullptr;
            // A folder that cannot be opened is passed over and the walk goes on.
            if (FSOpenIterator(&folder, kFSIterateFlat, &iterator) != noErr) continue;
            ItemCount n = 0;
            bool stop = false;
            while (!stop && FSGetCatalogInfoBulk(iterator, kBatch, &n, nullptr, kFSCatInfoNone, nullptr, refs, nullptr,
                                                 nullptr) == noErr) {
                for (ItemCount k = 0; k < n; ++k) {
                    // Reset for each item, because proc may have cleared it for the one before.
                    descend = true;
                    if (!proc(&refs[k], &descend, depth, user)) {
                        stop = true;
                        break;
                    }
                    if (!descend || !XFSRefIsFolder(&refs[k])) continue;
                    try {
                        next.push_back(refs[k]);
                    } catch (...) {
                        FSCloseIterator(iterator);
                        return false;
                    }
                }
            }
            FSCloseIterator(iterator);
            if (stop) return true;
        }
        current.clear();
        std::swap(current, next);
    }
    return true;
}

FSIterator FSIteratorOpen(const FSRef *folder, UInt32 flags) {
    if (!folder) return nullptr;
    FSIterator iterator = nullptr;
    return FSOpenIterator(folder, flags, &iterator) == noErr ? iterator : nullptr;
}

Boolean FSIteratorIterate(FSIterator iterator, FSRef *out) {
    if (!iterator || !out) return false;
    return nextItem(iterator, out);
}

Boolean FSCreateFile(const FSRef *folder, CFStringRef name, const FSRef *templateRef, FSRef *out) {
    if (!folder || !name) return false;
    HFSUniStr255 unicode;
    if (!CFStringGetHFSUniStr255(name, &unicode)) return false;
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    FSCatalogInfoBitmap which = kFSCatInfoNone;
    // The gettable information is read, but creation takes the settable part. If the template
    // cannot be read, the file is made with default attributes.
    if (templateRef && FSGetCatalogInfo(templateRef, kFSCatInfoGettableInfo, &info, nullptr, nullptr, nullptr) == noErr)
        which = kFSCatInfoSettableInfo;
    return FSCreateFileUnicode(folder, unicode.length, unicode.unicode, which, which ? &info : nullptr, out, nullptr) ==
           noErr;
}

CFMutableDataRef FSReadFileFork(const FSRef *ref, const HFSUniStr255 *forkName) {
    if (!ref || !forkName) return nullptr;
    Fork fork(ref, forkName, fsRdPerm);
    SInt64 size = 0;
    if (!fork.open() || FSGetForkSize(fork.number(), &size) != noErr || tooLarge(size)) return nullptr;
    rt::Owned<CFMutableDataRef> data(CFDataCreateMutable(nullptr, 0));
    if (!data) return nullptr;
    CFDataSetLength(data.get(), CFIndex(size));
    // CFDataSetLength reports nothing, so a length that did not change is how a failed allocation
    // shows.
    if (CFDataGetLength(data.get()) != CFIndex(size)) return nullptr;
    // An empty fork gives an empty data object; null is kept for failure.
    if (size == 0) return data.take();
    ByteCount got = 0;
    if (FSReadFork(fork.number(), fsFromStart, 0, ByteCount(size), CFDataGetMutableBytePtr(data.get()), &got) !=
            noErr ||
        got != ByteCount(size))
        return nullptr;
    return data.take();
}

Boolean FSWriteFileFork(const FSRef *ref, const HFSUniStr255 *forkName, CFDataRef data) {
    if (!ref || !forkName || !data) return false;
    // The fork may not exist yet; creating an existing one changes nothing.
    FSCreateFork(ref, forkName->length, forkName->unicode);
    Fork fork(ref, forkName, fsWrPerm);
    if (!fork.open()) return false;
    const CFIndex length = CFDataGetLength(data);
    UInt64 reserved = 0;
    // The space is reserved in full before the first byte is written, so a full disk shows up
    // before old bytes are overwritten.
    if (length > 0 &&
        (FSAllocateFork(fork.number(), kFSAllocAllOrNothingMask, fsFromStart, 0, UInt64(length), &reserved) != noErr ||
         reserved < UInt64(length)))
        return false;
    ByteCount put = 0;
    if (length > 0 &&
        (FSWriteFork(fork.number(), fsFromStart, 0, ByteCount(length), CFDataGetBytePtr(data), &put) != noErr ||
         put != ByteCount(length)))
        return false;
    // Cuts off what a longer old fork had beyond the new data: 100 old bytes and 40 new ones leave
    // 40.
    if (FSSetForkSize(fork.number(), fsFromStart, length) != noErr) return false;
    // The close can still fail, so its result decides; the destructor would discard it.
    return fork.close();
}

Boolean FSCopyFileFork(const FSRef *source, const FSRef *destination, const HFSUniStr255 *forkName) {
    if (!source || !destination || !forkName) return false;
    // The bytes go from fork to fork in the kernel where it can: the same
    // result as reading the fork whole and writing it whole, without holding
    // it in memory.
    Fork from(source, forkName, fsRdPerm);
    SInt64 size = 0;
    if (!from.open() || FSGetForkSize(from.number(), &size) != noErr || tooLarge(size)) return false;
    FSCreateFork(destination, forkName->length, forkName->unicode);
    Fork to(destination, forkName, fsWrPerm);
    if (!to.open()) return false;
    UInt64 reserved = 0;
    if (size > 0 &&
        (FSAllocateFork(to.number(), kFSAllocAllOrNothingMask, fsFromStart, 0, UInt64(size), &reserved) != noErr ||
         reserved < UInt64(size)))
        return false;
    SInt64 copied = 0;
    if (XFSCopyForkBytes(from.number(), to.number(), size, &copied) != noErr || copied != size) return false;
    if (FSSetForkSize(to.number(), fsFromStart, size) != noErr) return false;
    return to.close();
}

// Copies into a scratch file in the same folder, then puts it in place under name, so an old file
// is replaced just when both forks were copied.
Boolean FSCopyFile(const FSRef *source, const FSRef *folder, CFStringRef name, FSRef *out) {
    if (!source || !folder || !name) return false;
    HFSUniStr255 dataFork, resourceFork, unicode;
    if (FSGetDataForkName(&dataFork) != noErr || FSGetResourceForkName(&resourceFork) != noErr) return false;
    if (!CFStringGetHFSUniStr255(name, &unicode)) return false;
    FSRef existing;
    bool replacing = FSGetChild(folder, &existing, name);
    if (replacing && FSCompareFSRefs(&existing, source) == noErr) return false; // a copy onto itself
    if (replacing) {
        // A folder of that name goes first, and only when it is empty: a
        // folder that still holds items is never replaced by a file.
        FSCatalogInfo info;
        std::memset(&info, 0, sizeof info);
        if (FSGetCatalogInfo(&existing, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
            (info.nodeFlags & kFSNodeIsDirectoryMask)) {
            if (FSDeleteObject(&existing) != noErr) return false;
            replacing = false;
        }
    }
    rt::Owned<CFStringRef> scratchName = temporaryName(name);
    FSRef copy;
    if (!scratchName || !FSCreateFile(folder, scratchName.get(), source, &copy)) return false;
    bool copied = FSCopyFileFork(source, &copy, &dataFork);
    // The call stands before && so that the resource fork is tried even after the data fork
    // failed.
    copied = FSCopyFileFork(source, &copy, &resourceFork) && copied;
    bool placed = false;
    if (replacing && !copied) {
        // The old file stays as it was.
        FSDeleteObject(&copy);
        return false;
    }
    if (replacing) {
        // Swap the finished copy in; the old file leaves under the scratch name.
        placed = FSExchangeObjects(&copy, &existing) == noErr;
        if (placed) FSDeleteObject(&existing);
    } else {
        placed = FSRenameUnicode(&copy, unicode.length, unicode.unicode, kTextEncodingUnknown, &copy) == noErr;
    }
    if (!placed) {
        FSDeleteObject(&copy);
        return false;
    }
    if (out) *out = copy;
    // With no old file to protect, an incomplete copy still keeps its name and is given in out, so
    // false does not prove that nothing was created.
    return copied;
}

Boolean FSIsMachOBinary(const FSRef *ref) {
    if (!ref) return false;
    HFSUniStr255 dataFork;
    if (FSGetDataForkName(&dataFork) != noErr) return false;
    Fork fork(ref, &dataFork, fsRdPerm);
    if (!fork.open()) return false;
    UInt32 magic = 0;
    ByteCount got = 0;
    if (FSReadFork(fork.number(), fsFromStart, 0, 4, &magic, &got) != noErr || got != 4) return false;
    for (const UInt32 *m = machoMagics; *m; ++m)
        if (*m == magic) return true;
    return false;
}

// An unlisted value gives 0, the same answer as the value 0 itself.
UInt32 LabelColorValueToIndex(UInt8 value) {
    for (UInt32 i = 0; i < kLabelColorCount; ++i)
        if (kLabelColor[i] == value) return i;
    return 0;
}

UInt8 LabelColorIndexToValue(UInt32 index) { return index < kLabelColorCount ? kLabelColor[index] : 0; }

UInt8 FSGetLabelColorValue(const FSRef *ref) {
    if (!ref) return 0;
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    if (FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr) return 0;
    return info.finderInfo[9];
}

Boolean FSSetLabelColorValue(const FSRef *ref, UInt8 value) {
    if (!ref) return false;
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    // The Finder information is written back whole, so it is read first and a failed read stops
    // the change.
    if (FSGetCatalogInfo(ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr) return false;
    // Replaces the three label bits and keeps the other five: 0x47 with value 0x0C becomes 0x41,
    // then 0x4D.
    info.finderInfo[9] = UInt8((info.finderInfo[9] & ~0x0E) | (value & 0x0E));
    return FSSetCatalogInfo(ref, kFSCatInfoFinderInfo, &info) == noErr;
}

UInt32 FSGetLabelColorIndex(const FSRef *ref) { return LabelColorValueToIndex(FSGetLabelColorValue(ref)); }

// Index 2 stores 0x0E. An index beyond the table maps to 0, which clears the label.
Boolean FSSetLabelColorIndex(const FSRef *ref, UInt32 index) {
    return FSSetLabelColorValue(ref, LabelColorIndexToValue(index));
}

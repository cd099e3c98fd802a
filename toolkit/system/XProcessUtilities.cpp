/*
 * Links running processes to their bundle locations by walking the process list and comparing file
 * references. EnumerateAllProcess drives the walks, and the two step functions adapt the typed
 * callbacks to its untyped user data. One walk stops at the first match to find a serial number;
 * the other gathers locations into a buffer that FSIsRunningProcess then scans. Queries about the
 * current or front process need no walk: they get a serial number from the Process Manager and
 * turn it into a location or a name.
 */
#include <Toolkit/XProcessUtilities.h>

#include <CoreFoundation/CFBase.h>
#include <Runtime/Owned.h>

namespace {

Boolean matchingStep(const ProcessSerialNumber *psn, void *record) {
    return FSGetProcessSerialNumberEnumeration(psn, static_cast<ProcessSearchRecord *>(record));
}

Boolean collectingStep(const ProcessSerialNumber *psn, void *buffer) {
    return FSCopyAllProcessEnumeration(psn, static_cast<CFMutableDataRef>(buffer));
}

// The walk's own result is ignored because a match stops it and makes it return false; the found
// flag carries the answer.
Boolean searchWalk(const FSRef *location, ProcessSerialNumber *out) {
    ProcessSearchRecord record = {location, false, out};
    EnumerateAllProcess(matchingStep, &record);
    return record.found;
}

} // namespace

extern "C" {

Boolean EnumerateAllProcess(ProcessEnumerationProc callback, void *userData) {
    if (!callback) return false;
    ProcessSerialNumber psn = kPSNNull;
    for (;;) {
        // psn is both cursor and result: the call replaces it with the process that follows, and
        // kPSNNull yields the first one.
        OSErr err = GetNextProcess(&psn);
        if (err == procNotFound) return true;
        // Any other failure ends the walk.
        if (err != noErr) return false;
        if (!callback(&psn, userData)) return false;
    }
}

// A process whose location cannot be obtained is passed over. Returning the negated found flag
// ends the walk at the first match, so a second process from the same bundle does not overwrite
// the serial number.
Boolean FSGetProcessSerialNumberEnumeration(const ProcessSerialNumber *psn, ProcessSearchRecord *record) {
    if (!record) return true;
    if (psn) {
        FSRef location;
        if (GetProcessBundleLocation(psn, &location) == noErr && FSCompareFSRefs(record->target, &location) == noErr) {
            if (record->match) *record->match = *psn;
            record->found = true;
        }
    }
    return !record->found;
}

Boolean FSCopyAllProcessEnumeration(const ProcessSerialNumber *psn, CFMutableDataRef buffer) {
    FSRef location;
    // Processes without a location add nothing, so an entry's position in the buffer does not tell
    // its position in the process list.
    if (psn && buffer && GetProcessBundleLocation(psn, &location) == noErr)
        CFDataAppendBytes(buffer, location.hidden, sizeof location);
    return true;
}

Boolean FSGetProcessSerialNumber(const FSRef *location, ProcessSerialNumber *out) {
    if (!location || !out) return false;
    *out = kPSNNull;
    // With out already reset, a search that finds nothing leaves kPSNNull there.
    return searchWalk(location, out);
}

Boolean CFURLGetProcessSerialNumber(CFURLRef url, ProcessSerialNumber *out) {
    // The type check comes before out is touched, so an object that is not a URL leaves the
    // caller's value as it was.
    if (!url || CFGetTypeID(url) != CFURLGetTypeID()) return false;
    if (!out) return false;
    *out = kPSNNull;
    FSRef location;
    if (!CFURLGetFSRef(url, &location)) return false;
    return searchWalk(&location, out);
}

Boolean FSSetFrontProcess(const FSRef *location) {
    if (!location) return false;
    ProcessSerialNumber psn = kPSNNull;
    if (!FSGetProcessSerialNumber(location, &psn)) return false;
    return SetFrontProcess(&psn) == noErr;
}

CFMutableDataRef FSCopyAllProcess(void) {
    rt::Owned<CFMutableDataRef> buffer(CFDataCreateMutable(kCFAllocatorDefault, 0));
    // The collecting step does not stop a walk, so false here means that the process list itself
    // failed. The partial list is then released rather than returned.
    if (!buffer || !EnumerateAllProcess(collectingStep, buffer.get())) return nullptr;
    return buffer.take();
}

Boolean FSIsRunningProcess(const FSRef *location) {
    if (!location) return false;
    rt::Owned<CFMutableDataRef> all(FSCopyAllProcess());
    // A list that could not be obtained also answers false, so false alone does not prove that the
    // application is not running.
    if (!all) return false;
    const UInt8 *bytes = CFDataGetBytePtr(all.get());
    if (!bytes) return false;
    // The buffer is a packed array of references: 240 bytes at 80 each give a count of 3.
    CFIndex count = CFDataGetLength(all.get()) / CFIndex(sizeof(FSRef));
    for (CFIndex i = 0; i < count; ++i)
        if (FSCompareFSRefs(location, reinterpret_cast<const FSRef *>(bytes + i * CFIndex(sizeof(FSRef)))) == noErr)
            return true;
    return false;
}

Boolean CFURLIsRunningProcess(CFURLRef url) {
    if (!url) return false;
    FSRef location;
    if (!CFURLGetFSRef(url, &location)) return false;
    return FSIsRunningProcess(&location);
}

Boolean FSGetCurrentProcess(FSRef *out) {
    if (!out) return false;
    ProcessSerialNumber psn = kPSNNull;
    if (GetCurrentProcess(&psn) != noErr) return false;
    return GetProcessBundleLocation(&psn, out) == noErr;
}

Boolean FSGetFrontProcess(FSRef *out) {
    if (!out) return false;
    ProcessSerialNumber psn = kPSNNull;
    if (GetFrontProcess(&psn) != noErr) return false;
    return GetProcessBundleLocation(&psn, out) == noErr;
}

CFURLRef CFURLCopyCurrentProcess(void) {
    FSRef location;
    if (!FSGetCurrentProcess(&location)) return nullptr;
    return CFURLCreateFromFSRef(kCFAllocatorDefault, &location);
}

Boolean FSIsFrontProcess(const FSRef *location) {
    if (!location) return false;
    FSRef front;
    if (!FSGetFrontProcess(&front)) return false;
    return FSCompareFSRefs(location, &front) == noErr;
}

// The function passed in picks the process, which lets the current and front variants share the
// error handling. The caller owns the returned name.
static CFStringRef copyNameOf(OSErr (*which)(ProcessSerialNumber *)) {
    ProcessSerialNumber psn = kPSNNull;
    rt::Owned<CFStringRef> name;
    if (which(&psn) != noErr) return nullptr;
    if (CopyProcessName(&psn, name.out()) != noErr) return nullptr;
    return name.take();
}

CFStringRef CFStringCopyCurrentProcessName(void) { return copyNameOf(GetCurrentProcess); }

CFStringRef CFStringCopyFrontProcessName(void) { return copyNameOf(GetFrontProcess); }

Boolean ProcessActivate(void) {
    ProcessSerialNumber psn = kPSNNull;
    if (GetCurrentProcess(&psn) != noErr) return false;
    return SetFrontProcess(&psn) == noErr;
}

Boolean ProcessCopyItemInfo(const ProcessSerialNumber *psn, LSRequestedInfo which, LSItemInfoRecord *out) {
    if (!psn || !out) return false;
    // Cleared before the location lookup, so when that fails the caller finds null strings and has
    // nothing to release.
    out->flags = 0;
    out->filetype = 0;
    out->creator = 0;
    out->extension = nullptr;
    out->iconFileName = nullptr;
    out->kindID = 0;
    FSRef location;
    if (GetProcessBundleLocation(psn, &location) != noErr) return false;
    return LSCopyItemInfoForRef(&location, which, out) == noErr;
}

} // extern "C"

// Launching and opening by URL, and the kind tests of a file-system
// reference.
#pragma once

#include <Carbon/LaunchServices.h>
#include <CoreFoundation/CFURL.h>

// The kind cache of the reference kind tests: the address of the caller's
// FSRef last asked about (null: empty) and its record with all kind bits.
extern const FSRef *gLatestFSRef;
extern LSItemInfoRecord gLatestLSItemInfoRecord;

CF_EXTERN_C_BEGIN

// Launches the application at the URL; true when the request was accepted.
Boolean LSLaunchURLWithLaunchFlags(CFURLRef url, LSLaunchFlags flags);
// Opens the item with its default application; false for a non-URL.
Boolean CFURLOpenWithLSLaunchFlags(CFURLRef url, LSLaunchFlags flags);
// All mask bits set; the default when the kind cannot be obtained. The cache
// is keyed by the reference's address, not its content.
Boolean FSIsLSItemInfoRecordFlagOn(const FSRef *ref, LSItemInfoFlags mask, Boolean defaultResult);
Boolean FSIsInvisible(const FSRef *ref);
Boolean FSIsContainer(const FSRef *ref);
Boolean FSIsPackage(const FSRef *ref);
Boolean FSIsVolume(const FSRef *ref);
// A container that is not a volume.
Boolean FSIsDirectory(const FSRef *ref);
// A container that is neither a package nor a volume.
Boolean FSIsFolder(const FSRef *ref);

CF_EXTERN_C_END

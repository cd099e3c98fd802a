// Names and paths of file-system references, references of paths and
// children, and existence and paths of file URLs. Copy results are released
// with CFRelease, Alloc results with free.
#pragma once

#include <Carbon/Files.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

CFStringRef FSCopyNameString(const FSRef *ref);
char *FSAllocNameCString(const FSRef *ref, CFStringEncoding encoding);
CFStringRef FSCopyPathString(const FSRef *ref);
// 1025 bytes holding the POSIX path; an empty path is not refused.
char *FSAllocPathUTF8String(const FSRef *ref);
char *FSAllocPathCString(const FSRef *ref, CFStringEncoding encoding);
CFStringRef FSCopyPathStringOfStyle(const FSRef *ref, CFURLPathStyle style);
char *FSAllocPathCStringOfStyle(const FSRef *ref, CFURLPathStyle style, CFStringEncoding encoding);

Boolean FSMakeFromPosixPath(CFStringRef path, FSRef *out);
Boolean FSMakeFromPathString(CFStringRef path, CFURLPathStyle style, Boolean isDirectory, FSRef *out);
// Whether the folder holds an object of that name (1 to 255 UTF-16 units).
Boolean FSGetChild(const FSRef *folder, FSRef *out, CFStringRef name);
Boolean FSBundleGetExecutableFSRef(const FSRef *bundle, FSRef *out);

Boolean CFURLIsExist(CFURLRef url);
// The path the file system reports for the existing object; null when it
// does not exist.
CFStringRef CFURLCopyPosixPath(CFURLRef url);

CF_EXTERN_C_END

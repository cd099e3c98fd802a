// NSString(XStringFiles): a path string and its file-system reference and
// catalog information. The path is used as it is: "~" is not expanded.
#pragma once

#include <Carbon/Files.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

namespace XStringFiles {

// -getFSRef: YES when the path names an existing object; out receives its
// reference.
BOOL getFSRef(const NSString *path, FSRef *out);
// -initWithFSRef: the receiver (alloc'd) with the object's POSIX path, or nil
// with the receiver released.
NSString *initWithFSRef(NSString *receiver, const FSRef *ref);
// +stringWithFSRef: an instance of the receiving class (a kind of
// NSString), autoreleased, or nil.
NSString *stringWithFSRef(Class receiver, const FSRef *ref);
// The same sent to NSString.
NSString *stringWithFSRef(const FSRef *ref);
// -getFSCatalogInfo:ofBitmap: the record is zeroed first, also on failure.
BOOL getFSCatalogInfo(const NSString *path, FSCatalogInfo *info, FSCatalogInfoBitmap bitmap);
// -setFSCatalogInfo:ofBitmap:
BOOL setFSCatalogInfo(const NSString *path, const FSCatalogInfo *info, FSCatalogInfoBitmap bitmap);

// -logicalSize: data and resource fork sizes of the item, or of every item
// below a container (the container's own record not counted); 0 when nothing
// could be measured.
unsigned long long logicalSize(const NSString *path);
// -logicalSizeNumber: the same as an autoreleased NSNumber.
NSNumber *logicalSizeNumber(const NSString *path);

} // namespace XStringFiles

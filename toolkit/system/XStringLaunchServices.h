// NSString(XStringLaunchServices): launching, the application for a role,
// the item information, type and creator, and the kind tests of a path.
// getLSItemInfoRecord and the kind tests expand a leading "~"; the rest take
// the path as it is.
#pragma once

#include <Carbon/LaunchServices.h>
#include <Foundation/NSString.h>

namespace XStringLaunchServices {

// The kind cache of the string kind tests: the identity of the last string
// asked about (null: empty) and its record with all kind bits.
extern const NSString *gLSLatestLSSelf;
extern LSItemInfoRecord gLSLatestLSItemInfoRecord;

// -launchWithLaunchFlags: an application is launched, anything else opened
// with its default application. YES when the request was accepted.
BOOL launchWithLaunchFlags(const NSString *path, LSLaunchFlags flags);
// -applicationOfRole: autoreleased path, or nil.
NSString *applicationOfRole(const NSString *path, LSRolesMask roles);
// -getLSItemInfoRecord:whichInfo: the record is zeroed first; on success the
// caller owns the strings it asked for, on failure none are left.
BOOL getLSItemInfoRecord(const NSString *path, LSItemInfoRecord *record, LSRequestedInfo which);
// -HFSFileType, -HFSFileTypeString, -HFSCreator, -HFSCreatorString: 0 (nil)
// when unknown.
OSType HFSFileType(const NSString *path);
NSString *HFSFileTypeString(const NSString *path);
OSType HFSCreator(const NSString *path);
NSString *HFSCreatorString(const NSString *path);
// -isLSItemInfoRecordFlagOn:defaultResult: all mask bits set; the default
// when the kind cannot be obtained.
BOOL isLSItemInfoRecordFlagOn(const NSString *path, LSItemInfoFlags mask, BOOL defaultResult);
BOOL isAlias(const NSString *path);
BOOL isApplication(const NSString *path);
BOOL isContainer(const NSString *path);
BOOL isInvisible(const NSString *path);
BOOL isPackage(const NSString *path);
BOOL isSymbolicLink(const NSString *path);
BOOL isVolume(const NSString *path);
// YES also for a path whose kind cannot be obtained.
BOOL isPlainFile(const NSString *path);
// A container that is not a volume.
BOOL isDirectory(const NSString *path);
// A container that is neither a package nor a volume.
BOOL isFolder(const NSString *path);

} // namespace XStringLaunchServices

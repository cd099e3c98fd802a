// NSString(XStringFolders): the paths of folders the Folder Manager knows.
#pragma once

#include <Carbon/Folders.h>
#include <Foundation/NSString.h>

namespace XStringFolders {

// The receiver (alloc'd) with the folder's path, or nil with it released once.
NSString *initWithFindFolder(NSString *receiver, SInt16 where, OSType type, BOOL create);
// +stringWithFindFolder:type:createFolder: an instance of the receiving class
// (a kind of NSString), autoreleased, or nil.
NSString *stringWithFindFolder(Class receiver, SInt16 where, OSType type, BOOL create);
// The same sent to NSString.
NSString *stringWithFindFolder(SInt16 where, OSType type, BOOL create);
// The user's temporary-items folder joined with the application's bundle
// identifier (else its executable's name), made when missing. A name that is
// not a single path component ("/", ".", "..") answers nil: the folder never
// lies outside the temporary-items folder.
NSString *stringWithApplicationTemporary();

} // namespace XStringFolders

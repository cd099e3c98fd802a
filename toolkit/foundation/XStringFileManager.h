// NSString(XStringFileManager): a path string acted on through the default
// file manager. Methods marked "expanded" replace a leading "~" with the home
// folder first; the others use the path as it is.
#pragma once

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace XStringFileManager {

NSString *displayName(const NSString *path);
BOOL exists(const NSString *path);           // expanded
BOOL existsDirectory(const NSString *path);  // expanded
BOOL isReadableFile(const NSString *path);   // expanded
BOOL isWritableFile(const NSString *path);   // expanded
BOOL isExecutableFile(const NSString *path); // expanded
BOOL isDeletableFile(const NSString *path);  // expanded
// The item and, for a folder, everything in it (expanded).
BOOL remove(const NSString *path);
// The path is a folder on return (an existing file is left alone: NO).
BOOL createDirectory(const NSString *path);
// Every folder of the path exists on return; a file in the way: NO.
BOOL createDirectories(const NSString *path);
// An empty file at the expanded path (replacing one that is there).
BOOL createEmptyFile(const NSString *path);
// Copies source (folders with their contents) to the path, replacing what is
// there. The copy is made beside the path under a temporary name and swapped
// in when whole, so a failure leaves the old item as it was. Refuses a source
// that is the destination itself or holds it.
BOOL createCopyOf(const NSString *path, const NSString *source);
// The relative paths of the visible files and packages below the folder, in
// the file manager's order; nothing from inside a package and no folders.
NSArray *subfilepaths(const NSString *path);

} // namespace XStringFileManager

// The file manager: existence and access questions, attributes, folders,
// and the copy, move and remove operations that inform a handler object.
//
// A handler is any object that publishes (X_METHOD) one or both of
//   "fileManager:willProcessPath:"          void (NSFileManager *, NSString *)
//   "fileManager:shouldProceedAfterError:"  BOOL (NSFileManager *, NSDictionary *)
// The first is told, before each item is created or removed, the path of
// that item (for a copy: its destination path). The second gets an error
// dictionary {"Path", "Error", "ToPath"} and answers whether the operation
// goes on; without it (or without a handler) the operation stops at the first
// error. Symbolic links are never followed by copy, move, remove or
// attribute changes.
#pragma once

#include <Runtime/XExport.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>
#include <Runtime/XClass.h>

class NSArray;
class NSData;
class NSError;

// Attribute keys.
X_EXPORT extern NSString *const NSFileType;
X_EXPORT extern NSString *const NSFileSize;
X_EXPORT extern NSString *const NSFileModificationDate;
X_EXPORT extern NSString *const NSFileCreationDate;
X_EXPORT extern NSString *const NSFileReferenceCount;
X_EXPORT extern NSString *const NSFileDeviceIdentifier;
X_EXPORT extern NSString *const NSFileOwnerAccountName;
X_EXPORT extern NSString *const NSFileGroupOwnerAccountName;
X_EXPORT extern NSString *const NSFileOwnerAccountID;
X_EXPORT extern NSString *const NSFileGroupOwnerAccountID;
X_EXPORT extern NSString *const NSFilePosixPermissions;
X_EXPORT extern NSString *const NSFileSystemNumber;
X_EXPORT extern NSString *const NSFileSystemFileNumber;
// Values of NSFileType.
X_EXPORT extern NSString *const NSFileTypeDirectory;
X_EXPORT extern NSString *const NSFileTypeRegular;
X_EXPORT extern NSString *const NSFileTypeSymbolicLink;
X_EXPORT extern NSString *const NSFileTypeSocket;
X_EXPORT extern NSString *const NSFileTypeCharacterSpecial;
X_EXPORT extern NSString *const NSFileTypeBlockSpecial;
X_EXPORT extern NSString *const NSFileTypeUnknown;
// File-system attribute keys.
X_EXPORT extern NSString *const NSFileSystemSize;
X_EXPORT extern NSString *const NSFileSystemFreeSize;
X_EXPORT extern NSString *const NSFileSystemNodes;
X_EXPORT extern NSString *const NSFileSystemFreeNodes;
// Keys of the error dictionary handed to fileManager:shouldProceedAfterError:.
X_EXPORT extern NSString *const NSFileManagerErrorPathKey;   // "Path"
X_EXPORT extern NSString *const NSFileManagerErrorTextKey;   // "Error"
X_EXPORT extern NSString *const NSFileManagerErrorToPathKey; // "ToPath"

class X_EXPORT NSFileManager : public NSObject {
    X_OBJECT(NSFileManager, NSObject)
  public:
    // The shared manager (never freed).
    static NSFileManager *defaultManager();

    // Existence follows a final symbolic link (a dangling link does not exist).
    BOOL fileExistsAtPath(const NSString *path) const;
    BOOL fileExistsAtPath(const NSString *path, BOOL *isDirectory) const;
    BOOL isReadableFileAtPath(const NSString *path) const;
    BOOL isWritableFileAtPath(const NSString *path) const;
    BOOL isExecutableFileAtPath(const NSString *path) const;
    // The folder that holds the item is writable (the item itself may not be).
    BOOL isDeletableFileAtPath(const NSString *path) const;

    // Removes a file, a link (not what it points at) or a folder with its
    // whole contents.
    BOOL removeFileAtPath(const NSString *path, id handler);
    // Copies a file, a link (as a link) or a folder with its whole contents,
    // keeping permission bits and times. The destination must not exist.
    // Answers YES when everything was copied, or when the handler chose to go
    // on after every error.
    BOOL copyPath(const NSString *source, const NSString *destination, id handler);
    // Renames; across file systems copies and then removes the source.
    BOOL movePath(const NSString *source, const NSString *destination, id handler);
    // Swaps two items' names in one step where the file system allows it,
    // otherwise through a third name; both must exist. An extension.
    BOOL exchangeItemAtPath(const NSString *path, const NSString *otherPath);

    // Autoreleased; nil when the item cannot be read. The owner and group
    // names are absent when the ids have no name.
    NSDictionary *fileAttributesAtPath(const NSString *path, BOOL traverseLink) const;
    // The item itself, a link not followed. The error is set to nil.
    NSDictionary *attributesOfItemAtPath(const NSString *path, NSError **error) const;
    // Applies NSFileOwnerAccountName/ID, NSFileGroupOwnerAccountName/ID,
    // NSFilePosixPermissions and NSFileModificationDate to the item itself;
    // the permissions of a symbolic link are left as they are. YES when every
    // change was made.
    BOOL changeFileAttributes(const NSDictionary *attributes, const NSString *path);
    BOOL setAttributes(const NSDictionary *attributes, const NSString *path, NSError **error);
    NSDictionary *fileSystemAttributesAtPath(const NSString *path) const;

    // Folders. The attributes are applied after creation (nil: none).
    BOOL createDirectoryAtPath(const NSString *path, const NSDictionary *attributes);
    BOOL createDirectoryAtPath(const NSString *path, BOOL withIntermediateDirectories, const NSDictionary *attributes,
                               NSError **error);
    // Autoreleased names sorted by their bytes, without "." and ".."; nil when
    // the folder cannot be read.
    NSArray *directoryContentsAtPath(const NSString *path) const;
    NSArray *contentsOfDirectoryAtPath(const NSString *path, NSError **error) const;
    // Every item below the folder as relative paths, a folder before its
    // contents; links are not followed.
    NSArray *subpathsAtPath(const NSString *path) const;
    // The name to show for the item: an application bundle's display name
    // (CFBundleDisplayName, else CFBundleName, of its Info.plist, else its file
    // name without ".app"), else the item's file name. Autoreleased; nil for
    // nil.
    NSString *displayNameAtPath(const NSString *path) const;

    // Files and links.
    BOOL createFileAtPath(const NSString *path, const NSData *contents, const NSDictionary *attributes);
    NSData *contentsAtPath(const NSString *path) const;
    BOOL contentsEqualAtPath(const NSString *path1, const NSString *path2) const;
    BOOL createSymbolicLinkAtPath(const NSString *path, const NSString *target);
    NSString *pathContentOfSymbolicLinkAtPath(const NSString *path) const;

    // The handler-less forms of the newer interface.
    BOOL removeItemAtPath(const NSString *path, NSError **error);
    BOOL copyItemAtPath(const NSString *source, const NSString *destination, NSError **error);
    BOOL moveItemAtPath(const NSString *source, const NSString *destination, NSError **error);

    NSString *currentDirectoryPath() const;
    BOOL changeCurrentDirectoryPath(const NSString *path);
    const char *fileSystemRepresentationWithPath(const NSString *path) const;
    NSString *stringWithFileSystemRepresentation(const char *bytes, NSUInteger length) const;

  protected:
    ~NSFileManager() override = default;
};

// Interface files (docs/interface.md): a property list that names objects
// by class, sets their frames, titles and texts, and connects outlets and
// target/action pairs. Loading one makes objects of classes that are
// already registered; it never loads or runs code from the bundle.
//
// The objects at the top of a file (windows, controllers, menus) are kept
// for the life of the process, as the owner of an interface file expects.
#pragma once

#include <Runtime/XClass.h>

#include <string>

class NSBundle;
class NSDictionary;
class NSString;
typedef struct _NSZone NSZone;

// The entry of the name table that stands for the file's owner.
X_EXPORT extern NSString *const NSNibOwner; // "NSOwner"
// Where the loaded top-level objects are put when the table has it (an
// NSMutableArray).
X_EXPORT extern NSString *const NSNibTopLevelObjects; // "NSTopLevelObjects"

// The NSBundle (NSNibLoading) category.
namespace NSNibLoading {
// The interface file at a path (the class method): the table's "NSOwner"
// stands for the owner. NO when the file cannot be read or is not a valid
// interface file; nothing is connected then.
X_EXPORT BOOL loadNibFile(const NSString *path, NSDictionary *externalNameTable, NSZone *zone);
// The file "<name>.nib" in the bundle's resources (a name that ends in
// ".nib" is taken as it is).
X_EXPORT BOOL loadNibFile(NSBundle *bundle, const NSString *fileName, NSDictionary *externalNameTable, NSZone *zone);
// From the bundle of the owner's class, else the main bundle.
X_EXPORT BOOL loadNibNamed(const NSString *name, id owner);
// The path of the interface file of that name in the bundle, or nil.
X_EXPORT NSString *pathForNibResource(NSBundle *bundle, const NSString *name);
} // namespace NSNibLoading

namespace xnib {
// Limits of the reader: file size, number of objects, nesting of views,
// number of connections.
inline constexpr size_t kMaxFileBytes = 4u << 20;
inline constexpr size_t kMaxObjects = 4096;
inline constexpr size_t kMaxDepth = 64;
inline constexpr size_t kMaxConnections = 8192;
// Builds the objects of an interface file's bytes with that owner; false
// (nothing kept, nothing connected) when the bytes are not a valid file.
// keepObjects NO lets the objects go once connected (for checking files).
X_EXPORT bool loadData(const void *bytes, size_t length, id owner, NSString **error = nullptr, bool keepObjects = true);
// The bytes of an interface file: a regular file of at most kMaxFileBytes,
// opened without blocking; false otherwise.
X_EXPORT bool readFile(const std::string &path, std::string &out);
} // namespace xnib

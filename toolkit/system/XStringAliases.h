// NSString(XStringAliases): alias records of paths, and paths kept in storable
// dictionaries that survive the item being moved or renamed:
//   {"Path": the path with the home folder as "~", "Alias": the alias record}
// Resolving never mounts anything and never asks the user.
#pragma once

#include <Carbon/Aliases.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

namespace XStringAliases {

// A new alias record for the item at the path ("~" expanded), owned by the
// caller (DisposeHandle), or null.
AliasHandle aliasHandle(const NSString *path);
// The record's bytes, autoreleased, or nil.
NSData *aliasData(const NSString *path);
// The receiver (alloc'd) with the path the record resolves to, or nil with
// it released.
NSString *initWithAliasData(NSString *receiver, const NSData *data);
// +stringWithAliasData: an instance of the receiving class (a kind of
// NSString), autoreleased, or nil.
NSString *stringWithAliasData(Class receiver, const NSData *data);
// The same sent to NSString.
NSString *stringWithAliasData(const NSData *data);
// The target's path when the path is an alias file, else the path itself.
NSString *stringByResolveAliasFile(NSString *path);
// The storable dictionary, autoreleased, or nil.
NSDictionary *storeableDictionary(const NSString *path);
// The path found again: the alias target or the stored path, whichever the
// flag prefers and is there. A "Path" that is not a string or an "Alias" that
// is not data counts as absent.
NSString *initWithStoreableDictionary(NSString *receiver, const NSDictionary *dictionary, BOOL resolveAliasFirst);
// +stringWithStoreableDictionary:resolveAliasFirst: an instance of the
// receiving class (a kind of NSString), autoreleased, or nil.
NSString *stringWithStoreableDictionary(Class receiver, const NSDictionary *dictionary, BOOL resolveAliasFirst);
// The same sent to NSString.
NSString *stringWithStoreableDictionary(const NSDictionary *dictionary, BOOL resolveAliasFirst);

} // namespace XStringAliases

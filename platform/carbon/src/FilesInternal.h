// Shared pieces of the File Manager sources.
#pragma once

#include <Carbon/Files.h>

#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace xfiles {

// The identity an FSRef carries. A reference made from a folder listing
// alone has no birth time read; it carries instead the moment the entry was
// listed (birthIsBound): the object it names was born no later than that, and
// an object that took over its inode number afterwards was born later.
struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool hasBirth = false;
    bool birthIsBound = false;
    int64_t birthSeconds = 0;
    uint32_t birthNanoseconds = 0;
};

// What a reference knows of its object's kind, which never changes.
enum class RefKind : uint8_t { unknown, folder, other };

Identity identityOf(const struct statx &st);

// The same object: device and inode, and the birth time where both have one
// (or the one born no later than the other's bound).
bool sameObject(const Identity &a, const Identity &b);

// A reference of an identity that may no longer be where pathHint says;
// resolve() finds it again (path table, hint, search by identity).
void refOfIdentity(const Identity &id, bool namesLink, const std::string &pathHint, FSRef *ref);

// statx of the path itself (no link followed) with the basic fields and the
// birth time; an OSErr for the errno.
OSErr statPath(const std::string &path, struct statx &st);

OSErr errFromErrno(int error);

// A reference to the object at path. followLeaf false names a final
// symbolic link itself.
OSStatus makeRef(const char *path, bool followLeaf, FSRef *ref, struct statx *st);
// The same for a path that is canonical already (a resolved path, or one
// made from such a path and a name): no folder of it is a link.
OSStatus makeRefOfCanonical(const std::string &path, FSRef *ref, struct statx *st);
// The same from a status already read (statx with the basic fields and the
// birth time, the link itself).
void makeRefOfStatus(const std::string &path, const struct statx &st, FSRef *ref);
// The same from a folder entry's identity and kind, read from the listing.
void makeRefOfEntry(const std::string &path, const Identity &id, bool namesLink, RefKind kind, FSRef *ref);

// The kind a reference carries (unknown for references made elsewhere).
RefKind kindOf(const FSRef *ref);

// The current path of a reference's object and its status (found again by
// identity when it moved).
OSStatus resolve(const FSRef *ref, std::string &path, struct statx &st);

// The bounded search by identity for an object that is no longer at
// oldPath: below the nearest existing folder of oldPath and its parent.
bool searchMoved(const std::string &oldPath, const Identity &id, std::string &found, struct statx &st);

// The folder part and the name part of a canonical path ("/" for the root's
// folder and name).
std::string parentPath(const std::string &path);
std::string leafName(const std::string &path);

// A name as a single path component in file-system bytes: errFSMissingName,
// errFSNameTooLong, or bdNamErr for "/", NUL, "." and "..".
OSErr componentOf(UniCharCount length, const UniChar *name, std::string &out);
// folder joined with one component.
std::string childPath(const std::string &folder, const std::string &name);

} // namespace xfiles

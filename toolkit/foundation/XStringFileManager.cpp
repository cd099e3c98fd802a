/*
 * Forwards path queries to the default file manager and builds the multi-step operations on top of
 * it: creating a chain of folders, replacing an item through a staged copy, and listing a tree
 * with packages kept as single items. A copy depends on its order: the overlap test comes before
 * anything is written, then the parent folders, the scratch copy, and last the swap or move.
 */
#include <Toolkit/XStringFileManager.h>

#include <Toolkit/XLog.h>
#include <Toolkit/XStringLaunchServices.h>

#include <Foundation/NSFileManager.h>
#include <Runtime/NSException.h>

#include <sys/stat.h>
#include <unistd.h>

namespace XStringFileManager {
namespace {

NSFileManager *manager() { return NSFileManager::defaultManager(); }
NSString *expanded(const NSString *path) { return path->stringByExpandingTildeInPath(); }

// A relative path lies inside a listed package: it is the package's path
// followed by a separator (compared by component, so "Tool.app2" is not inside
// "Tool.app").
bool insidePackage(const NSString *subpath, const NSArray *packages) {
    for (id o : *packages) {
        const NSString *package = static_cast<const NSString *>(o);
        // The length test comes first because it keeps characterAtIndex in range. For
        // "Tool.app/Contents" and "Tool.app", 17 exceeds 8 and the unit at index 8 is the
        // separator, so the path is inside.
        if (subpath->length() > package->length() && subpath->hasPrefix(package) &&
            subpath->characterAtIndex(package->length()) == u'/')
            return true;
    }
    return false;
}

// The same object, or a source folder that holds the destination.
bool overlaps(const NSString *source, const NSString *destination) {
    struct stat a, b;
    std::string from = source->stringByStandardizingPath()->fileSystemRepresentation();
    std::string to = destination->stringByStandardizingPath()->fileSystemRepresentation();
    // lstat does not follow a final link, so a symbolic link is compared as itself and never
    // counts as a folder. A source that is missing overlaps nothing.
    if (lstat(from.c_str(), &a) != 0) return false;
    // Device and inode identify the object, so two spellings or two hard links of one file count
    // as the same.
    if (lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    if (!S_ISDIR(a.st_mode)) return false;
    // Walk up from the destination's folder looking for the source.
    std::string folder = to;
    // For "/a/b/c" this tests "/a/b", "/a" and "/". Folders that do not exist yet fail lstat and
    // are passed over, so the walk works before the destination's parents are created.
    while (true) {
        size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) return false;
        // A slash at position 0 must leave "/" and not an empty string, so that the root is tested
        // and the loop can end there.
        folder = slash == 0 ? "/" : folder.substr(0, slash);
        struct stat f;
        if (lstat(folder.c_str(), &f) == 0 && f.st_dev == a.st_dev && f.st_ino == a.st_ino) return true;
        if (folder == "/") return false;
    }
}

} // namespace

NSString *displayName(const NSString *path) { return manager()->displayNameAtPath(path); }

BOOL exists(const NSString *path) { return path && manager()->fileExistsAtPath(expanded(path)); }

BOOL existsDirectory(const NSString *path) {
    BOOL folder = NO;
    return path && manager()->fileExistsAtPath(expanded(path), &folder) && folder;
}

BOOL isReadableFile(const NSString *path) { return path && manager()->isReadableFileAtPath(expanded(path)); }
BOOL isWritableFile(const NSString *path) { return path && manager()->isWritableFileAtPath(expanded(path)); }
BOOL isExecutableFile(const NSString *path) { return path && manager()->isExecutableFileAtPath(expanded(path)); }
BOOL isDeletableFile(const NSString *path) { return path && manager()->isDeletableFileAtPath(expanded(path)); }

BOOL remove(const NSString *path) { return path && manager()->removeFileAtPath(expanded(path), nil); }

BOOL createDirectory(const NSString *path) {
    if (!path) return NO;
    BOOL folder = NO;
    if (!manager()->fileExistsAtPath(path, &folder)) return manager()->createDirectoryAtPath(path, nullptr);
    return folder;
}

BOOL createDirectories(const NSString *path) {
    if (!path) return NO;
    try {
        // The parent of a bare name such as "copy.txt" is the empty string, so createCopyOf relies
        // on this counting as success.
        if (path->length() == 0) return YES;
        NSArray *components = path->pathComponents();
        if (!components || components->count() == 0) return NO;
        // For an absolute path the first component is "/", and the loop then handles "/a" and
        // "/a/b" in turn.
        NSString *current = static_cast<NSString *>(components->objectAtIndex(0));
        for (NSUInteger i = 1; i < components->count(); ++i) {
            current = current->stringByAppendingPathComponent(static_cast<NSString *>(components->objectAtIndex(i)));
            // Stops at the first folder that cannot be made; those created before it stay in
            // place.
            if (!existsDirectory(current) && !manager()->createDirectoryAtPath(current, nullptr)) return NO;
        }
        return YES;
    } catch (const rt::Raised &e) {
        // A raised exception is logged and becomes NO, so callers have only the result to test.
        static const LogCaller caller = {"-[NSString(XStringFileManager) createDirectories]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return NO;
    }
}

BOOL createEmptyFile(const NSString *path) {
    return path && NSString::string()->writeToFile(expanded(path), NO) ? YES : NO;
}

BOOL createCopyOf(const NSString *path, const NSString *source) {
    if (!path || !source || !exists(source)) return NO;
    // Were the source "/a" and the path "/a/b/c", the scratch copy would be made inside the very
    // tree being copied.
    if (overlaps(source, path)) return NO;
    if (!createDirectories(path->stringByDeletingLastPathComponent())) return NO;
    NSString *folder = path->stringByDeletingLastPathComponent();
    // Being in the destination's folder lets the final step swap or rename entries instead of
    // copying again. The process id keeps processes apart: process 412 copying to "/d/x.txt" uses
    // "/d/._copy.412.x.txt".
    NSString *scratch = folder->stringByAppendingPathComponent(
        NSString::stringWithFormat("._copy.%d.%@", int(getpid()), path->lastPathComponent()));
    manager()->removeFileAtPath(scratch, nil); // left by an earlier copy that died
    if (!manager()->copyPath(source, scratch, nil)) {
        manager()->removeFileAtPath(scratch, nil);
        return NO;
    }
    // An exchange needs an item on both sides, so a destination that is still free is filled by a
    // move instead.
    if (manager()->fileExistsAtPath(path)) {
        // Swap the whole copy in, then drop the old item under the scratch name.
        if (!manager()->exchangeItemAtPath(scratch, path)) {
            manager()->removeFileAtPath(scratch, nil);
            return NO;
        }
        // After the exchange this name holds the old item. The new one is already in place, so the
        // result of the removal does not change the answer.
        manager()->removeFileAtPath(scratch, nil);
        return YES;
    }
    if (!manager()->movePath(scratch, path, nil)) {
        manager()->removeFileAtPath(scratch, nil);
        return NO;
    }
    return YES;
}

NSArray *subfilepaths(const NSString *path) {
    if (!path) return nil;
    // Filled as the loop runs, so the listing must name a package before its contents for
    // insidePackage to recognise them.
    auto packages = NSMutableArray::make();
    NSMutableArray *result = NSMutableArray::array();
    if (!packages || !result) return nil;
    NSArray *subpaths = manager()->subpathsAtPath(path);
    if (!subpaths) return result;
    for (id o : *subpaths) {
        NSString *subpath = XCast<NSString>(o);
        if (!subpath) continue;
        NSString *full = path->stringByAppendingPathComponent(subpath);
        // The type tests need the full path, while the results and the package list keep the
        // relative form, so insidePackage compares like with like.
        if (XStringLaunchServices::isInvisible(full) || XStringLaunchServices::isFolder(full) ||
            XStringLaunchServices::isVolume(full))
            continue;
        if (insidePackage(subpath, packages.get())) continue;
        result->addObject(subpath);
        // A package gets here only if isFolder is false for it. One nested in a recorded package
        // was skipped above, so just the outermost is stored.
        if (XStringLaunchServices::isPackage(full)) packages->addObject(subpath);
    }
    return result;
}

} // namespace XStringFileManager

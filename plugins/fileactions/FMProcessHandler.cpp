/*
 * Applies the configured permissions one item behind the copy: a new path means that the item
 * before it is done, so that one is changed and the new path remembered. setPermissions has to
 * come before the copy, and a closing call with a null path handles the last item. An error is
 * logged and ends the operation.
 */
#include "FMProcessHandler.h"

#include "FMBundle.h"

#include <Foundation/NSLog.h>
#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cerrno>

X_IMPLEMENT_CLASS(FMProcessHandler, NSObject, X_METHOD("setPermissions:type:", &FMProcessHandler::setPermissions),
                  X_METHOD("fileManager:willProcessPath:", &FMProcessHandler::fileManagerWillProcessPath),
                  X_METHOD("fileManager:shouldProceedAfterError:",
                           &FMProcessHandler::fileManagerShouldProceedAfterError))

void FMProcessHandler::setPermissions(unsigned int value, int type) {
    _permissionsSetParam.value = value;
    _permissionsSetParam.type = type;
    NSLog("%@: set permissions: value=0%o type=%i", FMBundle::pluginBundleName(), value, type);
}

// For the reports A, B, null, the second call changes A and the third changes B. Type 0 only moves
// the remembered path on.
void FMProcessHandler::fileManagerWillProcessPath(NSFileManager *manager, NSString *path) {
    NSFileManager *fm = manager ? manager : NSFileManager::defaultManager();
    NSString *last = _lastWillProcessPath.get();
    if (last && _permissionsSetParam.type != 0) {
        // fileExistsAtPath answers just yes or no, so errno is cleared before it and saved right
        // after, before another call can overwrite it.
        errno = 0;
        const bool exists = fm->fileExistsAtPath(last);
        const int why = errno;
        if (exists) {
            rt::AutoreleasePool pool;
            NSDictionary *current = fm->fileAttributesAtPath(last, NO);
            unsigned long bits = _permissionsSetParam.value;
            // With the value 0111 and an item at 0644, type 2 gives 0755, while type 1 gives
            // exactly 0111.
            if (_permissionsSetParam.type == 2) {
                auto *mode = current ? XCast<NSNumber>(current->objectForKey(NSFilePosixPermissions)) : nullptr;
                bits |= mode ? mode->unsignedLongValue() : 0;
            }
            id owner = current ? current->objectForKey(NSFileOwnerAccountName) : nullptr;
            id group = current ? current->objectForKey(NSFileGroupOwnerAccountName) : nullptr;
            // The list ends at the first of owner and group that could not be read.
            NSMutableDictionary *change = NSMutableDictionary::dictionaryWithCapacity(3);
            change->setObject(NSNumber::numberWithUnsignedLong(bits), NSFilePosixPermissions);
            if (owner) {
                change->setObject(owner, NSFileOwnerAccountName);
                if (group) change->setObject(group, NSFileGroupOwnerAccountName);
            }
            if (!fm->changeFileAttributes(change, last))
                NSLog("%@: file attributes change failed: '%@'", FMBundle::pluginBundleName(), last);
        } else if (why != ENOENT && why != ENOTDIR && !fm->fileAttributesAtPath(last, NO)) {
            // Not gone, but out of reach: the permissions are not applied,
            // and that is never passed over in silence.
            NSLog("%@: file attributes change failed: '%@'", FMBundle::pluginBundleName(), last);
        }
    }
    // Null leaves nothing pending, so the next copy does not touch this one's last item.
    _lastWillProcessPath = path ? rt::copyAs<NSString>(path) : nullptr;
}

BOOL FMProcessHandler::fileManagerShouldProceedAfterError(NSFileManager *, NSDictionary *errorInfo) {
    NSLog("%@: file process error: %@", FMBundle::pluginBundleName(), errorInfo);
    return NO;
}

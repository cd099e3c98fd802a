// Display names of items.
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>

// Returns the last path component unchanged, except for a folder whose extension is app. There a
// non-empty CFBundleDisplayName from Contents/Info.plist wins, then CFBundleName, and without
// either the extension is dropped. A plain file named x.app keeps its extension.
NSString *NSFileManager::displayNameAtPath(const NSString *path) const {
    if (!path) return nil;
    NSString *name = path->lastPathComponent();
    BOOL folder = NO;
    if (name->pathExtension()->isEqualToString(XSTR("app")) && fileExistsAtPath(path, &folder) && folder) {
        NSString *plist = path->stringByAppendingPathComponent(XSTR("Contents/Info.plist"));
        if (NSDictionary *info = NSDictionary::dictionaryWithContentsOfFile(plist)) {
            for (NSString *key : {XSTR("CFBundleDisplayName"), XSTR("CFBundleName")}) {
                NSString *shown = XCast<NSString>(info->objectForKey(key));
                if (shown && shown->length()) return shown;
            }
        }
        return name->stringByDeletingPathExtension();
    }
    return name;
}

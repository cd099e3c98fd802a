/*
 * Fetches the whole list of subpaths from the default file manager first, then passes the entries
 * on until the function answers NO.
 */
#include <Toolkit/XFileManager.h>

#include <Foundation/NSArray.h>

namespace XFileManager {

void enumerateSubpathsAtPath(NSFileManager *, NSString *path, XSubpathFunction function, void *userdata) {
    if (!path || !function) return;
    NSArray *subpaths = NSFileManager::defaultManager()->subpathsAtPath(path);
    if (!subpaths) return;
    for (id o : *subpaths)
        if (!function(path, static_cast<NSString *>(o), userdata)) return;
}

} // namespace XFileManager

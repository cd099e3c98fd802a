// File URLs and references.
#include "FilesInternal.h"

#include <climits>
#include <vector>

extern "C" {

// Converts between FSRefs and file URLs through a path: a reference is first resolved to its
// object's present place, and a URL yields a reference only if its path exists.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef *fsRef) {
    if (!fsRef) return nullptr;
    std::string path;
    struct statx st;
    if (xfiles::resolve(fsRef, path, st) != noErr) return nullptr;
    return CFURLCreateFromFileSystemRepresentation(allocator, reinterpret_cast<const UInt8 *>(path.data()),
                                                   CFIndex(path.size()), S_ISDIR(st.stx_mode));
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef) {
    if (!url || !fsRef) return false;
    std::vector<UInt8> path(PATH_MAX + 1);
    // True resolves a relative URL against its base.
    if (!CFURLGetFileSystemRepresentation(url, true, path.data(), CFIndex(path.size()))) return false;
    return FSPathMakeRef(path.data(), fsRef, nullptr) == noErr;
}

} // extern "C"

// The toolkit's file operations on the command line, for timing against the
// shell's tools:
//   bench_fileops walk FOLDER            items visited by FSEnumerateHierarchy
//   bench_fileops copy FILE FOLDER NAME  FSCopyFile
#include <Toolkit/XFSOperations.h>

#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

#include <cstdio>
#include <cstring>

namespace {

bool refOf(const char *path, FSRef *ref) {
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path), ref, nullptr) == noErr;
}

Boolean count(const FSRef *, Boolean *, UInt32, void *user) {
    ++*static_cast<unsigned long *>(user);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    FSRef a, b;
    if (argc == 3 && !std::strcmp(argv[1], "walk") && refOf(argv[2], &a)) {
        unsigned long items = 0;
        if (!FSEnumerateHierarchy(&a, count, &items)) return 1;
        std::printf("%lu\n", items);
        return 0;
    }
    if (argc == 5 && !std::strcmp(argv[1], "copy") && refOf(argv[2], &a) && refOf(argv[3], &b)) {
        rt::Owned<CFStringRef> name(CFStringCreateWithCString(nullptr, argv[4], kCFStringEncodingUTF8));
        return FSCopyFile(&a, &b, name.get(), nullptr) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: bench_fileops walk FOLDER | copy FILE FOLDER NAME\n");
    return 2;
}

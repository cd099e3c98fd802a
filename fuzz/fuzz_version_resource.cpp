// Version resources from files: RFGetVersion reads a 'vers' resource of any
// bytes without reading past it, and what it accepts holds the resource's own
// strings, which convert to text.
#include <Toolkit/XResourceFiles.h>
#include <Toolkit/XVersionStrings.h>

#include <Carbon/MacMemory.h>
#include <Runtime/Owned.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr ResType kVers = 0x76657273; // "vers"
constexpr ResID kID = 1;

void check(bool condition) {
    if (!condition) std::abort();
}

char folderPath[] = "/tmp/fuzz_version_resource.XXXXXX";

void removeScratchFile() {
    unlink((std::string(folderPath) + "/vers").c_str());
    rmdir(folderPath);
}

// A resource file of our own, open for writing and current; resources added
// to it stay in memory until it is closed, which it never is.
bool openScratchFile() {
    if (!mkdtemp(folderPath)) return false;
    std::atexit(removeScratchFile);
    FSRef folder, made;
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(folderPath), &folder, nullptr) != noErr) return false;
    const UniChar name[] = {'v', 'e', 'r', 's'};
    FSCreateResFile(&folder, 4, name, kFSCatInfoNone, nullptr, &made, nullptr);
    if (ResError() != noErr) return false;
    return RFOpen(&made, true) != -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = openScratchFile();
    if (!ready || size > 65536) return 0;
    Handle h = NewHandle(Size(size));
    if (!h) return 0;
    if (size) std::memcpy(*h, data, size);
    AddResource(h, kVers, kID, nullptr);
    if (ResError() != noErr) {
        DisposeHandle(h);
        return 0;
    }
    VersRec record;
    if (RFGetVersion(kID, &record)) {
        const size_t shortLength = record.shortVersion[0], longLength = record.longVersion[0];
        check(size >= 8 + shortLength + longLength);
        check(std::memcmp(&record, data, 6) == 0);
        check(std::memcmp(record.shortVersion, data + 6, 1 + shortLength) == 0);
        check(std::memcmp(record.longVersion, data + 7 + shortLength, 1 + longLength) == 0);
        rt::Owned<CFMutableStringRef> version(VersRecCopyVersionString(&record, true));
        check(version.get() != nullptr);
        rt::Owned<CFStringRef> shortText(VersRecCopyShortString(&record, kCFStringEncodingMacRoman));
        rt::Owned<CFStringRef> longText(VersRecCopyLongString(&record, kCFStringEncodingMacRoman));
        check(shortText.get() && longText.get()); // every byte is a Mac Roman character
    } else {
        const UInt8 *bytes = reinterpret_cast<const UInt8 *>(&record);
        for (size_t i = 0; i < sizeof record; ++i)
            check(bytes[i] == 0);
    }
    RemoveResource(h);
    DisposeHandle(h);
    return 0;
}

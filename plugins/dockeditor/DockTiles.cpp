// The tile record of a new application, the owner and mode of the Dock's
// preferences file, and restarting the Dock.
#include "DockController.h"

#include <Carbon/Aliases.h>
#include <Carbon/AppleEvents.h>
#include <Carbon/Files.h>
#include <Carbon/MacMemory.h>
#include <Carbon/ProcessManager.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFNumber.h>

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// RestartDock compares both codes, so another application that shares just one of them is not
// taken for the Dock.
constexpr OSType kDockType = XFourCC("APPL");
constexpr OSType kDockSignature = XFourCC("dock");

// A file descriptor closed when the holder goes.
class Descriptor {
  public:
    // Takes the raw result of open or openat, so -1 is a legal argument and means that nothing was
    // opened.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A failed open left -1 here, which must not reach close.
        if (fd_ >= 0) close(fd_);
    }
    // Two holders of one number would close it twice, and the second close could hit a file opened
    // in between.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// An alias handle owned for one scope.
struct AliasHolder {
    // FSNewAlias fills this through its address, so it stays a plain public field that starts as
    // null.
    AliasHandle handle = nullptr;
    ~AliasHolder() {
        // An alias is a Memory Manager handle and goes back through DisposeHandle, not free or
        // CFRelease.
        if (handle) DisposeHandle(reinterpret_cast<Handle>(handle));
    }
};

// Writes uid only on success, so callers must test the result before they use it.
bool lookUpUser(const char *name, uid_t &uid) {
    std::vector<char> buffer(16384);
    passwd pw, *found = nullptr;
    // An unknown name is not an error to getpwnam_r: it returns 0 and leaves found null, so both
    // have to be tested.
    if (getpwnam_r(name, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    uid = found->pw_uid;
    return true;
}

// Works as lookUpUser does. An entry that does not fit the 16384 bytes, such as a group with a
// very long member list, counts as not found.
bool lookUpGroup(const char *name, gid_t &gid) {
    std::vector<char> buffer(16384);
    group gr, *found = nullptr;
    if (getgrnam_r(name, &gr, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    gid = found->gr_gid;
    return true;
}

} // namespace

// Builds the record from the inside out: alias, path and type go into file-data, that and the
// label into tile-data, and that into the tile. The array is touched only after every part exists,
// so a false return leaves workingList as it was. The caller must have set workingList before.
Boolean DockController::AppendNewTileToDockArray(CFStringRef path, CFIndex position) {
    const char *name = "Boolean DockController::AppendNewTileToDockArray(const __CFString*, CFIndex)";
    // The last argument marks the path as a folder, which an application bundle is.
    rt::Owned<CFURLRef> url(CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true));
    if (!url) {
        debug.Print("%s : CFURLCreateWithFileSystemPath()\n", name);
        return false;
    }
    FSRef ref;
    // An FSRef can only be made for an item that exists, so a path with nothing on disk ends here
    // without a tile.
    if (!CFURLGetFSRef(url.get(), &ref)) {
        debug.Print("%s : CFURLGetFSRef()\n", name);
        return false;
    }
    AliasHolder alias;
    if (FSNewAlias(nullptr, &ref, &alias.handle) != noErr || !alias.handle) {
        debug.Print("%s : FSNewAlias()\n", name);
        return false;
    }
    // CFDataCreate copies the bytes behind the handle, so the data outlives the alias that
    // AliasHolder disposes of on return.
    rt::Owned<CFDataRef> aliasData(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(*alias.handle), GetAliasSize(alias.handle)));
    if (!aliasData) {
        debug.Print("%s : CFDataCreate()\n", name);
        return false;
    }
    rt::Owned<CFStringRef> urlString(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
    if (!urlString) {
        debug.Print("%s : CFURLCopyFileSystemPath()\n", name);
        return false;
    }
    // Zero is the value of kCFURLPOSIXPathStyle, the style in which urlString is written below its
    // own key; the two have to change together.
    SInt32 zero = 0;
    rt::Owned<CFNumberRef> stringType(CFNumberCreate(nullptr, kCFNumberSInt32Type, &zero));
    if (!stringType) {
        debug.Print("%s : CFNumberCreate()\n", name);
        return false;
    }
    // The label is the last component without its extension: "/Applications/Example.app" gives
    // "Example".
    rt::Owned<CFURLRef> withoutExtension(CFURLCreateCopyDeletingPathExtension(nullptr, url.get()));
    if (!withoutExtension) {
        debug.Print("%s : CFURLCreateCopyDeletingPathExtension()\n", name);
        return false;
    }
    rt::Owned<CFStringRef> label(CFURLCopyLastPathComponent(withoutExtension.get()));
    if (!label) {
        debug.Print("%s : CFURLCopyLastPathComponent()\n", name);
        return false;
    }

    // Keys and values pair up by index, and the count given to CFDictionaryCreate must match both
    // arrays. The CFType callbacks retain the entries, so the Owned holders may drop their own
    // references on return.
    const void *fileKeys[] = {CFSTR("_CFURLAliasData"), CFSTR("_CFURLString"), CFSTR("_CFURLStringType")};
    const void *fileValues[] = {aliasData.get(), urlString.get(), stringType.get()};
    rt::Owned<CFDictionaryRef> fileData(CFDictionaryCreate(
        nullptr, fileKeys, fileValues, 3, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!fileData) {
        debug.Print("%s : CFDictionaryCreate()\n", name);
        return false;
    }
    const void *tileKeys[] = {CFSTR("file-data"), CFSTR("file-label")};
    const void *tileValues[] = {fileData.get(), label.get()};
    rt::Owned<CFDictionaryRef> tileData(CFDictionaryCreate(
        nullptr, tileKeys, tileValues, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!tileData) {
        debug.Print("%s : CFDictionaryCreate()\n", name);
        return false;
    }
    const void *keys[] = {CFSTR("tile-data"), CFSTR("tile-type")};
    const void *values[] = {tileData.get(), CFSTR("file-tile")};
    rt::Owned<CFDictionaryRef> tile(
        CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!tile) {
        debug.Print("%s : CFDictionaryCreate()\n", name);
        return false;
    }
    // The count itself is a valid index and means the end. With 3 tiles, positions 0 to 3 insert,
    // while -1 or 4 would be out of range for the insert call and append instead.
    if (position >= 0 && position <= CFArrayGetCount(workingList.get()))
        CFArrayInsertValueAtIndex(workingList.get(), position, tile.get());
    else
        CFArrayAppendValue(workingList.get(), tile.get());
    return true;
}

// The file lies in a home folder that its user controls, and this may run
// privileged: every step is taken through an open descriptor, no link is
// followed below the home folder, and only a regular file with one name is
// changed, so that a planted link or hard link cannot hand another file to
// the user.
void DockController::CorrectPrivileges() {
    // Both values come from the environment, so they are checked against the account database, the
    // real user and the owner of the home folder before anything is changed.
    const char *home = std::getenv("HOME");
    const char *user = std::getenv("USER");
    if (!home || !*home || !user || !*user) return;
    uid_t uid;
    if (!lookUpUser(user, uid)) return;
    // Only a real user who is that user or the super-user hands the file over.
    uid_t real = getuid();
    if (real != 0 && real != uid) return;

    // A link is followed here, unlike in the steps below, so the owner is checked on the folder
    // that was really opened.
    Descriptor homeFolder(open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!homeFolder.valid() || fstat(homeFolder.get(), &st) != 0 || st.st_uid != uid) return;
    Descriptor library(openat(homeFolder.get(), "Library", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!library.valid()) return;
    Descriptor preferences(openat(library.get(), "Preferences", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!preferences.valid()) return;
    // O_NONBLOCK keeps the open from waiting forever if the name is a FIFO; S_ISREG then turns
    // such an item away.
    Descriptor file(openat(preferences.get(), "com.apple.dock.plist", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return;
    // The file this process wrote, or the user's own.
    if (st.st_uid != geteuid() && st.st_uid != uid) return;

    gid_t gid;
    // The group wanted is the one that bears the user's own name. Nothing is handed over when
    // owner and group already match.
    if (lookUpGroup(user, gid) && (st.st_uid != uid || st.st_gid != gid)) (void)fchown(file.get(), uid, gid);
    (void)fchmod(file.get(), S_IRUSR | S_IWUSR);
}

// Finds the Dock in the process list and asks it to quit; the system starts it again by itself.
// The result tells whether the event was sent, not whether the Dock has gone.
OSStatus DockController::RestartDock() {
    const char *name = "OSStatus DockController::RestartDock()";
    // kNoProcess makes the first GetNextProcess call start at the head of the list.
    ProcessSerialNumber psn = {0, kNoProcess};
    OSStatus status = noErr;
    for (;;) {
        status = GetNextProcess(&psn);
        // The end of the list is reported as an error too, so this is also the way out when no
        // Dock is running.
        if (status != noErr) {
            debug.Print("%s : GetNextProcess()\n", name);
            return status;
        }
        ProcessInfoRec info = {};
        // The length must be set before the call, and the null pointers tell the Process Manager
        // not to return a name or file.
        info.processInfoLength = sizeof(info);
        info.processName = nullptr;
        info.processAppSpec = nullptr;
        status = GetProcessInformation(&psn, &info);
        // A process that ended during the walk is passed over: on a busy
        // machine that happens all the time, and it is not the Dock.
        if (status == procNotFound) continue;
        if (status != noErr) {
            debug.Print("%s : GetProcessInformation()\n", name);
            return status;
        }
        if (info.processType == kDockType && info.processSignature == kDockSignature) break;
    }

    // Null descriptors may be disposed of, so the shared cleanup at the end works whichever of the
    // steps below failed.
    AEAddressDesc address = {typeNull, nullptr};
    AppleEvent event = {typeNull, nullptr};
    AppleEvent reply = {typeNull, nullptr};
    status = AECreateDesc(typeProcessSerialNumber, &psn, sizeof(psn), &address);
    if (status != noErr) {
        debug.Print("%s : AECreateDesc()\n", name);
    } else {
        status = AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &address, kAutoGenerateReturnID,
                                    kAnyTransactionID, &event);
        if (status != noErr) {
            debug.Print("%s : AECreateAppleEvent()\n", name);
        } else {
            // With kAENoReply the call does not wait for the Dock to answer.
            status = AESend(&event, &reply, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout,
                            nullptr, nullptr);
            if (status != noErr) debug.Print("%s : AESend()\n", name);
        }
    }
    AEDisposeDesc(&address);
    AEDisposeDesc(&event);
    AEDisposeDesc(&reply);
    return status;
}

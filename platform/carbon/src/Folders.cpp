// FSFindFolder on Linux. The table of folders is docs/folders.md; keep the
// two in step.
#include <Carbon/Folders.h>

#include "FilesInternal.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a domain or disk number and a folder type into a reference to a folder, optionally
// creating it. FSFindFolder chooses the domain, asks placeOf for the path, checks or makes the
// folder there, and hands the path to makeRef. Paths come from the environment, the password
// database, user-dirs.dirs and fixed names, read afresh on each call. An empty path means "no such
// folder" throughout, and temporary folders take a stricter route that demands sole access.
enum class Domain { User, Local, System };

bool isAbsolute(const char *path) { return path && path[0] == '/'; }

std::string homeFolder() {
    const char *home = std::getenv("HOME");
    // A relative HOME is ignored, as the result would depend on the working directory. The
    // password database is asked next, and an empty string is returned if that fails too.
    if (isAbsolute(home)) return home;
    std::vector<char> buffer(16384);
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && isAbsolute(pw.pw_dir))
        return pw.pw_dir;
    return {};
}

// $name when it is an absolute path, else the home folder joined with fallback.
std::string xdgBase(const char *name, const std::string &home, const char *fallback) {
    const char *value = std::getenv(name);
    if (isAbsolute(value)) return value;
    // Without a home the result stays empty, so that the fallback does not turn into a path at the
    // root.
    return home.empty() ? std::string() : home + "/" + fallback;
}

// A folder of the user's user-dirs.dirs ("XDG_DESKTOP_DIR" ...), or the home
// folder joined with the usual name. Values are "$HOME/..." or absolute.
std::string userDir(const char *key, const std::string &home, const char *fallback) {
    if (home.empty()) return {};
    std::ifstream file(xdgBase("XDG_CONFIG_HOME", home, ".config") + "/user-dirs.dirs");
    // The prefix includes the opening quote, as in XDG_DESKTOP_DIR=", so a longer key cannot match
    // by accident.
    std::string line, prefix = std::string(key) + "=\"";
    while (std::getline(file, line)) {
        // An empty line already fails the prefix test, so back is not called on it.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // Skipping five characters keeps the slash: "$HOME/Desk" becomes the home folder plus
        // "/Desk". The first usable line wins, and other values are passed over.
        if (value.compare(0, 6, "$HOME/") == 0) return home + value.substr(5);
        if (!value.empty() && value[0] == '/') return value;
    }
    return home + "/" + fallback;
}

// The root of the machine's Mac-style folders (Applications, Library).
std::string systemRoot() {
    const char *root = std::getenv("X_SYSTEM_ROOT");
    std::string r = isAbsolute(root) ? root : "/";
    // Trailing slashes go, but one character always stays: "/opt/mac//" becomes "/opt/mac" and
    // "///" becomes "/".
    while (r.size() > 1 && r.back() == '/')
        r.pop_back();
    return r;
}

std::string underRoot(const char *sub) {
    std::string root = systemRoot();
    // A root of "/" is joined specially to avoid a double slash.
    return root == "/" ? std::string("/") + sub : root + "/" + sub;
}

// The mask 077 covers all group and other permissions, so 0700 passes and 0750 fails. The status
// must come from lstat, so that a link is refused as not being a folder.
bool privateFolderOK(const struct stat &st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The user's private temporary folder: $XDG_RUNTIME_DIR/TemporaryItems when
// that runtime folder is itself private, else /tmp/TemporaryItems-<uid>.
std::string temporaryFolder() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (isAbsolute(runtime) && lstat(runtime, &st) == 0 && privateFolderOK(st))
        return std::string(runtime) + "/TemporaryItems";
    // The user id in the name gives each user a separate folder in the shared /tmp.
    return "/tmp/TemporaryItems-" + std::to_string(geteuid());
}

// Where a folder type lives in a domain; empty when it has none there.
struct FolderPlace {
    std::string path;
    // Makes FSFindFolder use checkPrivate instead of the ordinary existence test.
    bool isPrivate = false;
};

FolderPlace placeOf(Domain domain, OSType type) {
    FolderPlace place;
    // Handled before the domain is looked at: temporary folders are the same in every domain.
    if (type == kTemporaryFolderType || type == kUserTemporaryItemsFolderType || type == kChewableItemsFolderType) {
        place.path = temporaryFolder();
        place.isPrivate = true;
        return place;
    }
    std::string home = homeFolder();
    // Keeps an unknown home as an empty path, so that "Library" is not placed at the root.
    auto inHome = [&](const char *sub) { return home.empty() ? std::string() : home + "/" + sub; };
    switch (domain) {
    case Domain::User:
        switch (type) {
        case kCurrentUserFolderType:
        case kRootFolderType:
            place.path = home;
            break;
        case kDesktopFolderType:
            place.path = userDir("XDG_DESKTOP_DIR", home, "Desktop");
            break;
        case kDocumentsFolderType:
            place.path = userDir("XDG_DOCUMENTS_DIR", home, "Documents");
            break;
        case kDownloadsFolderType:
            place.path = userDir("XDG_DOWNLOAD_DIR", home, "Downloads");
            break;
        case kPictureDocumentsFolderType:
            place.path = userDir("XDG_PICTURES_DIR", home, "Pictures");
            break;
        case kMovieDocumentsFolderType:
            place.path = userDir("XDG_VIDEOS_DIR", home, "Videos");
            break;
        case kPublicFolderType:
            place.path = userDir("XDG_PUBLICSHARE_DIR", home, "Public");
            break;
        case kDomainLibraryFolderType:
            place.path = inHome("Library");
            break;
        case kPreferencesFolderType:
            place.path = inHome("Library/Preferences");
            break;
        case kApplicationSupportFolderType:
            place.path = inHome("Library/Application Support");
            break;
        case kCachedDataFolderType:
            place.path = inHome("Library/Caches");
            break;
        case kApplicationsFolderType:
            place.path = inHome("Applications");
            break;
        case kTrashFolderType: {
            std::string data = xdgBase("XDG_DATA_HOME", home, ".local/share");
            if (!data.empty()) place.path = data + "/Trash/files";
            break;
        }
        case kFontsFolderType: {
            std::string data = xdgBase("XDG_DATA_HOME", home, ".local/share");
            if (!data.empty()) place.path = data + "/fonts";
            break;
        }
        // A type with no place in this domain leaves the path empty, which FSFindFolder reports as
        // fnfErr.
        default:
            break;
        }
        break;
    case Domain::Local:
        switch (type) {
        case kRootFolderType:
            place.path = systemRoot();
            break;
        case kUsersFolderType:
            place.path = "/home";
            break;
        case kDomainLibraryFolderType:
            place.path = underRoot("Library");
            break;
        case kPreferencesFolderType:
            place.path = underRoot("Library/Preferences");
            break;
        case kApplicationSupportFolderType:
            place.path = underRoot("Library/Application Support");
            break;
        case kCachedDataFolderType:
            place.path = underRoot("Library/Caches");
            break;
        case kApplicationsFolderType:
            place.path = underRoot("Applications");
            break;
        case kFontsFolderType:
            place.path = "/usr/local/share/fonts";
            break;
        default:
            break;
        }
        break;
    case Domain::System:
        switch (type) {
        case kRootFolderType:
        case kSystemFolderType:
            // Both System types share the root that the Local domain also uses.
            place.path = systemRoot();
            break;
        case kFontsFolderType:
            place.path = "/usr/share/fonts";
            break;
        default:
            break;
        }
        break;
    }
    return place;
}

// The domain of a type when the caller names a disk instead of a domain.
Domain usualDomain(OSType type) {
    switch (type) {
    case kRootFolderType:
    case kSystemFolderType:
        return Domain::System;
    case kUsersFolderType:
    case kDomainLibraryFolderType:
    case kApplicationSupportFolderType:
    case kCachedDataFolderType:
    case kApplicationsFolderType:
    case kFontsFolderType:
        return Domain::Local;
    // Preferences land here too: a disk number selects the user's, although placeOf also has a
    // place for them in the Local domain.
    default:
        return Domain::User;
    }
}

// False means the number has no domain here; the caller then picks the error code.
bool domainOf(SInt16 vRefNum, OSType type, Domain &domain) {
    switch (vRefNum) {
    case kUserDomain:
        domain = Domain::User;
        return true;
    case kLocalDomain:
        domain = Domain::Local;
        return true;
    case kSystemDomain:
        domain = Domain::System;
        return true;
    case kNetworkDomain:
    case kClassicDomain:
        return false;
    default:
        break;
    }
    // kOnSystemDisk, kOnAppropriateDisk and volume reference numbers.
    if (vRefNum == kOnSystemDisk || vRefNum == kOnAppropriateDisk || (vRefNum <= -100 && vRefNum > -32000)) {
        // The folder type alone decides. Which volume was named makes no difference.
        domain = usualDomain(type);
        return true;
    }
    return false;
}

// Makes the folder and its missing parents.
OSErr makeFolders(const std::string &path, mode_t mode) {
    // Creates one level per turn. For "/a/b/c" the parts are "/a", "/a/b" and, once no slash is
    // left, the whole path.
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = path.find('/', slash + 1);
        std::string part = path.substr(0, slash);
        // Only the last folder gets the requested mode; missing parents get 0755. An existing
        // level is accepted, including one another process has just made.
        if (mkdir(part.c_str(), slash == std::string::npos ? mode : 0755) != 0 && errno != EEXIST)
            return xfiles::errFromErrno(errno);
    }
    return noErr;
}

// The private folder exists (or is made) and is a real folder of the user's
// that nobody else may enter.
OSErr checkPrivate(const std::string &path, bool create) {
    struct stat st;
    // Uses lstat so that a link put in the folder's place is judged as a link and not by its
    // target.
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return xfiles::errFromErrno(errno);
        if (!create) return fnfErr;
        if (OSErr err = makeFolders(path, 0700); err != noErr) return err;
        // The status is read again because mkdir may have met a folder somebody else created in
        // the meantime.
        if (lstat(path.c_str(), &st) != 0) return xfiles::errFromErrno(errno);
    }
    // An existing folder with the wrong owner or permissions is refused, not adjusted.
    return privateFolderOK(st) ? noErr : permErr;
}

} // namespace

extern "C" {

OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef *foundRef) {
    if (!foundRef) return paramErr;
    Domain domain;
    // Network and Classic are known domains without folders, so they give fnfErr; an unrecognised
    // number gives nsvErr.
    if (!domainOf(vRefNum, folderType, domain))
        return vRefNum == kNetworkDomain || vRefNum == kClassicDomain ? OSErr(fnfErr) : OSErr(nsvErr);
    FolderPlace place = placeOf(domain, folderType);
    if (place.path.empty()) return fnfErr;
    if (place.isPrivate) {
        if (OSErr err = checkPrivate(place.path, createFolder); err != noErr) return err;
    } else {
        struct stat st;
        // Follows links, unlike the private check, so a user may keep Documents as a link to a
        // folder elsewhere.
        if (stat(place.path.c_str(), &st) != 0) {
            // Only a missing folder is created; other failures, such as denied access, are
            // returned even when creation was requested.
            if (errno != ENOENT || !createFolder) return xfiles::errFromErrno(errno);
            if (OSErr err = makeFolders(place.path, 0755); err != noErr) return err;
        } else if (!S_ISDIR(st.st_mode)) {
            return errFSNotAFolder;
        }
    }
    // Following the leaf makes the reference name the real folder when the path is a link.
    OSStatus err = xfiles::makeRef(place.path.c_str(), true, foundRef, nullptr);
    return OSErr(err);
}

} // extern "C"

// CFURLAccess: the data and properties of file URLs.
#include "CFPropertyListInternal.h"

#include <CoreFoundation/CFURLAccess.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Owned.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// These strings are the keys of the properties dictionary and also the names a caller puts in the
// list of desired properties.
const CFStringRef kCFURLFileExists = CFSTR("kCFURLFileExists");
const CFStringRef kCFURLFileDirectoryContents = CFSTR("kCFURLFileDirectoryContents");
const CFStringRef kCFURLFileLength = CFSTR("kCFURLFileLength");
const CFStringRef kCFURLFileLastModificationTime = CFSTR("kCFURLFileLastModificationTime");
const CFStringRef kCFURLFilePOSIXMode = CFSTR("kCFURLFilePOSIXMode");
const CFStringRef kCFURLFileOwnerID = CFSTR("kCFURLFileOwnerID");
const CFStringRef kCFURLHTTPStatusCode = CFSTR("kCFURLHTTPStatusCode");
const CFStringRef kCFURLHTTPStatusLine = CFSTR("kCFURLHTTPStatusLine");

namespace {

// Turns an errno value into a CFURL error code. Values without a case of their own end up as the
// unknown error, for example ENOTEMPTY from removing a directory that still has entries.
SInt32 urlError(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return kCFURLResourceNotFoundError;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    // This is what fchmodat reports on Linux when applyProperty asks it to change the mode of a
    // symbolic link.
    case EOPNOTSUPP:
        return kCFURLResourceAccessViolationError;
    default:
        return kCFURLUnknownError;
    }
}

void setError(SInt32 *errorCode, SInt32 value) {
    // The error pointer is optional throughout, so codes are stored through this function.
    if (errorCode) *errorCode = value;
}

// The POSIX path of a file URL; false (and the error code) otherwise.
bool filePath(CFURLRef url, std::string &path, SInt32 *errorCode) {
    const NSURL *u = XCast<NSURL>(XBridge<NSObject>(url));
    if (!u) {
        setError(errorCode, kCFURLImproperArgumentsError);
        return false;
    }
    // The code tells the caller what was wrong: an unusable reference or an empty path is an
    // improper argument, while a URL of another kind is an unknown scheme. The path is not written
    // before this test has passed.
    if (!u->isFileURL()) {
        setError(errorCode, kCFURLUnknownSchemeError);
        return false;
    }
    path = u->posixPath();
    if (path.empty()) {
        setError(errorCode, kCFURLImproperArgumentsError);
        return false;
    }
    return true;
}

bool wants(const NSArray *desired, CFStringRef key) {
    // No list means that everything is wanted, while an empty list wants nothing. Matching uses
    // isEqual, so a different string object with the same text also counts.
    return !desired || desired->containsObject(XBridge<NSObject>(key));
}

// Returns an array of file URLs that the caller owns, or null if the directory cannot be opened.
// In the latter case add() in fileProperties leaves the key out.
NSObject *directoryContents(const std::string &path) {
    DIR *dir = opendir(path.c_str());
    if (!dir) return nullptr;
    std::vector<std::pair<std::string, bool>> names;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // The root already is a slash, so it is replaced by nothing here: "/" and "etc" give
        // "/etc", not "//etc".
        std::string full = (path == "/" ? "" : path) + "/" + name;
        struct stat st;
        // stat follows symbolic links, so a link to a directory is listed as a directory. An entry
        // that cannot be examined, such as a dangling link, is still listed, but as a
        // non-directory.
        names.emplace_back(full, stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    closedir(dir);
    // readdir promises no order, so sorting by path makes the result repeatable.
    std::sort(names.begin(), names.end());
    std::vector<NSObject *> urls;
    for (const auto &[full, isDir] : names)
        if (NSURL *u = NSURL::createFileURL(full, isDir)) urls.push_back(u);
    NSArray *array = NSArray::alloc()->initWithObjects(reinterpret_cast<const id *>(urls.data()), urls.size());
    // The array holds references of its own by now, so the ones from createFileURL are dropped.
    xplist::releaseFrom(urls);
    return array;
}

// The properties of the file that desired names (null: all of them).
NSObject *fileProperties(const std::string &path, const NSArray *desired, bool &exists) {
    // Both vectors grow in step: the key and the value at one index belong together. They own
    // their entries until the two releaseFrom calls at the end.
    std::vector<NSObject *> keys, values;
    auto add = [&](CFStringRef key, NSObject *value) {
        // Takes over the caller's reference to the value, so values must arrive already owned. A
        // null value leaves its key out of the dictionary altogether.
        if (!value) return;
        keys.push_back(XBridge<NSObject>(key)->retain());
        values.push_back(value);
    };
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing.
    exists = stat(path.c_str(), &st) == 0;
    if (wants(desired, kCFURLFileExists))
        add(kCFURLFileExists, (exists ? CFBoolean::trueValue() : CFBoolean::falseValue())->retain());
    if (exists) {
        // The directory is opened only if its contents are wanted, because listing it costs a stat
        // for each entry.
        if (S_ISDIR(st.st_mode) && wants(desired, kCFURLFileDirectoryContents))
            add(kCFURLFileDirectoryContents, directoryContents(path));
        if (wants(desired, kCFURLFileLength)) add(kCFURLFileLength, NSNumber::alloc()->initWithLongLong(st.st_size));
        // File times count from 1970 and NSDate from the start of 2001, 978307200 seconds later. A
        // file time of 978307201.5 therefore becomes 1.5.
        if (wants(desired, kCFURLFileLastModificationTime))
            add(kCFURLFileLastModificationTime,
                new NSDate(double(st.st_mtim.tv_sec) - NSTimeIntervalSince1970 + st.st_mtim.tv_nsec / 1e9));
        // The mask removes the file type bits and keeps the permissions with the set-id and sticky
        // bits: 0100644 is reported as 0644.
        if (wants(desired, kCFURLFilePOSIXMode))
            add(kCFURLFilePOSIXMode, NSNumber::alloc()->initWithInt(int(st.st_mode & 07777)));
        if (wants(desired, kCFURLFileOwnerID)) add(kCFURLFileOwnerID, NSNumber::alloc()->initWithInt(int(st.st_uid)));
    }
    NSDictionary *d = NSDictionary::alloc()->initWithObjects(reinterpret_cast<const id *>(values.data()),
                                                             reinterpret_cast<const id *>(keys.data()), keys.size());
    xplist::releaseFrom(keys);
    xplist::releaseFrom(values);
    return d;
}

// Applies one writable property; the error code of the failure, or 0.
SInt32 applyProperty(const std::string &path, const NSObject *key, const NSObject *value) {
    // Null if the value is not a number; both properties below then refuse it.
    const NSNumber *number = XCast<NSNumber>(value);
    if (key->isEqual(XBridge<NSObject>(kCFURLFilePOSIXMode))) {
        if (!number) return kCFURLImproperArgumentsError;
        // A symbolic link has no mode of its own to set: refused, not followed.
        if (fchmodat(AT_FDCWD, path.c_str(), mode_t(number->longLongValue() & 07777), AT_SYMLINK_NOFOLLOW) != 0)
            return urlError(errno);
        return 0;
    }
    if (key->isEqual(XBridge<NSObject>(kCFURLFileOwnerID))) {
        // The top value 0xFFFFFFFF is excluded because, converted to uid_t, it is -1, which tells
        // lchown to leave the owner alone.
        if (!number || number->longLongValue() < 0 || number->longLongValue() > 0xFFFFFFFE)
            return kCFURLImproperArgumentsError;
        // Changes a symbolic link itself rather than its target. The group argument of -1 keeps
        // the group as it is.
        if (lchown(path.c_str(), uid_t(number->longLongValue()), gid_t(-1)) != 0) return urlError(errno);
        return 0;
    }
    // Properties that can only be read, such as the length, end up here as well.
    return kCFURLUnknownPropertyKeyError;
}

} // namespace

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef url, CFDataRef *resourceData,
                                                 CFDictionaryRef *properties, CFArrayRef desiredProperties,
                                                 SInt32 *errorCode) {
    // The outputs are cleared before anything can fail, so a caller never sees leftover pointers
    // after an early return.
    if (resourceData) *resourceData = nullptr;
    if (properties) *properties = nullptr;
    setError(errorCode, 0);
    std::string path;
    if (!filePath(url, path, errorCode)) return false;
    const NSArray *desired = XCast<NSArray>(XBridge<NSObject>(desiredProperties));
    bool ok = true;
    if (resourceData) {
        std::string bytes;
        int err = 0;
        if (xplist::readFile(path.c_str(), bytes, err)) {
            *resourceData = XToCF<CFDataRef>(new NSData(std::vector<uint8_t>(bytes.begin(), bytes.end())));
        } else {
            setError(errorCode, urlError(err));
            ok = false;
        }
    }
    // Properties are gathered even when reading the data failed, so a dictionary may come back
    // together with a false result. The caller must release it in that case too.
    if (properties) {
        bool exists = false;
        *properties = XToCF<CFDictionaryRef>(fileProperties(path, desired, exists));
        // Asking only whether a file exists is answered, not failed: for a missing file the
        // dictionary holds a false value and the call succeeds. With any other request a missing
        // file is an error. The test of ok keeps an earlier read error from being overwritten.
        bool onlyExistence = desired && desired->count() == 1 && wants(desired, kCFURLFileExists);
        if (!exists && !onlyExistence && ok) {
            setError(errorCode, kCFURLResourceNotFoundError);
            ok = false;
        }
    }
    return ok;
}

Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite, CFDictionaryRef propertiesToWrite,
                                              SInt32 *errorCode) {
    setError(errorCode, 0);
    std::string path;
    if (!filePath(url, path, errorCode)) return false;
    const NSData *data = XCast<NSData>(XBridge<NSObject>(dataToWrite));
    const NSDictionary *props = XCast<NSDictionary>(XBridge<NSObject>(propertiesToWrite));
    // A reference of the wrong class is an error, not an absent argument, and at least one of the
    // two must be given.
    if ((dataToWrite && !data) || (propertiesToWrite && !props) || (!data && !props)) {
        setError(errorCode, kCFURLImproperArgumentsError);
        return false;
    }
    // The data goes first so that the properties are applied to the file just written. For a new
    // file there would otherwise be nothing to set a mode on.
    if (data) {
        int err = 0;
        if (!xplist::writeFileAtomically(path.c_str(), data->bytes(), data->length(), err)) {
            setError(errorCode, urlError(err));
            return false;
        }
    }
    if (props) {
        for (const auto &e : *props) {
            SInt32 code = applyProperty(path, e.keyObject(), e.valueObject());
            // Stops at the first property that fails. The data and the properties applied before
            // it stay in place.
            if (code) {
                setError(errorCode, code);
                return false;
            }
        }
    }
    return true;
}

Boolean CFURLDestroyResource(CFURLRef url, SInt32 *errorCode) {
    setError(errorCode, 0);
    std::string path;
    if (!filePath(url, path, errorCode)) return false;
    struct stat st;
    // lstat looks at the link itself, so a symbolic link to a directory is unlinked and its target
    // stays. A real directory goes through rmdir, which succeeds only if it is empty.
    int result = lstat(path.c_str(), &st) != 0 ? -1 : S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
    if (result != 0) {
        setError(errorCode, urlError(errno));
        return false;
    }
    return true;
}

CFTypeRef CFURLCreatePropertyFromResource(CFAllocatorRef alloc, CFURLRef url, CFStringRef property, SInt32 *errorCode) {
    if (!property) {
        setError(errorCode, kCFURLImproperArgumentsError);
        return nullptr;
    }
    id key = XBridge<NSObject>(property);
    // A list with a single key keeps the work to the one property asked for.
    rt::Owned<NSArray *> desired(NSArray::alloc()->initWithObjects(&key, 1));
    rt::Owned<CFDictionaryRef> props;
    // The null data argument means that the file's contents are not read. The result is not tested
    // because the dictionary and the error code tell all that is needed below.
    CFURLCreateDataAndPropertiesFromResource(alloc, url, nullptr, props.out(), XToCF<CFArrayRef>(desired.get()),
                                             errorCode);
    const NSDictionary *d = XBridge<NSDictionary>(props.get());
    NSObject *value = d ? d->objectForKey(XBridge<NSObject>(property)) : nullptr;
    // The file was examined without an error but the property is not there, for example the
    // directory contents of a regular file. An error already set, such as a missing file, is kept.
    if (!value && errorCode && !*errorCode) *errorCode = kCFURLPropertyKeyUnavailableError;
    // The value belongs to the dictionary, which is released on return, so it needs a reference of
    // its own for the caller.
    return XRetain(value);
}

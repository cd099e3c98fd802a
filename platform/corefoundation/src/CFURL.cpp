/*
 * Implements the CFURL C functions as a thin layer over NSURL objects. A call bridges its
 * references to NSURL and NSString, gives up with null or false when a required one does not
 * convert, and leaves the URL work to the NSURL object. Results follow the Core Foundation
 * ownership rule: Create and Copy functions hand the caller a reference to release, while Get
 * functions return one that still belongs to the URL. Text crosses between the two sides as UTF-8,
 * and paths are handled in POSIX style only.
 */
#include <CoreFoundation/CFURL.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <cstring>

namespace {

// The functions below test the result for null before using it, so keep that test when adding one.
const NSURL *url(CFURLRef u) { return XCast<NSURL>(XBridge<NSObject>(u)); }
const NSString *string(CFStringRef s) { return XCast<NSString>(XBridge<NSObject>(s)); }
// The new string already belongs to the caller, so results made here must not be retained again.
CFStringRef copyText(const std::string &utf8) { return XToCF<CFStringRef>(cfvalue::createString(utf8)); }

} // namespace

CFTypeID CFURLGetTypeID(void) { return cfvalue::kTypeURL; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
    const NSString *path = string(filePath);
    // Other path styles are refused rather than converted. The disk is not consulted here:
    // isDirectory is taken on the caller's word.
    if (!path || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    return XToCF<CFURLRef>(NSURL::createFileURL(path->fileSystemPath(), isDirectory));
}

CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef allocator, CFStringRef filePath,
                                                     CFURLPathStyle pathStyle, Boolean isDirectory, CFURLRef baseURL) {
    const NSString *path = string(filePath);
    const NSURL *base = url(baseURL);
    if (!path || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    std::string p = path->fileSystemPath();
    // The base counts only when it is a file URL and the path is relative and not empty. Otherwise
    // the path is used alone, exactly as in the function above.
    if (!base || p.empty() || p[0] == '/' || !base->isFileURL())
        return CFURLCreateWithFileSystemPath(allocator, filePath, pathStyle, isDirectory);
    std::string folder = base->posixPath();
    // A base that does not name a directory stands for a file, so its last component is dropped
    // first. With base "/a/b" and path "c" the folder becomes "/a" and the result "/a/c"; if
    // "/a/b" is a directory, the result is "/a/b/c". For "/a" the only slash is at 0, and the
    // folder is the root.
    if (!base->hasDirectoryPath()) {
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
    }
    // The root already ends in a slash, so none is added there, which avoids "//c". The joined
    // path is complete, and the new URL is not given the base.
    return XToCF<CFURLRef>(NSURL::createFileURL(folder + (folder == "/" ? "" : "/") + p, isDirectory));
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8 *buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
    if (!buffer || bufLen <= 0) return nullptr;
    std::string path(reinterpret_cast<const char *>(buffer), static_cast<size_t>(bufLen));
    // The length may take in a terminating zero or bytes after it. The path ends at the first
    // zero: the four bytes "/a", zero, "b" give "/a".
    if (size_t zero = path.find('\0'); zero != std::string::npos) path.resize(zero);
    return XToCF<CFURLRef>(NSURL::createFileURL(path, isDirectory));
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    const NSString *s = string(URLString);
    // The base is optional: a null one is passed on and means that the string stands alone.
    return s ? XToCF<CFURLRef>(NSURL::createWithString(s->utf8(), url(baseURL))) : nullptr;
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef, const UInt8 *URLBytes, CFIndex length, UInt32, CFURLRef baseURL) {
    // Unlike the file system variant above, a length of zero is accepted here and an empty string
    // is passed on.
    if (!URLBytes || length < 0) return nullptr;
    return XToCF<CFURLRef>(NSURL::createWithString(
        std::string(reinterpret_cast<const char *>(URLBytes), static_cast<size_t>(length)), url(baseURL)));
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    const NSURL *u = url(relativeURL);
    if (!u) return nullptr;
    // Without a base there is nothing to resolve, so the same object is returned with one more
    // reference. The caller therefore releases the result in both cases.
    if (!u->baseURL()) return XToCF<CFURLRef>(XRetain(const_cast<NSURL *>(u)));
    return XToCF<CFURLRef>(NSURL::createWithString(u->absoluteText(), nullptr));
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    if (!u) return nullptr;
    // No retain here: the string belongs to the URL, and a caller who needs it longer must retain
    // it.
    return XToCF<CFStringRef>(u->relativeStringObject());
}

CFURLRef CFURLGetBaseURL(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u ? XToCF<CFURLRef>(u->baseURL()) : nullptr;
}

Boolean CFURLCanBeDecomposed(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    if (!u) return false;
    std::string text = u->absoluteText();
    size_t colon = text.find(':');
    return colon == std::string::npos || text.compare(colon + 1, 1, "/") == 0;
}

CFStringRef CFURLCopyScheme(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    NSString *s = u ? u->scheme() : nullptr;
    // scheme() only lends its string, so a reference is added for the caller. CFURLCopyHostName
    // does the same with host().
    return XToCF<CFStringRef>(XRetain(s));
}

CFStringRef CFURLCopyHostName(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    NSString *s = u ? u->host() : nullptr;
    return XToCF<CFStringRef>(XRetain(s));
}

CFStringRef CFURLCopyPath(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u ? copyText(u->escapedPath()) : nullptr;
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
    const NSURL *u = url(anURL);
    if (!u || pathStyle != kCFURLPOSIXPathStyle) return nullptr;
    // The string comes from a factory that does not give ownership away, hence the retain, which
    // copyText results do not need.
    return XToCF<CFStringRef>(XRetain(NSString::stringWithFileSystemPath(u->posixPath())));
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef anURL, Boolean, UInt8 *buffer, CFIndex maxBufLen) {
    const NSURL *u = url(anURL);
    if (!u || !buffer || maxBufLen <= 0) return false;
    std::string path = u->posixPath();
    // The terminator needs a byte of its own, so a path of 4 bytes needs a buffer of at least 5. A
    // path with a zero inside would be cut short when read as a C string, so it is refused. On
    // failure the buffer is left untouched.
    if (path.empty() || path.find('\0') != std::string::npos || static_cast<CFIndex>(path.size()) >= maxBufLen)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u ? copyText(u->lastComponentText()) : nullptr;
}

CFStringRef CFURLCopyPathExtension(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    if (!u) return nullptr;
    std::string ext = u->extensionText();
    // A URL without an extension gives null, not an empty string.
    return ext.empty() ? nullptr : copyText(ext);
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u && u->hasDirectoryPath();
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef anURL, CFStringRef pathComponent,
                                               Boolean isDirectory) {
    const NSURL *u = url(anURL);
    const NSString *c = string(pathComponent);
    return u && c ? XToCF<CFURLRef>(u->createAppending(c->utf8(), isDirectory)) : nullptr;
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u ? XToCF<CFURLRef>(u->createDeletingLastComponent()) : nullptr;
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef anURL, CFStringRef extension) {
    const NSURL *u = url(anURL);
    const NSString *e = string(extension);
    return u && e ? XToCF<CFURLRef>(u->createAppendingExtension(e->utf8())) : nullptr;
}

CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef, CFURLRef anURL) {
    const NSURL *u = url(anURL);
    return u ? XToCF<CFURLRef>(u->createDeletingExtension()) : nullptr;
}

CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped) {
    const NSString *s = string(originalString);
    if (!s) return nullptr;
    // Null: nothing is replaced.
    const NSString *leave = string(charactersToLeaveEscaped);
    // The copy gives the caller a reference of its own, as the converted string does further down.
    if (!leave) return XToCF<CFStringRef>(s->copy());
    std::string text = cfvalue::percentUnescape(s->utf8(), leave->utf8());
    // Escapes that do not decode to UTF-8 make the whole conversion fail.
    NSString *result = cfvalue::createString(text);
    return XToCF<CFStringRef>(result);
}

CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef, CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped, UInt32) {
    const NSString *s = string(originalString);
    if (!s) return nullptr;
    const NSString *leave = string(charactersToLeaveUnescaped);
    const NSString *escape = string(legalURLCharactersToBeEscaped);
    std::string leaveText = leave ? leave->utf8() : std::string();
    std::string escapeText = escape ? escape->utf8() : std::string();
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-8 bytes, so a character of several bytes can become several escapes. The byte
    // must be unsigned, or the shift below could give a negative index into digits.
    for (unsigned char c : s->utf8()) {
        // The leave list wins over the escape list when a character is in both. A percent sign is
        // escaped unless it is in the leave list, so "%20" becomes "%2520" by default. The leave
        // test is limited to ASCII because a single byte of a longer character could otherwise
        // match part of an unrelated one.
        bool keep = (cfvalue::isURLChar(c) && c != '%' && escapeText.find(static_cast<char>(c)) == std::string::npos) ||
                    (c < 0x80 && leaveText.find(static_cast<char>(c)) != std::string::npos);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            // The high four bits come first: byte 0x2F is written as "%2F".
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return copyText(out);
}

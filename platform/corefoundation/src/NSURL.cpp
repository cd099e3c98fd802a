/*
 * Holds a URL as escaped text plus an optional base URL, and parses that text afresh when a part
 * is asked for. Accessors such as scheme and host call absoluteText, which resolves a relative
 * text against its base, and then split, which cuts the result into parts that join can
 * reassemble. Path edits work on the escaped path and end in createWithPath, which builds a new
 * URL without a base. The create methods hand their caller an owned object, which the public
 * methods pass through XAutorelease. Unescaping is left to the moment a part is given out.
 */
#include <Foundation/NSURL.h>

#include "ValueSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <sys/stat.h>
#include <unistd.h>

X_IMPLEMENT_CLASS(NSURL, NSObject, X_METHOD("path", &NSURL::path), X_METHOD("absoluteString", &NSURL::absoluteString),
                  X_METHOD("isFileURL", &NSURL::isFileURL), X_TYPE_ID(cfvalue::kTypeURL))

namespace {

// The parts of a URL text (RFC 3986), escaped as they stand.
struct Parts {
    std::string scheme; // empty: none
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

size_t schemeLength(std::string_view s) {
    if (s.empty() || !isalpha(static_cast<unsigned char>(s[0]))) return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ':') return i;
        if (!isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    return 0;
}

// Cuts from the outside in, and the order matters: scheme, fragment, query, authority, and what is
// left is the path.
Parts split(std::string_view s) {
    Parts p;
    if (size_t n = schemeLength(s)) {
        p.scheme = std::string(s.substr(0, n));
        s.remove_prefix(n + 1);
    }
    // The fragment goes before the query because it may hold a '?': "a#b?c" has the fragment "b?c"
    // and no query.
    if (size_t h = s.find('#'); h != std::string_view::npos) {
        p.hasFragment = true;
        p.fragment = std::string(s.substr(h + 1));
        s = s.substr(0, h);
    }
    if (size_t q = s.find('?'); q != std::string_view::npos) {
        p.hasQuery = true;
        p.query = std::string(s.substr(q + 1));
        s = s.substr(0, q);
    }
    // With the query already gone, "//h?x/y" gives the authority "h"; a slash inside the query
    // can't be taken for the start of the path.
    if (s.substr(0, 2) == "//") {
        s.remove_prefix(2);
        size_t slash = s.find('/');
        p.hasAuthority = true;
        p.authority = std::string(s.substr(0, slash));
        // The path keeps its leading slash. "//h" has no slash, so the authority takes the rest
        // and the path is empty.
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
    }
    p.path = std::string(s);
    return p;
}

std::string join(const Parts &p) {
    std::string s;
    if (!p.scheme.empty()) s += p.scheme + ":";
    if (p.hasAuthority) s += "//" + p.authority;
    s += p.path;
    if (p.hasQuery) s += "?" + p.query;
    if (p.hasFragment) s += "#" + p.fragment;
    return s;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string in) {
    std::string out;
    // Each round moves one segment with its leading slash to out, or drops a dot segment. For
    // "/a/b/../c", out grows to "/a/b", falls back to "/a" at "/../c", and ends as "/a/c".
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind("./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in.size() == 3 ? std::string("/") : in.substr(3);
            // ".." takes back the last segment moved, slash included. With nothing left to take
            // back out stays empty, so "/../a" gives "/a".
            size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // The search starts at 1 to pass over the segment's own leading slash.
            size_t next = in.find('/', 1);
            out += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return out;
}

// RFC 3986 5.2.2: the reference resolved against an absolute base.
std::string resolve(const std::string &baseText, const std::string &refText) {
    Parts base = split(baseText), ref = split(refText), t;
    // A reference with a scheme is complete in itself, so nothing is taken from the base.
    if (!ref.scheme.empty()) {
        t = ref;
        t.path = removeDotSegments(ref.path);
        return join(t);
    }
    t.scheme = base.scheme;
    if (ref.hasAuthority) {
        t.hasAuthority = true;
        t.authority = ref.authority;
        t.path = removeDotSegments(ref.path);
        t.hasQuery = ref.hasQuery;
        t.query = ref.query;
    } else {
        t.hasAuthority = base.hasAuthority;
        t.authority = base.authority;
        if (ref.path.empty()) {
            t.path = base.path;
            t.hasQuery = ref.hasQuery || base.hasQuery;
            t.query = ref.hasQuery ? ref.query : base.query;
        } else {
            if (ref.path[0] == '/') {
                t.path = removeDotSegments(ref.path);
            } else {
                std::string merged;
                if (base.hasAuthority && base.path.empty())
                    merged = "/" + ref.path;
                else {
                    // Everything after the base's last slash is replaced: "c" against "/a/b" gives
                    // "/a/c", against "/a/b/" it gives "/a/b/c".
                    size_t slash = base.path.rfind('/');
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.hasQuery = ref.hasQuery;
            t.query = ref.query;
        }
    }
    // The base's fragment is never inherited.
    t.hasFragment = ref.hasFragment;
    t.fragment = ref.fragment;
    return join(t);
}

// Besides the character set, checks that two hexadecimal digits follow each '%'. Empty text
// passes; createWithString decides about it.
bool isValidURLText(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!cfvalue::isURLChar(c)) return false;
        // The length test must come first, as it keeps the two lookups inside the text: in "a%4",
        // i is 1 and 3 >= 3 rejects it.
        if (c == '%' && (i + 2 >= s.size() || !isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                         !isxdigit(static_cast<unsigned char>(s[i + 2]))))
            return false;
    }
    return true;
}

// Stops at one character so that the root survives: "/a//" gives "/a" and "//" gives "/".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The last component of an escaped path ("" for "/" or an empty path) and
// where it starts.
std::string_view lastComponent(std::string_view path, size_t *start = nullptr) {
    // The result is a view into the caller's text, which must outlive it. Only the end is trimmed,
    // so start is also an index into the untrimmed path: "/a/b/" gives "b" and 3.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") path = {};
    size_t slash = path.rfind('/');
    size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    if (start) *start = from;
    return path.substr(from);
}

// The position of the extension's dot in a component, npos when none.
size_t extensionDot(std::string_view component) {
    // A leading or final dot makes no extension, so ".profile" and "a." have none. In "a.tar.gz"
    // the last dot counts, at position 5.
    size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return std::string_view::npos;
    return dot;
}

std::string currentFolder() {
    std::string buf(4096, '\0');
    // getcwd reports ERANGE for a buffer that is too small, so the buffer doubles until the path
    // fits; another error falls back to the root.
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    buf.resize(strlen(buf.c_str()));
    return buf;
}

// stat follows symbolic links, so a link to a folder counts as one. A path that can't be examined
// does not.
bool isFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

NSURL::NSURL(std::string text, const NSURL *base)
    : text_(std::move(text)), base_(rt::retained(const_cast<NSURL *>(base))) {}

// A relative path is joined to the current folder at once, so a later chdir doesn't change the
// URL. An empty path gives null.
NSURL *NSURL::createFileURL(const std::string &posixPath, bool isDirectory) {
    if (posixPath.empty()) return nullptr;
    std::string path = posixPath[0] == '/' ? posixPath : currentFolder() + "/" + posixPath;
    // Slashes already there are dropped first so that isDirectory alone decides: "/a//" becomes
    // "/a/" or "/a".
    path = withoutTrailingSlash(path);
    if (isDirectory && path != "/") path += '/';
    return new NSURL("file://" + cfvalue::percentEscape(path, cfvalue::isPathChar), nullptr);
}

NSURL *NSURL::createWithString(const std::string &escaped, const NSURL *baseURL) {
    if (!isValidURLText(escaped)) return nullptr;
    // Empty text is a valid reference to the base, but means nothing without one.
    if (escaped.empty() && !baseURL) return nullptr;
    // A base only matters for a relative reference.
    if (schemeLength(escaped)) baseURL = nullptr;
    return new NSURL(escaped, baseURL);
}

NSURL *NSURL::fileURLWithPath(const NSString *path) {
    if (!path) return nullptr;
    std::string p = path->fileSystemPath();
    // The trailing slash is tested first, which spares the stat call. A path that doesn't exist
    // yet and has no slash counts as a plain file.
    bool dir = !p.empty() && (p.back() == '/' || isFolder(p));
    return XAutorelease(createFileURL(p, dir));
}

NSURL *NSURL::fileURLWithPath(const NSString *path, BOOL isDirectory) {
    return path ? XAutorelease(createFileURL(path->fileSystemPath(), isDirectory)) : nullptr;
}

NSURL *NSURL::initFileURLWithPath(const NSString *path) {
    if (!path) return rt::initFailed(this);
    std::string p = path->utf8();
    return initFileURLWithPath(path, !p.empty() && (p.back() == '/' || isFolder(p)));
}

NSURL *NSURL::initFileURLWithPath(const NSString *path, BOOL isDirectory) {
    // A temporary URL is made just to share createFileURL's text building; its text is copied and
    // Owned disposes of the temporary.
    rt::Owned<NSURL *> made(path ? createFileURL(path->utf8(), isDirectory) : nullptr);
    if (!made) return rt::initFailed(this);
    text_ = made->text_;
    return this;
}

NSURL *NSURL::URLWithString(const NSString *string) { return URLWithString(string, nullptr); }

NSURL *NSURL::URLWithString(const NSString *string, const NSURL *baseURL) {
    return string ? XAutorelease(createWithString(string->utf8(), baseURL)) : nullptr;
}

// Climbs the chain of bases by recursion: the base becomes absolute first, then text_ is resolved
// against it. The result isn't cached.
std::string NSURL::absoluteText() const { return base_ ? resolve(base_->absoluteText(), text_) : text_; }

NSString *NSURL::relativeStringObject() const {
    // Built on the first call and kept, so text_ must have its final value before then.
    if (!stringCache_) stringCache_.reset(cfvalue::createString(text_));
    return stringCache_.get();
}
NSString *NSURL::absoluteString() const { return cfvalue::stringFromUTF8(absoluteText()); }
NSURL *NSURL::absoluteURL() const {
    if (!base_) return const_cast<NSURL *>(this);
    return XAutorelease(new NSURL(absoluteText(), nullptr));
}

NSString *NSURL::scheme() const {
    Parts p = split(absoluteText());
    return p.scheme.empty() ? nullptr : cfvalue::stringFromUTF8(p.scheme);
}

NSString *NSURL::host() const {
    Parts p = split(absoluteText());
    if (!p.hasAuthority) return nullptr;
    std::string host = p.authority;
    // User information ends at the last '@': "u:p@h:80" becomes "h:80". Were the port looked for
    // first, "u:p@h" would be cut at the wrong colon and leave "u".
    if (size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (size_t colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos)
        host.erase(colon);
    return cfvalue::stringFromUTF8(cfvalue::percentUnescape(host));
}

std::string NSURL::escapedPath() const { return split(absoluteText()).path; }

// Slashes are trimmed before unescaping so that an escaped one stays part of the name: "/a%2F/"
// gives "/a/".
std::string NSURL::posixPath() const { return cfvalue::percentUnescape(withoutTrailingSlash(escapedPath())); }

NSString *NSURL::path() const {
    // A file URL's path names bytes; another URL's path is text.
    return isFileURL() ? NSString::stringWithFileSystemPath(posixPath()) : cfvalue::stringFromUTF8(posixPath());
}

NSString *NSURL::relativePath() const {
    return cfvalue::stringFromUTF8(cfvalue::percentUnescape(withoutTrailingSlash(split(text_).path)));
}

std::string NSURL::lastComponentText() const {
    std::string path = escapedPath();
    // lastComponent gives "" for the root, so the root is answered here as "/".
    if (withoutTrailingSlash(path) == "/") return "/";
    return cfvalue::percentUnescape(lastComponent(path));
}

std::string NSURL::extensionText() const {
    std::string component = lastComponentText();
    size_t dot = extensionDot(component);
    return dot == std::string::npos ? std::string() : component.substr(dot + 1);
}

NSString *NSURL::lastPathComponent() const { return cfvalue::stringFromUTF8(lastComponentText()); }
NSString *NSURL::pathExtension() const { return cfvalue::stringFromUTF8(extensionText()); }

NSArray *NSURL::pathComponents() const {
    std::string path = escapedPath();
    NSMutableArray *parts = NSMutableArray::array();
    if (path.empty()) return parts;
    if (path[0] == '/') parts->addObject(XSTR("/"));
    size_t i = 0;
    // Empty components are skipped, so "/a//b/" gives "/", "a" and "b". Each piece is unescaped
    // after the cut, which keeps "%2F" from splitting a name.
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        if (next > i) parts->addObject(cfvalue::stringFromUTF8(cfvalue::percentUnescape(path.substr(i, next - i))));
        i = next + 1;
    }
    return parts;
}

BOOL NSURL::isFileURL() const {
    Parts p = split(absoluteText());
    // The length test makes the prefix comparison an exact one, in which case is ignored: "FILE"
    // matches and "files" doesn't.
    return p.scheme.size() == 4 && strncasecmp(p.scheme.c_str(), "file", 4) == 0;
}

BOOL NSURL::hasDirectoryPath() const {
    std::string path = split(text_).path;
    return !path.empty() && path.back() == '/';
}

// The pointer leads into fsCache_, so it holds until the next call on this URL or the end of the
// URL.
const char *NSURL::fileSystemRepresentation() const {
    fsCache_ = posixPath();
    return fsCache_.c_str();
}

NSURL *NSURL::createWithPath(const std::string &escapedPath) const {
    Parts p = split(absoluteText());
    p.path = escapedPath;
    return new NSURL(join(p), nullptr);
}

NSURL *NSURL::createAppending(const std::string &component, bool isDirectory) const {
    std::string path = escapedPath();
    std::string c = cfvalue::percentEscape(component, cfvalue::isPathChar);
    // Exactly one slash goes between the two: one is added here if missing, and the component's
    // leading ones are removed below. "/a/" and "/b" give "/a/b".
    if (path.empty() || path.back() != '/') path += '/';
    while (!c.empty() && c.front() == '/')
        c.erase(0, 1);
    path += c;
    if (isDirectory && path.back() != '/') path += '/';
    return createWithPath(path);
}

NSURL *NSURL::createDeletingLastComponent() const {
    std::string path = escapedPath();
    size_t start = 0;
    std::string_view last = lastComponent(path, &start);
    // Nothing can be removed from the root or an empty path, so they stay as they are.
    if (last.empty()) return createWithPath(path.empty() ? path : std::string("/"));
    std::string head = path.substr(0, start);
    // A lone relative name such as "a" leaves "./", which still names its folder; an empty path
    // would not.
    if (head.empty()) head = "./";
    return createWithPath(head);
}

NSURL *NSURL::createAppendingExtension(const std::string &extension) const {
    std::string path = escapedPath();
    size_t start = 0;
    std::string_view last = lastComponent(path, &start);
    // Null when there is no name to extend or no extension to add. Past this test the path can't
    // be empty, which path.back() below needs.
    if (last.empty() || extension.empty()) return nullptr;
    bool dir = path.back() == '/';
    std::string result = path.substr(0, start) + std::string(last) + "." +
                         cfvalue::percentEscape(extension, cfvalue::isPathChar) + (dir ? "/" : "");
    return createWithPath(result);
}

NSURL *NSURL::createDeletingExtension() const {
    std::string path = escapedPath();
    size_t start = 0;
    std::string_view last = lastComponent(path, &start);
    size_t dot = extensionDot(last);
    if (dot == std::string::npos) return createWithPath(path);
    bool dir = path.back() == '/';
    // The folder slash is put back after the cut: "/a/b.txt/" becomes "/a/b/".
    return createWithPath(path.substr(0, start) + std::string(last.substr(0, dot)) + (dir ? "/" : ""));
}

NSURL *NSURL::URLByAppendingPathComponent(const NSString *component) const {
    if (!component) return nullptr;
    std::string c = component->utf8();
    bool dir = !c.empty() && c.back() == '/';
    // Without a trailing slash the disk is asked, which makes sense for file URLs alone.
    if (!dir && isFileURL()) {
        std::string full = posixPath();
        dir = isFolder(full + (full == "/" ? "" : "/") + c);
    }
    return XAutorelease(createAppending(c, dir));
}

NSURL *NSURL::URLByAppendingPathComponent(const NSString *component, BOOL isDirectory) const {
    return component ? XAutorelease(createAppending(component->utf8(), isDirectory)) : nullptr;
}

NSURL *NSURL::URLByDeletingLastPathComponent() const { return XAutorelease(createDeletingLastComponent()); }

NSURL *NSURL::URLByAppendingPathExtension(const NSString *extension) const {
    return extension ? XAutorelease(createAppendingExtension(extension->utf8())) : nullptr;
}

NSURL *NSURL::URLByDeletingPathExtension() const { return XAutorelease(createDeletingExtension()); }

BOOL NSURL::isEqual(const NSObject *other) const {
    const NSURL *u = XCast<NSURL>(other);
    if (!u) return NO;
    if (u == this) return YES;
    if (u->text_ != text_) return NO;
    if (!base_ || !u->base_) return base_ == u->base_;
    return base_->isEqual(u->base_.get());
}

// Equal URLs have equal text_, so their hashes agree. Those that differ only in their base share a
// hash, which is allowed.
NSUInteger NSURL::hash() const { return std::hash<std::string>()(text_); }

NSString *NSURL::description() const {
    if (!base_) return cfvalue::stringFromUTF8(text_);
    return cfvalue::stringFromUTF8(text_ + " -- " + base_->description()->utf8());
}

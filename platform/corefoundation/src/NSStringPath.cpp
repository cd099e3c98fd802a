// Path strings: POSIX paths separated by "/".
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

#include <CoreFoundation/StringEncodingInternal.h>

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

using U = std::u16string;
using V = std::u16string_view;

NSString *autoreleasedString(U units) { return NSString::stringWithUnits(std::move(units)); }

// Without trailing slashes; a path of slashes only stays "/".
V withoutTrailingSlashes(V p) {
    // The result is a view into p, so the caller's string must outlive it.
    size_t end = p.size();
    while (end > 1 && p[end - 1] == u'/')
        --end;
    return p.substr(0, end);
}

// Doubled slashes made single and the trailing slash removed.
U collapseSlashes(V p) {
    U out;
    out.reserve(p.size());
    for (char16_t c : p) {
        if (c == u'/' && !out.empty() && out.back() == u'/') continue;
        out.push_back(c);
    }
    if (out.size() > 1 && out.back() == u'/') out.pop_back();
    return out;
}

// Empty components are skipped, so "/a//b/" gives "a" and "b". The leading slash leaves no trace,
// so callers that care test for it themselves.
std::vector<U> split(V p) {
    std::vector<U> parts;
    size_t i = 0;
    while (i < p.size()) {
        while (i < p.size() && p[i] == u'/')
            ++i;
        size_t j = i;
        while (j < p.size() && p[j] != u'/')
            ++j;
        if (j > i) parts.emplace_back(p.substr(i, j - i));
        i = j;
    }
    return parts;
}

// A path from the system, as the string layer carries file-system names.
U fromSystem(const char *s) {
    U out;
    if (s) xstr::decodeFileSystem(s, out);
    return out;
}

// With no user, a nonempty HOME wins over the password entry of the current user id; a named user
// is looked up directly. An empty result means that no home was found.
U userHome(const char *user) {
    if (!user) {
        const char *home = std::getenv("HOME");
        if (home && *home) return fromSystem(home);
    }
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    int rc = user ? getpwnam_r(user, &pw, buf.data(), buf.size(), &found)
                  : getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found);
    // A missing entry can come with rc 0 and a null found, so both are tested. The fields of pw
    // point into buf, so the path is converted while buf is still alive.
    if (rc != 0 || !found || !found->pw_dir) return {};
    return fromSystem(found->pw_dir);
}

// The index of the extension's dot in the last component, or npos.
size_t extensionDot(V last) {
    if (last == u"..") return V::npos; // the parent folder, not "." with an empty extension
    size_t dot = last.rfind(u'.');
    if (dot == V::npos || dot == 0) return V::npos; // ".hidden" has none
    return dot;
}

U lastComponent(V p) {
    V s = withoutTrailingSlashes(p);
    if (s == u"/") return U(s);
    size_t slash = s.rfind(u'/');
    return U(slash == V::npos ? s : s.substr(slash + 1));
}

U deletingLastComponent(V p) {
    V s = withoutTrailingSlashes(p);
    if (s.empty()) return {};
    if (s == u"/") return u"/";
    size_t slash = s.rfind(u'/');
    if (slash == V::npos) return {};
    // "/a" has its slash at 0 and keeps one character, the root. For "/a//b" the cut leaves "/a/",
    // hence the second trim.
    return U(withoutTrailingSlashes(s.substr(0, slash == 0 ? 1 : slash)));
}

U expandTilde(V p) {
    if (p.empty() || p[0] != u'~') return U(p);
    size_t slash = p.find(u'/');
    // "~ab/x" has its slash at 3, so the name is the two units from 1.
    V user = p.substr(1, slash == V::npos ? V::npos : slash - 1);
    U home;
    if (user.empty()) {
        home = userHome(nullptr);
    } else {
        std::string name = xstr::encodeFileSystem(user);
        home = userHome(name.c_str());
    }
    if (home.empty()) return U(p); // unknown user: unchanged
    U rest = slash == V::npos ? U() : U(p.substr(slash));
    // Collapsing matters when the home is "/": "/" + "/x" becomes "/x".
    return collapseSlashes(home + rest);
}

// Apart from the home lookup, this works on the text alone. "/a/./b/../c" becomes "/a/c", and ".."
// at the root is dropped. In a relative path ".." is kept, so "a/../b" stays as it is.
U standardize(V p) {
    U expanded = expandTilde(p);
    if (expanded.empty()) return {};
    const bool absolute = expanded[0] == u'/';
    std::vector<U> out;
    for (U &c : split(expanded)) {
        if (c == u".") continue;
        if (c == u".." && absolute) {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(c));
    }
    U result = absolute ? U(u"/") : U();
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) result.push_back(u'/');
        result += out[i];
    }
    if (result.empty()) return u"."; // a relative path of "." components only
    return result;
}

} // namespace

// The first string is taken as it stands, so a leading "/" makes the path absolute. Later ones
// lose one leading slash and are joined by one: "/", "a", "/b" give "/a/b". A final "/" leaves a
// trailing slash, as pathComponents reports it.
NSString *NSString::pathWithComponents(const NSArray *components) {
    U path;
    if (!components) return autoreleasedString(path);
    bool first = true;
    for (id o : *components) {
        const NSString *c = XCast<NSString>(o);
        if (!c) continue;
        const U &u = c->units();
        if (first) {
            path = u;
            first = false;
            continue;
        }
        if (u.empty()) continue;
        if (path.empty() || path.back() != u'/') path.push_back(u'/');
        path += (u.front() == u'/') ? u.substr(1) : u;
    }
    return autoreleasedString(std::move(path));
}

NSString *NSString::lastPathComponent() const { return autoreleasedString(lastComponent(units_)); }

NSString *NSString::pathExtension() const {
    U last = lastComponent(units_);
    // For "a.tar.gz" the dot is at 5 and the result is "gz"; "a." gives an empty extension, the
    // same as no dot.
    size_t dot = extensionDot(last);
    return autoreleasedString(dot == V::npos ? U() : last.substr(dot + 1));
}

NSString *NSString::stringByDeletingPathExtension() const {
    V s = withoutTrailingSlashes(units_);
    size_t slash = s.rfind(u'/');
    size_t start = slash == V::npos ? 0 : slash + 1;
    // The dot counts from start, not from the beginning of s: in "/x/a.txt" start is 3 and dot is
    // 1, so four units, "/x/a", are kept.
    size_t dot = extensionDot(s.substr(start));
    return autoreleasedString(U(dot == V::npos ? s : s.substr(0, start + dot)));
}

NSString *NSString::stringByDeletingLastPathComponent() const {
    return autoreleasedString(deletingLastComponent(units_));
}

NSString *NSString::stringByAppendingPathComponent(const NSString *component) const {
    V c = component ? V(component->units()) : V();
    // Adding the separator to an empty path would turn "a" into "/a".
    if (units_.empty()) return autoreleasedString(collapseSlashes(c));
    if (c.empty()) return autoreleasedString(collapseSlashes(units_));
    return autoreleasedString(collapseSlashes(units_ + u"/" + U(c)));
}

NSString *NSString::stringByAppendingPathExtension(const NSString *ext) const {
    V e = ext ? V(ext->units()) : V();
    // A slash in the extension would add a component, so the answer is null.
    if (e.find(u'/') != V::npos) return nullptr;
    V s = withoutTrailingSlashes(units_);
    if (s.empty() || s == u"/" || s.ends_with(u"~")) return nullptr;
    return autoreleasedString(U(s) + u"." + U(e));
}

NSString *NSString::stringByExpandingTildeInPath() const {
    if (units_.empty() || units_[0] != u'~') return autoreleasedString(units_);
    return autoreleasedString(expandTilde(units_));
}

NSString *NSString::stringByAbbreviatingWithTildeInPath() const {
    // The view points into a temporary, so it is copied into a U before the statement ends.
    U home = U(withoutTrailingSlashes(userHome(nullptr)));
    V s = units_;
    // A home of "/" would be a prefix of absolute paths in general, so nothing is abbreviated
    // then.
    if (home.empty() || home == u"/" || !s.starts_with(home)) return autoreleasedString(units_);
    // Must come before the next test, which reads the unit after the prefix.
    if (s.size() == home.size()) return autoreleasedString(u"~");
    if (s[home.size()] != u'/') return autoreleasedString(units_); // "/home/usera" is not under "/home/user"
    U rest = collapseSlashes(s.substr(home.size()));
    return autoreleasedString(rest == u"/" ? U(u"~") : u"~" + rest);
}

NSString *NSString::stringByStandardizingPath() const { return autoreleasedString(standardize(units_)); }

NSString *NSString::stringByResolvingSymlinksInPath() const {
    U path = standardize(units_);
    // The loop below builds its prefixes from "/", which would make a relative path absolute, so
    // such a path is returned after standardizing.
    if (path.empty() || path[0] != u'/') return autoreleasedString(path);
    // Resolve the longest prefix that exists; the rest is kept as it is.
    std::vector<U> parts = split(path);
    // Tries the whole path first and drops one component after each failure: for "/a/b/c" with
    // only "/a" present, keep goes 3, 2, 1, and "b" and "c" are put back. At 0 the prefix is "/".
    for (size_t keep = parts.size() + 1; keep-- > 0;) {
        U prefix = u"/";
        for (size_t i = 0; i < keep; ++i)
            prefix += (i ? u"/" : u"") + parts[i];
        std::string bytes = xstr::encodeFileSystem(prefix);
        char resolved[PATH_MAX];
        if (!realpath(bytes.c_str(), resolved)) continue;
        U result = fromSystem(resolved);
        if (result.empty()) break;
        for (size_t i = keep; i < parts.size(); ++i) {
            if (result.back() != u'/') result.push_back(u'/');
            result += parts[i];
        }
        return autoreleasedString(result);
    }
    return autoreleasedString(path);
}

NSArray *NSString::pathComponents() const {
    NSMutableArray *parts = NSMutableArray::array();
    if (units_.empty()) return parts;
    if (units_[0] == u'/') parts->addObject(autoreleasedString(u"/"));
    for (U &c : split(units_))
        parts->addObject(autoreleasedString(std::move(c)));
    // A trailing slash shows up as a last "/" entry: "/a/" gives "/", "a", "/". The size test
    // keeps the path "/" from being listed twice.
    if (units_.size() > 1 && units_.back() == u'/') parts->addObject(autoreleasedString(u"/"));
    return parts;
}

// A leading tilde counts as absolute without a lookup, so even an unknown user name passes.
BOOL NSString::isAbsolutePath() const { return !units_.empty() && (units_[0] == u'/' || units_[0] == u'~'); }

/*
 * Tests file URLs and general URL strings through the CF functions and then through NSURL. Paths
 * go in as plain text, are percent-escaped in the URL string, and must come back unescaped. Three
 * small helpers turn results into std::string or create file URLs, and they differ in ownership:
 * strings from Get calls are borrowed, while those from Copy and Create calls must be released.
 */
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/Runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// For borrowed strings. A null becomes a visible marker, so a comparison fails with a message
// instead of crashing.
std::string text(CFStringRef s) { return s ? XBridge<NSString>(s)->utf8() : std::string("<null>"); }
// For results of Copy and Create calls. The text is taken before the release, since the string may
// be freed by it; passing a borrowed string here would release a reference the test does not own.
std::string owned(CFStringRef s) {
    std::string t = text(s);
    if (s) CFRelease(s);
    return t;
}
// The path goes through an autoreleased string, so the caller needs a pool. The returned owner may
// be empty when creation fails.
rt::Owned<CFURLRef> fileURL(const char *path, bool dir) {
    return rt::Owned<CFURLRef>(CFURLCreateWithFileSystemPath(
        nullptr, XToCF<CFStringRef>(NSString::stringWithUTF8String(path)), kCFURLPOSIXPathStyle, dir));
}

TEST(CFURL, FileSystemPathsRoundTripWithEscapes) {
    rt::AutoreleasePool pool;
    // The dir flag decides the trailing slash of the URL, not the path text: "/tmp/dir/" with
    // false loses its slash. The path read back has no trailing slash except for the root.
    // Characters with a meaning in URLs are escaped, so # becomes %23, and é becomes its two UTF-8
    // bytes, %C3%A9.
    struct Case {
        const char *path;
        bool dir;
        const char *url;
        const char *back;
    } cases[] = {
        {"/Applications/My App.app", true, "file:///Applications/My%20App.app/", "/Applications/My App.app"},
        {"/tmp/x.txt", false, "file:///tmp/x.txt", "/tmp/x.txt"},
        {"/tmp/dir/", false, "file:///tmp/dir", "/tmp/dir"},
        {"/", true, "file:///", "/"},
        {"/Users/\xc3\xa9t\xc3\xa9/a#b?c%d", false, "file:///Users/%C3%A9t%C3%A9/a%23b%3Fc%25d",
         "/Users/\xc3\xa9t\xc3\xa9/a#b?c%d"},
    };
    for (const Case &c : cases) {
        auto u = fileURL(c.path, c.dir);
        ASSERT_TRUE(u) << c.path;
        EXPECT_EQ(text(CFURLGetString(u.get())), c.url);
        EXPECT_EQ(owned(CFURLCopyFileSystemPath(u.get(), kCFURLPOSIXPathStyle)), c.back);
        EXPECT_EQ(CFURLHasDirectoryPath(u.get()), c.dir || std::string(c.path) == "/") << c.path;
        UInt8 buf[256];
        ASSERT_TRUE(CFURLGetFileSystemRepresentation(u.get(), true, buf, sizeof buf));
        EXPECT_STREQ(reinterpret_cast<char *>(buf), c.back);
    }
    auto u = fileURL("/tmp/x", false);
    UInt8 small[4];
    // "/tmp/x" needs six bytes and a terminator, so four are too few and the call reports failure.
    EXPECT_FALSE(CFURLGetFileSystemRepresentation(u.get(), true, small, sizeof small));
    EXPECT_EQ(owned(CFURLCopyScheme(u.get())), "file");
    EXPECT_EQ(CFGetTypeID(u.get()), CFURLGetTypeID());
}

TEST(CFURL, RelativePathsAreTakenFromTheCurrentFolderAndOtherStylesFail) {
    rt::AutoreleasePool pool;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    auto u = fileURL("sub/file.txt", false);
    // Adds a slash unless the current folder is the root, which already ends in one: "/home" gives
    // "/home/sub/file.txt" and "/" gives "/sub/file.txt".
    std::string expected = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub/file.txt";
    EXPECT_EQ(owned(CFURLCopyFileSystemPath(u.get(), kCFURLPOSIXPathStyle)), expected);
    // Path styles other than POSIX are refused with null, as are an empty and a null path below.
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR("Macintosh HD:tmp"), kCFURLHFSPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR("C:\\tmp"), kCFURLWindowsPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
    EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
}

TEST(CFURL, ComponentsAndExtensions) {
    rt::AutoreleasePool pool;
    auto base = fileURL("/Library/Application Support", true);
    rt::Owned<CFURLRef> file(CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), CFSTR("Prefs Ä.plist"), false));
    EXPECT_EQ(text(CFURLGetString(file.get())), "file:///Library/Application%20Support/Prefs%20%C3%84.plist");
    EXPECT_EQ(owned(CFURLCopyLastPathComponent(file.get())), "Prefs \xc3\x84.plist");
    EXPECT_EQ(owned(CFURLCopyPathExtension(file.get())), "plist");
    rt::Owned<CFURLRef> bare(CFURLCreateCopyDeletingPathExtension(nullptr, file.get()));
    EXPECT_EQ(owned(CFURLCopyFileSystemPath(bare.get(), kCFURLPOSIXPathStyle)),
              "/Library/Application Support/Prefs \xc3\x84");
    // The extension was removed with its dot, so there is none left to copy and the result is
    // null, not an empty string.
    EXPECT_EQ(CFURLCopyPathExtension(bare.get()), nullptr);
    rt::Owned<CFURLRef> again(CFURLCreateCopyAppendingPathExtension(nullptr, bare.get(), CFSTR("txt")));
    EXPECT_EQ(owned(CFURLCopyLastPathComponent(again.get())), "Prefs \xc3\x84.txt");
    rt::Owned<CFURLRef> up(CFURLCreateCopyDeletingLastPathComponent(nullptr, file.get()));
    EXPECT_EQ(text(CFURLGetString(up.get())), "file:///Library/Application%20Support/");
    // Deleting the last component keeps the trailing slash, which is what makes the result equal
    // to the base created as a directory.
    EXPECT_TRUE(CFEqual(up.get(), base.get()));
    rt::Owned<CFURLRef> dir(CFURLCreateCopyAppendingPathComponent(nullptr, base.get(), CFSTR("Sub"), true));
    EXPECT_EQ(owned(CFURLCopyLastPathComponent(dir.get())), "Sub");
    rt::Owned<CFURLRef> app(CFURLCreateCopyAppendingPathExtension(nullptr, dir.get(), CFSTR("app")));
    // On a directory the extension goes before the trailing slash: Sub/ becomes Sub.app/.
    EXPECT_EQ(text(CFURLGetString(app.get())), "file:///Library/Application%20Support/Sub.app/");
    auto root = fileURL("/", true);
    EXPECT_EQ(owned(CFURLCopyLastPathComponent(root.get())), "/");
    rt::Owned<CFURLRef> rootUp(CFURLCreateCopyDeletingLastPathComponent(nullptr, root.get()));
    // The root has no parent, so going up stays at the root.
    EXPECT_EQ(text(CFURLGetString(rootUp.get())), "file:///");
    // The root has no name that could carry an extension.
    EXPECT_EQ(CFURLCreateCopyAppendingPathExtension(nullptr, root.get(), CFSTR("x")), nullptr);
    auto hidden = fileURL("/tmp/.profile", false);
    // A leading dot belongs to the name, so a hidden file has no extension.
    EXPECT_EQ(CFURLCopyPathExtension(hidden.get()), nullptr);
}

TEST(CFURL, StringsAreValidatedAndResolvedAgainstTheirBase) {
    rt::AutoreleasePool pool;
    // A raw space is not allowed in a URL string, and in the next case %zz is not followed by hex
    // digits. Both are refused, not repaired.
    EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("file:///a b"), nullptr), nullptr);
    EXPECT_EQ(CFURLCreateWithString(nullptr, CFSTR("http://x/%zz"), nullptr), nullptr);
    rt::Owned<CFURLRef> base(CFURLCreateWithString(nullptr, CFSTR("http://host.example/a/b/c?q"), nullptr));
    ASSERT_TRUE(base);
    EXPECT_EQ(owned(CFURLCopyHostName(base.get())), "host.example");
    rt::Owned<CFURLRef> rel(CFURLCreateWithString(nullptr, CFSTR("../d%20e"), base.get()));
    ASSERT_TRUE(rel);
    // The string is kept as it was given; resolving waits until the absolute URL or the path is
    // asked for.
    EXPECT_EQ(text(CFURLGetString(rel.get())), "../d%20e");
    EXPECT_EQ(CFURLGetBaseURL(rel.get()), base.get());
    rt::Owned<CFURLRef> abs(CFURLCopyAbsoluteURL(rel.get()));
    // The base path /a/b/c loses its last part and its query, giving /a/b/. The two dots then step
    // up to /a/, where d%20e is appended.
    EXPECT_EQ(text(CFURLGetString(abs.get())), "http://host.example/a/d%20e");
    EXPECT_EQ(CFURLGetBaseURL(abs.get()), nullptr);
    // The path is resolved against the base and unescaped, and the host is left out.
    EXPECT_EQ(owned(CFURLCopyFileSystemPath(rel.get(), kCFURLPOSIXPathStyle)), "/a/d e");
    // A file URL string reads back as the same path.
    rt::Owned<CFURLRef> f(CFURLCreateWithString(nullptr, CFSTR("file:///tmp/My%20File"), nullptr));
    EXPECT_TRUE(CFEqual(f.get(), fileURL("/tmp/My File", false).get()));
}

TEST(CFURL, PercentEscapeConversions) {
    EXPECT_EQ(owned(CFURLCreateStringByReplacingPercentEscapes(nullptr, CFSTR("a%20b%2Fc"), CFSTR(""))), "a b/c");
    // The last argument lists characters whose escapes are kept: with a slash listed, %2F stays
    // while %20 is still decoded.
    EXPECT_EQ(owned(CFURLCreateStringByReplacingPercentEscapes(nullptr, CFSTR("a%20b%2Fc"), CFSTR("/"))), "a b%2Fc");
    // A null list means that no escapes are replaced.
    EXPECT_EQ(owned(CFURLCreateStringByReplacingPercentEscapes(nullptr, CFSTR("a%20b"), nullptr)), "a%20b");
    // The question mark is listed for escaping and becomes %3F, while the slash is left alone.
    EXPECT_EQ(owned(CFURLCreateStringByAddingPercentEscapes(nullptr, CFSTR("a b/\xc3\xa9?"), nullptr, CFSTR("?"),
                                                            0x08000100)),
              "a%20b/%C3%A9%3F");
}

TEST(NSURL, FileURLsAndDerivedURLs) {
    rt::AutoreleasePool pool;
    NSURL *u = NSURL::fileURLWithPath(XSTR("/tmp/a b.txt"), NO);
    EXPECT_TRUE(u->isFileURL());
    EXPECT_EQ(u->absoluteString()->utf8(), "file:///tmp/a%20b.txt");
    EXPECT_EQ(u->path()->utf8(), "/tmp/a b.txt");
    EXPECT_EQ(u->lastPathComponent()->utf8(), "a b.txt");
    EXPECT_EQ(u->pathExtension()->utf8(), "txt");
    EXPECT_FALSE(u->hasDirectoryPath());
    EXPECT_EQ(u->URLByDeletingLastPathComponent()->absoluteString()->utf8(), "file:///tmp/");
    // Goes from "a b.txt" to "a b" and then to "a b.rtf".
    EXPECT_EQ(u->URLByDeletingPathExtension()->URLByAppendingPathExtension(XSTR("rtf"))->path()->utf8(),
              "/tmp/a b.rtf");
    EXPECT_TRUE(NSURL::fileURLWithPath(XSTR("/"))->hasDirectoryPath());
    // Without the flag, an existing folder gets the trailing slash.
    EXPECT_TRUE(NSURL::fileURLWithPath(XSTR("/tmp"))->hasDirectoryPath());
    NSURL *d = NSURL::fileURLWithPath(XSTR("/tmp"), YES)->URLByAppendingPathComponent(XSTR("x"), YES);
    EXPECT_EQ(d->absoluteString()->utf8(), "file:///tmp/x/");
    EXPECT_EQ(NSURL::URLWithString(XSTR("not a url")), nullptr);
    // A URL parsed from an escaped string equals the one built from the plain path.
    EXPECT_TRUE(NSURL::URLWithString(XSTR("file:///tmp/a%20b.txt"))->isEqual(u));
    EXPECT_EQ(NSURL::URLWithString(XSTR("http://x/y"))->isFileURL(), NO);
    EXPECT_EQ(u->description()->utf8(), "file:///tmp/a%20b.txt");
    // The root slash counts as a component, followed by "tmp" and "a b.txt".
    EXPECT_EQ(u->pathComponents()->count(), 3u);
}

} // namespace

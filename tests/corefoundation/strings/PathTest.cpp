// Path strings.
#include "Support.h"

#include <Foundation/NSArray.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

using namespace cftest;

namespace {

// Checks the path operations on strings, largely by tables that pair an input with the expected
// output. checkTable turns each input into a string, runs one operation on it and compares the
// UTF-8 text. PathHome replaces HOME for the tilde cases and puts the old value back, as the
// environment belongs to the whole process. The last two tests go beyond text: one resolves links
// in a folder it makes on disk, the other sends file names as raw bytes into strings and back.
struct PathCase {
    const char *in;
    const char *out;
};

// The string belongs to the current autorelease pool, so each caller opens one first.
NSString *S(const char *s) { return NSString::stringWithUTF8String(s); }

// op takes an NSString and returns one. A mismatch does not end the loop, so one run reports each
// failing row.
template <class F> void checkTable(const char *what, std::initializer_list<PathCase> cases, F op) {
    for (const auto &c : cases) {
        rt::AutoreleasePool pool;
        EXPECT_EQ(utf8(op(S(c.in))), c.out) << what << "(\"" << c.in << "\")";
    }
}

// A fixed home folder for the tilde cases.
class PathHome : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *h = std::getenv("HOME");
        // A flag of its own, since an empty HOME and a missing one have to be restored
        // differently.
        hadHome_ = h != nullptr;
        // Copied before setenv, which may invalidate the pointer from getenv.
        if (h) oldHome_ = h;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override {
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    bool hadHome_ = false;
    std::string oldHome_;
};

} // namespace

TEST(PathStrings, LastComponentAndExtension) {
    // Slashes at the end and doubled ones do not count: "a//b//" gives "b". A path of slashes
    // alone gives "/".
    checkTable("lastPathComponent",
               {{"/a/b", "b"},
                {"/a/b/", "b"},
                {"/", "/"},
                {"", ""},
                {"a", "a"},
                {"//", "/"},
                {"a//b//", "b"},
                {"/Library/Stuff/Reader.bundle", "Reader.bundle"}},
               [](NSString *s) { return s->lastPathComponent(); });
    // The last component decides, after trailing slashes are gone, and its leading dot starts no
    // extension: "/dir.d/file" has none, "/a/.b.c" has "c".
    checkTable("pathExtension",
               {{"a.b.app", "app"},
                {".hidden", ""},
                {"/x/y.txt/", "txt"},
                {"noext", ""},
                {"/dir.d/file", ""},
                {"/a/.b.c", "c"},
                {"", ""},
                {"a.", ""},
                {"/a/..", ""}},
               [](NSString *s) { return s->pathExtension(); });
    // One extension goes at a time, "a.b.app" to "a.b", while ".." and a name whose one dot comes
    // first stay whole.
    checkTable("stringByDeletingPathExtension",
               {{"a.b.app", "a.b"},
                {"/Library/Stuff/Reader.bundle", "/Library/Stuff/Reader"},
                {".hidden", ".hidden"},
                {"/dir.d/file", "/dir.d/file"},
                {"/x/y.txt/", "/x/y"},
                {"/", "/"},
                {"", ""},
                {"A.b.app", "A.b"},
                {"/a/b/..", "/a/b/.."},
                {"..", ".."}},
               [](NSString *s) { return s->stringByDeletingPathExtension(); });
}

TEST(PathStrings, DeletingAndAppendingComponents) {
    // The slashes before the removed name go with it, "/a//b" to "/a", except for the root, which
    // stays "/".
    checkTable("stringByDeletingLastPathComponent",
               {{"/a", "/"},
                {"a", ""},
                {"/", "/"},
                {"/a/b/", "/a"},
                {"a/b", "a"},
                {"", ""},
                {"/a//b", "/a"},
                {"/X/PagoraLib.bundle/Contents/MacOS/PagoraLib", "/X/PagoraLib.bundle/Contents/MacOS"}},
               [](NSString *s) { return s->stringByDeletingLastPathComponent(); });

    // The parts meet in one slash whatever they bring: "a//" and "b/" give "a/b". An empty base
    // adds none, and an empty component still trims the base, "/tmp/" to "/tmp".
    struct Case {
        const char *base, *component, *out;
    } cases[] = {
        {"", "a", "a"},        {"/", "a", "/a"},
        {"/a/", "b", "/a/b"},  {"a", "/b", "a/b"},
        {"a//", "b/", "a/b"},  {"/tmp", "", "/tmp"},
        {"/tmp/", "", "/tmp"}, {"", "", ""},
        {"/", "", "/"},        {"/X/MacOS", "Pagora.app", "/X/MacOS/Pagora.app"},
    };
    for (const auto &c : cases) {
        rt::AutoreleasePool pool;
        EXPECT_EQ(utf8(S(c.base)->stringByAppendingPathComponent(S(c.component))), c.out)
            << c.base << " + " << c.component;
    }
    // The pools of the loop have ended, so the remaining checks need one.
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(S("/a")->stringByAppendingPathComponent(nullptr)), "/a");
    EXPECT_EQ(utf8(S("/a/b/")->stringByAppendingPathExtension(S("txt"))), "/a/b.txt");
    // A slash in the extension would make a new component, and an empty path has no name to
    // extend; both are answered with null.
    EXPECT_EQ(S("/a")->stringByAppendingPathExtension(S("x/y")), nullptr);
    EXPECT_EQ(S("")->stringByAppendingPathExtension(S("txt")), nullptr);
}

TEST_F(PathHome, TildeExpansion) {
    checkTable("stringByExpandingTildeInPath",
               {{"~", "/home/tester"},
                {"~/x", "/home/tester/x"},
                {"~/", "/home/tester"},
                {"/a/~", "/a/~"},
                {"x~", "x~"},
                {"~nosuchuser-4711/x", "~nosuchuser-4711/x"},
                {"", ""}},
               [](NSString *s) { return s->stringByExpandingTildeInPath(); });
    // Another user's home comes from the user database.
    if (passwd *pw = getpwuid(0)) {
        rt::AutoreleasePool pool;
        // Built before the call below, as another lookup may overwrite the record pw points to.
        std::string expected = std::string(pw->pw_dir) + "/x";
        EXPECT_EQ(utf8(S((std::string("~") + pw->pw_name + "/x").c_str())->stringByExpandingTildeInPath()), expected);
    }
    // A home given with a trailing slash does not double it.
    setenv("HOME", "/home/tester/", 1);
    rt::AutoreleasePool pool;
    EXPECT_EQ(utf8(S("~/x")->stringByExpandingTildeInPath()), "/home/tester/x");
}

TEST_F(PathHome, TildeAbbreviation) {
    // The match must end at a component: /home/testerx starts with the same letters but stays as
    // it is.
    checkTable("stringByAbbreviatingWithTildeInPath",
               {{"/home/tester/x", "~/x"},
                {"/home/tester", "~"},
                {"/home/tester/", "~"},
                {"/home/testerx", "/home/testerx"},
                {"/other", "/other"},
                {"relative", "relative"}},
               [](NSString *s) { return s->stringByAbbreviatingWithTildeInPath(); });
}

TEST_F(PathHome, Standardizing) {
    // The tilde is expanded first, so "~/x/../y" becomes absolute and its ".." is folded; in the
    // relative "a/../b" it stays. Above the root it is dropped.
    checkTable("stringByStandardizingPath",
               {{"/a/./b//c/", "/a/b/c"},
                {"/a/b/../c", "/a/c"},
                {"/../a", "/a"},
                {"~/x/../y", "/home/tester/y"},
                {"a/../b", "a/../b"},
                {"./a", "a"},
                {"/", "/"},
                {"", ""},
                {"//a//", "/a"},
                {"/a/b/../..", "/"}},
               [](NSString *s) { return s->stringByStandardizingPath(); });
}

TEST(PathStrings, ComponentsAndAbsolute) {
    rt::AutoreleasePool pool;
    NSArray *parts = S("/a//b/")->pathComponents();
    // The parts are "/", "a", "b" and "/": the doubled slash counts once, and the trailing one is
    // kept as a part of its own.
    ASSERT_EQ(parts->count(), 4u);
    EXPECT_EQ(utf8(XCast<NSString>(parts->objectAtIndex(0))), "/");
    EXPECT_EQ(utf8(XCast<NSString>(parts->objectAtIndex(2))), "b");
    EXPECT_EQ(utf8(XCast<NSString>(parts->objectAtIndex(3))), "/");
    EXPECT_EQ(utf8(NSString::pathWithComponents(S("/a/b")->pathComponents())), "/a/b");
    EXPECT_EQ(utf8(NSString::pathWithComponents(S("a/b")->pathComponents())), "a/b");
    EXPECT_EQ(S("")->pathComponents()->count(), 0u);

    EXPECT_TRUE(S("/x")->isAbsolutePath());
    EXPECT_TRUE(S("~/x")->isAbsolutePath());
    EXPECT_FALSE(S("x/y")->isAbsolutePath());
    EXPECT_FALSE(S("")->isAbsolutePath());
}

TEST(PathStrings, ResolvingSymlinks) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("cf_strings_links_" + std::to_string(getpid()));
    fs::create_directories(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    // The temporary folder may itself lie behind a link, so the expected path is resolved as well.
    std::string real = fs::canonical(dir / "real").string();
    {
        rt::AutoreleasePool pool;
        EXPECT_EQ(utf8(S((dir / "link").c_str())->stringByResolvingSymlinksInPath()), real);
        // The part that does not exist is kept.
        EXPECT_EQ(utf8(S((dir / "link/missing/x").c_str())->stringByResolvingSymlinksInPath()), real + "/missing/x");
        EXPECT_EQ(utf8(S("rel/./x")->stringByResolvingSymlinksInPath()), "rel/x");
    }
    fs::remove_all(dir);
}

// File-system names are bytes: any byte string goes into a string and comes
// back unchanged, through NSString and the CFString calls alike. Valid UTF-8
// reads as its text; a byte outside a valid sequence reads as U+DC00 + byte.
TEST(FileSystemRepresentation, AnyBytesRoundTripAndValidUTF8ReadsAsText) {
    struct Case {
        std::string bytes;
        std::u16string units;
    };
    const std::vector<Case> cases = {
        {"plain.txt", u"plain.txt"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"cl\xE9.pem", u"cl\xDCE9.pem"},         // Latin-1
        {"\xFF\xFE", u"\xDCFF\xDCFE"},           // never in UTF-8
        {"\xC3", u"\xDCC3"},                     // cut sequence
        {"\xC0\xAF", u"\xDCC0\xDCAF"},           // overlong "/"
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}, // an encoded surrogate
        {"\xF0\x9F\x98\x80x", u"\U0001F600x"},   // beyond the BMP
        {"/tmp/\x80/\xE6\x97\xA5\xE6\x9C", u"/tmp/\xDC80/\u65E5\xDCE6\xDC9C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        rt::AutoreleasePool pool;
        // Takes a length, while the CFString call below reads up to a zero byte; none of the cases
        // contains one.
        NSString *s = NSString::stringWithFileSystemRepresentation(c.bytes.data(), c.bytes.size());
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->units() == c.units);
        EXPECT_EQ(std::string(s->fileSystemRepresentation()), c.bytes);
        EXPECT_EQ(s->fileSystemPath(), c.bytes);

        rt::Owned<CFStringRef> cf(CFStringCreateWithFileSystemRepresentation(nullptr, c.bytes.c_str()));
        ASSERT_TRUE(cf);
        EXPECT_TRUE(XBridge<NSString>(cf.get())->units() == c.units);
        // Sized for the closing zero too. The last check in the loop passes the byte count alone,
        // one short: 9 for the 9 bytes of "plain.txt".
        std::vector<char> buffer(size_t(CFStringGetMaximumSizeOfFileSystemRepresentation(cf.get())));
        ASSERT_TRUE(CFStringGetFileSystemRepresentation(cf.get(), buffer.data(), CFIndex(buffer.size())));
        EXPECT_EQ(std::string(buffer.data()), c.bytes);
        // Too small a buffer is refused, not cut.
        EXPECT_FALSE(CFStringGetFileSystemRepresentation(cf.get(), buffer.data(), CFIndex(c.bytes.size())));
    }
    // A lone surrogate of any other kind has no bytes of its own: it is
    // shown as U+FFFD, and the call that answers whether it could is false.
    rt::AutoreleasePool pool;
    // The literal is split because b is a hex digit and would be read into the escape before it.
    NSString *lone = NSString::stringWithUnits(u"a\xD800"
                                               "b");
    EXPECT_EQ(std::string(lone->fileSystemRepresentation()), "a\xEF\xBF\xBD"
                                                             "b");
    // The five bytes of the shown text and a closing zero would fit in 16, so the refusal is not
    // about space.
    char buffer[16];
    EXPECT_FALSE(CFStringGetFileSystemRepresentation(XToCF<CFStringRef>(lone), buffer, sizeof buffer));
}

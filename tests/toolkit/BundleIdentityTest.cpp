// Bundle identity and paths: identifiedName, executablePath:, directoryPath,
// neighborPath: and the bundle identifier of a path.
#include "Support.h"

#include <Toolkit/XBundleInfo.h>
#include <Toolkit/XBundlePath.h>
#include <Toolkit/XStringBundle.h>

#include <Runtime/NSAutoreleasePool.h>

using namespace tktest;

namespace {

NSString *ns(const std::string &utf8) { return NSString::stringWithUTF8String(utf8.c_str()); }
// Nil turns into the text "<nil>", so a table row can expect a missing string like any other value
// and nothing is dereferenced.
std::string str(const NSString *s) { return s ? s->utf8() : "<nil>"; }

class BundleIdentity : public ::testing::Test {
  protected:
    // A helper that returns a value cannot use the ASSERT macros, which need a void function. A
    // failed load is therefore only recorded, and the caller still gets the null bundle.
    NSBundle *bundle(const BundleSpec &spec) {
        NSBundle *b = NSBundle::bundleWithPath(ns(makeBundle(spec)));
        EXPECT_TRUE(b) << spec.name;
        return b;
    }
    // Lives as long as the fixture, so autoreleased strings and bundles stay valid through the
    // whole test body.
    rt::AutoreleasePool pool;
    Scratch dir;
};

} // namespace

TEST_F(BundleIdentity, IdentifierOrFolderName) {
    // The identifier wins when there is one; otherwise the folder name is used without its last
    // extension, so "A.b.app" gives "A.b" and not "A".
    struct Case {
        std::string name;
        std::optional<std::string> identifier;
        std::string expected;
    } cases[] = {
        {"Reader.bundle", "org.example.other", "org.example.other"}, // even when it differs from the folder
        {"Reader.bundle", std::nullopt, "Reader"},
        {"A.b.app", std::nullopt, "A.b"},
        {"Plain", std::nullopt, "Plain"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Two rows share the name Reader.bundle, so each row gets its own numbered folder. In a
        // common folder the second row could find the identifier written by the first.
        std::string folder = dir / std::to_string(n++);
        NSBundle *b = bundle({folder, c.name, c.identifier, "", {}});
        EXPECT_EQ(str(XBundleInfo::identifiedName(b)), c.expected) << c.name;
    }
    EXPECT_EQ(XBundleInfo::identifiedName(nullptr), nil);
}

TEST_F(BundleIdentity, BesideTheExecutableAndBesideTheBundle) {
    NSBundle *lib = bundle({dir.path(), "PagoraLib.bundle", "org.example.pagoralib", "PagoraLib", {}});
    // The given name replaces the last component of the executable's path, so
    // .../Contents/MacOS/PagoraLib becomes .../Contents/MacOS/Pagora.app. Pagora.app is never
    // created, so neither this path nor the neighbour's may depend on the item existing.
    EXPECT_EQ(str(XBundlePath::executablePath(lib, XSTR("Pagora.app"))),
              dir / "PagoraLib.bundle/Contents/MacOS/Pagora.app");
    EXPECT_EQ(str(XBundlePath::neighborPath(lib, XSTR("Pagora.app"))), dir / "Pagora.app");
    EXPECT_EQ(str(XBundlePath::directoryPath(lib)), dir.path());

    // Without an executable there is nothing to be beside, so executablePath gives nil, while
    // neighborPath needs only the bundle's own folder and still answers.
    NSBundle *noExecutable = bundle({dir.path(), "Data.bundle", "org.example.data", "", {}});
    EXPECT_EQ(XBundlePath::executablePath(noExecutable, XSTR("Pagora.app")), nil);
    EXPECT_EQ(str(XBundlePath::neighborPath(noExecutable, XSTR("x"))), dir / "x");
    EXPECT_EQ(XBundlePath::executablePath(nullptr, XSTR("x")), nil);
    EXPECT_EQ(XBundlePath::directoryPath(nullptr), nil);
}

TEST_F(BundleIdentity, TheMainBundle) {
    // Linux keeps the running program's real path behind this link, which gives an expectation
    // independent of the toolkit.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    NSBundle *main = NSBundle::mainBundle();
    EXPECT_EQ(str(XBundlePath::executablePath(main, XSTR("Pagora.app"))), (exe.parent_path() / "Pagora.app").string());
    // The main bundle here is the folder that holds the test program, and its name comes back by
    // the same fallback as in IdentifierOrFolderName.
    EXPECT_EQ(str(XBundleInfo::identifiedName(main)), exe.parent_path().filename().string());
}

TEST_F(BundleIdentity, IdentifierOfAPath) {
    Scratch home;
    Environment env;
    // Must precede the lookups: the first row starts with "~", which has to expand to this scratch
    // home for Kit.bundle to be found.
    env.set("HOME", home.path());
    makeBundle({home / "Tools", "Kit.bundle", "org.example.kit", "", {}});
    makeBundle({dir.path(), "Anonymous.bundle", std::nullopt, "", {}});
    writeFile(dir / "plain.txt", "x");
    struct Case {
        std::string path;
        const char *expected;
    } cases[] = {
        {"~/Tools/Kit.bundle", "org.example.kit"}, {home / "Tools/Kit.bundle", "org.example.kit"},
        {dir / "Anonymous.bundle", nullptr},       {dir / "plain.txt", nullptr},
        {dir / "missing.bundle", nullptr},
    };
    // A bundle without an identifier, a plain file and a missing path all have to give nil, with
    // no difference between them.
    for (const Case &c : cases)
        EXPECT_EQ(str(XStringBundle::bundleIdentifier(ns(c.path))), c.expected ? c.expected : "<nil>") << c.path;
    EXPECT_EQ(XStringBundle::bundleIdentifier(nullptr), nil);
}

// The workspace and the desktop: file icons, opening URLs with the desktop's
// opener and revealing files in the file manager. The opener is a stub on
// PATH and the file manager a stand-in served on the test's session bus, so
// nothing real is opened.
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/TempDir.h>

#include <AppKit/AppKit.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xtest;

namespace {

// Bridges the std::string paths the tests build with TempDir to the NSString arguments AppKit
// takes.
NSString *S(const std::string &s) { return NSString::stringWithUTF8(s); }

// The file manager's ShowItems, recording the URIs it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
  public:
    // Filled on handleMessage and compared after the object has left the bus. A second call would
    // append to it, so the exact comparison in the test also catches repeated requests.
    std::vector<std::string> shown;
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        // Returning false tells Qt the message was not handled here, so a call to another member
        // leaves shown untouched.
        if (message.member() != QLatin1String("ShowItems")) return false;
        // value(0) yields an invalid QVariant when the message has no arguments, and that converts
        // to an empty list, so nothing is recorded.
        for (const QString &uri : message.arguments().value(0).toStringList())
            shown.push_back(uri.toStdString());
        // The caller may be waiting for an answer, so an empty reply goes out before the message
        // is reported as handled.
        connection.send(message.createReply());
        return true;
    }
};

class WorkspaceDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so ws is set whenever a test
        // runs.
        ASSERT_TRUE(NSApplicationLoad());
        makeFolder(tmp / "bin");
        // PATH holds nothing but this folder, which starts empty. The machine's own opener cannot
        // be found, and a test has an opener from the moment it calls installOpener.
        env.set("PATH", tmp / "bin");
        env.set("DISPLAY", ":99");
        // With the Wayland variable cleared, DISPLAY alone stands for a display, and the first
        // test can take it away by unsetting one variable.
        env.unset("WAYLAND_DISPLAY");
        ws = NSWorkspace::sharedWorkspace();
    }
    void installOpener() {
        // The stub appends its first argument as one line, so the record grows over a test. It
        // names /bin/sh in full and relies on printf being built into the shell, since PATH has no
        // other tools. The record path sits in single quotes and must not contain one itself.
        writeFile(tmp / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record() + "'\n", 0755);
    }
    std::string record() const { return tmp / "opened"; }
    // The opener is a separate process that may write after the AppKit call has returned, hence
    // the wait. The count covers the lines since the start of the test, not the new ones: after a
    // second opening ask for 2. The outcome of the wait is not checked here; a missing line shows
    // up in the caller's comparison.
    std::string opened(size_t lines) {
        waitFor([&] { return countOf(readFile(record()), "\n") >= lines; });
        return readFile(record());
    }

    // Members are destroyed in reverse order: env goes before tmp, so the folder PATH points to
    // still exists at that point, and the pool goes last.
    rt::AutoreleasePool pool;
    TempDir tmp;
    EnvScope env;
    NSWorkspace *ws = nullptr;
};

TEST_F(WorkspaceDesktop, UrlsGoToTheDesktopsOpener) {
    NSURL *web = NSURL::URLWithString(XSTR("https://example.org/a?b=c"));
    ASSERT_NE(web, nullptr);
    EXPECT_FALSE(ws->openURL(web)) << "no opener";
    EXPECT_FALSE(ws->openURL(nullptr));
    installOpener();
    EXPECT_TRUE(ws->openURL(web));
    EXPECT_EQ(opened(1), "https://example.org/a?b=c\n");
    // A file URL opens the file; a missing one is refused.
    writeFile(tmp / "doc.unclaimed", "x");
    EXPECT_TRUE(ws->openURL(NSURL::fileURLWithPath(S(tmp / "doc.unclaimed"))));
    // The record is cumulative, so the web address is expected again in front. The file arrives as
    // a plain path, not as a file URL.
    EXPECT_EQ(opened(2), "https://example.org/a?b=c\n" + (tmp / "doc.unclaimed") + "\n");
    EXPECT_FALSE(ws->openURL(NSURL::fileURLWithPath(S(tmp / "missing"))));
    // The opener is still installed and the same URL worked before, so the missing display is the
    // one thing that can cause the refusal.
    env.unset("DISPLAY");
    EXPECT_FALSE(ws->openURL(web)) << "no display";
}

TEST_F(WorkspaceDesktop, RevealingAsksTheFileManagerElseOpensTheFolder) {
    installOpener();
    makeFolder(tmp / "in");
    writeFile(tmp / "in/shown file", "x");
    // No file manager on this bus: the folder is opened.
    EXPECT_TRUE(ws->selectFile(S(tmp / "in/shown file"), XSTR("")));
    EXPECT_EQ(opened(1), (tmp / "in") + "\n");
    EXPECT_FALSE(ws->selectFile(S(tmp / "in/missing"), XSTR("")));
    // No file: the root folder.
    EXPECT_TRUE(ws->selectFile(XSTR(""), S(tmp / "in")));
    // Both lines name the same folder: the first came from a file inside it, the second from the
    // root folder argument. The missing file between them added none.
    EXPECT_EQ(opened(2), (tmp / "in") + "\n" + (tmp / "in") + "\n");
    EXPECT_FALSE(ws->selectFile(nullptr, nullptr));

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "runs under its own session bus";
    FakeFileManager manager;
    // The object is registered before the service name, so a caller that sees the name also finds
    // something to answer it.
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    EXPECT_TRUE(ws->selectFile(S(tmp / "in/shown file"), nullptr));
    // The manager lives on the stack, so it is taken off the bus before the test ends and before
    // its list is read.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    // The URI is percent-encoded: "shown file" becomes "shown%20file".
    EXPECT_EQ(manager.shown, (std::vector<std::string>{"file://" + tmp.path() + "/in/shown%20file"}));
    EXPECT_EQ(countOf(readFile(record()), "\n"), 2u) << "the folder is not opened as well";
}

TEST_F(WorkspaceDesktop, IconsForFilesAndTypes) {
    writeFile(tmp / "notes.txt", "x");
    makeFolder(tmp / "folder");
    NSImage *file = ws->iconForFile(S(tmp / "notes.txt"));
    NSImage *folder = ws->iconForFile(S(tmp / "folder"));
    NSImage *missing = ws->iconForFile(S(tmp / "missing"));
    // The path that does not exist is in the list on purpose: it too gets a valid icon of the
    // standard size.
    for (NSImage *icon : {file, folder, missing}) {
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isValid());
        EXPECT_EQ(icon->size().width, 32);
        EXPECT_EQ(icon->size().height, 32);
    }
    // These checks compare what image() returns rather than the NSImage pointers, so two separate
    // wrappers around the same picture count as equal.
    EXPECT_NE(folder->image(), file->image());
    EXPECT_EQ(ws->iconForFile(nullptr), nullptr);

    // One path: that file's icon; several: the stacked documents.
    NSImage *one = ws->iconForFiles(NSArray::arrayWithObject(S(tmp / "notes.txt")));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->image(), file->image());
    NSImage *many = ws->iconForFiles(NSArray::arrayWithObjects({S(tmp / "notes.txt"), S(tmp / "folder")}));
    ASSERT_NE(many, nullptr);
    EXPECT_TRUE(many->isValid());
    EXPECT_NE(many->image(), file->image());
    EXPECT_EQ(ws->iconForFiles(NSArray::array()), nullptr);
    EXPECT_EQ(ws->iconForFiles(nullptr), nullptr);

    // A type by extension, HFS code or MIME name gives the same icon.
    NSImage *byExtension = ws->iconForFileType(XSTR("txt"));
    // The single quotes are part of the string and mark a four-character HFS code; without them
    // the text would have the form of an extension.
    NSImage *byCode = ws->iconForFileType(XSTR("'TEXT'"));
    NSImage *byMime = ws->iconForFileType(XSTR("text/plain"));
    ASSERT_TRUE(byExtension && byCode && byMime);
    EXPECT_EQ(byExtension->image(), file->image());
    EXPECT_EQ(byCode->image(), file->image());
    EXPECT_EQ(byMime->image(), file->image());
    EXPECT_EQ(ws->iconForFileType(XSTR("'fold'"))->image(), folder->image());
    // An unknown type still gets a usable icon, while a null type gets none.
    EXPECT_TRUE(ws->iconForFileType(XSTR("no-such-extension"))->isValid());
    EXPECT_EQ(ws->iconForFileType(nullptr), nullptr);
}

} // namespace

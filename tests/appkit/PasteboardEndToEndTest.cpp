// Copy and paste through the X clipboard between two programs: this test
// and pasteboard_peer. Skipped without an X display.
#include <TestSupport/Patience.h>

#include <AppKit/AppKit.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Exchanges a string and a list of rows with a second process over the X clipboard, once in each
// direction. The peer must use this same type name, or the rows are not found. On X the owner of
// the clipboard hands out the data when asked, so whichever program copied has to keep its event
// loop running until the other has read. Both tests therefore process events while they wait for
// the peer.
NSString *const kRowsType = XSTR("XTestRowsPboardType");

class PasteboardEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
        ASSERT_TRUE(NSApplicationLoad());
        // Can be asked only after NSApplicationLoad, since the platform is chosen when the Qt
        // application is created.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "not on X";
    }
    // Runs the event loop (this program may own the clipboard and must
    // answer for it) until the peer has finished.
    static void spinWhileRunning(QProcess &peer) {
        // QProcess also learns of the peer's end through these events, so the loop condition
        // changes while they are processed.
        while (peer.state() != QProcess::NotRunning)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    rt::AutoreleasePool pool;
};

TEST_F(PasteboardEndToEnd, AnotherProgramPastesWhatThisOneCopied) {
    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    pb->declareTypes(NSArray::arrayWithObjects({NSStringPboardType, kRowsType}), nullptr);
    // The accented letter shows that text outside ASCII survives the trip.
    ASSERT_TRUE(pb->setString(XSTR("copied here \u00e9"), NSStringPboardType));
    ASSERT_TRUE(pb->setPropertyList(NSArray::arrayWithObjects({XSTR("7"), XSTR("9")}), kRowsType));

    QProcess peer;
    peer.start(QStringLiteral(X_PASTEBOARD_PEER), {QStringLiteral("paste")});
    ASSERT_TRUE(peer.waitForStarted(xtest::kPatienceMs));
    spinWhileRunning(peer);
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    // The peer prints the string on one line and the rows joined by a comma on the next, so {"7",
    // "9"} becomes "7,9".
    EXPECT_EQ(peer.readAllStandardOutput().toStdString(), "copied here \u00e9\n7,9\n");
}

TEST_F(PasteboardEndToEnd, ThisProgramPastesWhatAnotherCopied) {
    QProcess peer;
    peer.start(QStringLiteral(X_PASTEBOARD_PEER), {QStringLiteral("copy"), QStringLiteral("from the peer")});
    ASSERT_TRUE(peer.waitForStarted(xtest::kPatienceMs));
    // Also stops when the peer dies early; the check of the line then fails and prints the peer's
    // error output.
    while (!peer.canReadLine() && peer.state() == QProcess::Running)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The peer says this after setting both types, so reading before it could find an older
    // clipboard.
    ASSERT_EQ(peer.readLine().toStdString(), "ready\n") << peer.readAllStandardError().toStdString();

    NSPasteboard *pb = NSPasteboard::generalPasteboard();
    NSArray *types = pb->types();
    EXPECT_TRUE(types->containsObject(NSStringPboardType));
    EXPECT_TRUE(types->containsObject(kRowsType));
    NSString *text = pb->stringForType(NSStringPboardType);
    EXPECT_EQ(text ? text->utf8() : "<nil>", "from the peer");
    id rows = pb->propertyListForType(kRowsType);
    EXPECT_TRUE(rows && rows->isEqual(NSArray::arrayWithObjects({XSTR("2"), XSTR("5")})));
    // What this program declared earlier is not listed: the clipboard is the
    // peer's now.
    EXPECT_FALSE(pb->setString(XSTR("stale"), NSStringPboardType));

    // The peer reads end of file from its standard input, leaves its event loop and exits with 0.
    peer.closeWriteChannel();
    spinWhileRunning(peer);
    EXPECT_EQ(peer.exitCode(), 0);
}

} // namespace

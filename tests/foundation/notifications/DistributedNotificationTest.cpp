// Distributed notifications over the session bus: loopback, refusals,
// malformed calls, the round trip with a second process, and the
// workspace's power-off notification.
#include <TestSupport/Peer.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSDistributedNotificationCenter.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/XWorkspaceNotifications.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <unistd.h>

namespace {

using xtest::Recorder;

NSDistributedNotificationCenter *center() { return NSDistributedNotificationCenter::defaultCenter(); }

// Names of this process's own: tests run side by side on one bus.
NSString *own(const char *name) { return NSString::stringWithFormat("%s-%d", name, int(getpid())); }
QString ownQ(const char *name) { return QString::fromUtf8(own(name)->UTF8String()); }

// A userInfo with every kind of property-list value.
NSDictionary *richUserInfo() {
    // The leading zero byte would end a C string, so the data survives only if its length travels
    // with it.
    const unsigned char bytes[] = {0, 1, 2, 0xff};
    NSMutableDictionary *nested = NSMutableDictionary::dictionary();
    nested->setObject(NSNumber::numberWithDouble(2.5), XSTR("Real"));
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    // Non-ASCII letters, slashes and a space check that the text's encoding survives the trip.
    d->setObject(XSTR("Grüße /tmp/a b"), XSTR("Document"));
    d->setObject(NSNumber::numberWithBool(YES), XSTR("IsContinue"));
    d->setObject(NSNumber::numberWithInt(-42), XSTR("Count"));
    d->setObject(NSArray::arrayWithObjects({XSTR("x"), NSNumber::numberWithInt(1)}), XSTR("List"));
    d->setObject(NSData::dataWithBytes(bytes, sizeof bytes), XSTR("Data"));
    d->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(1000.0), XSTR("Date"));
    d->setObject(nested, XSTR("Nested"));
    return d;
}

// A "Post" call to this process's own center, made by hand: each process
// serves it under "<service>.p<pid>".
void sendRawPost(const QList<QVariant> &arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.x.DistributedNotification.p%1").arg(getpid()),
                                       QStringLiteral("/org/x/DistributedNotification"),
                                       QStringLiteral("org.x.DistributedNotification"), QStringLiteral("Post"));
    // The arguments go in as given, with no check of their number or types, which lets a test send
    // calls that the center's own post methods would not make.
    call.setArguments(arguments);
    // This does not wait for a reply, so callers have to run the loop before they look for an
    // effect.
    QDBusConnection::sessionBus().send(call);
}

QByteArray binaryList(CFPropertyListRef list) {
    rt::Owned<CFDataRef> data(
        CFPropertyListCreateData(kCFAllocatorDefault, list, kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    const NSData *d = XBridge<NSData>(data.get());
    // The QByteArray copies the bytes, so the result stays valid after data releases its buffer on
    // return.
    return QByteArray(static_cast<const char *>(d->bytes()), qsizetype(d->length()));
}

class DistributedTest : public ::testing::Test {
  protected:
    void SetUp() override { X_REQUIRE_SESSION_BUS(); }
    void TearDown() override {
        // The default center outlives the test while the recorders go with the pool, so both must
        // be taken out here. TearDown also runs after a failed ASSERT and before the fixture's
        // members are destroyed.
        center()->removeObserver(recorder);
        center()->removeObserver(other);
    }
    // Declared before the recorders because their initializers autorelease into it. Members are
    // built in order of declaration, so moving it down would leave those calls without this pool.
    rt::AutoreleasePool pool;
    Recorder *recorder = Recorder::make().autorelease();
    Recorder *other = Recorder::make().autorelease();
};

} // namespace

TEST_F(DistributedTest, OwnPostComesBackOnTheRunLoopWithItsUserInfo) {
    center()->addObserver(recorder, X_SEL("take:"), own("XLoop"), nullptr);
    // Same name, but limited to another sender, so the first post must pass this observer by.
    center()->addObserver(other, X_SEL("take:"), own("XLoop"), XSTR("SomeoneElse"));
    NSDictionary *info = richUserInfo();
    center()->postNotificationName(own("XLoop"), XSTR("Sender"), info, NO);
    EXPECT_EQ(recorder->count(), 0u) << "delivered later, on the run loop";

    // The incoming notification is a source: the run returns after it. The
    // bus may hand the process another source first, so run until it came.
    SInt32 result = kCFRunLoopRunTimedOut;
    // Passing true makes each run return after one source. Twenty turns bound the wait, and result
    // keeps the value of the last turn, which is the one that delivered. Had no turn been needed,
    // it would still be kCFRunLoopRunTimedOut and the check below would fail.
    for (int turn = 0; turn < 20 && recorder->count() == 0; ++turn)
        result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, xtest::kPatienceSeconds, true);
    EXPECT_EQ(result, kCFRunLoopRunHandledSource);
    ASSERT_EQ(recorder->count(), 1u);
    NSNotification *n = recorder->last();
    EXPECT_TRUE(n->name()->isEqualToString(own("XLoop")));
    EXPECT_TRUE(n->object()->isEqual(XSTR("Sender")));
    ASSERT_NE(n->userInfo(), nullptr);
    // Compared by value, since the dictionary was rebuilt from what crossed the bus.
    EXPECT_TRUE(n->userInfo()->isEqual(info));
    EXPECT_EQ(other->count(), 0u) << "the object filter is the sender's name";

    // nil object and userInfo cross as nil; an observer of that sender name
    // takes the next one.
    center()->postNotificationName(own("XLoop"), nullptr, nullptr);
    // recorder has no object filter and takes both posts, which brings it to 3. other takes only
    // this one, so its count becomes 1. The checks on received()[1] rely on the posts arriving in
    // the order they were sent.
    center()->postNotificationName(own("XLoop"), XSTR("SomeoneElse"), nullptr);
    ASSERT_TRUE(xtest::runUntil([&] { return recorder->count() == 3; }));
    EXPECT_EQ(recorder->received()[1]->object(), nullptr);
    EXPECT_EQ(recorder->received()[1]->userInfo(), nullptr);
    EXPECT_EQ(other->count(), 1u);
}

TEST_F(DistributedTest, WhatIsNoPropertyListIsNotPosted) {
    center()->addObserver(recorder, X_SEL("take:"), own("XRefused"), nullptr);
    center()->addObserver(recorder, X_SEL("take:"), own("XAfter"), nullptr);
    NSMutableDictionary *bad = NSMutableDictionary::dictionary();
    // A bare NSObject is not a property-list type, so this userInfo cannot be encoded for the bus.
    bad->setObject(NSObject::make().autorelease(), XSTR("Object"));
    center()->postNotificationName(own("XRefused"), nullptr, bad);
    // Here the object is at fault: the sender crosses as a name, and a number is not a string.
    center()->postNotification(NSNotification::notificationWithName(own("XRefused"), NSNumber::numberWithInt(1)));
    // This valid post serves as a marker. It goes out last, so once it has arrived, anything
    // wrongly posted for XRefused should have come before it.
    center()->postNotificationName(own("XAfter"), nullptr, nullptr);
    ASSERT_TRUE(xtest::runUntil([&] { return recorder->count() >= 1; }));
    // A little more time lets a late delivery show up before the count is checked.
    xtest::runFor(0.1);
    ASSERT_EQ(recorder->count(), 1u);
    EXPECT_TRUE(recorder->last()->name()->isEqualToString(own("XAfter")));
}

TEST_F(DistributedTest, MalformedCallsAreDropped) {
    center()->addObserver(recorder, X_SEL("take:"), own("XBad"), nullptr);
    center()->addObserver(recorder, X_SEL("take:"), own("XGood"), nullptr);
    // The pool owns the array that arrayWithObject returns, so XRetain adds the reference that
    // Owned gives up at the end.
    rt::Owned<CFArrayRef> array(XToCF<CFArrayRef>(XRetain(NSArray::arrayWithObject(XSTR("x")))));
    // A valid encoding of {k: v}. The rows below use it whole or cut short, so that each call is
    // wrong in one respect only.
    const QByteArray good =
        binaryList(XToCF<CFDictionaryRef>(NSDictionary::dictionaryWithObject(XSTR("v"), XSTR("k"))));
    // The rows that carry a name use XBad, which recorder observes, so a call that slipped through
    // would raise the count.
    const QList<QList<QVariant>> malformed = {
        {},                                                         // no arguments
        {ownQ("XBad")},                                             // too few
        {ownQ("XBad"), QStringLiteral(""), QStringLiteral("text")}, // userInfo of the wrong type
        {ownQ("XBad"), QStringLiteral(""), QByteArray("bplist00 garbage")},
        {ownQ("XBad"), QStringLiteral(""), good.left(good.size() - 3)}, // cut short
        {ownQ("XBad"), QStringLiteral(""), binaryList(array.get())},    // not a dictionary
        {QStringLiteral(""), QStringLiteral(""), good},                 // no name
        {ownQ("XBad"), QStringLiteral(""), good, 7},                    // one too many
    };
    for (const auto &args : malformed)
        sendRawPost(args);
    // The well-formed call comes last and shows that the center still answers after the bad ones.
    // It must be the only one counted.
    sendRawPost({ownQ("XGood"), QStringLiteral("S"), good});
    ASSERT_TRUE(xtest::runUntil([&] { return recorder->count() >= 1; }));
    xtest::runFor(0.1);
    ASSERT_EQ(recorder->count(), 1u);
    EXPECT_TRUE(recorder->last()->name()->isEqualToString(own("XGood")));
    EXPECT_TRUE(recorder->last()->userInfo()->objectForKey(XSTR("k"))->isEqual(XSTR("v")));
}

// The exchange of the display protocol, between two processes: a request
// out, an answer back, and the other process ended by a quit event.
TEST_F(DistributedTest, RoundTripWithAnotherProcess) {
    xtest::Peer peer;
    // The ping is sent once and not repeated, so the peer has to be listening before it goes out.
    ASSERT_TRUE(peer.waitUntilReady()) << "the peer did not announce itself";

    NSDictionary *info = richUserInfo();
    center()->postNotificationName(XSTR("IpcPing"), XSTR("IpcTest"), info);
    NSNotification *pong = peer.waitForPong(0);
    ASSERT_NE(pong, nullptr) << "no answer";
    // IpcPing is a fixed name, unlike those made by own(), so peers of other tests on the same bus
    // may hear it too. The pid in the sender's name ties the answer to this peer.
    EXPECT_TRUE(pong->object()->isEqual(NSString::stringWithFormat("IpcPeer-%d", int(peer.pid()))));
    NSDictionary *answer = pong->userInfo();
    EXPECT_TRUE(XCast<NSNumber>(answer->objectForKey(XSTR("Answered")))->boolValue());
    // Compared key by key because the answer carries the extra key Answered, so the two
    // dictionaries are not equal as a whole.
    for (NSString *key : {XSTR("Document"), XSTR("IsContinue"), XSTR("Count"), XSTR("List"), XSTR("Data"), XSTR("Date"),
                          XSTR("Nested")})
        EXPECT_TRUE(answer->objectForKey(key) && answer->objectForKey(key)->isEqual(info->objectForKey(key)))
            << key->UTF8String();

    // The quit event ends it (its default handler), with status 0.
    ProcessSerialNumber psn;
    // The event is addressed by process serial number, so the pid has to be translated first.
    ASSERT_EQ(GetProcessForPID(peer.pid(), &psn), noErr);
    AEAddressDesc target = kXAEDescNull;
    AppleEvent quit = kXAEDescNull;
    ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target), noErr);
    ASSERT_EQ(AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &target, kAutoGenerateReturnID, 0, &quit), noErr);
    // With kAENoReply the call returns without waiting for an answer. noErr only tells that the
    // event was sent; the proof that it was obeyed is the exit status below.
    EXPECT_EQ(
        AESend(&quit, nullptr, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
        noErr);
    // The event holds its own copy of the address, so the two descriptors are disposed of
    // separately.
    AEDisposeDesc(&target);
    AEDisposeDesc(&quit);
    EXPECT_EQ(peer.process().waitForExit(), 0);
}

namespace {
void sendWillPowerOff() {
    // A signal made this way names no receiver, so every process on the bus that listens for it
    // gets it, this one included.
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QStringLiteral("/org/x/Workspace"), QStringLiteral("org.x.Workspace"), QStringLiteral("WillPowerOff")));
}
} // namespace

TEST_F(DistributedTest, PowerOffSignalReachesTheWorkspaceCenter) {
    NSNotificationCenter *workspace = XWorkspaceNotificationCenter();
    EXPECT_NE(workspace, NSNotificationCenter::defaultCenter());
    workspace->addObserver(recorder, X_SEL("take:"), NSWorkspaceWillPowerOffNotification, nullptr);
    // Sent only after the observer is registered, since a signal is not kept for later listeners.
    sendWillPowerOff();
    // Other tests of the session may send it too.
    EXPECT_TRUE(xtest::runUntil([&] { return recorder->count() >= 1; }));
    // Comparing with the literal text instead of the constant also pins down the constant's value.
    EXPECT_TRUE(recorder->last()->name()->isEqualToString(XSTR("NSWorkspaceWillPowerOffNotification")));
    // TearDown clears only the distributed center, so the registration with the workspace center
    // has to be removed here, before the recorder goes with the pool.
    workspace->removeObserver(recorder);
}

// The display application's rule: it terminates at power-off.
TEST_F(DistributedTest, AnotherProcessQuitsAtPowerOff) {
    xtest::Peer peer({"poweroff"});
    ASSERT_TRUE(peer.waitUntilReady()) << "the peer did not announce itself";
    // The peer gets no quit event in this test: the signal alone has to bring it to exit with
    // status 0.
    sendWillPowerOff();
    EXPECT_EQ(peer.process().waitForExit(), 0);
}

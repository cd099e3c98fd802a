// Apple events between processes: the flattened form and its strict
// reader, replies and statuses from another process, and the errors of
// processes that are gone or do not listen.
#include <TestSupport/Peer.h>
#include <TestSupport/Process.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/ProcessManager.h>
#include <Carbon/XAppleEventsIPC.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSString.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A descriptor disposed of at the end of its scope.
struct Desc {
    // Starting as a null descriptor lets a test that fails before filling it still go through the
    // disposal.
    AEDesc d = kXAEDescNull;
    Desc() = default;
    // A copy would dispose of the same data twice. That is also why the helpers fill an AppleEvent
    // passed by pointer instead of returning a Desc.
    Desc(const Desc &) = delete;
    ~Desc() { AEDisposeDesc(&d); }
};

// Addresses the event to a process serial number and returns the first error met. The address
// descriptor is disposed of on return; the event keeps its own copy of it.
OSErr makeEvent(const ProcessSerialNumber &psn, AEEventClass cls, AEEventID id, AppleEvent *event) {
    Desc target;
    OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target.d);
    if (!err) err = AECreateAppleEvent(cls, id, &target.d, kAutoGenerateReturnID, 0, event);
    return err;
}

// An event with every kind of descriptor in it.
void makeRichEvent(AppleEvent *event) {
    ProcessSerialNumber psn = {7, 4242};
    // ASSERT leaves this helper, not the calling test, so a failure here is recorded while the
    // caller goes on.
    ASSERT_EQ(makeEvent(psn, XFourCC("Xipc"), XFourCC("rich"), event), noErr);
    ASSERT_EQ(AEPutParamPtr(event, keyDirectObject, typeChar, "hello", 5), noErr);
    SInt32 n = -7;
    ASSERT_EQ(AEPutParamPtr(event, XFourCC("numb"), typeSInt32, &n, sizeof n), noErr);
    // A parameter with zero bytes and the null descriptor after it are different things, and the
    // flattened form has to keep them apart.
    ASSERT_EQ(AEPutParamPtr(event, XFourCC("empt"), typeUTF8Text, "", 0), noErr);
    Desc none;
    ASSERT_EQ(AEPutParamDesc(event, XFourCC("none"), &none.d), noErr);
    Desc list, inner, record;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &list.d), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, &inner.d), noErr);
    // Index 0 appends. The outer list ends up as "cd" followed by the inner list holding "ab", and
    // the record carries that list under keyL beside the text under keyA.
    ASSERT_EQ(AEPutPtr(&inner.d, 0, typeChar, "ab", 2), noErr);
    ASSERT_EQ(AEPutPtr(&list.d, 0, typeChar, "cd", 2), noErr);
    ASSERT_EQ(AEPutDesc(&list.d, 0, &inner.d), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, true, &record.d), noErr);
    ASSERT_EQ(AEPutParamPtr(&record.d, XFourCC("keyA"), typeChar, "x", 1), noErr);
    ASSERT_EQ(AEPutParamDesc(&record.d, XFourCC("keyL"), &list.d), noErr);
    ASSERT_EQ(AEPutParamDesc(event, XFourCC("list"), &list.d), noErr);
    ASSERT_EQ(AEPutParamDesc(event, XFourCC("reco"), &record.d), noErr);
}

std::vector<unsigned char> flat(const AEDesc *d) {
    std::vector<unsigned char> out;
    // A failed flatten is recorded as a test failure, and whatever is in out is still returned.
    EXPECT_TRUE(xae::flatten(d, out));
    return out;
}

std::string textParam(const AppleEvent *event, AEKeyword key) {
    char buf[64] = {};
    DescType type;
    Size size = 0;
    // The string is built from the reported size, so the text must fit in the 63 bytes offered.
    // "(none)" keeps a missing parameter apart from an empty one.
    if (AEGetParamPtr(event, key, typeWildCard, &type, buf, sizeof buf - 1, &size) != noErr) return "(none)";
    return std::string(buf, size_t(size));
}

} // namespace

TEST(AppleEventFlattening, RoundTripKeepsEverything) {
    Desc event;
    makeRichEvent(&event.d);
    const auto bytes = flat(&event.d);
    Desc back;
    ASSERT_EQ(xae::unflatten(bytes.data(), bytes.size(), &back.d), noErr);
    // Flattening the copy again must give identical bytes, which covers every part of the event at
    // once. The checks below read single values through the Apple event calls, so an error that
    // both directions share would still show.
    EXPECT_EQ(flat(&back.d), bytes);

    EXPECT_EQ(textParam(&back.d, keyDirectObject), "hello");
    SInt32 n = 0;
    DescType type;
    Size size;
    ASSERT_EQ(AEGetParamPtr(&back.d, XFourCC("numb"), typeSInt32, &type, &n, sizeof n, &size), noErr);
    EXPECT_EQ(n, -7);
    AEEventClass cls;
    ASSERT_EQ(AEGetAttributePtr(&back.d, keyEventClassAttr, typeType, &type, &cls, sizeof cls, &size), noErr);
    EXPECT_EQ(cls, XFourCC("Xipc"));
    ProcessSerialNumber psn;
    ASSERT_EQ(AEGetAttributePtr(&back.d, keyAddressAttr, typeProcessSerialNumber, &type, &psn, sizeof psn, &size),
              noErr);
    EXPECT_EQ(psn.lowLongOfPSN, 4242u);
    AEReturnID a, b;
    AEGetAttributePtr(&event.d, keyReturnIDAttr, typeSInt16, &type, &a, sizeof a, &size);
    AEGetAttributePtr(&back.d, keyReturnIDAttr, typeSInt16, &type, &b, sizeof b, &size);
    // The return ID was generated when the event was made. It has to travel unchanged, since a
    // reply is matched to its event by it.
    EXPECT_EQ(a, b);
    Desc record, list, nested;
    ASSERT_EQ(AEGetParamDesc(&back.d, XFourCC("reco"), typeAERecord, &record.d), noErr);
    ASSERT_EQ(AEGetParamDesc(&record.d, XFourCC("keyL"), typeAEList, &list.d), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(&list.d, &count), noErr);
    EXPECT_EQ(count, 2);
    // Items are counted from 1, so the second one is the nested list, which holds the single text
    // "ab".
    ASSERT_EQ(AEGetNthDesc(&list.d, 2, typeAEList, nullptr, &nested.d), noErr);
    ASSERT_EQ(AECountItems(&nested.d, &count), noErr);
    EXPECT_EQ(count, 1);
}

TEST(AppleEventFlattening, MalformedInputIsRefusedWhole) {
    Desc event;
    makeRichEvent(&event.d);
    const auto good = flat(&event.d);

    // Every cut short form, and one byte too many.
    for (size_t n = 0; n < good.size(); ++n) {
        Desc out;
        EXPECT_EQ(xae::unflatten(good.data(), n, &out.d), errAECorruptData) << "cut at " << n;
        EXPECT_EQ(out.d.descriptorType, typeNull);
        EXPECT_EQ(out.d.dataHandle, nullptr);
    }
    // A complete event followed by one stray byte is refused too: the reader must use up its input
    // exactly.
    auto longer = good;
    longer.push_back(0);
    Desc out;
    EXPECT_EQ(xae::unflatten(longer.data(), longer.size(), &out.d), errAECorruptData);

    // Numbers in the flattened form are big-endian: 0x01020304 gives the bytes 1, 2, 3, 4.
    auto be32 = [](UInt32 v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    };
    // Joins the parts behind the four magic bytes. Those belong at the very start of the input, so
    // a piece meant to go inside another has its first four bytes cut off again.
    auto cat = [](std::initializer_list<std::vector<unsigned char>> parts) {
        std::vector<unsigned char> all = {'X', 'A', 'E', '1'};
        for (const auto &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The byte after each type code says how the rest is laid out: 1 for a length and raw bytes, 2
    // for a list, 3 for a record, 4 for an event. 9 has no meaning to the reader.
    const std::vector<unsigned char> kind1 = {1}, kind2 = {2}, kind3 = {3}, kind4 = {4}, kind9 = {9};
    // After the magic is removed this is a 10-byte text descriptor: four bytes of type, one of
    // kind, four of length and the letter.
    auto textDesc = cat({be32(typeChar), kind1, be32(1), {'a'}});
    textDesc.erase(textDesc.begin(), textDesc.begin() + 4);
    // An event head: class, id, return id, transaction id, a 'psn ' target.
    auto eventHead = [&] {
        return cat({be32(typeAppleEvent),
                    kind4,
                    be32(XFourCC("Xipc")),
                    be32(XFourCC("echo")),
                    {0, 1},
                    be32(0),
                    be32(typeProcessSerialNumber),
                    kind1,
                    be32(8),
                    be32(1),
                    be32(2)});
    };
    std::vector<unsigned char> deep = cat({});
    // Each level is a list header of 9 bytes announcing one item, which is the next level.
    // Eighteen levels around an empty text are well formed apart from their depth, so depth is
    // what gets them refused.
    for (int i = 0; i < 18; ++i) {
        auto level = be32(typeAEList);
        deep.insert(deep.end(), level.begin(), level.end());
        deep.push_back(2);
        auto one = be32(1);
        deep.insert(deep.end(), one.begin(), one.end());
    }
    auto tail = cat({be32(typeChar), kind1, be32(0)});
    // Skips the magic that cat put in front, as this text is the innermost item and not a new
    // input.
    deep.insert(deep.end(), tail.begin() + 4, tail.end());

    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"no magic", {'X', 'A', 'E', '2', 0, 0, 0, 0, 0}},
        {"unknown kind", cat({be32(typeChar), kind9})},
        {"bytes longer than the input", cat({be32(typeChar), kind1, be32(1000), {'a'}})},
        {"a list kind of another type", cat({be32(typeChar), kind2, be32(0)})},
        {"a record kind of the list type", cat({be32(typeAEList), kind3, be32(0)})},
        {"a count larger than the input can hold", cat({be32(typeAEList), kind2, be32(0x40000000)})},
        {"'null' with zero bytes", cat({be32(typeNull), kind1, be32(0)})},
        {"an event of another type", cat({be32(typeChar), kind4})},
        {"an event in a list",
         [&] {
             auto b = cat({be32(typeAEList), kind2, be32(1)});
             auto e = eventHead();
             b.insert(b.end(), e.begin() + 4, e.end());
             // The parameter count completes the inner event, so the fault lies in its place
             // inside a list and not in its own bytes.
             auto zero = be32(0);
             b.insert(b.end(), zero.begin(), zero.end());
             return b;
         }()},
        {"a keyword twice",
         [&] {
             auto b = eventHead();
             // The count of 2 matches the two entries written, leaving the repeated keyword as the
             // single error.
             auto two = be32(2), key = be32(keyDirectObject);
             b.insert(b.end(), two.begin(), two.end());
             for (int i = 0; i < 2; ++i) {
                 b.insert(b.end(), key.begin(), key.end());
                 b.insert(b.end(), textDesc.begin(), textDesc.end());
             }
             return b;
         }()},
        {"keyword 0",
         [&] {
             auto b = eventHead();
             // One parameter is announced and one follows, with a valid text as its value, so the
             // zero keyword is the cause of the refusal.
             auto one = be32(1), key = be32(0);
             b.insert(b.end(), one.begin(), one.end());
             b.insert(b.end(), key.begin(), key.end());
             b.insert(b.end(), textDesc.begin(), textDesc.end());
             return b;
         }()},
        {"lists nested too deep", deep},
        {"an event as the target",
         [&] {
             auto b = cat({be32(typeAppleEvent), kind4, be32(1), be32(2), {0, 1}, be32(0)});
             auto e = eventHead();
             b.insert(b.end(), e.begin() + 4, e.end());
             return b;
         }()},
    };
    for (const Case &c : cases) {
        Desc d;
        EXPECT_EQ(xae::unflatten(c.bytes.data(), c.bytes.size(), &d.d), errAECorruptData) << c.what;
        EXPECT_EQ(d.d.dataHandle, nullptr) << c.what;
    }
    // The well-formed pieces above do read.
    auto fine = eventHead();
    auto zero = be32(0);
    fine.insert(fine.end(), zero.begin(), zero.end());
    Desc d;
    EXPECT_EQ(xae::unflatten(fine.data(), fine.size(), &d.d), noErr);
}

TEST(AppleEventFlattening, BusNameNamesTheProcessInstance) {
    ProcessSerialNumber self;
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    rt::Owned<CFStringRef> name(XAECopyBusNameForProcess(&self));
    ASSERT_TRUE(name);
    const std::string expected =
        "org.x.AppleEvents.P" + std::to_string(self.highLongOfPSN) + "_" + std::to_string(self.lowLongOfPSN);
    EXPECT_EQ(XBridge<NSString>(name.get())->UTF8String(), expected);
    // The symbolic number for the calling process must be turned into the real one first, so both
    // spellings give the same name.
    ProcessSerialNumber current = {0, kCurrentProcess};
    rt::Owned<CFStringRef> same(XAECopyBusNameForProcess(&current));
    EXPECT_TRUE(CFEqual(name.get(), same.get()));
    // The stale number keeps the low part and changes the high part. The name must be denied then,
    // or an event could reach a later process that was given the same id.
    ProcessSerialNumber reserved = {0, kSystemProcess}, stale = {self.highLongOfPSN + 1, self.lowLongOfPSN};
    EXPECT_EQ(XAECopyBusNameForProcess(&reserved), nullptr);
    EXPECT_EQ(XAECopyBusNameForProcess(&stale), nullptr) << "another instance of the same process id";
}

namespace {

// A time-out (in ticks) for replies that are bound to come.
constexpr SInt32 kFarTimeout = xtest::kPatienceSeconds * 60;

class AppleEventTransportTest : public ::testing::Test {
  protected:
    void SetUp() override { X_REQUIRE_SESSION_BUS(); }

    // Sends (cls, id) with a text direct object to the peer.
    OSErr send(pid_t pid, AEEventID id, AESendMode mode, AppleEvent *reply, SInt32 timeout = kFarTimeout,
               const char *text = "ping") {
        ProcessSerialNumber psn;
        // A process id that is not running ends here, before an event is made.
        if (OSErr err = GetProcessForPID(pid, &psn)) return err;
        Desc event;
        OSErr err = makeEvent(psn, XFourCC("Xipc"), id, &event.d);
        // A null text leaves out the direct object; strlen keeps the terminating NUL out of the
        // data.
        if (!err && text) err = AEPutParamPtr(&event.d, keyDirectObject, typeChar, text, Size(strlen(text)));
        if (err) return err;
        // When waiting for the reply, the result also carries the handler's own error, so callers
        // compare it with values such as -1234 and not just with transport errors.
        return AESend(&event.d, reply, mode, kAENormalPriority, timeout, nullptr, nullptr);
    }
    rt::AutoreleasePool pool;
};

} // namespace

TEST_F(AppleEventTransportTest, ReplyAndHandlerStatusComeBack) {
    xtest::Peer peer;
    ASSERT_TRUE(peer.waitUntilReady());

    Desc reply;
    // The peer's echo handler returns the direct object, so getting "ping" back shows that the
    // parameters survive both directions.
    EXPECT_EQ(send(peer.pid(), XFourCC("echo"), kAEWaitReply, &reply.d), noErr);
    EXPECT_EQ(textParam(&reply.d, keyDirectObject), "ping");
    AEEventID id = 0;
    DescType type;
    Size size;
    ASSERT_EQ(AEGetAttributePtr(&reply.d, keyEventIDAttr, typeType, &type, &id, sizeof id, &size), noErr);
    EXPECT_EQ(id, kAEAnswer);

    Desc failed;
    // The handler's error comes back twice, as the result of AESend and as the error number inside
    // the reply.
    EXPECT_EQ(send(peer.pid(), XFourCC("fail"), kAEWaitReply, &failed.d), -1234);
    SInt32 number = 0;
    ASSERT_EQ(AEGetParamPtr(&failed.d, keyErrorNumber, typeSInt32, &type, &number, sizeof number, &size), noErr);
    EXPECT_EQ(number, -1234);

    Desc unhandled;
    EXPECT_EQ(send(peer.pid(), XFourCC("nope"), kAEWaitReply, &unhandled.d), errAEEventNotHandled);

    // Without waiting: sent, no reply.
    Desc none;
    EXPECT_EQ(send(peer.pid(), XFourCC("echo"), kAENoReply, &none.d), noErr);
    EXPECT_EQ(none.d.dataHandle, nullptr);

    // Too slow for the time-out (30 ticks, half a second, against the
    // handler's two seconds).
    Desc late;
    EXPECT_EQ(send(peer.pid(), XFourCC("slow"), kAEWaitReply, &late.d, 30), errAETimeout);

    // The quit event with a reply: answered, then the process ends.
    ProcessSerialNumber psn;
    // The quit event is put together here because send() uses the 'Xipc' class and adds a text. It
    // comes last, as the peer is gone afterwards.
    ASSERT_EQ(GetProcessForPID(peer.pid(), &psn), noErr);
    Desc quit, quitReply;
    ASSERT_EQ(makeEvent(psn, kCoreEventClass, kAEQuitApplication, &quit.d), noErr);
    EXPECT_EQ(AESend(&quit.d, &quitReply.d, kAEWaitReply, kAENormalPriority, kFarTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(peer.process().waitForExit(), 0);
}

TEST_F(AppleEventTransportTest, ProcessesThatAreGoneOrDoNotListen) {
    // Gone: a process that has ended (its serial number is kept from before).
    ProcessSerialNumber gone;
    {
        // The block limits the child's life: the checks inside need it running, and the ones after
        // the block count on it having ended.
        xtest::Child sleeper({"/bin/sleep", "30"});
        ASSERT_TRUE(sleeper.started());
        ASSERT_EQ(GetProcessForPID(sleeper.pid(), &gone), noErr);

        // Runs, but has no event loop on the bus.
        Desc event, reply;
        ASSERT_EQ(makeEvent(gone, kCoreEventClass, kAEQuitApplication, &event.d), noErr);
        // The process exists but offers nothing on the bus, which gives connectionInvalid, unlike
        // the procNotFound of an ended process below. Sending without a reply has to notice this
        // as well.
        EXPECT_EQ(AESend(&event.d, &reply.d, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
                  connectionInvalid);
        EXPECT_EQ(AESend(&event.d, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
                  connectionInvalid);
        EXPECT_EQ(reply.d.dataHandle, nullptr);
    }
    Desc event;
    // Making an event does not look up its target, so this succeeds for an ended process and the
    // error appears on sending.
    ASSERT_EQ(makeEvent(gone, kCoreEventClass, kAEQuitApplication, &event.d), noErr);
    EXPECT_EQ(AESend(&event.d, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
              procNotFound);

    // An address of another kind.
    Desc bundleTarget, byBundle;
    // 19 is the length of the identifier without its terminating NUL.
    ASSERT_EQ(AECreateDesc(typeApplicationBundleID, "org.example.IpcPeer", 19, &bundleTarget.d), noErr);
    ASSERT_EQ(
        AECreateAppleEvent(kCoreEventClass, kAEQuitApplication, &bundleTarget.d, kAutoGenerateReturnID, 0, &byBundle.d),
        noErr);
    EXPECT_EQ(AESend(&byBundle.d, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
              errAEUnknownAddressType);
}

// What reaches the receiver's bus object from anyone: only well-formed
// events addressed to it are run.
TEST_F(AppleEventTransportTest, ReceiverRefusesMalformedAndMisaddressedEvents) {
    xtest::Peer peer;
    ASSERT_TRUE(peer.waitUntilReady());
    ProcessSerialNumber psn;
    ASSERT_EQ(GetProcessForPID(peer.pid(), &psn), noErr);
    rt::Owned<CFStringRef> name(XAECopyBusNameForProcess(&psn));
    ASSERT_TRUE(name);

    // Calls the receiver's Send method directly, past AESend and its checks, so that bytes AESend
    // would not produce can be delivered. The answer must have the signature "iay", a status and a
    // byte array, also when the event is refused. The status is returned.
    auto call = [&](const QList<QVariant> &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromUtf8(XBridge<NSString>(name.get())->UTF8String()),
                                                        QStringLiteral("/org/x/AppleEvents"),
                                                        QStringLiteral("org.x.AppleEvents"), QStringLiteral("Send"));
        m.setArguments(args);
        QDBusMessage answer = QDBusConnection::sessionBus().call(m, QDBus::Block, xtest::kPatienceMs);
        EXPECT_EQ(answer.signature(), QStringLiteral("iay"));
        return answer.arguments().value(0).toInt();
    };
    // The magic is right, so the refusal comes from the bytes after it. The next two calls pass a
    // string in place of the byte array and no arguments at all.
    EXPECT_EQ(call({QByteArray("XAE1garbage"), qint32(kAEWaitReply)}), errAECorruptData);
    EXPECT_EQ(call({QStringLiteral("not bytes"), qint32(kAEWaitReply)}), errAECorruptData);
    EXPECT_EQ(call({}), errAECorruptData);

    // Well formed, but for another process: the quit is not run.
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    Desc misaddressed;
    // The address inside the event is this test's own process, while the message goes to the
    // peer's bus name. The receiver has to compare the two.
    ASSERT_EQ(makeEvent(self, kCoreEventClass, kAEQuitApplication, &misaddressed.d), noErr);
    auto bytes = flat(&misaddressed.d);
    EXPECT_EQ(
        call({QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())), qint32(kAEWaitReply)}),
        procNotFound);

    // Still there and answering.
    Desc reply;
    // Had the misaddressed quit been run, the peer would have ended and this echo would fail.
    EXPECT_EQ(send(peer.pid(), XFourCC("echo"), kAEWaitReply, &reply.d, kFarTimeout, "still"), noErr);
    EXPECT_EQ(textParam(&reply.d, keyDirectObject), "still");
}

// The sending half of the next test, run in a process of its own: a quit
// without reply to the peer named in the environment, then the process ends.
TEST(AppleEventTransportChild, DISABLED_SendsQuitWithoutReplyAndEnds) {
    const char *pid = std::getenv("X_PEER_PID");
    ASSERT_NE(pid, nullptr);
    ProcessSerialNumber psn;
    ASSERT_EQ(GetProcessForPID(pid_t(std::atoi(pid)), &psn), noErr);
    Desc quit;
    ASSERT_EQ(makeEvent(psn, kCoreEventClass, kAEQuitApplication, &quit.d), noErr);
    // Returns without waiting for the peer, and the process ends right after. The event must
    // therefore have been handed on by the time AESend returns.
    EXPECT_EQ(AESend(&quit.d, nullptr, kAENoReply | kAEAlwaysInteract, kAENormalPriority, kAEDefaultTimeout, nullptr,
                     nullptr),
              noErr);
}

TEST_F(AppleEventTransportTest, ANoReplyEventOutlivesASenderThatEndsAtOnce) {
    xtest::Peer peer;
    ASSERT_TRUE(peer.waitUntilReady());
    xtest::RunResult r = xtest::runChildTest("AppleEventTransportChild.DISABLED_SendsQuitWithoutReplyAndEnds",
                                             {{"X_PEER_PID", std::to_string(peer.pid())}});
    // Status 0 means the child's own assertions passed, so the event was accepted for sending.
    EXPECT_EQ(r.status, 0) << r.output;
    // The sender has already ended here. A clean exit of the peer shows that the quit still
    // reached it and was run.
    EXPECT_EQ(peer.process().waitForExit(), 0);
}

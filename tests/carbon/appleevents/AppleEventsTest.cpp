// Apple events: descriptors, lists, and events sent to the own process.
#include <TestSupport/ModalLoops.h>

#include <Carbon/AppleEvents.h>
#include <Carbon/Processes.h>

#include <QEventLoop>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Exercises process serial numbers, descriptors and lists, and events sent with AESend. In the
// sending tests makeEventTo builds an addressed event, and recordPing, installed as the handler,
// notes what it received in a Seen passed as the refcon. An event sent to the own process with
// kAENoReply is only queued, so runPendingEvents has to run before the record is checked; with
// kAEWaitReply the handler has finished when AESend returns. The handler table outlives a single
// test while each Seen is a local, so no handler may stay installed past its test.
constexpr AEEventClass kTestClass = XFourCC("Xtst");
constexpr AEEventID kTestPing = XFourCC("ping");

// Owns a descriptor for the length of a test.
struct Desc {
    // Starting from the null descriptor makes the destructor valid even if the test never filled
    // this one. The same holds after a disposal by hand, which leaves typeNull behind.
    AEDesc d = kXAEDescNull;
    ~Desc() { AEDisposeDesc(&d); }
    // Lets a Desc go straight into calls that want an AEDesc pointer, for input and output alike.
    // Pass it that way and not by value, as a copy would dispose of the same data a second time.
    AEDesc *operator&() { return &d; }
};

// The target descriptor is disposed on return, so the event has to carry its own copy of the
// address. If the address cannot be built, that error comes back and event is left untouched.
OSErr makeEventTo(const ProcessSerialNumber &psn, AEEventClass cls, AEEventID id, AppleEvent *event) {
    Desc target;
    OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target);
    if (err) return err;
    return AECreateAppleEvent(cls, id, &target, kAutoGenerateReturnID, kAnyTransactionID, event);
}

ProcessSerialNumber self() {
    // Stays {0, 0} if the call fails, which the Processes test would notice by its check of
    // highLongOfPSN.
    ProcessSerialNumber psn{};
    GetCurrentProcess(&psn);
    return psn;
}

std::string textParam(const AppleEvent *event, AEKeyword key) {
    char buf[64] = {};
    Size size = 0;
    DescType type = 0;
    if (AEGetParamPtr(event, key, typeChar, &type, buf, sizeof buf - 1, &size)) return "<none>";
    return std::string(buf, size_t(size));
}

// Its address is handed over as the refcon, so it has to live until the last queued event has been
// delivered.
struct Seen {
    int calls = 0;
    std::string text;
    bool replyWasNull = false;
};

// The refcon must point to a Seen. A reply of typeNull means that the sender wants no answer, and
// then nothing may be put into it; otherwise the answer is the text "pong" as direct object.
OSErr recordPing(const AppleEvent *event, AppleEvent *reply, SRefCon refcon) {
    auto *seen = static_cast<Seen *>(refcon);
    ++seen->calls;
    seen->text = textParam(event, keyDirectObject);
    seen->replyWasNull = reply->descriptorType == typeNull;
    if (!seen->replyWasNull) AEPutParamPtr(reply, keyDirectObject, typeChar, "pong", 4);
    return noErr;
}

// Queued events are delivered only while an event loop runs. The loop ends when the delayed
// callback quits it, so an event that has not arrived by then is missing from the count.
void runPendingEvents() {
    QEventLoop loop;
    xtest::later([&] { loop.quit(); }, 20);
    loop.exec();
}

class AppleEvents : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_EQ(NSApplicationLoad(), YES); }
    // A null handler removes whichever one is installed. The result is ignored because some tests
    // install none or have already removed theirs.
    void TearDown() override { AERemoveEventHandler(kTestClass, kTestPing, nullptr, false); }
};

} // namespace

TEST(Processes, CurrentProcessAndItsSerialNumber) {
    ProcessSerialNumber me = self();
    // A real serial number has a high half other than zero, which keeps it apart from the reserved
    // ones such as {0, kCurrentProcess}.
    EXPECT_NE(me.highLongOfPSN, 0u);
    pid_t pid = 0;
    ASSERT_EQ(GetProcessPID(&me, &pid), noErr);
    EXPECT_EQ(pid, getpid());
    // {0, kCurrentProcess} means whichever process is calling. SameProcess has to resolve it
    // first, since comparing the raw halves would call it different from me.
    const ProcessSerialNumber current = {0, kCurrentProcess}, system = {0, kSystemProcess};
    Boolean same = false;
    ASSERT_EQ(SameProcess(&me, &current, &same), noErr);
    EXPECT_TRUE(same);
    ASSERT_EQ(SameProcess(&me, &system, &same), noErr);
    EXPECT_FALSE(same);
    ProcessSerialNumber back{};
    ASSERT_EQ(GetProcessForPID(getpid(), &back), noErr);
    EXPECT_EQ(back.lowLongOfPSN, me.lowLongOfPSN);
    // 0x7ffffff0 is 2147483632, far above the highest process ID Linux hands out, so no running
    // process can have it.
    EXPECT_EQ(GetProcessForPID(0x7ffffff0, &back), procNotFound);
    EXPECT_EQ(SameProcess(nullptr, &me, &same), paramErr);
}

TEST(AEDescriptors, CreateCopyAndDispose) {
    Desc a, copy;
    ASSERT_EQ(AECreateDesc(typeChar, "hello", 5, &a), noErr);
    EXPECT_EQ(a.d.descriptorType, typeChar);
    ASSERT_NE(a.d.dataHandle, nullptr);
    // Only the five characters count; no terminating zero is stored with them.
    EXPECT_EQ(AEGetDescDataSize(&a), 5);
    ASSERT_EQ(AEDuplicateDesc(&a, &copy), noErr);
    // The original goes first, so the reads from copy below prove that the data itself was
    // duplicated.
    ASSERT_EQ(AEDisposeDesc(&a), noErr);
    EXPECT_EQ(a.d.descriptorType, typeNull); // disposed: back to the null descriptor
    EXPECT_EQ(a.d.dataHandle, nullptr);
    char buf[8] = {};
    ASSERT_EQ(AEGetDescData(&copy, buf, 3), noErr); // at most the buffer
    EXPECT_STREQ(buf, "hel");

    Desc null;
    ASSERT_EQ(AECreateDesc(typeNull, nullptr, 0, &null), noErr);
    EXPECT_EQ(null.d.dataHandle, nullptr);
    // No data is fine with a length of 0, as above, but not with a length of 4.
    EXPECT_EQ(AECreateDesc(typeChar, nullptr, 4, &null), paramErr);
}

TEST(AEDescriptors, NestedListsKeepOrderAndTypes) {
    Desc outer, inner, item;
    ASSERT_EQ(AECreateList(nullptr, 0, false, &outer), noErr);
    ASSERT_EQ(AECreateList(nullptr, 0, false, &inner), noErr);
    // Index 0 appends; reading counts from 1. So "ab" becomes item 1 of outer and the inner list
    // item 2, and the nested list counts as a single item whatever it holds.
    ASSERT_EQ(AEPutPtr(&outer, 0, typeChar, "ab", 2), noErr);
    ASSERT_EQ(AEPutPtr(&inner, 0, typeChar, "cd", 2), noErr);
    ASSERT_EQ(AEPutDesc(&outer, 0, &inner), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(&outer, &count), noErr);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(AEGetNthDesc(&outer, 2, typeWildCard, nullptr, &item), noErr);
    EXPECT_EQ(item.d.descriptorType, typeAEList);
    ASSERT_EQ(AECountItems(&item, &count), noErr);
    EXPECT_EQ(count, 1);
    // item is an output again in the next call, and the list it holds would be lost without this.
    AEDisposeDesc(&item);
    // "ab" is no number, so it cannot be coerced to an integer. Index 3 below is one past the end
    // of the two items.
    EXPECT_EQ(AEGetNthDesc(&outer, 1, typeSInt32, nullptr, &item), errAECoercionFail);
    EXPECT_EQ(AEGetNthDesc(&outer, 3, typeWildCard, nullptr, &item), errAEIllegalIndex);
    Desc text;
    AECreateDesc(typeChar, "x", 1, &text);
    EXPECT_EQ(AECountItems(&text, &count), errAEWrongDataType); // not a list
}

TEST_F(AppleEvents, EventToOwnProcessRunsAfterTheSendReturns) {
    Seen seen;
    ASSERT_EQ(AEInstallEventHandler(kTestClass, kTestPing, NewAEEventHandlerUPP(recordPing), &seen, false), noErr);
    Desc event, reply;
    ASSERT_EQ(makeEventTo(self(), kTestClass, kTestPing, &event), noErr);
    ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeChar, "hi", 2), noErr);
    ASSERT_EQ(AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(seen.calls, 0); // queued, not run inside AESend
    EXPECT_EQ(reply.d.descriptorType, typeNull);
    AEDisposeDesc(&event); // the queued copy is the sender's no longer
    runPendingEvents();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "hi");
    EXPECT_TRUE(seen.replyWasNull);
}

TEST_F(AppleEvents, AddressesOfTheOwnProcess) {
    Seen seen;
    AEInstallEventHandler(kTestClass, kTestPing, recordPing, &seen, false);
    const pid_t pid = getpid();
    struct Address {
        DescType type;
        const void *data;
        Size size;
    };
    const ProcessSerialNumber current = {0, kCurrentProcess}, me = self();
    // Three ways to name the same process: the reserved serial number, the real one and the
    // process ID. Each pass queues one event and disposes of its own descriptors, hence three
    // calls once the loop has run.
    for (const Address &a :
         {Address{typeProcessSerialNumber, &current, sizeof current}, Address{typeProcessSerialNumber, &me, sizeof me},
          Address{typeKernelProcessID, &pid, sizeof pid}}) {
        Desc target, event;
        ASSERT_EQ(AECreateDesc(a.type, a.data, a.size, &target), noErr);
        ASSERT_EQ(AECreateAppleEvent(kTestClass, kTestPing, &target, kAutoGenerateReturnID, kAnyTransactionID, &event),
                  noErr);
        // Without a reply wanted, the reply pointer itself may be null.
        EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    }
    runPendingEvents();
    EXPECT_EQ(seen.calls, 3);
}

TEST_F(AppleEvents, WaitReplyRunsTheHandlerAndHandsBackTheAnswer) {
    Seen seen;
    AEInstallEventHandler(kTestClass, kTestPing, recordPing, &seen, false);
    Desc event, reply;
    ASSERT_EQ(makeEventTo(self(), kTestClass, kTestPing, &event), noErr);
    ASSERT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    // No runPendingEvents is needed before this check.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.replyWasNull);
    EXPECT_EQ(reply.d.descriptorType, typeAppleEvent);
    EXPECT_EQ(textParam(&reply, keyDirectObject), "pong");

    // Without a handler the answer carries the error number.
    AERemoveEventHandler(kTestClass, kTestPing, nullptr, false);
    // Frees the first answer, because the next AESend writes a new one into reply.
    AEDisposeDesc(&reply);
    // Sending does not use the event up, so the same one goes out again. The error arrives twice:
    // as the result of AESend and as a number inside the reply.
    EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr),
              errAEEventNotHandled);
    SInt32 number = 0;
    EXPECT_EQ(AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, sizeof number, nullptr), noErr);
    EXPECT_EQ(number, errAEEventNotHandled);
}

TEST_F(AppleEvents, EventAttributes) {
    Desc event;
    ASSERT_EQ(makeEventTo(self(), kCoreEventClass, kAEOpenDocuments, &event), noErr);
    AEEventClass cls = 0;
    AEEventID id = 0;
    AEReturnID rid = 0;
    // The three reads ask in different ways: by typeType, by wildcard for the type as stored, and
    // by the integer type of the return ID.
    ASSERT_EQ(AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &cls, sizeof cls, nullptr), noErr);
    ASSERT_EQ(AEGetAttributePtr(&event, keyEventIDAttr, typeWildCard, nullptr, &id, sizeof id, nullptr), noErr);
    ASSERT_EQ(AEGetAttributePtr(&event, keyReturnIDAttr, typeSInt16, nullptr, &rid, sizeof rid, nullptr), noErr);
    EXPECT_EQ(cls, kCoreEventClass);
    EXPECT_EQ(id, kAEOpenDocuments);
    EXPECT_NE(rid, kAutoGenerateReturnID); // a generated one
    Desc address;
    ASSERT_EQ(AEGetAttributeDesc(&event, keyAddressAttr, typeProcessSerialNumber, &address), noErr);
    EXPECT_EQ(AEGetDescDataSize(&address), Size(sizeof(ProcessSerialNumber)));
}

TEST_F(AppleEvents, SendFailures) {
    Desc plain, nullDesc, event, other, system;
    AECreateDesc(typeAppleEvent, "raw", 3, &plain); // the type alone does not make an event
    const ProcessSerialNumber gone = {kXProcessPIDHighLong, 0x7ffffff0}, systemProcess = {0, kSystemProcess};
    ASSERT_EQ(makeEventTo(self(), kTestClass, kTestPing, &event), noErr);
    // Creating an event does not check that its target runs; only AESend does, so these asserts
    // hold for both unreachable targets.
    ASSERT_EQ(makeEventTo(gone, kCoreEventClass, kAEQuitApplication, &other), noErr);
    ASSERT_EQ(makeEventTo(systemProcess, kCoreEventClass, kAEQuitApplication, &system), noErr);
    struct Case {
        const char *name;
        const AppleEvent *event;
        AESendMode mode;
        OSErr expected;
    };
    // The fourth case sets an interaction flag but none of the reply modes, which is an error of
    // its own even though the event is valid.
    for (const Case &c : {Case{"null event", nullptr, kAENoReply, paramErr},
                          Case{"null descriptor", &nullDesc.d, kAENoReply, errAENotAEDesc},
                          Case{"descriptor that is no event", &plain.d, kAENoReply, errAENotAEDesc},
                          Case{"no reply mode", &event.d, kAENeverInteract, errAEUnknownSendMode},
                          Case{"process that does not run", &other.d, kAENoReply, procNotFound},
                          Case{"system process", &system.d, kAENoReply, procNotFound}}) {
        SCOPED_TRACE(c.name);
        // Filled with junk so that a typeNull after the call can only have been written by AESend.
        AppleEvent reply = {XFourCC("junk"), nullptr};
        EXPECT_EQ(AESend(c.event, &reply, c.mode, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), c.expected);
        EXPECT_EQ(reply.descriptorType, typeNull); // the reply is always set
    }
}

TEST_F(AppleEvents, OtherProcessesGoThroughTheTransport) {
    // Static, because the lambda has to convert to a plain function pointer and so cannot capture
    // anything.
    static int transported = 0;
    auto transport = [](const AppleEvent *e, AppleEvent *, AESendMode, SInt32) -> OSErr {
        AEEventID id = 0;
        AEGetAttributePtr(e, keyEventIDAttr, typeType, nullptr, &id, sizeof id, nullptr);
        if (id == kAEQuitApplication) ++transported;
        return noErr;
    };
    // The transport is global state. It is put back at the end, or SendFailures would no longer
    // get procNotFound for this same address.
    XAERemoteSendProc previous = XAESetRemoteSendProc(transport);
    const ProcessSerialNumber other = {kXProcessPIDHighLong, 0x7ffffff0};
    Desc event;
    ASSERT_EQ(makeEventTo(other, kCoreEventClass, kAEQuitApplication, &event), noErr);
    EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(transported, 1);
    XAESetRemoteSendProc(previous);
}

TEST_F(AppleEvents, HandlerTable) {
    Seen seen;
    AEEventHandlerUPP found = nullptr;
    SRefCon refcon = nullptr;
    // Holds only if the tests before this one have left no ping handler behind.
    EXPECT_EQ(AEGetEventHandler(kTestClass, kTestPing, &found, &refcon, false), errAEHandlerNotFound);
    ASSERT_EQ(AEInstallEventHandler(kTestClass, kTestPing, recordPing, &seen, false), noErr);
    ASSERT_EQ(AEGetEventHandler(kTestClass, kTestPing, &found, &refcon, false), noErr);
    EXPECT_EQ(found, &recordPing);
    EXPECT_EQ(refcon, &seen);
    auto otherHandler = [](const AppleEvent *, AppleEvent *, SRefCon) -> OSErr { return noErr; };
    // When a handler is named, it must be the installed one. The mismatch leaves the entry in
    // place, as the successful removal that follows shows.
    EXPECT_EQ(AERemoveEventHandler(kTestClass, kTestPing, otherHandler, false), errAEHandlerNotFound);
    EXPECT_EQ(AERemoveEventHandler(kTestClass, kTestPing, recordPing, false), noErr);
    EXPECT_EQ(AEInstallEventHandler(kTestClass, kTestPing, nullptr, nullptr, false), paramErr);

    // A wildcard handler takes every id of its class.
    ASSERT_EQ(AEInstallEventHandler(kTestClass, typeWildCard, recordPing, &seen, false), noErr);
    Desc event, reply;
    // No handler is installed for this id itself, so only the wildcard entry can take the event.
    ASSERT_EQ(makeEventTo(self(), kTestClass, XFourCC("anyx"), &event), noErr);
    EXPECT_EQ(AESend(&event, &reply, kAEWaitReply, kAENormalPriority, kAEDefaultTimeout, nullptr, nullptr), noErr);
    EXPECT_EQ(seen.calls, 1);
    // TearDown removes only the ping entry. This one would stay behind with a refcon pointing to a
    // dead local.
    AERemoveEventHandler(kTestClass, typeWildCard, recordPing, false);
}

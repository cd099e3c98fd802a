// The system toolkit's Apple event and script functions: sending to real
// processes, reading event data and lists, handlers, and running scripts
// from strings and compiled files.
#include "ScriptProbe.h"

#include <Toolkit/XAppleEventUtilities.h>
#include <Toolkit/XOSAUtilities.h>
#include <Toolkit/XProcessUtilities.h>
#include <Toolkit/XStringAppleEvent.h>
#include <Toolkit/XStringOSA.h>
#include <Toolkit/XStringProcesses.h>

#include <Carbon/XAppleEventsIPC.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSString.h>
#include <Runtime/Runtime.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the event and script functions against a live probe application, this process itself and
// script files compiled on the spot. Events for other processes pass through a counting hook, so a
// test can tell a call that refused to send from one that sent and failed; messages are read by
// redirecting standard error. The handler reports through the globals gHandled, gDirect and gReal,
// so the count is cleared before each send. Handlers must be installed before their event is
// delivered and removed before the local variable they point to goes away.
struct Desc {
    // Starts as a null descriptor, so the destructor has something valid to dispose of even when a
    // test never fills it.
    AEDesc d = kAEDescNull;
    Desc() = default;
    // A copy would share the data handle, and both destructors would dispose of it.
    Desc(const Desc &) = delete;
    ~Desc() { AEDisposeDesc(&d); }
};

// Counts the events that leave for other processes, and passes them on.
XAERemoteSendProc gTransport = nullptr;
int gSent = 0;
OSErr countingSend(const AppleEvent *event, AppleEvent *reply, AESendMode mode, SInt32 timeout) {
    ++gSent;
    // With no earlier hook to pass the event to, the answer is the one for a process that does not
    // exist.
    return gTransport ? gTransport(event, reply, mode, timeout) : OSErr(procNotFound);
}
// Clears the count and puts the hook in place for one scope, then restores the earlier hook. Use
// one at a time: a second inside the first would save countingSend as the transport, and it would
// then call itself without end.
struct CountSends {
    CountSends() {
        gSent = 0;
        gTransport = XAESetRemoteSendProc(countingSend);
    }
    ~CountSends() { XAESetRemoteSendProc(gTransport); }
};

// What the calls write to standard error.
class CaptureStderr {
  public:
    CaptureStderr() : path_(probe::scratch() + "/stderr.txt") {
        // Text still buffered belongs to the old target and must leave before descriptor 2 is
        // redirected.
        std::fflush(stderr);
        // Keeps the real standard error open under another number, the one way back after the dup2
        // below.
        saved_ = dup(2);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    // Ends the capture: standard error is put back before the file is read, so text written later
    // is not caught. Setting saved_ to -1 lets a second call, such as the destructor's, skip the
    // restoring and just read.
    std::vector<std::string> lines() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        return probe::linesOf(path_);
    }
    // A test that leaves early through a failed ASSERT still gets its standard error back.
    ~CaptureStderr() { lines(); }

  private:
    std::string path_;
    int saved_ = -1;
};

NSString *ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

std::string dataString(CFDataRef data) {
    return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
}

// Gives "(no text)" for a descriptor that cannot be turned into a string, so tests can compare
// that outcome like any text. The text and its terminator must fit in 1024 bytes.
std::string textOf(const AEDesc *d) {
    rt::Owned<CFStringRef> s(CFStringCreateWithAEDesc(d, CFStringGetSystemEncoding()));
    if (!s.get()) return "(no text)";
    char buf[1024];
    CFStringGetCString(s.get(), buf, sizeof buf, kCFStringEncodingUTF8);
    return buf;
}

// A compiled script file made from source.
std::string compiledFile(const std::string &name, const std::string &source) {
    // Compiles the source to a script, stores the script as a descriptor and writes that
    // descriptor's bytes to a file. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    Desc src, stored;
    AECreateDesc(typeUTF8Text, source.data(), Size(source.size()), &src.d);
    // 0 is the null script ID, which asks OSACompile to make a new script.
    OSAID id = 0;
    EXPECT_EQ(OSACompile(ci, &src.d, 0, &id), noErr);
    EXPECT_EQ(OSAStore(ci, id, typeOSAGenericStorage, 0, &stored.d), noErr);
    std::string bytes(size_t(AEGetDescDataSize(&stored.d)), '\0');
    AEGetDescData(&stored.d, bytes.data(), Size(bytes.size()));
    CloseComponent(ci);
    return probe::writeFile(name, bytes);
}

} // namespace

TEST(ToolkitAppleEvents, QuitProcessEndsARunningApplicationAndSendsNothingOtherwise) {
    X_REQUIRE_SESSION_BUS();
    rt::AutoreleasePool pool;
    pid_t pid = probe::start();
    ASSERT_GT(pid, 0);
    {
        // The inner scope removes this hook before the loop below installs its own.
        CountSends count;
        EXPECT_TRUE(XStringProcesses::quitProcess(ns(probe::app())));
        EXPECT_EQ(gSent, 1);
    }
    // True from the call means just that the event went out; waiting for the process shows that it
    // really ended.
    EXPECT_TRUE(probe::waitForEnd(pid));
    // None of these is a running application: the one just ended, a plain folder, a missing path
    // and the bare executable inside the bundle. Each must give false without an event and without
    // a message.
    struct Case {
        std::string path;
    } idle[] = {{probe::app()}, {probe::scratch()}, {probe::scratch() + "/missing.app"}, {probe::executable()}};
    for (const auto &c : idle) {
        CountSends count;
        CaptureStderr err;
        EXPECT_FALSE(XStringProcesses::quitProcess(ns(c.path))) << c.path;
        EXPECT_EQ(gSent, 0) << c.path;
        EXPECT_TRUE(err.lines().empty()) << c.path;
    }
}

TEST(ToolkitAppleEvents, SendOpenFileReachesOnlyARunningApplication) {
    X_REQUIRE_SESSION_BUS();
    rt::AutoreleasePool pool;
    const std::string doc = probe::writeFile("doc.probedoc", "x");
    {
        // With the application not running the call gives false and sends nothing.
        CountSends count;
        EXPECT_FALSE(XStringAppleEvent::sendOpenFile(ns(probe::app()), ns(doc)));
        EXPECT_EQ(gSent, 0);
    }
    pid_t pid = probe::start();
    ASSERT_GT(pid, 0);
    CountSends count;
    // The document is checked before anything is sent, so the count stays 0 although the
    // application is running now.
    EXPECT_FALSE(XStringAppleEvent::sendOpenFile(ns(probe::app()), ns(probe::scratch() + "/missing.doc")));
    EXPECT_EQ(gSent, 0);
    EXPECT_TRUE(XStringAppleEvent::sendOpenFile(ns(probe::app()), ns(doc)));
    EXPECT_EQ(gSent, 1);
    ::setenv("HOME", probe::scratch().c_str(), 1);
    // HOME points at the scratch folder just for this call, so the tilde path leads to the same
    // document.
    EXPECT_TRUE(XStringAppleEvent::sendOpenFile(ns(probe::app()), ns("~/doc.probedoc")));
    ::setenv("HOME", (probe::scratch() + "/home").c_str(), 1);
    EXPECT_EQ(gSent, 2);
    // Quitting sends an event of its own, so the count of 2 has to be checked before this line.
    XStringProcesses::quitProcess(ns(probe::app()));
    probe::waitForEnd(pid);
}

TEST(ToolkitAppleEvents, SendsThatCannotStartOrFail) {
    // A serial number meant to match no process. The first two cases fail before sending because
    // there is no target data or no size; the third is sent once and logs one message.
    const ProcessSerialNumber gone = {1, 0x7ffffff0};
    struct Case {
        const char *what;
        const void *target;
        Size size;
        int sends, messages;
    } cases[] = {
        {"null target data", nullptr, 8, 0, 0},
        {"empty target", &gone, 0, 0, 0},
        {"no such process", &gone, sizeof gone, 1, 1},
    };
    for (const auto &c : cases) {
        CountSends count;
        CaptureStderr err;
        AppleEvent reply = {typeChar, reinterpret_cast<AEDataStorage>(0x1)}; // poisoned
        EXPECT_FALSE(
            AppleEventSend(typeProcessSerialNumber, c.target, c.size, kCoreEventClass, kAEQuitApplication, &reply))
            << c.what;
        // The reply is cleared even when nothing was sent, so a caller can dispose of it whatever
        // the result.
        EXPECT_EQ(reply.descriptorType, typeNull) << c.what;
        EXPECT_EQ(reply.dataHandle, nullptr) << c.what;
        EXPECT_EQ(gSent, c.sends) << c.what;
        auto lines = err.lines();
        EXPECT_EQ(int(lines.size()), c.messages) << c.what;
        if (c.messages) {
            // -600 is procNotFound.
            EXPECT_EQ(lines[0], "AESend failed (result=-600)") << c.what;
        }
    }
}

TEST(ToolkitAppleEvents, TheSystemProcessIsRefusedAndNothingShutsDown) {
    for (AEEventID id : {AEEventID(XFourCC("shut")), AEEventID(XFourCC("rrst")), AEEventID(XFourCC("logo")),
                         AEEventID(kAEQuitApplication)}) {
        // A new capture each round empties the file, so the single line expected below belongs to
        // this event alone.
        CaptureStderr err;
        EXPECT_FALSE(AppleEventSendToSystemProcess(id));
        auto lines = err.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "AESend failed (result=-600)");
    }
}

namespace {
int gHandled = 0;
std::string gDirect, gReal;
// Adds the number behind refCon, or 1 without one, so the total shows both that the handler ran
// and that its refCon arrived. A missing parameter becomes "(none)", which differs from empty
// text.
OSErr recordEvent(const AppleEvent *event, AppleEvent *, SRefCon refCon) {
    gHandled += refCon ? *static_cast<int *>(refCon) : 1;
    // The buffer is all zeros and its last byte is held back from the call, so the text is
    // terminated whatever is copied.
    char buf[32] = {};
    gDirect = AppleEventGetParamDescData(event, keyDirectObject, typeChar, buf, sizeof buf - 1) ? buf : "(none)";
    char real[32] = {};
    gReal = AppleEventGetParamDescData(event, XFourCC("real"), typeChar, real, sizeof real - 1) ? real : "(none)";
    return noErr;
}
} // namespace

TEST(ToolkitAppleEvents, ParameterRecordsWithoutDataAddNothing) {
    const AppleEventParamRecord params[] = {
        {keyDirectObject, typeChar, nullptr, 5}, // no data: nothing
        {XFourCC("zero"), typeChar, "x", 0},     // no size: nothing
        {XFourCC("real"), typeChar, "hello", 5},
    };
    // Builds the event by hand first, to see the answer for each record; the same three records
    // are sent as an array further down.
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    Desc target, event;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.d);
    ASSERT_EQ(AECreateAppleEvent(XFourCC("Xtk "), XFourCC("parm"), &target.d, kAutoGenerateReturnID, 0, &event.d),
              noErr);
    EXPECT_FALSE(AppleEventPutAppleEventParam(&event.d, &params[0]));
    EXPECT_FALSE(AppleEventPutAppleEventParam(&event.d, &params[1]));
    EXPECT_TRUE(AppleEventPutAppleEventParam(&event.d, &params[2]));
    EXPECT_FALSE(AppleEventPutAppleEventParam(nullptr, &params[2]));
    Desc none;
    // The refused record left no empty parameter behind: its key is simply absent.
    EXPECT_EQ(AEGetParamDesc(&event.d, keyDirectObject, typeWildCard, &none.d), errAEDescNotFound);

    // Sent to this process, the event comes through the event loop with the
    // one parameter that has data.
    int argc = 1;
    char name[] = "test";
    char *argv[] = {name, nullptr};
    // Delivery needs a Qt application object and a process can have just one, so it is made only
    // when no other test has done so.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    int weight = 1;
    ASSERT_TRUE(AppleEventInstallHandler(XFourCC("Xtk "), XFourCC("parm"), recordEvent, &weight));
    gHandled = 0;
    gDirect.clear();
    // The array as a whole is accepted although two of its three records are skipped.
    EXPECT_TRUE(AppleEventSendDataArray(typeProcessSerialNumber, &self, sizeof self, XFourCC("Xtk "), XFourCC("parm"),
                                        nullptr, params, 3));
    // The event arrives through the event loop, not during the send. The round limit makes a lost
    // event fail the checks below instead of hanging the test.
    for (int k = 0; k < 1000 && gHandled == 0; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(gHandled, 1);
    EXPECT_EQ(gDirect, "(none)");
    EXPECT_EQ(gReal, "hello");
    EXPECT_TRUE(AppleEventUninstallHandler(XFourCC("Xtk "), XFourCC("parm"), recordEvent));
    // The handler is already gone, so a second removal gives false.
    EXPECT_FALSE(AppleEventUninstallHandler(XFourCC("Xtk "), XFourCC("parm"), recordEvent));
    EXPECT_FALSE(AppleEventInstallHandler(XFourCC("Xtk "), XFourCC("parm"), nullptr, nullptr));
}

TEST(ToolkitAppleEvents, InstalledHandlersTakeDispatchedEvents) {
    // With a weight of 5, a total of 5 means one call that received this refCon; a call without it
    // would add 1.
    int weight = 5;
    ASSERT_TRUE(AppleEventInstallHandler(XFourCC("Xtk "), XFourCC("hand"), recordEvent, &weight));
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    Desc target, event;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.d);
    AECreateAppleEvent(XFourCC("Xtk "), XFourCC("hand"), &target.d, kAutoGenerateReturnID, 0, &event.d);
    AEPutParamPtr(&event.d, keyDirectObject, typeChar, "direct", 6);
    gHandled = 0;
    // Dispatching calls the handler directly, without the event loop, so the results can be
    // checked on the next line.
    EXPECT_EQ(XAEDispatchAppleEvent(&event.d, nullptr), noErr);
    EXPECT_EQ(gHandled, 5);
    EXPECT_EQ(gDirect, "direct");
    EXPECT_TRUE(AppleEventUninstallHandler(XFourCC("Xtk "), XFourCC("hand"), recordEvent));
    // The same event is used again: once the handler is removed nobody takes it.
    EXPECT_EQ(XAEDispatchAppleEvent(&event.d, nullptr), errAEEventNotHandled);
}

TEST(ToolkitAppleEvents, ParameterDataMustFitTheBuffer) {
    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    Desc target, event;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.d);
    AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target.d, kAutoGenerateReturnID, 0, &event.d);
    AEPutParamPtr(&event.d, keyDirectObject, typeChar, "12345678", 8);
    // Data is copied whole or not at all: the eight bytes fit a size of 8 but are refused at 7.
    // The type must match too, so asking for a number fails although the text is all digits, while
    // the wildcard takes any type.
    struct Case {
        const AppleEvent *event;
        DescType type;
        Size size;
        bool ok;
    } cases[] = {{&event.d, typeChar, 8, true},    {&event.d, typeChar, 7, false}, {&event.d, typeChar, 0, false},
                 {&event.d, typeSInt32, 8, false}, {nullptr, typeChar, 8, false},  {&event.d, typeWildCard, 9, true}};
    for (const auto &c : cases) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(bool(AppleEventGetParamDescData(c.event, keyDirectObject, c.type, buf, c.size)), c.ok) << c.size;
        if (c.ok) {
            // The length is given because the data is copied without being expected to end in a
            // zero.
            EXPECT_EQ(std::string(buf, 8), "12345678");
        }
    }
    char buf[4];
    EXPECT_FALSE(AppleEventGetParamDescData(&event.d, keyDirectObject, typeChar, nullptr, 4));
    EXPECT_FALSE(AppleEventGetParamDescData(&event.d, XFourCC("none"), typeChar, buf, 4));
}

TEST(ToolkitAppleEvents, CopyDataGathersNestedTextDepthFirst) {
    // Builds the list "ab", ("cd", 7, ("ef")), "gh". An index of 0 appends. Putting a descriptor
    // into a list copies it, so deeper must be filled before it goes into inner, and inner before
    // it goes into list.
    Desc list, inner, deeper, noText;
    AECreateList(nullptr, 0, false, &list.d);
    AECreateList(nullptr, 0, false, &inner.d);
    AECreateList(nullptr, 0, false, &deeper.d);
    AECreateList(nullptr, 0, false, &noText.d);
    SInt32 n = 7;
    AEPutPtr(&list.d, 0, typeChar, "ab", 2);
    AEPutPtr(&inner.d, 0, typeChar, "cd", 2);
    AEPutPtr(&deeper.d, 0, typeChar, "ef", 2);
    AEPutPtr(&inner.d, 0, typeSInt32, &n, sizeof n);
    AEPutDesc(&inner.d, 0, &deeper.d);
    AEPutDesc(&list.d, 0, &inner.d);
    AEPutPtr(&list.d, 0, typeChar, "gh", 2);
    AEPutPtr(&noText.d, 0, typeSInt32, &n, sizeof n);

    rt::Owned<CFMutableDataRef> all(AppleEventCopyData(&list.d, typeChar));
    ASSERT_TRUE(all.get());
    // The number is passed over because its type differs, and inner lists are opened where they
    // stand, so "cdef" lands between "ab" and "gh".
    EXPECT_EQ(dataString(all.get()), "abcdefgh");
    rt::Owned<CFMutableDataRef> two(AppleEventCopyData(&inner.d, typeChar));
    ASSERT_TRUE(two.get());
    EXPECT_EQ(dataString(two.get()), "cdef");
    // A list with no matching item gives null, not empty data.
    EXPECT_EQ(AppleEventCopyData(&noText.d, typeChar), nullptr);
    EXPECT_EQ(AppleEventCopyData(nullptr, typeChar), nullptr);
    Desc plain;
    AECreateDesc(typeChar, "zz", 2, &plain.d);
    EXPECT_EQ(AppleEventCopyData(&plain.d, typeChar), nullptr); // no list
    rt::Owned<CFMutableDataRef> buffer(CFDataCreateMutable(nullptr, 0));
    CFDataAppendBytes(buffer.get(), (const UInt8 *)"--", 2);
    // Appends to the caller's buffer and returns its whole length: the 2 bytes already there plus
    // 8 gathered ones.
    EXPECT_EQ(AppleEventCopyDataCore(&list.d, typeChar, buffer.get()), 10);
}

namespace {
// Indexes start at 0, and false at index 2 ends the list. A count of 5 therefore gives the items 0
// and 1, while a count of 2 ends before the callback can stop it.
Boolean listItem(AEDesc *item, UInt32 index, void *user) {
    static_cast<std::vector<UInt32> *>(user)->push_back(index);
    if (index == 2) return false;
    // Each item must arrive empty, because the callback creates its contents and would lose a
    // handle already in it.
    EXPECT_EQ(item->descriptorType, typeNull);
    return AECreateDesc(typeSInt32, &index, sizeof index, item) == noErr;
}
} // namespace

TEST(ToolkitAppleEvents, DescListStopsWhereTheCallbackSays) {
    struct Case {
        UInt32 count;
        long items;
    } cases[] = {{5, 2}, {2, 2}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
        std::vector<UInt32> seen;
        Desc list;
        // Stopping early is a normal end, not a failure, and a count of 0 still gives a valid
        // empty list.
        EXPECT_TRUE(AECreateDescListWithFunction(&list.d, listItem, c.count, &seen));
        long count = -1;
        EXPECT_EQ(AECountItems(&list.d, &count), noErr);
        EXPECT_EQ(count, c.items) << c.count;
    }
    Desc out;
    EXPECT_FALSE(AECreateDescListWithFunction(&out.d, nullptr, 3, nullptr));
    EXPECT_FALSE(AECreateDescListWithFunction(nullptr, listItem, 3, nullptr));
}

TEST(ToolkitAppleEvents, AliasDescriptorsOfExistingFiles) {
    // The file has to exist first, since an FSRef cannot be made for a path with nothing at it.
    const std::string file = probe::writeFile("aliased.txt", "x");
    FSRef ref, folder;
    ASSERT_EQ(FSPathMakeRef((const UInt8 *)file.c_str(), &ref, nullptr), noErr);
    ASSERT_EQ(FSPathMakeRef((const UInt8 *)probe::scratch().c_str(), &folder, nullptr), noErr);
    // Tries the alias without and with a folder to be relative to. The casts give both entries the
    // one type that a braced list in a loop needs.
    for (const FSRef *from : {static_cast<const FSRef *>(nullptr), static_cast<const FSRef *>(&folder)}) {
        Desc alias;
        alias.d = {typeChar, reinterpret_cast<AEDataStorage>(0x1)}; // poisoned
        // The old contents are not a real handle, so the function must overwrite them without
        // disposing of them.
        ASSERT_TRUE(AECreateAliasDescWithFSRef(&alias.d, from, &ref));
        EXPECT_EQ(alias.d.descriptorType, typeAlias);
        EXPECT_GT(AEGetDescDataSize(&alias.d), 0);
    }
    Desc none;
    EXPECT_FALSE(AECreateAliasDescWithFSRef(&none.d, nullptr, nullptr));
    EXPECT_FALSE(AECreateAliasDescWithFSRef(nullptr, nullptr, &ref));
}

TEST(ToolkitAppleEvents, TextOfDescriptors) {
    rt::AutoreleasePool pool;
    Desc text, withZero, number;
    AECreateDesc(typeChar, "caf\x8E", 4, &text.d); // Mac Roman
    // textOf hands its result back through a C string, so the text is compared up to the first
    // zero: five bytes go in, "ab" comes out.
    AECreateDesc(typeChar, "ab\0cd", 5, &withZero.d);
    SInt32 n = 1;
    AECreateDesc(typeSInt32, &n, sizeof n, &number.d);
    EXPECT_EQ(textOf(&text.d), "caf\xC3\xA9");
    EXPECT_EQ(textOf(&withZero.d), "ab");
    // A number is not turned into the text "1"; it counts as having no text.
    EXPECT_EQ(textOf(&number.d), "(no text)");
    EXPECT_EQ(CFStringCreateWithAEDesc(nullptr, kCFStringEncodingUTF8), nullptr);
    NSString *s = XStringAppleEvent::stringWithAEDesc(&text.d);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->UTF8String(), "caf\xC3\xA9");
    NSString *mutableText = XStringAppleEvent::stringWithAEDesc(NSMutableString::class_(), &text.d);
    EXPECT_TRUE(mutableText && mutableText->isKindOfClass(NSMutableString::class_()));
    EXPECT_EQ(XStringAppleEvent::stringWithAEDesc(&number.d), nullptr);
    EXPECT_EQ(XStringAppleEvent::stringWithAEDesc(nullptr), nullptr);
}

TEST(ToolkitAppleEvents, ScriptStringsGiveTextAndValue) {
    rt::AutoreleasePool pool;
    // On success the text is the result as script source, so a string keeps its quotes, while the
    // value is the typed result itself. After a script error the text is the error message and the
    // value is null; the last two sources give neither.
    struct Case {
        const char *source;
        OSAError err;
        const char *text;
        DescType value;
    } cases[] = {
        {"\"x\" & 1", noErr, "\"x1\"", typeUnicodeText},
        {"{1, 2}", noErr, "{1, 2}", typeAEList},
        {"set y to", errOSAScriptError, "Expected expression but found end of script.", typeNull},
        {"error \"no\"", errOSAScriptError, "no", typeNull},
        {"", coreFoundationUnknownErr, "(no text)", typeNull},
        {"\"\xE4\xB8\xAD\"", coreFoundationUnknownErr, "(no text)", typeNull}, // not in the system encoding
    };
    for (const auto &c : cases) {
        Desc text, value;
        // Both outputs start with a bogus handle, and the checks below show that each is replaced
        // or cleared in every case.
        text.d = {typeChar, reinterpret_cast<AEDataStorage>(0x1)};
        value.d = text.d;
        AEDesc poisoned = text.d;
        text.d = poisoned;
        EXPECT_EQ(XStringOSA::executeOSAScript(ns(c.source), &text.d, &value.d), c.err) << c.source;
        EXPECT_EQ(textOf(&text.d), c.text) << c.source;
        EXPECT_EQ(value.d.descriptorType, c.value) << c.source;
        if (c.value == typeNull) {
            EXPECT_EQ(value.d.dataHandle, nullptr) << c.source;
        }
    }
    EXPECT_EQ(OSAExecuteScriptString(nullptr, nullptr, nullptr), coreFoundationUnknownErr);
    // Both outputs are optional: a script runs without anyone taking its text or value.
    EXPECT_EQ(OSAExecuteScriptString(CFSTR("1 + 1"), nullptr, nullptr), noErr);
}

TEST(ToolkitAppleEvents, CompiledScriptFilesRunAndHandleEvents) {
    rt::AutoreleasePool pool;
    const std::string path = compiledFile("handler.scpt", "on run\n\"ran\"\nend run\non open theItems\n"
                                                          "\"opened \" & (count of theItems)\nend open");
    Desc text, value;
    // Without an event the script's run handler is used; the open handler is reached further down
    // by passing an event.
    EXPECT_EQ(XStringOSA::runOSAScriptFile(ns(path), &text.d, &value.d), noErr);
    EXPECT_EQ(textOf(&text.d), "\"ran\"");

    ProcessSerialNumber self;
    GetCurrentProcess(&self);
    Desc target, event, list;
    AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.d);
    AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &target.d, kAutoGenerateReturnID, 0, &event.d);
    AECreateList(nullptr, 0, false, &list.d);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef((const UInt8 *)path.c_str(), &ref, nullptr), noErr);
    // The script file doubles as the document, since any existing file will do. Adding it twice
    // shows that repeated items are counted separately, hence "opened 2".
    AEPutPtr(&list.d, 0, typeFSRef, &ref, sizeof ref);
    AEPutPtr(&list.d, 0, typeFSRef, &ref, sizeof ref);
    // The event takes a copy of the list, so both files must be in it by now.
    AEPutParamDesc(&event.d, keyDirectObject, &list.d);
    Desc opened;
    EXPECT_EQ(XStringOSA::executeOSAScriptFile(ns(path), &event.d, &opened.d, nullptr), noErr);
    EXPECT_EQ(textOf(&opened.d), "\"opened 2\"");
    Desc byRef;
    // The same script run by file reference must give the same text as by path.
    EXPECT_EQ(OSARunScriptFileRef(&ref, &byRef.d, nullptr), noErr);
    EXPECT_EQ(textOf(&byRef.d), "\"ran\"");

    ComponentInstance ci = OpenDefaultComponent(kOSAComponentType, kAppleScriptSubtype);
    // Scripts are loaded into this component, so it has to stay open until the loop below, which
    // also loads through it, has finished.
    EXPECT_NE(XStringOSA::loadOSAFile(ns(path), ci), kOSANullScript);
    EXPECT_NE(OSALoadFileFromRef(ci, &ref), kOSANullScript);
    EXPECT_EQ(OSALoadFileFromRef(ci, nullptr), kOSANullScript);
    EXPECT_EQ(OSALoadFileFromURL(nullptr, nullptr), kOSANullScript);
    const std::string source = probe::writeFile("source.applescript", "1 + 1");
    const std::string empty = probe::writeFile("empty.scpt", "");
    // Plain source text is refused like an empty file, a missing one or a folder: a file must hold
    // a compiled script and is not compiled on loading.
    for (const std::string &bad : {source, empty, probe::scratch() + "/missing.scpt", probe::scratch()}) {
        EXPECT_EQ(XStringOSA::loadOSAFile(ns(bad), ci), kOSANullScript) << bad;
        Desc t;
        EXPECT_EQ(XStringOSA::runOSAScriptFile(ns(bad), &t.d, nullptr), coreFoundationUnknownErr) << bad;
        // A file that cannot be loaded leaves the text output null, so there is no message to
        // read.
        EXPECT_EQ(t.d.descriptorType, typeNull);
    }
    CloseComponent(ci);
    EXPECT_EQ(OSAExecuteScriptFileRef(nullptr, nullptr, nullptr, nullptr), coreFoundationUnknownErr);
    EXPECT_EQ(OSARunScriptFileURL(nullptr, nullptr, nullptr), coreFoundationUnknownErr);
}

// The common part of XCodMain and the installer variables, called directly
// with parameter blocks made here.
#include "Support.h"

#include <Carbon/MacMemory.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

using namespace probe;

namespace {

// Calls XCodMain of loaded probes with hand-made parameter blocks and compares the recorded step
// output, the result flags, the captured stderr and the number of quit requests. Together the
// tests fix the order of the common part: the header version is checked first, then message 6 ends
// the call, and only after both are the callback table captured, Cocoa loaded where the flavour
// uses it, and the step run. FakeHost stands in for the installer; its callbacks are plain
// functions, so their state is static and carries over between tests, which set what they rely on.
const char kHeaderAlertLine[] = "VISE X External Code : External Code was not compiled with the current headers!\n";
const char kHeaderText[] = "External Code was not compiled with the current headers!";

// Compares the whole block, so a change to a field the test does not name is noticed too.
bool sameBytes(const ExternParmBlock &a, const ExternParmBlock &b) { return memcmp(&a, &b, sizeof a) == 0; }

// A host's callback table whose entries record what they were asked.
struct FakeHost {
    // The callbacks get no context argument, so what they read and record has to be static.
    static std::map<std::string, std::string> values;
    static int sets, otherSets;
    static SInt16 setStatus;
    static void get(ConstStr255Param name, Handle *value) {
        // The name is a Pascal string: byte 0 holds the length and the text starts at byte 1. A 4
        // followed by Five looks up "Five".
        auto it = values.find(std::string(reinterpret_cast<const char *>(name + 1), name[0]));
        // An unknown name leaves the caller's handle variable as it was, which the "Missing" case
        // depends on.
        if (it == values.end()) return;
        // A handle that was given out lasts until the next successful read, or until disposeLast
        // is called.
        disposeLast();
        last = NewHandle(Size(it->second.size()));
        // The handle has exactly the size of the value, with no terminator. An empty value gives a
        // handle of size 0 and nothing to copy.
        if (!it->second.empty()) memcpy(*last, it->second.data(), it->second.size());
        *value = last;
    }
    static Handle last;
    static void disposeLast() {
        if (last) DisposeHandle(last);
        // Clearing the pointer makes a second call harmless; otherwise the same handle would be
        // disposed twice.
        last = nullptr;
    }
    static SInt16 set(ConstStr255Param, ConstStr255Param) {
        ++sets;
        return setStatus;
    }
    // Stands in the table that should be ignored. A call through it would show twice, in otherSets
    // and as status 77 instead of 0.
    static SInt16 otherSet(ConstStr255Param, ConstStr255Param) {
        ++otherSets;
        return 77;
    }
    // Entries start as null, so a callback that is not asked for reads as missing.
    VISECallBackProc table[kVISECallBackProcCount] = {};
    FakeHost(bool withGet, bool withSet, bool other = false) {
        // The table has one function pointer type for all entries, so a callback must be cast back
        // to its real type before it is called.
        if (withGet) table[kVISEGetVariableProcIndex] = reinterpret_cast<VISECallBackProc>(&FakeHost::get);
        if (withSet)
            table[kVISESetVariableProcIndex] =
                reinterpret_cast<VISECallBackProc>(other ? &FakeHost::otherSet : &FakeHost::set);
    }
};
std::map<std::string, std::string> FakeHost::values;
int FakeHost::sets = 0, FakeHost::otherSets = 0;
SInt16 FakeHost::setStatus = 0;
Handle FakeHost::last = nullptr;

// Builds the line a probe records when its step runs, for example "DockEditor: step refCon=1
// message=0 resultFlags=0x0".
std::string stepLine(const Flavor &flavor, int refCon, int message, unsigned flags) {
    char buf[128];
    snprintf(buf, sizeof buf, "%s: step refCon=%d message=%d resultFlags=0x%x\n", flavor.name, refCon, message, flags);
    return buf;
}

} // namespace

TEST(FrameMain, WrongHeaderVersionRunsNoStepAndKeepsTheOtherBits) {
    answerAlerts();
    QuitCounter quits;
    // The counter lives across the whole loop, so the expected value grows with it: two versions
    // times two messages make four requests from ProductGate.
    int expectedQuits = 0;
    // The version is checked before the message: message 6 does not spare the report.
    for (const Flavor &flavor : kAllFlavors)
        for (SInt16 version : {SInt16(999), SInt16(1001)})
            for (SInt16 message : {SInt16(0), SInt16(6)}) {
                SCOPED_TRACE(std::string(flavor.name) + " version " + std::to_string(version) + " message " +
                             std::to_string(message));
                LoadedProbe probe(flavor);
                FakeHost host(true, true);
                ExternParmBlock pb = block(0, host.table, message, version, 0x00010010);
                // The list of answered alerts keeps growing over the passes, so the test looks at
                // the difference and not at the total.
                const size_t alertsBefore = answeredAlerts().size();
                testing::internal::CaptureStderr();
                const std::string steps = probe.call(pb);
                const std::string err = testing::internal::GetCapturedStderr();
                // An empty record shows that the step did not run.
                EXPECT_EQ(steps, "");
                // The block came in with 0x00010010. The failure adds bit 0 and must keep the bits
                // that were there, giving 0x00010011.
                EXPECT_EQ(pb.resultFlags, 0x00010011u);
                // Flavours with callbacks show an alert and write the prefixed line; the others
                // write the bare text and show nothing.
                if (flavor.callbacks) {
                    EXPECT_EQ(countOf(err, kHeaderAlertLine), 1u) << err;
                    // One caution alert with its one default button, centred on the main screen.
                    ASSERT_EQ(answeredAlerts().size(), alertsBefore + 1);
                    const AnsweredAlert &alert = answeredAlerts().back();
                    EXPECT_EQ(alert.message, "VISE X External Code Plugin");
                    EXPECT_EQ(alert.explanation, kHeaderText);
                    EXPECT_EQ(alert.buttons, std::vector<std::string>{"ok"});
                    EXPECT_TRUE(alert.centred);
                } else {
                    EXPECT_EQ(countOf(err, std::string(kHeaderText) + "\n"), 1u) << err;
                    // The prefixed line ends with the same text, so the count above would accept
                    // it as well. This check rules it out.
                    EXPECT_EQ(countOf(err, "VISE X External Code"), 0u) << err;
                    EXPECT_EQ(answeredAlerts().size(), alertsBefore);
                }
                // FileActions logs its call even when the version is wrong, so the logging comes
                // ahead of the checks.
                EXPECT_EQ(countOf(err, "FileManager called. (refCon=0)"), flavor.name == kFileActions.name ? 1u : 0u)
                    << err;
                // ProductGate alone asks to quit after the failed call.
                if (flavor.name == kProductGate.name) ++expectedQuits;
                EXPECT_EQ(quits.count(), expectedQuits);
            }
}

TEST(FrameMain, MessageSixChangesNothing) {
    QuitCounter quits;
    for (const Flavor &flavor : kAllFlavors) {
        SCOPED_TRACE(flavor.name);
        LoadedProbe probe(flavor);
        // The counter is static and may hold calls from an earlier test or pass.
        FakeHost::sets = 0;
        FakeHost host(true, true);
        // With refCon 2 a step that ran would set a variable, so a count of 0 shows that message 6
        // stopped the call before the step.
        ExternParmBlock pb = block(2, host.table, 6, kExternCodeHeaderVersion, 0x20);
        const ExternParmBlock before = pb;
        testing::internal::CaptureStderr();
        EXPECT_EQ(probe.call(pb), "");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(sameBytes(pb, before));
        EXPECT_EQ(FakeHost::sets, 0);
        EXPECT_EQ(countOf(err, "FileManager called. (refCon=2)"), flavor.name == kFileActions.name ? 1u : 0u) << err;
    }
    EXPECT_EQ(quits.count(), 0);

    // ProductGate still asks to quit when bit 0 was set already.
    LoadedProbe productGate(kProductGate);
    // The blocks in the loop had bit 0 clear and caused no request. Here the caller sets it, so
    // the request follows the state of the bit after the call, whoever set it.
    ExternParmBlock pb = block(0, nullptr, 6, kExternCodeHeaderVersion, 0x1);
    const ExternParmBlock before = pb;
    EXPECT_EQ(productGate.call(pb), "");
    EXPECT_TRUE(sameBytes(pb, before));
    EXPECT_EQ(quits.count(), 1);
}

TEST(FrameMain, StepSeesTheBlockAndProductGateQuitsOnlyOnBitZero) {
    QuitCounter quits;
    for (const Flavor &flavor : kAllFlavors) {
        SCOPED_TRACE(flavor.name);
        LoadedProbe probe(flavor);
        // Bit 6 comes from the caller; it must reach the step and still be there afterwards,
        // without a quit request.
        ExternParmBlock pb = block(0, nullptr, 3, kExternCodeHeaderVersion, 0x40);
        EXPECT_EQ(probe.call(pb), stepLine(flavor, 0, 3, 0x40));
        EXPECT_EQ(pb.resultFlags, 0x40u);
        // With refCon 1 the step itself sets bit 0, so the flags go from 0 to 1.
        pb = block(1, nullptr);
        EXPECT_EQ(probe.call(pb), stepLine(flavor, 1, 0, 0));
        EXPECT_EQ(pb.resultFlags, 1u);
    }
    // Each flavour failed once in the loop, but only ProductGate turns that into a request.
    EXPECT_EQ(quits.count(), 1);
}

TEST(FrameVariables, CallbackTableIsCapturedOnce) {
    answerAlerts();
    QuitCounter quits;
    for (const Flavor *flavor : {&kProductGate, &kDockEditor}) {
        SCOPED_TRACE(flavor->name);
        // A newly loaded probe has captured no table yet, so each flavour starts afresh.
        LoadedProbe probe(*flavor);
        FakeHost::sets = FakeHost::otherSets = 0;
        FakeHost::setStatus = 0;
        // The two tables differ in their set entry: the first counts in sets, the second in
        // otherSets. The counters therefore tell which one a probe used.
        FakeHost first(false, true), second(false, true, true);
        // Calls that end at the version or message check capture nothing.
        ExternParmBlock pb = block(2, second.table, 6);
        probe.call(pb);
        pb = block(2, second.table, 0, 999);
        probe.call(pb);
        // The first call to pass both checks fixes the table for this probe.
        pb = block(2, first.table);
        EXPECT_NE(probe.call(pb).find("set status=0"), std::string::npos);
        // The second table is offered and ignored: the call goes through the first again, so sets
        // reaches 2 and otherSets stays at 0.
        pb = block(2, second.table);
        EXPECT_NE(probe.call(pb).find("set status=0"), std::string::npos);
        EXPECT_EQ(FakeHost::sets, 2);
        EXPECT_EQ(FakeHost::otherSets, 0);
    }
    EXPECT_EQ(quits.count(), 1); // ProductGate's wrong version
}

// The answer is -1 when there is no table or its entry is null; otherwise the host's status is
// passed on. The -2 case tells a host error from that fallback.
TEST(FrameVariables, SetVariableAnswersTheHostsStatusOrMinusOne) {
    struct Case {
        const char *what;
        bool table, entry;
        SInt16 status;
        const char *expected;
    } cases[] = {
        {"no table", false, false, 0, "set status=-1"},
        {"null entry", true, false, 0, "set status=-1"},
        {"host says -2", true, true, -2, "set status=-2"},
        {"host says 0", true, true, 0, "set status=0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The captured table stays with a probe, so each case needs a new one.
        LoadedProbe probe(kProductGate);
        FakeHost::setStatus = c.status;
        FakeHost host(true, c.entry);
        ExternParmBlock pb = block(2, c.table ? host.table : nullptr);
        EXPECT_NE(probe.call(pb).find(c.expected), std::string::npos);
    }
}

TEST(FrameVariables, GetVariableCopiesTheHostsValue) {
    // Values of 256 and 261 bytes come back as the low 8 bits of their size.
    FakeHost::values = {{"Five", "abcde"},
                        {"Empty", ""},
                        {"Long256", std::string(256, 'q')},
                        {"Long261", "vwxyz" + std::string(256, 'q')}};
    // The expected lengths follow from the low byte of the size: 256 gives 0 and so an empty
    // value, and 261 gives 5, which leaves only the leading "vwxyz".
    struct Case {
        const char *name;
        bool entry;
        const char *expected;
    } cases[] = {
        {"Five", true, "get length=5 value=abcde\n"}, {"Empty", true, "get length=0 value=\n"},
        {"Long256", true, "get length=0 value=\n"},   {"Long261", true, "get length=5 value=vwxyz\n"},
        {"Missing", true, "get untouched"},           {"Five", false, "get untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.entry ? "" : " without entry"));
        LoadedProbe probe(kDockEditor);
        FakeHost host(c.entry, true);
        // Names the variable that the step for refCon 3 reads. It must be set before the call, and
        // it is removed afterwards so that it does not reach later cases.
        setenv("X_PROBE_GET", c.name, 1);
        ExternParmBlock pb = block(3, host.table);
        EXPECT_NE(probe.call(pb).find(c.expected), std::string::npos);
        unsetenv("X_PROBE_GET");
    }
    {
        // No table captured at all: the buffer, poisoned by the probe, stays as it was.
        SCOPED_TRACE("without a table");
        LoadedProbe probe(kDockEditor);
        ExternParmBlock pb = block(3, nullptr);
        EXPECT_NE(probe.call(pb).find("get untouched"), std::string::npos);
    }
    // The last handle is kept in a static and outlives the FakeHost objects, so it is released
    // here.
    FakeHost::disposeLast();
}

TEST(FrameMain, CocoaIsLoadedForFileActionsAndDocumentShow) {
    for (const Flavor *flavor : {&kFileActions, &kDocumentShow}) {
        SCOPED_TRACE(flavor->name);
        LoadedProbe probe(*flavor);
        // The step for refCon 5 reports whether Cocoa had been loaded by the time it ran.
        ExternParmBlock pb = block(5, nullptr);
        // QT_QPA_PLATFORM=offscreen: the load succeeds before the step runs.
        EXPECT_NE(probe.call(pb).find("loadedNSApplication=1"), std::string::npos);
    }
}

TEST(FrameMain, CocoaLoadComesAfterTheChecksAndIsTriedAgainAfterAFailure) {
    // Qt has one application object per process. One left by an earlier test would hide whether
    // these calls create it.
    if (QCoreApplication::instance()) GTEST_SKIP() << "needs a process without an application (ctest runs it alone)";
    const char *given = getenv("QT_QPA_PLATFORM");
    // Copied into a string, because the setenv calls below may invalidate the pointer from getenv.
    const std::string platform = given ? given : "offscreen";
    const char *display = getenv("DISPLAY");
    // Remembers whether DISPLAY existed at all, since unset and empty must be restored
    // differently.
    const bool hadDisplay = display != nullptr;
    const std::string savedDisplay = display ? display : "";
    // The same two probes go through all three phases. Loading them anew would hide a failure that
    // a probe had remembered.
    LoadedProbe fileActions(kFileActions), documentShow(kDocumentShow);
    for (LoadedProbe *probe : {&fileActions, &documentShow}) {
        // A display is there, but calls that end at the checks load nothing.
        ExternParmBlock pb = block(5, nullptr, 6);
        EXPECT_EQ(probe->call(pb), "");
        pb = block(5, nullptr, 0, 999);
        // Takes in the header message that the wrong version causes, keeping it out of the test
        // output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(probe->call(pb), "");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
    // No display reachable: the load fails and is not remembered.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", ":9999", 1);
    for (LoadedProbe *probe : {&fileActions, &documentShow}) {
        ExternParmBlock pb = block(5, nullptr);
        EXPECT_NE(probe->call(pb).find("loadedNSApplication=0"), std::string::npos);
    }
    // A failed load must leave no application object behind, or the retry would not start from a
    // clean state.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    // The next call tries again, and succeeds.
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    if (hadDisplay)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    for (LoadedProbe *probe : {&fileActions, &documentShow}) {
        ExternParmBlock pb = block(5, nullptr);
        EXPECT_NE(probe->call(pb).find("loadedNSApplication=1"), std::string::npos);
    }
    // After the retry the application exists, so the success reported by the probes came with a
    // real load in this process.
    EXPECT_NE(QCoreApplication::instance(), nullptr);
}

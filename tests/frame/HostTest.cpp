// The installer host run as a child process with install scripts, and the
// parts of the frame that only a whole installer shows: the quit request,
// the header alert and FileActions' first log line.
#include "InstallerVariables.h"
#include "Support.h"

#include <Carbon/MacMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace probe;

namespace {

// Runs the installer host as a child process and checks what a whole run shows. A test lists its
// steps; runHost writes them to a script, starts the host and gathers the exit status, both output
// streams and the log the probes wrote, which the tests then compare with the host's summary. The
// run's temporary directory is kept beside its results. In these tests status 0 means success, 1 a
// run with a failed step and 2 a refused command line or script. The last test instead calls the
// variable callbacks inside the test process.
struct HostRun {
    TempDir dir;
    RunResult result;
    std::string steps; // what the probes recorded
};

// The arguments and environment are taken by value because they are extended here before the child
// starts.
void runHost(HostRun &out, const std::vector<Step> &steps, std::vector<std::string> args = {},
             std::map<std::string, std::string> env = {}) {
    const std::string scriptPath = out.dir.file("script.plist");
    writeFile(scriptPath, script(steps));
    // The probes run in another process, so their records come back through a file named in the
    // environment. This replaces an entry of that name from the caller.
    env["X_PROBE_LOG"] = out.dir.file("steps.log");
    // The script option goes in front, so the options a test passes come after it.
    args.insert(args.begin(), {"--script", scriptPath});
    out.result = run(probeHost(), args, env);
    out.steps = readFile(out.dir.file("steps.log"));
}

// The summary's line of a step, with its spaces squeezed.
std::string summaryLine(const std::string &out, int step) {
    // The trailing space keeps step 1 from matching step 10.
    const std::string start = "\n  step " + std::to_string(step) + " ";
    // The search starts at the summary, because step numbers may also appear in the messages
    // before it. With no summary, the inner search yields npos, the outer one finds nothing, and
    // the result is empty.
    const size_t at = out.find(start, out.find("Summary of"));
    if (at == std::string::npos) return "";
    // The match begins at the line break, so 3 skips that and the two leading spaces. The search
    // for the end starts one character further on, or it would find the same break again.
    std::string line, raw = out.substr(at + 3, out.find('\n', at + 1) - at - 3);
    // Drops leading spaces and keeps one of each run, so the tests need not know the column widths
    // of the summary.
    for (char ch : raw)
        if (ch != ' ' || (!line.empty() && line.back() != ' ')) line += ch;
    return line;
}

const char kHeaderAlertLine[] = "VISE X External Code : External Code was not compiled with the current headers!\n";

} // namespace

TEST(InstallerHost, AnswersHelpAndRefusesBadCommandLines) {
    RunResult help = run(probeHost(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: Installer"), std::string::npos);
    EXPECT_NE(help.out.find("--script FILE"), std::string::npos);

    TempDir dir;
    const std::string unknownPlugIn = dir.file("unknown.plist");
    // A well-formed script whose plug-in does not exist: reading it works, and finding the plug-in
    // fails.
    writeFile(unknownPlugIn, script({{"NoSuchPlugIn", 0}}));
    const std::string notAList = dir.file("bad.plist");
    // Valid as a property list, but Steps is a string where a list is needed.
    writeFile(notAList, "<plist><dict><key>Steps</key><string>x</string></dict></plist>");
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"--set", "NoEquals"},
        {"--script"},
        {"--script", dir.file("missing.plist")},
        {"--script", notAList},
        {"--no-window", "--script", unknownPlugIn},
        {"--answer-after", "soon"},
    };
    for (const auto &args : bad) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        RunResult r = run(probeHost(), args);
        EXPECT_EQ(r.status, 2);
        // Errors go to stderr with the program's prefix, while the help text above is expected on
        // stdout.
        EXPECT_NE(r.err.find("Installer: "), std::string::npos) << r.err;
    }
}

// Scripts that cannot be read, and empty or repeated script options: each is
// a clear message and exit status 2, never a hang, an abort or the default
// script.
TEST(InstallerHost, RefusesScriptsItCannotReadAndEmptyOrRepeatedScriptOptions) {
    TempDir dir;
    const std::string good = dir.file("good.plist");
    // A usable script, so the cases that repeat it are refused for the options and not for its
    // content.
    writeFile(good, script({{"ProbeProductGate", 0}}));
    const std::string fifo = dir.file("fifo.plist");
    // Opening a FIFO for reading blocks until a writer comes, and there is none, so a host that
    // simply opened it would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("zero.plist");
    // Reading from this device never reaches an end, so reading to the end of the file would not
    // finish.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string huge = dir.file("huge.plist");
    writeFile(huge, "");
    // Makes the file 17 MiB long, one more than the limit, without writing its contents.
    ASSERT_EQ(truncate(huge.c_str(), off_t(17) << 20), 0);
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The memory file under /proc passes as a regular file but fails when it is read from the
    // start, so it reaches the read error and not the type check. An empty path is refused even if
    // a good one follows, and a bare path counts as a script just like the option does.
    const std::vector<Case> cases = {
        {{"--script", dir.path()}, "is not a regular file"},
        {{"--script", fifo}, "is not a regular file"},
        {{"--script", zero}, "is not a regular file"},
        {{"--script", "/proc/self/mem"}, "cannot read the install script"},
        {{"--script", huge}, "is larger than 16 MiB"},
        {{"--script", ""}, "path is empty"},
        {{"--script="}, "path is empty"},
        {{"--script", good, "--script", good}, "only one install script"},
        {{"--script=", "--script", good}, "path is empty"},
        {{good, "--script", good}, "only one install script"},
    };
    for (const Case &c : cases) {
        std::string trace;
        for (const auto &a : c.args)
            trace += "[" + a + "] ";
        SCOPED_TRACE(trace);
        std::vector<std::string> args = c.args;
        args.push_back("--no-window");
        RunResult r = run(probeHost(), args, {{"X_PROBE_LOG", dir.file("steps.log")}});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The refusal must come before the run is announced.
        EXPECT_EQ(r.out.find("Installer: running"), std::string::npos) << r.out;
    }
}

TEST(InstallerHost, FillsEachBlockAndKeepsTheVariables) {
    HostRun r;
    // The values of a step are the plug-in, refCon, message and, where given, the header version.
    // The -7 shows that refCon keeps its sign on the way to the plug-in.
    runHost(r, {{"ProbeProductGate", 2}, {"ProbeDockEditor", 3}, {"ProbeFileActions", -7, 3}},
            {"--no-window", "--set", "Five=abcde", "--set", "Alpha=1"}, {{"X_PROBE_GET", "Five"}});
    EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    // The log holds the steps in script order. Message 3 does not hold back a step, unlike message
    // 6.
    EXPECT_EQ(r.steps, "ProductGate: step refCon=2 message=0 resultFlags=0x0\n"
                       "ProductGate: set status=0\n"
                       "DockEditor: step refCon=3 message=0 resultFlags=0x0\n"
                       "DockEditor: get length=5 value=abcde\n"
                       "FileActions: step refCon=-7 message=3 resultFlags=0x0\n");
    // The notice appears once for the whole run, although three steps run without a window.
    EXPECT_EQ(countOf(r.result.err, "sheets cannot be shown"), 1u) << r.result.err;
    const std::string &out = r.result.out;
    EXPECT_EQ(summaryLine(out, 1), "step 1 ProbeProductGate refCon 2 resultFlags 0x00000000 passed") << out;
    EXPECT_EQ(summaryLine(out, 3), "step 3 ProbeFileActions refCon -7 resultFlags 0x00000000 passed") << out;
    // The variables at the end, sorted by name.
    const size_t alpha = out.find("  Alpha = \"1\""), five = out.find("  Five = \"abcde\""),
                 probe = out.find("  ProbeVariable = \"set by ProductGate\"");
    // These checks must come before the comparisons: a missing entry gives npos, the largest
    // value, and would pass as sorted last.
    ASSERT_NE(alpha, std::string::npos) << out;
    ASSERT_NE(five, std::string::npos) << out;
    ASSERT_NE(probe, std::string::npos) << out;
    EXPECT_LT(alpha, five);
    EXPECT_LT(five, probe);
    EXPECT_NE(out.find("Result: success"), std::string::npos);
}

TEST(InstallerHost, ProductGatesQuitRequestEndsTheRun) {
    // With and without a window: the quit event arrives after XCodMain has returned.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--no-window"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "window" : "no window");
        HostRun r;
        // The third step names the same plug-in as the first, so a single DockEditor line in the
        // log shows that the run stopped in between.
        runHost(r, {{"ProbeDockEditor", 0}, {"ProbeProductGate", 1}, {"ProbeDockEditor", 0}}, args);
        const std::string &out = r.result.out;
        // The failed step decides the exit status; the quit request does not turn it into a
        // success.
        EXPECT_EQ(r.result.status, 1) << out << r.result.err;
        EXPECT_EQ(countOf(r.steps, "DockEditor: step"), 1u) << r.steps;
        EXPECT_NE(out.find("stopped at step 2 (ProbeProductGate, refCon 1) failed: the plug-in set bit 0"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("quit request received after step 2"), std::string::npos) << out;
        EXPECT_EQ(summaryLine(out, 2), "step 2 ProbeProductGate refCon 1 resultFlags 0x00000001 failed") << out;
        // A step that was not reached still has its line in the summary, without result flags.
        EXPECT_EQ(summaryLine(out, 3), "step 3 ProbeDockEditor refCon 0 not run") << out;
        EXPECT_NE(out.find("The quit request ended the run."), std::string::npos) << out;
    }
}

TEST(InstallerHost, DocumentShowFailureStopsWithoutQuitRequest) {
    HostRun r;
    // With refCon 1 DocumentShow sets bit 0 as ProductGate does, but it asks for no quit. The
    // failure alone must keep FileActions from running.
    runHost(r, {{"ProbeDocumentShow", 1}, {"ProbeFileActions", 0}}, {"--no-window"});
    EXPECT_EQ(r.result.status, 1);
    EXPECT_EQ(countOf(r.result.out, "quit request"), 0u) << r.result.out;
    EXPECT_EQ(countOf(r.steps, "FileActions"), 0u);
}

TEST(InstallerHost, HeaderMismatchShowsTheAlertAndWritesItsLine) {
    struct Case {
        const char *what;
        std::vector<std::string> args;
        Step step;
        // Whether the alert line is expected on stderr, and whether a quit request follows. The
        // two are independent: the first depends on the window, the second on the plug-in.
        bool line, quit;
    } cases[] = {
        {"DockEditor 999 with a window", {"--answer-after", "0"}, {"ProbeDockEditor", 0, 0, 999}, true, false},
        {"ProductGate 1001 with a window", {"--answer-after", "0"}, {"ProbeProductGate", 0, 0, 1001}, true, true},
        // No alert can be made without a display: no line, the bit all the same.
        {"DockEditor 999 without a window", {"--no-window"}, {"ProbeDockEditor", 0, 0, 999}, false, false},
        {"ProductGate 999 without a window", {"--no-window"}, {"ProbeProductGate", 0, 0, 999}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostRun r;
        // FileActions follows as a second step, so the empty log below shows both that the
        // mismatched step did not run and that the host went no further.
        runHost(r, {c.step, {"ProbeFileActions", 0}}, c.args);
        EXPECT_EQ(r.result.status, 1) << r.result.out << r.result.err;
        EXPECT_EQ(r.steps, "");
        EXPECT_EQ(countOf(r.result.err, kHeaderAlertLine), c.line ? 1u : 0u) << r.result.err;
        EXPECT_EQ(countOf(r.result.err, "answered \"VISE X External Code Plugin\" with \"OK\""), c.line ? 1u : 0u)
            << r.result.err;
        EXPECT_EQ(countOf(r.result.out, "quit request received"), c.quit ? 1u : 0u) << r.result.out;
        // The failure bit is set whether or not an alert could be shown.
        EXPECT_EQ(summaryLine(r.result.out, 1), "step 1 " + c.step.plugIn + " refCon 0 resultFlags 0x00000001 failed")
            << r.result.out;
    }
}

TEST(InstallerHost, FileActionsLogsEveryCall) {
    HostRun r;
    // Three ways through one plug-in: message 6 ends the call early, the second step runs in full,
    // and version 999 fails the check.
    runHost(r, {{"ProbeFileActions", 5, 6}, {"ProbeFileActions", 6}, {"ProbeFileActions", 7, 0, 999}}, {"--no-window"});
    const std::string &err = r.result.err;
    EXPECT_EQ(r.result.status, 1);
    for (const char *line :
         {"FileManager called. (refCon=5)\n", "FileManager called. (refCon=6)\n", "FileManager called. (refCon=7)\n"})
        EXPECT_EQ(countOf(err, line), 1u) << err;
    // Within the last call the log line comes before the header message, so it is written ahead of
    // the version check.
    EXPECT_LT(err.find("(refCon=7)"), err.find("External Code was not compiled with the current headers!"));
    // FileActions reports the mismatch as bare text, so the prefixed alert line must not appear.
    EXPECT_EQ(countOf(err, kHeaderAlertLine), 0u);
    // Of the three logged calls, only the second got as far as its step.
    EXPECT_EQ(r.steps, "FileActions: step refCon=6 message=0 resultFlags=0x0\n");
    // A process without a display never loads Cocoa.
    HostRun cocoa;
    runHost(cocoa, {{"ProbeFileActions", 5}, {"ProbeDocumentShow", 5}}, {"--no-window"});
    // Both steps report 0, so failing to load Cocoa does not fail a step: the run went on to the
    // second plug-in.
    EXPECT_EQ(countOf(cocoa.steps, "loadedNSApplication=0"), 2u) << cocoa.steps;
}

TEST(InstallerHostVariables, TheCallbacksReadAndSetAndAReadStaysValidUntilTheNext) {
    host::InstallerVariables variables;
    variables.set("Five", "abcde");
    VISECallBackProcsPtr table = variables.callBackTable();
    EXPECT_EQ(table[0], nullptr);
    // The table stores a general function pointer type, so each entry is cast back to its real
    // signature before use.
    auto get = reinterpret_cast<VISEGetVariableProcPtr>(table[kVISEGetVariableProcIndex]);
    auto set = reinterpret_cast<VISESetVariableProcPtr>(table[kVISESetVariableProcIndex]);
    ASSERT_TRUE(get && set);
    // Puts the length byte in front of the text, so "xy" becomes 2, x, y. One byte can hold
    // lengths up to 255.
    auto pascal = [](const std::string &text) { return std::string(1, char(text.size())) + text; };
    // Points into the string it is given, so that string has to outlive the call; the names below
    // are therefore kept in variables.
    auto bytes = [](const std::string &s) { return reinterpret_cast<ConstStr255Param>(s.data()); };
    const std::string five = pascal("Five"), nope = pascal("Nope"), xy = pascal("xy");

    Handle value = nullptr;
    get(bytes(five), &value);
    ASSERT_NE(value, nullptr);
    // Setting the variable does not touch the value already handed out.
    EXPECT_EQ(set(bytes(five), bytes(xy)), noErr);
    // Setting a name that did not exist before is answered with noErr as well.
    EXPECT_EQ(set(bytes(nope), bytes(five)), noErr);
    // The variable is now "xy", but the handle from the first read still holds the five bytes of
    // "abcde".
    ASSERT_EQ(GetHandleSize(value), 5);
    EXPECT_EQ(memcmp(*value, "abcde", 5), 0);
    std::string now;
    ASSERT_TRUE(variables.get("Five", now));
    EXPECT_EQ(now, "xy");

    // The next read hands out the current value; a missing variable gives no handle.
    get(bytes(five), &value);
    ASSERT_NE(value, nullptr);
    // The new read gives the two bytes of the current value. The earlier handle is not looked at
    // again, since it is valid only until this read.
    ASSERT_EQ(GetHandleSize(value), 2);
    EXPECT_EQ(memcmp(*value, "xy", 2), 0);
    const std::string missing = pascal("Missing");
    get(bytes(missing), &value);
    // The variable held a handle before this call, so the callback wrote null itself. FakeHost in
    // the step tests differs: it leaves the caller's variable untouched.
    EXPECT_EQ(value, nullptr);
}

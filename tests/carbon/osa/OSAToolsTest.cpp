// The script tools: osascript runs source, compiled files and -e lines and
// prints the result; osacompile writes compiled scripts; both fail with a
// non-zero status and say where.
#include "ScriptProbe.h"

#include <TestSupport/Process.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Ran = xtest::SplitRunResult;

// Puts the tool's full path in front of args, so args[0] is the program and the rest are its
// arguments. args is taken by value, which keeps the insertion away from the caller's list. The
// result holds output and error text apart, and the tests below compare them separately.
Ran tool(const std::string &name, std::vector<std::string> args, const std::map<std::string, std::string> &env = {}) {
    args.insert(args.begin(), std::string(X_OSA_BIN) + "/" + name);
    return xtest::runSplit(args, env);
}

std::string quoteShell(const std::string &s) { return xtest::shellQuoted(s); }

} // namespace

TEST(OSATools, RunLinesFilesAndCompiledScripts) {
    // Both -e values form one script: x is 6 from the first line when the second line computes 6 *
    // 7, hence 42.
    Ran lines = tool("osascript", {"-e", "set x to 6", "-e", "x * 7"});
    EXPECT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(lines.out, "42\n");
    EXPECT_EQ(tool("osascript", {"-e", "\"plain text\""}).out, "plain text\n");
    // With -s s the result is printed in source form, so a string keeps its quotes. Without it the
    // bare string above loses them, while the string inside the list below keeps them even so.
    EXPECT_EQ(tool("osascript", {"-s", "s", "-e", "\"quoted\""}).out, "\"quoted\"\n");
    EXPECT_EQ(tool("osascript", {"-e", "{1, \"a\"}"}).out, "{1, \"a\"}\n");

    // With the arguments "one" and "two", count is 2 and item 2 is "two", which gives "2:two".
    const std::string source = probe::writeFile(
        "args.applescript", "on run argv\nreturn ((count of argv) as text) & \":\" & item 2 of argv\nend run\n");
    Ran file = tool("osascript", {source, "one", "two"});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "2:two\n");

    const std::string compiled = probe::scratch() + "/args.scpt";
    Ran compile = tool("osacompile", {"-o", compiled, source});
    EXPECT_EQ(compile.status, 0) << compile.err;
    // Three new arguments give "3:b", so argv is bound when the compiled script runs and not when
    // it was compiled.
    Ran again = tool("osascript", {compiled, "a", "b", "c"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "3:b\n");
    // The compiled form, not the source, is in the file.
    auto bytes = probe::linesOf(compiled);
    // Indexing an empty vector is undefined, so this has to stop the test before bytes[0] is read.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0].substr(0, 4), "XOSA");
}

TEST(OSATools, ErrorsExitNonZeroAndSayWhere) {
    Ran syntax = tool("osascript", {"-e", "set x to 1", "-e", "if x then"});
    EXPECT_EQ(syntax.status, 1);
    // The literal is split after \x9C because a hex escape takes in all hex digits that follow it,
    // and the "e" of "end" is one.
    EXPECT_EQ(syntax.err, "-e:2:10: syntax error: Expected \xE2\x80\x9C"
                          "end\xE2\x80\x9D but found end of script. (-2741)\n");
    // The script's own error number, 3, comes back in the parentheses, and the position is the
    // start of the failing statement.
    Ran run = tool("osascript", {"-e", "error \"bad\" number 3"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "-e:1:1: execution error: bad (3)\n");
    // An unknown option gives status 2, which keeps wrong usage apart from the status 1 of a
    // script that cannot be read, compiled or run.
    EXPECT_EQ(tool("osascript", {"--nonsense"}).status, 2);
    EXPECT_EQ(tool("osascript", {probe::scratch() + "/missing.applescript"}).status, 1);
    EXPECT_EQ(tool("osascript", {probe::scratch()}).status, 1); // a folder, not a file
    const std::string broken = probe::writeFile("broken.scpt", "XOSA\x00\x01\x00\x00garbage");
    Ran damaged = tool("osascript", {broken});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("not a usable compiled script"), std::string::npos) << damaged.err;
    Ran compileError = tool("osacompile", {"-o", probe::scratch() + "/x.scpt", "-e", "repeat"});
    EXPECT_EQ(compileError.status, 1);
    EXPECT_NE(compileError.err.find("syntax error"), std::string::npos);
}

TEST(OSATools, HelpDescribesTheTools) {
    for (const char *name : {"osascript", "osacompile"}) {
        Ran help = tool(name, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(std::string("usage: ") + name), std::string::npos);
    }
}

TEST(OSATools, DialogWithoutADisplayIsAnError) {
    // The display settings are given for this one run, so the same error is expected whether or
    // not the machine running the test has a display.
    Ran r = tool("osascript", {"-e", "display dialog \"hi\""},
                 {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "-e:1:1: execution error: No user interaction allowed: there is no display. (-1713)\n");
}

TEST(OSATools, DialogOnARealDisplayAnswersTheDefaultButton) {
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display || std::system("command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
        GTEST_SKIP() << "needs a display (scripts/with-display.sh), xdotool and import";
    // The process id makes the title unique, so the window search below cannot pick up the dialog
    // of another test run on the same display.
    const std::string title = "OSA dialog " + std::to_string(::getpid());
    const std::string shot = std::string(X_OSA_ARTIFACTS) + "/display-dialog.png";
    const std::string out = probe::scratch() + "/dialog.out";
    const std::string script = "display dialog \"Install the product now?\" buttons {\"Later\", \"Install\"} "
                               "default button \"Install\" with title \"" +
                               title + "\"";
    // The shell runs osascript in the background, waits for its window, takes a picture of the
    // screen, presses Return in the dialog and then waits for osascript. osascript gets twice the
    // time of the window search, so the dialog is still there when the search has used up its own
    // limit. If no window turns up, osascript is killed and the shell ends with 3.
    const std::string command = "QT_QPA_PLATFORM=xcb timeout " + std::to_string(2 * xtest::kPatienceSeconds) + " " +
                                quoteShell(std::string(X_OSA_BIN) + "/osascript") + " -e " + quoteShell(script) + " >" +
                                quoteShell(out) + " 2>" + quoteShell(out + ".err") + " & pid=$!; " + "wid=$(timeout " +
                                std::to_string(xtest::kPatienceSeconds) +
                                " xdotool search --sync --onlyvisible --name " + quoteShell(title) + " | head -1); " +
                                "[ -n \"$wid\" ] || { kill $pid; exit 3; }; " + "import -window root " +
                                quoteShell(shot) + "; " + "xdotool windowfocus --sync $wid key Return; wait $pid";
    // system() hands its text to sh, so the whole command is quoted once more for bash. The value
    // it returns is a wait status, not an exit code, and has to pass WIFEXITED before WEXITSTATUS
    // means anything.
    int raw = std::system(("bash -c " + quoteShell(command)).c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    // The last shell command is "wait $pid", so 0 here is the status of osascript itself, passed
    // on by timeout.
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    auto lines = probe::linesOf(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "{button returned:\"Install\"}");
}

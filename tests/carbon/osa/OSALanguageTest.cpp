// The AppleScript subset: scripts with their displayed results, compile
// errors and run errors with their messages, numbers, lines and columns.
#include "OSASupport.h"
#include "ScriptProbe.h"

#include <Carbon/OSA.h>

#include <string>

using osatest::Outcome;

namespace {

// A script and the text its result must display as, compared character by character.
struct Case {
    // C++ escapes are resolved before the script is parsed: `\n` ends a script line, while `\\t`
    // reaches the script as a backslash and a t, which the script then turns into a tab.
    // Characters outside ASCII are spelled as UTF-8 bytes, so `\xE2\x89\xA4` is the sign for less
    // than or equal.
    const char *source;
    // Strings display with their quotes, so the row for `12 as text` expects `"12"`, and a bare 12
    // there would mean the coercion gave a number.
    const char *shown;
};

// Each row is compiled and run on its own component instance, so a row has to set up its own
// variables and delimiters. Some rows pin down choices that are easy to change by accident. Halves
// round to the even integer (2.5 gives 2, 3.5 gives 4), `mod` keeps the sign of the left side (-7
// mod 3 is -1), and 2147483647 + 1 becomes a real. `set b to a` shares a list, so appending to b
// changes a, while `copy a to b` leaves a at {1, 2}. The loop from 1 to 10 by 3 adds 1 + 4 + 7 +
// 10 = 22.
const Case kResults[] = {
    // literals and display forms
    {"42", "42"},
    {"-7", "-7"},
    {"2.5", "2.5"},
    {"3.0", "3.0"},
    {"1.0E+20", "1.0E+20"},
    {"\"say \\\"hi\\\"\\\\\"", "\"say \\\"hi\\\"\\\\\""},
    {"\"tab\\tend\"", "\"tab\tend\""},
    {"true", "true"},
    {"missing value", "missing value"},
    {"{1, 2, \"a\"}", "{1, 2, \"a\"}"},
    {"{}", "{}"},
    {"{name:\"x\", button returned:\"OK\"}", "{name:\"x\", button returned:\"OK\"}"},
    {"{{1, {2}}, {}}", "{{1, {2}}, {}}"},
    // arithmetic and concatenation
    {"1 + 2 * 3", "7"},
    {"(1 + 2) * 3", "9"},
    {"7 / 2", "3.5"},
    {"7 div 2", "3"},
    {"-7 mod 3", "-1"},
    {"2 ^ 10", "1024.0"},
    {"2147483647 + 1", "2.147483648E+9"},
    {"\"4\" + 1", "5"},
    {"\"a\" & \"b\" & 1", "\"ab1\""},
    {"1 & 2", "{1, 2}"},
    {"{1} & {2, 3}", "{1, 2, 3}"},
    {"{a:1} & {b:2}", "{a:1, b:2}"},
    {"\"a\" & return & \"b\" is \"a\\rb\"", "true"},
    // comparisons in their English forms
    {"\"ABC\" = \"abc\"", "true"},
    {"1 = 1.0", "true"},
    {"1 = \"1\"", "false"},
    {"3 is not 4", "true"},
    {"3 isn't 3", "false"},
    {"5 is greater than 3", "true"},
    {"5 is less than or equal to 5", "true"},
    {"5 is greater than or equal to 6", "false"},
    {"2 \xE2\x89\xA4 1", "false"},
    {"2 \xE2\x89\xA0 1", "true"},
    {"\"apple\" comes before \"banana\"", "true"},
    {"\"Hello\" contains \"ell\"", "true"},
    {"\"Hello\" does not contain \"z\"", "true"},
    {"{1, 2, 3} contains {2, 3}", "true"},
    {"2 is in {1, 2}", "true"},
    {"4 is not in {1, 2}", "true"},
    {"\"Hello\" starts with \"he\"", "true"},
    {"\"Hello\" ends with \"LO\"", "true"},
    {"{1, 2} is equal to {1, 2}", "true"},
    {"not true or false and true", "false"},
    // elements, counts and properties
    {"item 2 of {10, 20, 30}", "20"},
    {"item -1 of {10, 20, 30}", "30"},
    {"last item of {10, 20, 30}", "30"},
    {"items 2 thru 3 of {1, 2, 3, 4}", "{2, 3}"},
    {"count {1, 2, 3}", "3"},
    {"count of \"h\xC3\xA9llo\"", "5"},
    {"length of \"h\xC3\xA9llo\"", "5"},
    {"character 2 of \"h\xC3\xA9llo\"", "\"\xC3\xA9\""},
    {"text 2 thru 4 of \"Hello\"", "\"ell\""},
    {"text -3 thru -1 of \"Hello\"", "\"llo\""},
    {"words of \"one two, three\"", "{\"one\", \"two\", \"three\"}"},
    {"paragraphs of (\"a\" & linefeed & \"b\")", "{\"a\", \"b\"}"},
    {"paragraphs of \"a\" & \"b\"", "{\"a\", \"b\"}"},
    {"count words of \"don't stop me\"", "3"},
    {"rest of {1, 2, 3}", "{2, 3}"},
    {"reverse of {1, 2, 3}", "{3, 2, 1}"},
    {"class of 1.5", "real"},
    {"class of {}", "list"},
    {"name of {name:\"x\"}", "\"x\""},
    {"{a:1}'s a", "1"},
    // coercions
    {"12 as text", "\"12\""},
    {"\" 12 \" as integer", "12"},
    {"2.5 as integer", "2"},
    {"3.5 as integer", "4"},
    {"\"1.5\" as real", "1.5"},
    {"\"7\" as number", "7"},
    {"5 as list", "{5}"},
    {"{1, 2, 3} as text", "\"123\""},
    {"\"true\" as boolean", "true"},
    // variables, properties, globals, handlers
    {"set x to 2\nset y to x * 3\ny", "6"},
    {"copy {1, 2} to a\nset b to a\nset end of b to 3\na", "{1, 2, 3}"},
    {"set a to {1, 2}\ncopy a to b\nset end of b to 3\na", "{1, 2}"},
    {"set L to {1, 2, 3}\nset item 2 of L to 9\nset beginning of L to 0\nL", "{0, 1, 9, 3}"},
    {"set {p, q} to {1, 2}\nq & p", "{2, 1}"},
    {"set r to {name:\"x\"}\nset name of r to \"y\"\nset age of r to 3\nr", "{name:\"y\", age:3}"},
    {"property n : 5\non twice()\nreturn n * 2\nend twice\ntwice()", "10"},
    {"global g\nset g to 1\non bump()\nset g to g + 1\nend bump\nbump()\nbump()\ng", "3"},
    {"on f(a, b)\nreturn a - b\nend f\nf(5, 3)", "2"},
    {"to greet(who)\n\"hi \" & who\nend greet\ngreet(\"you\")", "\"hi you\""},
    {"on fact(n)\nif n \xE2\x89\xA4 1 then return 1\nreturn n * fact(n - 1)\nend fact\nfact(10)", "3628800"},
    {"on f()\nreturn\nend f\nset x to 1\nf()\nx", "1"},
    {"set |my var| to 3\n|my var| + 1", "4"},
    {"set x to 4\nresult", "4"},
    // control flow
    {"if 1 < 2 then\n\"yes\"\nelse\n\"no\"\nend if", "\"yes\""},
    {"set x to 5\nif x < 3 then\n1\nelse if x < 6 then\n2\nelse\n3\nend if", "2"},
    {"if false then return 1\n2", "2"},
    {"set n to 0\nrepeat 4 times\nset n to n + 1\nend repeat\nn", "4"},
    {"set n to 0\nrepeat while n < 10\nset n to n + 3\nend repeat\nn", "12"},
    {"set n to 0\nrepeat until n \xE2\x89\xA5 10\nset n to n + 4\nend repeat\nn", "12"},
    {"set s to 0\nrepeat with i from 1 to 10 by 3\nset s to s + i\nend repeat\ns", "22"},
    {"set s to {}\nrepeat with i from 3 to 1 by -1\nset end of s to i\nend repeat\ns", "{3, 2, 1}"},
    {"set s to \"\"\nrepeat with w in {\"a\", \"b\"}\nset s to s & w\nend repeat\ns", "\"ab\""},
    {"set n to 0\nrepeat\nset n to n + 1\nif n = 7 then exit repeat\nend repeat\nn", "7"},
    {"try\nerror \"boom\" number 42\non error msg number num\nmsg & \" \" & num\nend try", "\"boom 42\""},
    {"try\nitem 9 of {1}\non error number n\nn\nend try", "-1728"},
    {"try\nerror \"x\"\nend try\n\"after\"", "\"after\""},
    {"set AppleScript's text item delimiters to \",\"\ntext items of \"a,b,,c\"", "{\"a\", \"b\", \"\", \"c\"}"},
    {"set text item delimiters to \"-\"\n{1, 2, 3} as text", "\"1-2-3\""},
    {"-- a comment\n(* a (* nested *) comment *)\n# another\n1 + \xC2\xAC\n 2", "3"},
    {"POSIX path of POSIX file \"/tmp/x\"", "\"/tmp/x\""},
    {"POSIX file \"/tmp\"", "file \"/tmp\""},
    {"do shell script \"printf 'a\\\\nb\\\\n'\"", "\"a\nb\""},
    {"tell application \"Nothing Like This\" to get 1 + 1", "2"},
};

// EXPECT rather than ASSERT lets the loop go on after a bad row, so one run reports all the rows
// that differ.
TEST(OSALanguage, ScriptsGiveTheirDisplayedResults) {
    for (const Case &c : kResults) {
        Outcome o = osatest::run(c.source);
        // When a script fails, `o.text` holds the error message instead of a result, which is why
        // it is printed here.
        EXPECT_EQ(o.err, noErr) << c.source << "\n -> " << o.text;
        EXPECT_EQ(o.text, c.shown) << c.source;
    }
}

// A script that must fail, in compiling or in running, with the details its error must carry. Both
// kinds go through the same fields, so a row does not say at which stage it fails.
struct ErrorCase {
    const char *source;
    // The code returned by the component call itself. It is errOSAScriptError in each row, which
    // says that the details have to be asked for separately.
    OSAError err;
    // The script's own error number, which a script can choose: `error "custom" number 7` gives 7,
    // and a shell command that exits with 4 gives 4.
    int number;
    // Some messages are split into adjacent literals because a hex escape takes in every hex digit
    // after it. `\x9C` followed directly by `end` would be read as `\x9Ce`, so the literal is
    // closed first; before `to` no split is needed, as t is not a hex digit.
    const char *message;
    // Both count from 1. An error at the end of the script lies one past the last character: `if 1
    // < 2 then` has 13 characters, so its column is 14.
    int line, column;
};

const ErrorCase kErrors[] = {
    // compile errors
    {"if 1 < 2 then", errOSAScriptError, -2741,
     "Expected \xE2\x80\x9C"
     "end\xE2\x80\x9D but found end of script.",
     1, 14},
    {"set x to", errOSAScriptError, -2741, "Expected expression but found end of script.", 1, 9},
    {"set x to 1\nset y 2", errOSAScriptError, -2741, "Expected \xE2\x80\x9Cto\xE2\x80\x9D but found number.", 2, 7},
    {"repeat 3\nend repeat", errOSAScriptError, -2741, "Expected \xE2\x80\x9Ctimes\xE2\x80\x9D but found end of line.",
     1, 9},
    {"\"open", errOSAScriptError, -2740, "Expected \xE2\x80\x9C\"\xE2\x80\x9D but found end of script.", 1, 1},
    {"{1, 2", errOSAScriptError, -2741,
     "Expected \xE2\x80\x9C,\xE2\x80\x9D or \xE2\x80\x9C}\xE2\x80\x9D but found end of script.", 1, 6},
    {"considering case\nend considering", errOSAScriptError, -2740,
     "\xE2\x80\x9C"
     "considering\xE2\x80\x9D is not supported by this scripting component.",
     1, 1},
    {"set x to current date", errOSAScriptError, -2740, "Dates are not supported by this scripting component.", 1, 10},
    {"x as date", errOSAScriptError, -2740,
     "Coercion to \xE2\x80\x9C"
     "date\xE2\x80\x9D is not supported by this scripting component.",
     1, 6},
    {"\xC2\xAB"
     "class furl\xC2\xBB",
     errOSAScriptError, -2740, "Raw \xC2\xAB\xC2\xBB codes are not supported by this scripting component.", 1, 1},
    {"quit", errOSAScriptError, -2740,
     "\xE2\x80\x9Cquit\xE2\x80\x9D needs an application: use it inside \xE2\x80\x9Ctell application\xE2\x80\x9D or "
     "name the application.",
     1, 1},
    {"on f()\nend f\non f()\nend f", errOSAScriptError, -2752,
     "The handler \xE2\x80\x9C"
     "f\xE2\x80\x9D is specified more than once.",
     3, 1},
    {"1\non run\nend run", errOSAScriptError, -2752, "The run handler is specified more than once.", 1, 1},
    {"exit repeat", errOSAScriptError, -2740,
     "\xE2\x80\x9C"
     "exit\xE2\x80\x9D can only be used inside a \xE2\x80\x9Crepeat\xE2\x80\x9D block.",
     1, 1},
    {"set 1 to 2", errOSAScriptError, -10006,
     "Can\xE2\x80\x99t set this: only variables, items of lists, record fields and the text item delimiters can be "
     "set.",
     1, 5},
    {"if true then\non f()\nend f\nend if", errOSAScriptError, -2740,
     "\xE2\x80\x9Con\xE2\x80\x9D can only be used at the top level of a script.", 2, 1},
    {"set x to \"a\\q\"", errOSAScriptError, -2740, "Unknown escape sequence in a string.", 1, 12},
    // run errors, with the statement that failed
    {"set x to 1\ny", errOSAScriptError, -2753, "The variable y is not defined.", 2, 1},
    {"1 / 0", errOSAScriptError, -2701, "Can\xE2\x80\x99t divide 1 by zero.", 1, 1},
    {"item 4 of {1, 2}", errOSAScriptError, -1728, "Can\xE2\x80\x99t get item 4 of {1, 2}.", 1, 1},
    {"\"abc\" as integer", errOSAScriptError, -1700, "Can\xE2\x80\x99t make \"abc\" into type integer.", 1, 1},
    {"{1} < 2", errOSAScriptError, -1726, "Can\xE2\x80\x99t compare {1} with 2.", 1, 1},
    {"nothing()", errOSAScriptError, -1708,
     "\xC2\xABscript\xC2\xBB doesn\xE2\x80\x99t understand the \xE2\x80\x9Cnothing\xE2\x80\x9D message.", 1, 1},
    {"on f(a)\nend f\nf(1, 2)", errOSAScriptError, -1721, "{1, 2} doesn\xE2\x80\x99t match the parameters {a} for f.",
     3, 1},
    {"on f(n)\nf(n + 1)\nend f\nf(1)", errOSAScriptError, -2706, "Stack overflow.", 2, 1},
    {"\n  error \"custom\" number 7", errOSAScriptError, 7, "custom", 2, 3},
    {"error", errOSAScriptError, -2700, "An error of type -2700 has occurred.", 1, 1},
    {"do shell script \"echo oops >&2; exit 4\"", errOSAScriptError, 4, "oops", 1, 1},
    {"length of 5", errOSAScriptError, -1728, "Can\xE2\x80\x99t get count of 5.", 1, 1},
    {"set x to {}\nset item 1 of x to 2", errOSAScriptError, -1728, "Can\xE2\x80\x99t set item 1 of {}.", 2, 1},
    {"repeat with i from 1 to 2 by 0\nend repeat", errOSAScriptError, -2700,
     "The step of a repeat loop can\xE2\x80\x99t be 0.", 1, 1},
};

// Compares both levels of the error, the returned code and the script's own number, then the
// message and position. The source in each failure message identifies the row.
TEST(OSALanguage, ErrorsSayWhatAndWhere) {
    for (const ErrorCase &c : kErrors) {
        Outcome o = osatest::run(c.source);
        EXPECT_EQ(o.err, c.err) << c.source;
        EXPECT_EQ(o.number, c.number) << c.source;
        EXPECT_EQ(o.text, c.message) << c.source;
        EXPECT_EQ(o.line, c.line) << c.source;
        EXPECT_EQ(o.column, c.column) << c.source;
        // The table lists no character offsets, so the range is checked for order alone; an empty
        // range, with start equal to end, passes.
        EXPECT_LE(o.start, o.end) << c.source;
    }
}

// Deeply nested, very long or malformed source has to come back as an ordinary script error with a
// message. A parser that recursed without a limit could exhaust the stack and take the whole test
// process down.
TEST(OSALanguage, HostileSourceIsACompileErrorNotACrash) {
    // The brackets balance, 5000 on each side of the 1, so it is the depth that has to be refused
    // and not a missing bracket.
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    const std::string deepLists = std::string(3000, '{') + std::string(3000, '}');
    // These 400 blocks are never closed, so the source is an error at any depth; the test accepts
    // whichever message comes first.
    std::string ifs;
    for (int k = 0; k < 400; ++k)
        ifs += "if true then\n";
    // 3001 ones joined by 3000 plus signs: nothing is nested in the text, yet a chain of this
    // length must be refused too.
    std::string chain = "1";
    for (int k = 0; k < 3000; ++k)
        chain += " + 1";
    // The last three are bytes that are not valid UTF-8, a single NUL, and an open string that
    // ends in the middle of a two-byte character. The NUL is built with a count because a string
    // made from the literal `"\0"` would be empty.
    for (const std::string &source : {deep, deepLists, ifs, chain, std::string("\xff\xfe garbage"),
                                      std::string(1, '\0'), std::string("set x to \"\xC3")}) {
        Outcome o = osatest::run(source);
        // Only the first 40 bytes are printed, as some sources run to thousands.
        EXPECT_EQ(o.err, errOSAScriptError) << source.substr(0, 40);
        EXPECT_FALSE(o.text.empty());
    }
}

// Asking whether an application is running must give an answer without starting it. The probe is
// not started here, so the answer is false.
TEST(OSALanguage, TellReachesANamedApplicationOnlyWhenItRuns) {
    Outcome notRunning = osatest::run("application \"" + probe::name() + "\" is running");
    EXPECT_EQ(notRunning.text, "false");
    // An unknown name fails once a command needs the application. The last row of kResults shows
    // the other side: `get 1 + 1` inside such a tell needs no application and gives 2.
    Outcome missing = osatest::run("tell application \"No Such Application 1\" to launch");
    EXPECT_EQ(missing.err, errOSAScriptError);
    EXPECT_EQ(missing.text, "Can\xE2\x80\x99t get application No Such Application 1.");
    EXPECT_EQ(missing.number, -10814);
}

// The steps depend on their order: the probe has to be running for the queries and the open, and
// the quit then ends it for the last checks.
TEST(OSALanguage, TellOpensAndQuitsARunningApplication) {
    X_REQUIRE_SESSION_BUS();
    std::string log;
    pid_t pid = probe::start(&log);
    // ASSERT stops the test here, since everything below needs a live process.
    ASSERT_GT(pid, 0);
    const std::string doc = probe::writeFile("letter.probedoc", "x");
    const std::string name = probe::name();

    EXPECT_EQ(osatest::run("application \"" + name + "\" is running").text, "true");
    EXPECT_EQ(osatest::run("running of application id \"org.x.tests.OSAProbe\"").text, "true");
    Outcome open =
        osatest::run("tell application \"" + name + "\"\nopen POSIX file \"" + doc + "\"\nend tell\n\"sent\"");
    EXPECT_EQ(open.err, noErr) << open.text;
    EXPECT_TRUE(probe::waitForLine(log, "open file://" + doc)) << "the application was not asked to open the file";

    Outcome quit = osatest::run("tell application \"" + probe::app() + "\" to quit");
    EXPECT_EQ(quit.err, noErr) << quit.text;
    // The wait has to precede the next query, because a process that is still shutting down could
    // be reported as running.
    EXPECT_TRUE(probe::waitForEnd(pid)) << "the application did not quit";
    EXPECT_EQ(osatest::run("application \"" + name + "\" is running").text, "false");
    // Quitting what does not run asks nothing.
    EXPECT_EQ(osatest::run("tell application \"" + name + "\" to quit").err, noErr);
}

// Here the script starts the application, not probe::start, so the test has no process ID to wait
// on and follows the log instead.
TEST(OSALanguage, LaunchStartsAnInstalledApplication) {
    X_REQUIRE_SESSION_BUS();
    // Made before the launch, so that it is in place when the application writes its first line.
    std::string log = probe::newLog();
    // The one-line `tell ... to` ends at the newline. The second line is a statement of its own,
    // and its value becomes the result of the script.
    Outcome launch = osatest::run("tell application \"" + probe::name() + "\" to launch\napplication \"" +
                                  probe::name() + "\" is running");
    EXPECT_EQ(launch.err, noErr) << launch.text;
    // The query follows the launch with no pause, so `launch` may not return before the
    // application counts as running.
    EXPECT_EQ(launch.text, "true");
    EXPECT_TRUE(probe::waitForLine(log, "ready "));
    // The checks above are EXPECTs so that this cleanup is reached even when one fails; a probe
    // left behind would upset the tests that expect it not to run.
    probe::stopAll(log);
}

} // namespace

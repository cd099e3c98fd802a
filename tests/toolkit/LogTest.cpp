// LogFormat: the two records, the formatter and writer choice, the message
// lifetime, LogMainArguments and the allocating formatters.
#include "Support.h"

#include <Toolkit/XLog.h>

#include <Runtime/NSException.h>

#include <cstring>
#include <syslog.h>
#include <vector>

using namespace tktest;

namespace {

// The system log calls of the tests: every opening and record is kept.
struct SystemLog {
    // The identity is copied into a string, so the record does not depend on how long the pointer
    // passed in stays valid.
    struct Open {
        std::string identity;
        int options, facility;
    };
    struct Record {
        int priority;
        std::string text;
    };
    std::vector<Open> opens;
    std::vector<Record> records;
};
// The fakes are plain functions without a place for state, so they reach the running test through
// this pointer. It is null outside a Log test, and they may be called only between SetUp and
// TearDown.
SystemLog *current = nullptr;

void fakeOpenlog(const char *identity, int options, int facility) {
    current->opens.push_back({identity ? identity : "<null>", options, facility});
}
// Expands the format as syslog does. If a message were passed as the format itself, its percent
// signs would be changed here and the verbatim test would notice. Text beyond 4095 bytes is cut
// off.
void fakeSyslog(int priority, const char *format, ...) {
    char buffer[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    current->records.push_back({priority, buffer});
}

// What the formatter and the writer of a handler saw.
struct Seen {
    int formats = 0;
    int writes = 0;
    // Kept only to tell a null message from a text. The characters are copied into text, because
    // the pointer need not stay valid after the writer returns.
    const char *message = nullptr;
    std::string text;
    const LogCaller *caller = nullptr;
    const LogHandler *handler = nullptr;
};
Seen *seen = nullptr;

// Puts "[fmt]" in front of the formatted text and changes nothing else, so a message shows whether
// it passed through here. The result comes from strdup and has to be released with free.
char *countingFormatter(const char *format, va_list arguments) {
    ++seen->formats;
    char *text = nullptr;
    if (vasprintf(&text, format, arguments) < 0) return nullptr;
    std::string upper = text;
    free(text);
    upper.insert(0, "[fmt]");
    return strdup(upper.c_str());
}
void recordingWriter(const LogCaller *caller, const LogHandler *handler, const char *message) {
    ++seen->writes;
    seen->caller = caller;
    seen->handler = handler;
    seen->message = message;
    seen->text = message ? message : "<null>";
}

class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        current = &log;
        seen = &observed;
        // The table is static because LogSetSystemCalls receives only its address, which has to
        // stay valid after SetUp returns.
        static const LogSystemCalls calls = {fakeOpenlog, fakeSyslog};
        LogSetSystemCalls(&calls);
    }
    void TearDown() override {
        // Null selects the real system calls again. This comes before the pointers are cleared, so
        // the fakes are out of use by the time current is null.
        LogSetSystemCalls(nullptr);
        current = nullptr;
        seen = nullptr;
    }
    // Also checks the priority of each record, so a test that compares texts covers that as well.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto &r : log.records) {
            EXPECT_EQ(r.priority, LOG_USER | LOG_NOTICE);
            out.push_back(r.text);
        }
        return out;
    }
    SystemLog log;
    Seen observed;
    const LogCaller caller = {"-[NotificationObserver init]", 16};
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(Log, TwoRecordsHeaderFirstAndOneOpening) {
    LogFormat(&caller, nullptr, "value %d", 7);
    LogFormat(&caller, nullptr, "second");
    EXPECT_EQ(texts(), (Texts{"__________-[NotificationObserver init] 16", "value 7",
                              "__________-[NotificationObserver init] 16", "second"}));
    // Two messages make four records but only one opening, so the log is opened on first use and
    // then kept.
    ASSERT_EQ(log.opens.size(), 1u);
    EXPECT_EQ(log.opens[0].identity, "");
    EXPECT_EQ(log.opens[0].options, LOG_PID | LOG_PERROR);
    EXPECT_EQ(log.opens[0].facility, 13);
}

TEST_F(Log, FormatterAndWriterAreChosenApart) {
    // Formatter and writer can each be given or left out, and the numbers say how often each runs.
    // Without a writer there are two records, header and message; with one there are none, because
    // the writer takes the place of the system log.
    struct Case {
        const char *name;
        LogHandler handler;
        bool nullHandler;
        int formats, writes;
        size_t records;
        std::string message;
    } cases[] = {
        {"null handler", {nullptr, nullptr}, true, 0, 0, 2, "n=5%"},
        {"empty handler", {nullptr, nullptr}, false, 0, 0, 2, "n=5%"},
        {"formatter only", {countingFormatter, nullptr}, false, 1, 0, 2, "[fmt]n=5%"},
        {"writer only", {nullptr, recordingWriter}, false, 0, 1, 0, "n=5%"},
        {"both", {countingFormatter, recordingWriter}, false, 1, 1, 0, "[fmt]n=5%"},
    };
    for (const Case &c : cases) {
        // Both records are emptied in place, since the fakes keep pointing at these same members.
        log = {};
        observed = {};
        LogFormat(&caller, c.nullHandler ? nullptr : &c.handler, "n=%d%%", 5);
        EXPECT_EQ(observed.formats, c.formats) << c.name;
        EXPECT_EQ(observed.writes, c.writes) << c.name;
        EXPECT_EQ(log.records.size(), c.records) << c.name;
        // With a writer the message is what it received; otherwise it is the second record, after
        // the header.
        const std::string &message = c.writes ? observed.text : log.records.at(1).text;
        EXPECT_EQ(message, c.message) << c.name;
        if (c.writes) {
            EXPECT_EQ(observed.caller, &caller);
            EXPECT_EQ(observed.handler, &c.handler);
        }
    }
    EXPECT_TRUE(log.opens.empty()) << "a writer that does not call LogString never opens the log";
}

// A null format skips the formatter but not the writer, which gets a null message. On the default
// path the header is still written and the message reads "(null)".
TEST_F(Log, NullFormatStillWritesTheHeader) {
    LogHandler writer = {countingFormatter, recordingWriter};
    LogFormat(&caller, &writer, nullptr);
    EXPECT_EQ(observed.formats, 0);
    EXPECT_EQ(observed.writes, 1);
    EXPECT_EQ(observed.message, nullptr);

    LogFormat(&caller, nullptr, nullptr);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].text, "__________-[NotificationObserver init] 16");
    EXPECT_EQ(log.records[1].text, "(null)");
}

TEST_F(Log, PercentSignsInTheMessageAreWrittenVerbatim) {
    LogFormat(&caller, nullptr, "%s", "100% %s %n %d");
    // LogString takes finished text and not a format, so "%x%x" must arrive unchanged.
    LogString(&caller, nullptr, "%x%x");
    EXPECT_EQ(texts(), (Texts{"__________-[NotificationObserver init] 16", "100% %s %n %d",
                              "__________-[NotificationObserver init] 16", "%x%x"}));
}

TEST_F(Log, ObjectFormatterAndTheFixedMessages) {
    static const LogCaller here = {"-[NSArray(XArrayCreation) initWithXMLData:]", 42};
    LogUnexpectedGoto(&here);
    try {
        // raise leaves by throwing rt::Raised, which carries the exception object whose name and
        // reason are logged in the handler.
        NSException::raise(NSRangeException, "index %d beyond %@", 9, XSTR("bounds"));
    } catch (const rt::Raised &e) {
        LogUnexpectedException(&here, e.exception());
    }
    LogFormat(&here, &kLogObjectHandler, "\xFF%@", XSTR("x")); // not UTF-8: no message
    // X_LOG records the number of the line it stands on, so it must stay directly below this one.
    // Anything put between the two breaks the expected header.
    const uint32_t line = __LINE__ + 1;
    X_LOG("Macro", &kLogObjectHandler, "%@!", XSTR("m"));
    EXPECT_EQ(texts(), (Texts{"__________-[NSArray(XArrayCreation) initWithXMLData:] 42", "unexpected goto",
                              "__________-[NSArray(XArrayCreation) initWithXMLData:] 42",
                              "unexpected exception: name[NSRangeException] reason[index 9 beyond bounds]",
                              "__________-[NSArray(XArrayCreation) initWithXMLData:] 42", "(null)",
                              "__________Macro " + std::to_string(line), "m!"}));
}

TEST_F(Log, MainArguments) {
    // No arguments still give one entry of two records, header and count, and the null array is
    // not read.
    LogMainArguments(0, nullptr);
    EXPECT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[1], "argc=00");
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the line number after it open.
    EXPECT_EQ(log.records[0].text.rfind("__________LogMainArguments ", 0), 0u);

    log = {};
    const char *argv[] = {"/bin/tool", "-x", "caf\xC3\xA9 %d"};
    LogMainArguments(3, argv);
    std::vector<std::string> got = texts();
    // One entry for the count and one for each of the three arguments, two records apiece. Headers
    // sit at even positions and messages at odd ones.
    ASSERT_EQ(got.size(), 8u) << "four entries";
    EXPECT_EQ(got[1], "argc=03");
    EXPECT_EQ(got[3], "argv[00]=/bin/tool");
    EXPECT_EQ(got[5], "argv[01]=-x");
    EXPECT_EQ(got[7], "argv[02]=caf\xC3\xA9 %d");
    for (size_t i = 0; i < got.size(); i += 2)
        EXPECT_EQ(got[i].rfind("__________LogMainArguments ", 0), 0u) << got[i];

    log = {};
    // Two digits are a minimum width: 0 is written as 00, while 101 and the index 100 keep all
    // three. The count and 101 arguments make 102 entries, hence 204 records with the last at 203.
    std::vector<const char *> many(101, "a");
    LogMainArguments(101, many.data());
    ASSERT_EQ(log.records.size(), 204u);
    EXPECT_EQ(log.records[1].text, "argc=101");
    EXPECT_EQ(log.records[203].text, "argv[100]=a");
}

namespace {
// Both functions take a va_list; formatWith lets the tests pass the arguments directly.
constexpr auto viaString = formatWith<StringAllocWithFormatAndArguments>;
constexpr auto viaObjects = formatWith<NSAllocCStringWithFormatAndArguments>;
} // namespace

TEST(LogFormatters, PrintfAndObjectRules) {
    // 2.25 is exact in binary and lies halfway, so it rounds to the even digit, 2.2, and zeros
    // fill it to five characters. The minus sign pads "a" on the right to three.
    EXPECT_STREQ(heap(viaString("%05.1f|%-3s|", 2.25, "a")).get(), "002.2|a  |");
    EXPECT_EQ(viaString(nullptr), nullptr);
    EXPECT_STREQ(heap(viaObjects("%@ and %@", XSTR("caf\xC3\xA9"), nullptr)).get(), "caf\xC3\xA9 and (null)");
    EXPECT_STREQ(heap(viaObjects("plain %d", 3)).get(), "plain 3");
    // C3 opens a two-byte UTF-8 sequence, and the parenthesis can't continue it. The object
    // formatter then gives null, not a damaged string.
    EXPECT_EQ(viaObjects("\xC3(", 1), nullptr);
    EXPECT_EQ(viaObjects(nullptr), nullptr);
}

TEST(LogSystemLibrary, RealCallsCopyTheRecordsToStandardError) {
    LogSetSystemCalls(nullptr);
    static const LogCaller caller = {"LogSystemLibraryTest", 7};
    testing::internal::CaptureStderr();
    LogFormat(&caller, nullptr, "through %s", "syslog");
    std::string err = testing::internal::GetCapturedStderr();
    // The system library puts its own prefix before each message on standard error, so the text is
    // searched for and not compared whole.
    EXPECT_NE(err.find("__________LogSystemLibraryTest 7"), std::string::npos) << err;
    EXPECT_NE(err.find("through syslog"), std::string::npos) << err;
}

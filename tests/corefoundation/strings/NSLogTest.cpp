// NSLog: the line on standard error and the system log record.
#include "Support.h"

#include <Foundation/NSLog.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A stand-in for the system log socket that keeps what it receives.
class LogSink : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "nslog-" + std::to_string(getpid()) + ".sock";
        // A socket file left by an earlier run would make bind fail.
        unlink(path_.c_str());
        fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd_, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The name must fit with its closing zero, which the copy below takes along. A failed
        // assertion here skips the test body, but TearDown still runs.
        ASSERT_LT(path_.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
        ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        xlog::setSystemLogPath(path_.c_str());
    }
    void TearDown() override {
        // The path is shared by the whole process, so later tests would otherwise log to a socket
        // that is gone.
        xlog::setSystemLogPath("/dev/log");
        if (fd_ >= 0) close(fd_);
        unlink(path_.c_str());
    }
    // The records received so far.
    std::vector<std::string> records() {
        std::vector<std::string> out;
        char buf[4096];
        for (;;) {
            // MSG_DONTWAIT ends the loop once the queue is empty. Reading removes the records, so
            // a second call returns just what came in since.
            ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            out.emplace_back(buf, size_t(n));
        }
        return out;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// Date, time to the millisecond, a name, two numbers in brackets, then the message as group 1. The
// dot matches no line end, so a message spread over two lines does not match.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [^\[ ]+\[\d+:\d+\] (.*)\n)");

// A line of another shape comes back inside the result, so the failed comparison prints it.
std::string messageOf(const std::string &line) {
    std::smatch m;
    return std::regex_match(line, m, kLine) ? m[1].str() : "<no match: " + line + ">";
}

} // namespace

TEST_F(LogSink, OneLineOnStandardErrorAndOneRecord) {
    testing::internal::CaptureStderr();
    NSLog(XSTR("%@ is %d"), XSTR("answer"), 42);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messageOf(err), "answer is 42");

    std::vector<std::string> got = records();
    ASSERT_EQ(got.size(), 1u);
    // Searching backwards from 0 can match at the start alone. The priority is facility 1 times 8
    // plus severity 5.
    EXPECT_EQ(got[0].rfind("<13>", 0), 0u) << got[0]; // user facility, notice
    EXPECT_NE(got[0].find("[" + std::to_string(getpid()) + "]: answer is 42"), std::string::npos) << got[0];
}

TEST_F(LogSink, MessagesAreNeverFormatsTwice) {
    testing::internal::CaptureStderr();
    NSLog(XSTR("%@"), XSTR("100% %s %n"));
    NSLog("plain %d%%", 5);
    NSLog("ends with a line end\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    // Each piece keeps its line end, which kLine requires; text after the last one would be
    // dropped.
    for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(err.substr(start, end - start + 1));
    ASSERT_EQ(lines.size(), 3u) << err;
    EXPECT_EQ(messageOf(lines[0]), "100% %s %n");
    EXPECT_EQ(messageOf(lines[1]), "plain 5%");
    EXPECT_EQ(messageOf(lines[2]), "ends with a line end"); // no second line end
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(LogSink, BadFormatsDoNotCrash) {
    testing::internal::CaptureStderr();
    NSLog("\xFF\xFE bad %s", "x");
    // The casts pick the overload; a bare nullptr would fit both.
    NSLog(static_cast<NSString *>(nullptr));
    NSLog(static_cast<const char *>(nullptr));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(NSLog format is not valid UTF-8)"), std::string::npos) << err;
    EXPECT_EQ(err.find(" bad "), std::string::npos);
    EXPECT_NE(err.find("] (null)\n"), std::string::npos) << err;
}

TEST(NSLogWithoutSystemLog, StillWritesTheLine) {
    xlog::setSystemLogPath("/nonexistent/socket");
    testing::internal::CaptureStderr();
    NSLog("still %s", "here");
    std::string err = testing::internal::GetCapturedStderr();
    xlog::setSystemLogPath("/dev/log");
    EXPECT_EQ(messageOf(err), "still here");
}

namespace {
// An object whose description raises, as a broken %@ argument does.
class RaisingDescription : public NSObject {
    X_OBJECT(RaisingDescription, NSObject)
  public:
    // No return follows, because raise leaves by an exception.
    NSString *description() const override { NSException::raise(NSInternalInconsistencyException, "no description"); }
};
X_IMPLEMENT_CLASS(RaisingDescription, NSObject, )
} // namespace

TEST_F(LogSink, AnExceptionFromADescriptionPassesAndLeaksNothing) {
    auto object = RaisingDescription::make();
    testing::internal::CaptureStderr();
    EXPECT_THROW(NSLog("object %@", object.get()), rt::Raised);
    EXPECT_THROW(NSLog(XSTR("object %@"), object.get()), rt::Raised);
    std::string err = testing::internal::GetCapturedStderr();
    // Both calls raise while the message is being built, before any of it is written.
    EXPECT_EQ(err.find("object"), std::string::npos) << err;
}

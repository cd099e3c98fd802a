// A file's mode and owner through its URL, and shell commands.
#include "Support.h"

#include <Toolkit/XCFFileUtilities.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace tktest;

// Sets a scratch file's mode and owner through its URL, reading the mode back with stat, then runs
// shell commands given as CFStrings and checks the returned status and the text they wrote. A
// missing file or a null URL must answer false, while a null command must answer -1.
TEST(FileModeAndOwner, SetThroughTheURL) {
    Scratch dir;
    writeFile(dir / "f", "content");
    struct stat st;
    for (UInt16 mode : {0640, 0755, 04711, 0}) {
        ASSERT_TRUE(CFURLSetFilePOSIXMode(fileURL(dir / "f").get(), mode)) << std::oct << mode;
        ASSERT_EQ(stat((dir / "f").c_str(), &st), 0);
        // The mask drops the file type but keeps the setuid bit, so 04711 is compared whole; 0777
        // would cut it to 0711.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
    EXPECT_EQ(readFile(dir / "f"), "content") << "no data is written";
    EXPECT_FALSE(CFURLSetFilePOSIXMode(fileURL(dir / "missing").get(), 0644));
    EXPECT_FALSE(CFURLSetFilePOSIXMode(nullptr, 0644));

    EXPECT_TRUE(CFURLSetFileOwnerID(fileURL(dir / "f").get(), getuid()));
    EXPECT_FALSE(CFURLSetFileOwnerID(fileURL(dir / "missing").get(), getuid()));
    EXPECT_FALSE(CFURLSetFileOwnerID(nullptr, getuid()));
    if (getuid() != 0) {
        EXPECT_FALSE(CFURLSetFileOwnerID(fileURL(dir / "f").get(), 0)) << "only root gives files away";
    }
}

TEST(SystemCommands, StatusAndTheUTF8Fallback) {
    Scratch dir;
    int status = CFString_system(CFSTR("exit 3"));
    // The result is a wait status, not the exit code, so it has to be unpacked before it can be
    // compared with 3.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(CFString_system(nullptr), -1);

    // A hundred euro signs do not fit in UTF-8 within twice the length; the
    // command then runs in the system encoding (Mac Roman's 0xDB).
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xE2\x82\xAC";
    ASSERT_EQ(CFString_system(cf("echo " + euros + " > " + dir / "out").get()), 0);
    EXPECT_EQ(readFile(dir / "out"), std::string(100, '\xDB') + "\n");
}

TEST(SystemCommands, JoinedPrefixCommandSuffix) {
    Scratch dir;
    std::string out = dir / "out";
    // The parts are joined with spaces, and printf reuses its format for each argument: "printf
    // %s, a" followed by b and c writes "a,b,c,".
    struct Case {
        std::string command;
        std::optional<std::string> prefix, suffix;
        std::string written;
    } cases[] = {
        {"b", "printf %s, a", "c > " + out, "a,b,c,"},
        {"printf x > " + out, std::nullopt, std::nullopt, "x"},
        {"printf %s, a b", std::nullopt, "> " + out, "a,b,"},
        {"b > " + out, "printf %s, a", std::nullopt, "a,b,"},
    };
    for (const Case &c : cases) {
        // The last two cases expect the same text, so a leftover file could hide a command that
        // wrote nothing.
        fs::remove(out);
        EXPECT_EQ(CFStringApplySystemCommand(cf(c.command).get(), c.prefix ? cf(*c.prefix).get() : nullptr,
                                             c.suffix ? cf(*c.suffix).get() : nullptr),
                  0)
            << c.command;
        EXPECT_EQ(readFile(out), c.written) << c.command;
    }
    EXPECT_EQ(CFStringApplySystemCommand(nullptr, CFSTR("echo"), nullptr), -1);
}

// The product registry: its checks and result codes, its records, its
// database file, and its command-line tool.
#include "Registry.h"

#include <Tessaly/Tessaly.h>
#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessalytest;
using namespace xtest;

namespace {

// The return value of a check together with the code it stored, compared as one so that an
// expectation covers both.
struct Answer {
    int ok;
    uint32_t code;
    bool operator==(const Answer &o) const { return ok == o.ok && code == o.code; }
};

// Gives each test a folder of its own and points the registry at a database path in it. The file
// is not made here: it appears with the first write, which lets tests look at a registry that does
// not exist yet.
class TessalyRegistry : public ::testing::Test {
  protected:
    void SetUp() override {
        database = tmp / "products.sqlite3";
        // The library calls made in this process find the database through this variable; the tool
        // is given the path as an argument instead.
        setenv("TESSALY_DATABASE", database.c_str(), 1);
        setenv("TESSALY_BUSY_TIMEOUT", "100", 1);
    }
    // Runs before tmp is destroyed, so the variables do not outlive the folder they point into.
    void TearDown() override {
        unsetenv("TESSALY_DATABASE");
        unsetenv("TESSALY_BUSY_TIMEOUT");
    }
    // Writes a record of the group "Travun", the one the checks ask about. A failed ASSERT leaves
    // just this helper; the test goes on, already marked as failed.
    void install(const std::string &name, const std::string &version, const std::string &language = "ja",
                 const std::string &region = "JP") {
        product_info r = record("Travun", name, version, language, region);
        product_info previous;
        ASSERT_TRUE(WriteProductInfo(&r, &previous)) << TessalyLastError();
    }
    static Answer language(const product_info &target) {
        product_info current;
        // A start value that no test expects, so a check that returns without storing a code shows
        // up in the comparison.
        uint32_t code = 0xDEADBEEF;
        const int ok = ChkLanguageRelatedProduct(&target, &current, &code);
        return {ok, code};
    }
    // A null lower asks for the plain check, a non-null one for the update check against a lowest
    // version of four bytes. The record found lands in current when the caller wants to see it.
    static Answer version(const product_info &target, const char *lower = nullptr, product_info *current = nullptr) {
        product_info scratch;
        uint32_t code = 0xDEADBEEF;
        const int ok = ChkVersionProduct(&target, lower, current ? current : &scratch, &code);
        return {ok, code};
    }

    TempDir tmp;
    std::string database;
};

// Lets gtest print a failed comparison readably: {0, 0x10} appears as (0, 0x00000010). The longest
// text, with an 11-character int, takes 25 characters and the terminator, so 32 bytes are enough.
std::ostream &operator<<(std::ostream &out, const Answer &a) {
    char buf[32];
    snprintf(buf, sizeof buf, "(%d, 0x%08X)", a.ok, a.code);
    return out << buf;
}

} // namespace

TEST_F(TessalyRegistry, LanguageRelatedCheck) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> installed; // language, region of "Viewer" 2.1
        uint8_t flags;
        Answer expected;
    };
    // A single related record is enough for {1, 0x2}, whatever else is installed. Otherwise the
    // reasons add up: en/US differs in language and ja/US in region, giving 0x10 | 0x20 = 0x30. An
    // unchecked part is left out of the comparison, so en/US with the region unchecked gives 0x10
    // alone.
    const Case cases[] = {
        {"nothing installed", {}, 0, {1, 0}},
        {"installed in the same language and region", {{"ja", "JP"}}, 0, {1, 0x2}},
        {"installed in another language", {{"en", "JP"}}, 0, {0, 0x10}},
        {"installed in another region", {{"ja", "US"}}, 0, {0, 0x20}},
        {"in another language and another region", {{"en", "US"}, {"ja", "US"}}, 0, {0, 0x30}},
        {"one related among others", {{"en", "US"}, {"ja", "JP"}}, 0, {1, 0x2}},
        {"another language, language unchecked", {{"en", "JP"}}, kProductInfoUncheckLanguage, {1, 0x2}},
        {"another region, region unchecked", {{"ja", "US"}}, kProductInfoUncheckRegion, {1, 0x2}},
        {"another language, region unchecked", {{"en", "US"}}, kProductInfoUncheckRegion, {0, 0x10}},
        {"both unchecked", {{"en", "US"}}, kProductInfoUncheckLanguage | kProductInfoUncheckRegion, {1, 0x2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a database, or the records of the one before would still count.
        unlink(database.c_str());
        // It also makes the database exist in the "nothing installed" case, so {1, 0} there means
        // no related record rather than no file.
        install("Other", "1.0"); // another product never counts
        for (const auto &[lang, region] : c.installed)
            install("Viewer", "2.1", lang, region);
        EXPECT_EQ(language(record("Travun", "Viewer", "2.1", "ja", "JP", c.flags)), c.expected);
    }
}

TEST_F(TessalyRegistry, VersionCheck) {
    struct Case {
        const char *what;
        // nullopt installs no such record, while an empty string installs one whose version is
        // four zero bytes.
        std::optional<std::string> installed; // "Viewer" in ja/JP
        std::string target;
        std::optional<std::string> lower; // nullopt: no lower version
        Answer expected;
    };
    // Without a lower version an older record fails, and the code tells the first character that
    // is smaller: "2" is padded to "2   ", whose space sorts below the '.' of "2.1", hence 0x2000.
    // With a lower version the outcome turns round: 1.5 lies between 1.0 and 2.1 and passes with
    // 0x1000, 0.9 fails with 0x8000, and the newer 3.0 fails with 0x200. Target versions that are
    // empty or four characters long give 0x5.
    const Case cases[] = {
        {"not installed", std::nullopt, "2.1", std::nullopt, {0, 0x1}},
        {"the same version", "2.1", "2.1", std::nullopt, {1, 0}},
        {"a newer version", "2.2", "2.1", std::nullopt, {1, 0x200}},
        {"older at the first character", "1.9", "2.1", std::nullopt, {0, 0x1000}},
        {"older at the second character", "2", "2.1", std::nullopt, {0, 0x2000}},
        {"older at the third character", "2.0", "2.1", std::nullopt, {0, 0x4000}},
        {"an installed record without version", "", "2.1", std::nullopt, {0, 0x1000}},
        {"a target version of 4 characters", "2.1", "2.1b", std::nullopt, {0, 0x5}},
        {"update from within the range", "1.5", "2.1", "1.0", {1, 0x1000}},
        {"update from the lowest version", "1.0", "2.1", "1.0", {1, 0x1000}},
        {"update from below the lowest version", "0.9", "2.1", "1.0", {0, 0x8000}},
        {"update of the same version", "2.1", "2.1", "1.0", {1, 0}},
        {"update of a newer version", "3.0", "2.1", "1.0", {0, 0x200}},
        {"update without a lowest version", "0.1", "2.1", "", {1, 0x1000}},
        {"update, not installed", std::nullopt, "2.1", "1.0", {0, 0x1}},
        {"a target without version", "2.1", "", std::nullopt, {0, 0x5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(database.c_str());
        if (c.installed) install("Viewer", *c.installed);
        // Were it counted, the cases without an installed record would find 9.9 instead of
        // answering 0x1.
        install("Viewer", "9.9", "en", "US"); // another locale never counts
        // Padded with zero bytes, unlike the versions in records, which are padded with spaces. An
        // empty lower therefore arrives as four zeros, which is not the same as the null pointer
        // passed for nullopt.
        char lower[4] = {0, 0, 0, 0};
        if (c.lower) memcpy(lower, c.lower->data(), c.lower->size());
        EXPECT_EQ(version(record("Travun", "Viewer", c.target, "ja", "JP"), c.lower ? lower : nullptr), c.expected);
    }
}

TEST_F(TessalyRegistry, VersionCheckComparesTheNewestRelatedRecord) {
    // With both parts unchecked all three records are related. The newest is neither the first nor
    // the last written, so picking by order would compare 1.0 or 2.0 with 2.1 and answer "older"
    // instead of 0x200.
    install("Viewer", "1.0", "en", "US");
    install("Viewer", "2.5", "de", "DE");
    install("Viewer", "2.0", "ja", "JP");
    product_info current;
    EXPECT_EQ(
        version(record("Travun", "Viewer", "2.1", "ja", "JP", kProductInfoUncheckLanguage | kProductInfoUncheckRegion),
                nullptr, &current),
        (Answer{1, 0x200}));
    // The field has no terminator, so its length of four is given and the padding is part of the
    // text.
    EXPECT_EQ(std::string(current.language, 4), "de  ");
    EXPECT_EQ(std::string(current.version, 4), "2.5 ");
    EXPECT_STREQ(current.name, "Viewer");
}

TEST_F(TessalyRegistry, UnusableRecords) {
    // Four ways to be unusable: an empty group, a name with bytes outside ASCII, a record of
    // zeros, and a group without a terminator. Both checks must answer 0x5 and the write must
    // fail.
    product_info noGroup = record("", "Viewer", "2.1");
    product_info notASCII = record("Travun", "Bildbetrachter\xC3\xA4", "2.1");
    product_info zero;
    memset(&zero, 0, sizeof zero);
    product_info unterminated = record("Travun", "Viewer", "2.1");
    // Overwrites the terminator too, so whoever reads the group has to stop at the end of the
    // field by itself.
    memset(unterminated.group, 'g', sizeof unterminated.group);
    for (const product_info *r : {&noGroup, &notASCII, &zero, &unterminated}) {
        EXPECT_EQ(language(*r), (Answer{0, 0x5}));
        EXPECT_EQ(version(*r), (Answer{0, 0x5}));
        product_info previous;
        EXPECT_FALSE(WriteProductInfo(r, &previous));
    }
    // Starts at 0 so that the 0x5 below proves the code is stored even when there is no record to
    // check.
    uint32_t code = 0;
    EXPECT_FALSE(ChkLanguageRelatedProduct(nullptr, nullptr, &code));
    EXPECT_EQ(code, 0x5u);
    // Nothing was written, and checks do not make the database.
    EXPECT_FALSE(exists(database));
}

TEST_F(TessalyRegistry, DatabasesThatCannotBeRead) {
    // Expects the same refusal from both checks, with and without a lower version, and from a
    // write. The error text is read straight after the failed write, before another call could
    // change it.
    auto expectRefused = [&](const char *what, const char *cause = nullptr) {
        SCOPED_TRACE(what);
        const product_info r = record("Travun", "Viewer", "2.1", "ja", "JP");
        EXPECT_EQ(language(r), (Answer{0, 0x101}));
        EXPECT_EQ(version(r), (Answer{0, 0x101}));
        char lower[4] = {'1', '.', '0', ' '};
        EXPECT_EQ(version(r, lower), (Answer{0, 0x101}));
        product_info previous;
        EXPECT_FALSE(WriteProductInfo(&r, &previous));
        // The cause, not what a clean-up after it said.
        const std::string error = TessalyLastError();
        EXPECT_NE(error, "");
        EXPECT_EQ(error.find("ROLLBACK"), std::string::npos) << error;
        // Without a cause the tool is not run. The case below a file needs this, since there
        // TESSALY_DATABASE and the database member name different paths.
        if (!cause) return;
        EXPECT_NE(error.find(cause), std::string::npos) << error;
        RunResult listed = tessaly(database, {"list"});
        EXPECT_NE(listed.status, 0);
        EXPECT_EQ(listed.output.find("ROLLBACK"), std::string::npos) << listed.output;
        EXPECT_NE(listed.output.find(cause), std::string::npos) << listed.output;
    };

    writeFile(database, std::string(4096, 'x'));
    expectRefused("a file that is not a database", "file is not a database");

    unlink(database.c_str());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    // A valid SQLite file with a table called products and a user_version that is set; neither is
    // enough to pass for a registry.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE products (x); PRAGMA user_version = 1;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    expectRefused("another program's database", "not a product registry");

    unlink(database.c_str());
    makeFolder(database);
    expectRefused("a folder in its place");
    // unlink does not remove a folder, so the usual clean-up would leave it in the way of the next
    // cases.
    removeAll(database);

    const std::string plain = tmp / "plain";
    writeFile(plain, "a file, not a folder");
    setenv("TESSALY_DATABASE", (plain + "/products.sqlite3").c_str(), 1);
    expectRefused("a location below a file");
    // Back to the usual path, because the install below must build a good database there.
    setenv("TESSALY_DATABASE", database.c_str(), 1);

    install("Viewer", "2.1");
    std::string bytes = readFile(database);
    // The first 100 bytes are SQLite's file header. Keeping them lets the file still be recognised
    // as a database, so the damage is met in the pages and reported as "malformed", not as "file
    // is not a database".
    writeFile(database, bytes.substr(0, 100) + std::string(bytes.size() - 100, '\xFF'));
    expectRefused("a damaged database", "malformed");
    // Cut in the middle of the 100-byte header, though the leading SQLite signature is still
    // there.
    writeFile(database, bytes.substr(0, 50));
    expectRefused("a truncated database", "malformed");
}

// A registry never takes over a file it did not make: a link at its path is
// refused for reads and writes and its target left as it was; an empty file
// becomes the registry only as the user's own regular file, and gets 0600.
TEST_F(TessalyRegistry, NeverTakesOverAFileItDidNotMake) {
    const product_info r = record("Travun", "Viewer", "2.1", "ja", "JP");
    product_info previous;
    const std::string other = tmp / "someone-elses";
    struct Case {
        const char *what;
        std::function<void()> make;
    };
    // Each entry makes the file that the link will point to. The path of the database itself must
    // be free afterwards, or symlink would fail.
    const std::vector<Case> links = {
        {"a link to an empty file", [&] { writeFile(other, ""); }},
        {"a link to an empty database of another program",
         [&] {
             sqlite3 *db = nullptr;
             ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0; VACUUM;", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         }},
        {"a link to a real registry",
         [&] {
             // Even a registry that is good in itself is refused through a link. It is made at the
             // usual path and then moved away, which frees that path for the link.
             install("Viewer", "1.0");
             ASSERT_EQ(rename(database.c_str(), other.c_str()), 0);
         }},
    };
    for (const Case &c : links) {
        SCOPED_TRACE(c.what);
        c.make();
        // Set explicitly because the umask may have narrowed the mode. A registry that took the
        // file over would make it 0600, which the mode check below would catch.
        ASSERT_EQ(chmod(other.c_str(), 0644), 0);
        const std::string before = readFile(other);
        ASSERT_EQ(symlink(other.c_str(), database.c_str()), 0);
        EXPECT_FALSE(WriteProductInfo(&r, &previous));
        EXPECT_NE(std::string(TessalyLastError()).find("symbolic link"), std::string::npos) << TessalyLastError();
        EXPECT_EQ(language(r), (Answer{0, 0x101}));
        EXPECT_EQ(readFile(other), before);
        EXPECT_EQ(modeOf(other), 0644u);
        // Removes the link and not its target, so the target needs an unlink of its own before the
        // next case.
        unlink(database.c_str());
        unlink(other.c_str());
    }

    // The user's own empty file becomes a private registry.
    writeFile(database, "");
    // Starts wider than private, so that the 0600 below must come from the write.
    ASSERT_EQ(chmod(database.c_str(), 0644), 0);
    ASSERT_TRUE(WriteProductInfo(&r, &previous)) << TessalyLastError();
    EXPECT_EQ(modeOf(database), 0600u);
    unlink(database.c_str());

    // Another user's empty file stays what it is (only root can make one here).
    if (geteuid() == 0) {
        writeFile(database, "");
        ASSERT_EQ(chown(database.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(database.c_str(), 0644), 0);
        EXPECT_FALSE(WriteProductInfo(&r, &previous));
        EXPECT_NE(std::string(TessalyLastError()).find("another user"), std::string::npos) << TessalyLastError();
        EXPECT_EQ(modeOf(database), 0644u);
        EXPECT_EQ(readFile(database), "");
    }
}

TEST_F(TessalyRegistry, LockedDatabaseIsRefusedAfterTheTimeout) {
    install("Viewer", "2.1");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    // A second connection holds the lock, which keeps out readers as well as writers. The three
    // calls below each run into it and give up after the short busy time-out from SetUp.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const product_info r = record("Travun", "Viewer", "2.1", "ja", "JP");
    EXPECT_EQ(language(r), (Answer{0, 0x101}));
    EXPECT_EQ(version(r), (Answer{0, 0x101}));
    product_info previous;
    EXPECT_FALSE(WriteProductInfo(&r, &previous));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The same check passes once the lock is gone: the refusals came from the lock, and the failed
    // write left the record at 2.1.
    EXPECT_EQ(version(r), (Answer{1, 0}));
}

TEST_F(TessalyRegistry, EmptyDatabaseFileIsAnEmptyRegistry) {
    writeFile(database, "");
    // A file of zero bytes gives {1, 0}, the answer for a registry with nothing related in it, and
    // not the 0x101 of an unreadable one. The write that follows turns it into a working database.
    EXPECT_EQ(language(record("Travun", "Viewer", "2.1", "ja", "JP")), (Answer{1, 0}));
    install("Viewer", "2.1");
    EXPECT_EQ(version(record("Travun", "Viewer", "2.1", "ja", "JP")), (Answer{1, 0}));
}

TEST_F(TessalyRegistry, WritesReplaceVersionAndFlagsAndKeepTheLocation) {
    product_info first = record("Travun", "Viewer", "1.0", "ja", "JP", kProductInfoCharged);
    product_info previous;
    // Filled with a non-zero pattern so that the zeros compared below must come from the call: a
    // first write has no earlier record to report.
    memset(&previous, 0x77, sizeof previous);
    ASSERT_TRUE(WriteProductInfo(&first, &previous));
    product_info zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&previous, &zero, sizeof zero), 0);

    tessaly_location where = {};
    where.volume = -100;
    where.parent_id = 7;
    where.node_id = 42;
    strcpy(where.path, "/Applications/Viewer.app");
    const uint32_t creator = 0x5452564E; // 'TRVN'
    ASSERT_TRUE(WriteProductPath(&first, first.name, &where, &creator)) << TessalyLastError();

    // The second write brings no location. The listing must still show the creator and path from
    // before, while 0x10 alone shows that the flags are replaced and not merged with the earlier
    // ones.
    product_info second = record("Travun", "Viewer", "2.1", "ja", "JP", kProductInfoUpdate);
    ASSERT_TRUE(WriteProductInfo(&second, &previous));
    EXPECT_EQ(std::string(previous.version, 4), "1.0 ");
    EXPECT_EQ(previous.flags, kProductInfoCharged);
    EXPECT_EQ(listing(database),
              (std::vector<std::string>{"Travun\tViewer\tja\tJP\t2.1\t0x10\tTRVN\t/Applications/Viewer.app"}));

    // The location of a product that was never recorded is refused.
    product_info other = record("Travun", "Other", "1.0", "ja", "JP");
    EXPECT_FALSE(WriteProductPath(&other, other.name, &where, &creator));
    // Differs from the recorded product in its language alone, which is enough to make it a
    // product that was not recorded.
    product_info otherLocale = record("Travun", "Viewer", "2.1", "en", "JP");
    EXPECT_FALSE(WriteProductPath(&otherLocale, otherLocale.name, &where, &creator));
    tessaly_location unterminated;
    // Leaves the path without a terminator, which must be refused even though the product is
    // recorded.
    memset(&unterminated, 'p', sizeof unterminated);
    EXPECT_FALSE(WriteProductPath(&second, second.name, &unterminated, &creator));
}

TEST_F(TessalyRegistry, DefaultLocationIsPrivateWhateverTheMask) {
    unsetenv("TESSALY_DATABASE");
    // With TESSALY_DATABASE gone the path comes from HOME. Pointing HOME into tmp keeps the test
    // away from the user's own registry.
    const std::string home = tmp / "home";
    makeFolder(home);
    const char *savedHome = getenv("HOME");
    // Copied, because the pointer from getenv need not survive the setenv that follows.
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    char path[4096];
    ASSERT_TRUE(TessalyDatabasePath(path, sizeof path));
    EXPECT_EQ(std::string(path), home + "/Library/Application Support/Tessaly/products.sqlite3");

    // This mask takes away the execute bits: a folder created with 0700 would end up 0600 and
    // could not be entered. Finding 0700 below shows that the mask does not decide the mode.
    const mode_t old = umask(0111);
    product_info r = record("Travun", "Viewer", "2.1", "ja", "JP");
    product_info previous;
    // Asserted after the mask and HOME are back, since a failed ASSERT returns at once and would
    // leave them changed for later tests.
    const bool written = WriteProductInfo(&r, &previous);
    umask(old);
    if (savedHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_TRUE(written) << TessalyLastError();
    EXPECT_EQ(modeOf(home + "/Library"), 0700u);
    EXPECT_EQ(modeOf(home + "/Library/Application Support/Tessaly"), 0700u);
    EXPECT_EQ(modeOf(home + "/Library/Application Support/Tessaly/products.sqlite3"), 0600u);
}

TEST_F(TessalyRegistry, WriterKilledMidWayLeavesOldOrNewRecord) {
    install("Viewer", "1.0");
    // A fixed seed repeats the same delays in each run, though where a kill hits the writer still
    // depends on timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            // The child has no way out of this loop but the kill, so it cannot go on into the rest
            // of the test.
            for (int i = 0;; ++i) {
                product_info r = record("Travun", "Viewer", i % 2 ? "2.0" : "1.0", "ja", "JP");
                product_info previous;
                WriteProductInfo(&r, &previous);
            }
        }
        ASSERT_GT(pid, 0);
        // Waits between 2000 and 31999 microseconds, to spread the kills over different moments of
        // a write.
        usleep(useconds_t(2000 + random() % 30000));
        kill(pid, SIGKILL);
        // Waits until the writer is really gone, and its locks with it, before the database is
        // opened.
        waitpid(pid, nullptr, 0);

        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        // A journal left behind is rolled back by this first read.
        std::string check;
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void *out, int, char **values, char **) {
                *static_cast<std::string *>(out) += values[0] ? values[0] : "";
                // Zero lets sqlite3_exec go on to the next row. A sound database gives the single
                // row "ok"; several complaints would be joined into one text.
                return 0;
            },
            &check, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(check, "ok");
        const std::vector<std::string> rows = listing(database);
        // One row, because the writer replaces the same product over and over. Either version is
        // fine, as the kill may fall before or after a commit.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0] == "Travun\tViewer\tja\tJP\t1.0\t0x00\t-\t-" ||
                    rows[0] == "Travun\tViewer\tja\tJP\t2.0\t0x00\t-\t-")
            << rows[0];
    }
}

TEST_F(TessalyRegistry, RecordAndLocationWrittenTogetherSurviveAKillTogether) {
    // The version is also part of the path, so a half-finished write is visible: 2.0 next to
    // "Viewer 1.0.app" matches neither of the two rows accepted below.
    auto write = [](const char *version) {
        product_info r = record("Travun", "Viewer", version, "ja", "JP");
        tessaly_location where = {};
        snprintf(where.path, sizeof where.path, "/Applications/Viewer %s.app", version);
        const uint32_t creator = 0x5452564E;
        product_info previous;
        return WriteProductRecord(&r, &previous, r.name, &where, &creator);
    };
    ASSERT_TRUE(write("1.0")) << TessalyLastError();
    EXPECT_EQ(listing(database),
              (std::vector<std::string>{"Travun\tViewer\tja\tJP\t1.0\t0x00\tTRVN\t/Applications/Viewer 1.0.app"}));
    std::mt19937 random(54321);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        // As in the test before, the child writes until it is killed, here with record and
        // location in one call.
        if (pid == 0)
            for (int i = 0;; ++i)
                write(i % 2 ? "2.0" : "1.0");
        ASSERT_GT(pid, 0);
        usleep(useconds_t(2000 + random() % 30000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::vector<std::string> rows = listing(database);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0] == "Travun\tViewer\tja\tJP\t1.0\t0x00\tTRVN\t/Applications/Viewer 1.0.app" ||
                    rows[0] == "Travun\tViewer\tja\tJP\t2.0\t0x00\tTRVN\t/Applications/Viewer 2.0.app")
            << rows[0];
    }
    // A location for another name is refused, and nothing is written.
    product_info r = record("Travun", "Viewer", "3.0", "ja", "JP");
    tessaly_location where = {};
    strcpy(where.path, "/Applications/Other.app");
    product_info previous;
    EXPECT_FALSE(WriteProductRecord(&r, &previous, "Other", &where, nullptr));
    EXPECT_EQ(listing(database).size(), 1u);
    // The version is looked for as well, because a refused location must hold back the record that
    // came with it.
    EXPECT_EQ(listing(database)[0].find("3.0"), std::string::npos);
}

// ---- The tool

TEST_F(TessalyRegistry, ToolAddsListsAndRemoves) {
    // Listing a database that does not exist yet succeeds with no lines.
    EXPECT_EQ(listing(database), std::vector<std::string>{});
    RunResult r = tessaly(database, {"add", "Travun", "Viewer", "2.1", "--language", "ja", "--region", "JP", "--flags",
                                     "charged,uncheck_region", "--creator", "TRVN", "--path", "/nowhere/Viewer.app"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Flags may be given as a number as well as by name. Version and locale are left out here and
    // show as "-" in the listing, where Suite comes before Viewer although it was added later.
    ASSERT_EQ(tessaly(database, {"add", "Travun", "Suite", "--flags", "0x80"}).status, 0);
    EXPECT_EQ(listing(database),
              (std::vector<std::string>{"Travun\tSuite\t-\t-\t-\t0x80\t-\t-",
                                        "Travun\tViewer\tja\tJP\t2.1\t0x48\tTRVN\t/nowhere/Viewer.app"}));

    // The installed 2.1 is newer than the 2.0 asked about, hence 0x200.
    r = tessaly(database, {"check", "Travun", "Viewer", "--version", "2.0", "--language", "ja", "--region", "JP"});
    EXPECT_EQ(r.output, "ChkLanguageRelatedProduct\t1\t0x00000002\nChkVersionProduct\t1\t0x00000200\n");
    // The installed 2.1 is older than 2.5 and also below the lowest version 2.2, hence the failure
    // with 0x8000.
    r = tessaly(database, {"check", "Travun", "Viewer", "--version", "2.5", "--lower", "2.2", "--language", "ja",
                           "--region", "JP"});
    EXPECT_EQ(r.output, "ChkLanguageRelatedProduct\t1\t0x00000002\nChkVersionProduct\t0\t0x00008000\n");

    EXPECT_EQ(tessaly(database, {"remove", "Travun", "Viewer"}).status, 1); // not in the empty locale
    EXPECT_EQ(tessaly(database, {"remove", "Travun", "Viewer", "--language", "ja", "--region", "JP"}).status, 0);
    EXPECT_EQ(tessaly(database, {"remove", "Travun", "Suite", "--any-locale"}).status, 0);
    EXPECT_EQ(listing(database), std::vector<std::string>{});
    // Removing the last product leaves the file in place, still private.
    EXPECT_EQ(modeOf(database), 0600u);
}

TEST_F(TessalyRegistry, ToolRefusesBadInput) {
    // Commands that are wrong in themselves: missing or extra words, unknown names, and values too
    // long for their field, such as the five characters of "2.1.3" where four fit. They end with
    // status 2.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"add", "Travun"},
        {"add", "Travun", "Viewer", "2.1.3"},
        {"add", "Travun", "Viewer", "--language", "japanese"},
        {"add", "Travun", "Viewer", "--flags", "shiny"},
        {"add", "Travun", "Viewer", "--creator", "TOOLONG"},
        {"remove", "Travun"},
        {"list", "extra"},
    };
    for (const auto &args : usage) {
        SCOPED_TRACE(args.empty() ? "(nothing)" : args[0] + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_EQ(tessaly(database, args).status, 2);
    }
    // A well-formed command that the registry turns down, here for a name outside ASCII, ends with
    // 1 and not 2.
    EXPECT_EQ(tessaly(database, {"add", "Travun", "Bild\xC3\xA4"}).status, 1);
    writeFile(database, "not a database, not at all, not even close to one...");
    RunResult r = tessaly(database, {"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("tessaly: list:"), std::string::npos) << r.output;
}

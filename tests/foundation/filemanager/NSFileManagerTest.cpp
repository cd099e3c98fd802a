// The file manager's copy, remove and attribute operations.
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <Carbon/Files.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xtest;

namespace {

// For paths and texts that are valid UTF-8; names with other bytes are made with
// stringWithFileSystemRepresentation below.
NSString *S(const std::string &s) { return NSString::stringWithUTF8(s); }

// A handler that records what the file manager tells it.
class Recorder : public NSObject {
    X_OBJECT(Recorder, NSObject)
  public:
    struct Told {
        std::string path;
        bool existed; // whether the item was already there when it was reported
    };
    std::vector<Told> told;
    // One map for each error reported, holding the info dictionary's keys and values as text.
    std::vector<std::map<std::string, std::string>> errors;
    // The answer given after an error: true lets the copy go on with the next item.
    bool proceed = false;
    // Runs inside the report, which lets a test change the file system at a known point of the
    // walk.
    std::function<void(const std::string &)> onWillProcess;

    void willProcess(NSFileManager *, NSString *path) {
        std::string p = path ? path->fileSystemPath() : "(nil)";
        // Existence is noted before the hook runs, so the hook's own changes do not show in it.
        told.push_back({p, exists(p)});
        if (onWillProcess) onWillProcess(p);
    }
    BOOL shouldProceed(NSFileManager *, NSDictionary *info) {
        std::map<std::string, std::string> e;
        // Both keys and values are cast to strings, so this handler expects an info dictionary
        // made of strings only.
        for (const auto &entry : *info)
            e[XCast<NSString>(entry.keyObject())->utf8()] = XCast<NSString>(entry.valueObject())->utf8();
        errors.push_back(e);
        return proceed ? YES : NO;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto &t : told)
            p.push_back(t.path);
        return p;
    }

  protected:
    // A protected destructor keeps instances off the stack and from being deleted directly; the
    // tests hold them through rt::Owned.
    ~Recorder() override = default;
};

// Binds the member functions to the selectors under which the file manager calls a handler. A
// changed selector here would leave the recorder without reports.
X_IMPLEMENT_CLASS(Recorder, NSObject, X_METHOD("fileManager:willProcessPath:", &Recorder::willProcess),
                  X_METHOD("fileManager:shouldProceedAfterError:", &Recorder::shouldProceed))

// A handler that, like the installer's permission handler, asks the file
// manager about the item reported the time before, once the next one is
// reported: whether it is there, its attributes, and a change of its mode.
class Asker : public NSObject {
    X_OBJECT(Asker, NSObject)
  public:
    struct Answer {
        std::string path;
        bool exists;
        ino_t inode; // of the attributes' item, 0 without attributes
        bool isLink; // as the attributes say
        bool changed;
    };
    std::vector<Answer> answers;
    // Covers both ways of asking: with the string kept from the report, or with a new one made
    // from the same bytes.
    bool freshStrings = false; // asks with an equal string of its own

    void willProcess(NSFileManager *manager, NSString *path) {
        // An item is reported before it is made, so a question about it has to wait for the next
        // report. The first report therefore gives no answer, and the last item reported is not
        // asked about: n reports give n - 1 answers.
        if (last) {
            NSString *asked = freshStrings ? NSString::stringWithFileSystemPath(last->fileSystemPath()) : last.get();
            // The existence question follows links, while the attributes below are asked for with
            // NO and describe the link itself.
            Answer a{asked->fileSystemPath(), manager->fileExistsAtPath(asked) == YES, 0, false, false};
            NSDictionary *attributes = manager->fileAttributesAtPath(asked, NO);
            if (attributes) {
                a.inode = XCast<NSNumber>(attributes->objectForKey(NSFileSystemFileNumber))->unsignedLongLongValue();
                a.isLink =
                    XCast<NSString>(attributes->objectForKey(NSFileType))->isEqualToString(NSFileTypeSymbolicLink);
            }
            // Done for links as well, where the call must succeed without changing what the link
            // points at.
            a.changed =
                manager->changeFileAttributes(
                    NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(0700), NSFilePosixPermissions),
                    asked) == YES;
            answers.push_back(a);
        }
        // Kept beyond this call, since the question about this path is asked during the next one.
        last = path ? rt::copyAs<NSString>(path) : nullptr;
    }

  protected:
    ~Asker() override = default;

  private:
    rt::Owned<NSString *> last;
};

X_IMPLEMENT_CLASS(Asker, NSObject, X_METHOD("fileManager:willProcessPath:", &Asker::willProcess))

class FileManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { fm = NSFileManager::defaultManager(); }
    // Declared first and so destroyed last: autoreleased strings and dictionaries stay valid until
    // the other members are gone.
    rt::AutoreleasePool pool;
    TempDir tmp;
    NSFileManager *fm = nullptr;
    // gtest builds a new fixture for each test, so every test starts with an empty recorder that
    // answers NO after an error.
    rt::Owned<Recorder *> recorder{Recorder::alloc()};

    // src/ a.txt (0640), b/ (0750) with c.sh (0755), empty/ (0700), link ->
    // b/c.sh, dangling -> nowhere, locked/ (0555) with inside.txt (0444).
    std::string makeTree() {
        // EXPECT is used here because the ASSERT macros need a function that returns void. The
        // tree has nine items counting src itself, a number that later tests rely on.
        std::string src = tmp / "src";
        makeFolder(src, 0755);
        writeFile(src + "/a.txt", "alpha", 0640);
        makeFolder(src + "/b", 0750);
        writeFile(src + "/b/c.sh", "#!/bin/sh\n", 0755);
        makeFolder(src + "/empty", 0700);
        EXPECT_EQ(::symlink("b/c.sh", (src + "/link").c_str()), 0);
        EXPECT_EQ(::symlink("/nowhere/at/all", (src + "/dangling").c_str()), 0);
        makeFolder(src + "/locked", 0755);
        writeFile(src + "/locked/inside.txt", "in", 0444);
        // Closed only after inside.txt exists, since an ordinary user cannot create a file in a
        // 0555 folder.
        EXPECT_EQ(::chmod((src + "/locked").c_str(), 0555), 0);
        // Set after the file was written, because writing would move the time again. The 500
        // nanoseconds reveal a copy that keeps times only to the second or microsecond.
        struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
        EXPECT_EQ(::utimensat(AT_FDCWD, (src + "/a.txt").c_str(), times, 0), 0);
        return src;
    }
};

// The copy of locked/ must end up 0555 yet still contain its file, so a copy by an ordinary user
// has to fill the folder before giving it its final mode.
TEST_F(FileManagerTest, CopiesATreeWithLinksModesAndTimes) {
    std::string src = makeTree(), dst = tmp / "dst";
    ASSERT_TRUE(fm->copyPath(S(src), S(dst), nullptr));

    EXPECT_EQ(namesIn(dst), namesIn(src));
    EXPECT_EQ(readFile(dst + "/a.txt"), "alpha");
    EXPECT_EQ(readFile(dst + "/b/c.sh"), "#!/bin/sh\n");
    EXPECT_EQ(readFile(dst + "/locked/inside.txt"), "in");
    EXPECT_TRUE(fm->contentsEqualAtPath(S(src), S(dst)));
    // Modes as in the source, read-only folders included.
    for (const char *item : {"", "/a.txt", "/b", "/b/c.sh", "/empty", "/locked", "/locked/inside.txt"})
        EXPECT_EQ(modeOf(dst + item), modeOf(src + item)) << item;
    // Links stay links with the same text, dangling or not.
    char target[256] = {};
    // readlink does not terminate the text; the zeroed buffer and the byte held back do.
    ASSERT_GT(::readlink((dst + "/link").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "b/c.sh");
    EXPECT_TRUE(exists(dst + "/dangling"));
    // Read as text, since a dangling link has no target that could be opened.
    EXPECT_STREQ(fm->pathContentOfSymbolicLinkAtPath(S(dst + "/dangling"))->UTF8String(), "/nowhere/at/all");
    struct stat st;
    ASSERT_EQ(::stat((dst + "/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // Rounding to microseconds would turn 500 into 0.
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
}

TEST_F(FileManagerTest, ModesSurviveTheCreationMaskAndSetIDBits) {
    makeFolder(tmp / "m");
    writeFile(tmp / "m/shared", "s", 0666);
    writeFile(tmp / "m/setuid", "u", 04755);
    writeFile(tmp / "m/setgid", "g", 02750);
    // A mask of 077 would cut 0666 down to 0600 at creation, so the right modes show that the copy
    // sets them explicitly. The mask belongs to the whole process and is restored before the first
    // assertion, which could otherwise leave the test with it still in force.
    mode_t old = ::umask(077);
    BOOL copied = fm->copyPath(S(tmp / "m"), S(tmp / "m2"), nullptr);
    ::umask(old);
    ASSERT_TRUE(copied);
    EXPECT_EQ(modeOf(tmp / "m2/shared"), 0666u);
    EXPECT_EQ(modeOf(tmp / "m2/setuid"), 04755u);
    EXPECT_EQ(modeOf(tmp / "m2/setgid"), 02750u);
    EXPECT_EQ(modeOf(tmp / "m2"), modeOf(tmp / "m"));
}

TEST_F(FileManagerTest, TellsEachDestinationBeforeItIsMade) {
    std::string src = makeTree(), dst = tmp / "dst";
    ASSERT_TRUE(fm->copyPath(S(src), S(dst), recorder.get()));
    // The walk goes depth first, a folder before its contents, with siblings in sorted order. The
    // list is therefore exact and not just a set.
    std::vector<std::string> expected = {dst,
                                         dst + "/a.txt",
                                         dst + "/b",
                                         dst + "/b/c.sh",
                                         dst + "/dangling",
                                         dst + "/empty",
                                         dst + "/link",
                                         dst + "/locked",
                                         dst + "/locked/inside.txt"};
    EXPECT_EQ(recorder->paths(), expected);
    // Recorded at the moment of each report; by now all of these items exist.
    for (const auto &t : recorder->told)
        EXPECT_FALSE(t.existed) << t.path;
    EXPECT_TRUE(recorder->errors.empty());
}

TEST_F(FileManagerTest, HandlerChangesToAFolderSurviveTheCopy) {
    // A handler that changes the folder's mode as soon as the next item is
    // reported (as the installer's permission handler does) is not undone
    // when the folder's contents are done.
    std::string src = makeTree(), dst = tmp / "dst";
    recorder->onWillProcess = [&](const std::string &p) {
        // The report of inside.txt is the first one after locked/ was made, and that of a.txt the
        // first after dst.
        if (p == dst + "/locked/inside.txt") ::chmod((dst + "/locked").c_str(), 0711);
        if (p == dst + "/a.txt") ::chmod(dst.c_str(), 0701);
    };
    ASSERT_TRUE(fm->copyPath(S(src), S(dst), recorder.get()));
    // Putting the source's modes back at the end would give 0755 here and 0555 for locked/.
    EXPECT_EQ(modeOf(dst), 0701u);
    EXPECT_EQ(modeOf(dst + "/locked"), 0711u);
}

// The handler's questions about the items it heard of are answered about
// those very items: after a walk back up from a folder deeper than the
// descriptors the copy keeps open, and for items of the same name in other
// folders, whether it asks with the string it was given or an equal one.
TEST_F(FileManagerTest, HandlerQuestionsDuringACopyAreAboutTheCopiedItems) {
    std::string src = makeTree();
    std::string deep = src + "/deep";
    // Makes src/deep and 39 folders named d below it; the call after the loop adds the fortieth d,
    // which holds a c.sh with the same name as the one in b/.
    for (int i = 0; i < 40; ++i) {
        makeFolder(deep, 0755);
        deep += "/d";
    }
    makeFolder(deep, 0755);
    writeFile(deep + "/c.sh", "bottom", 0644);
    writeFile(src + "/x", "top", 0644);
    for (bool fresh : {false, true}) {
        SCOPED_TRACE(fresh);
        std::string dst = tmp / (fresh ? "fresh" : "same");
        rt::Owned<Asker *> asker(Asker::alloc());
        asker->freshStrings = fresh;
        ASSERT_TRUE(fm->copyPath(S(src), S(dst), asker.get()));
        // The tree adds 43 items to makeTree's nine: 41 folders, the bottom c.sh and x. That makes
        // 52 reports, and since x comes last and is not asked about, 51 answers.
        ASSERT_EQ(asker->answers.size(), 9u + 42u);
        for (const auto &a : asker->answers) {
            SCOPED_TRACE(a.path);
            struct stat st;
            ASSERT_EQ(::lstat(a.path.c_str(), &st), 0);
            // The same inode shows that the answer was about this very item and not about another
            // of the same name.
            EXPECT_EQ(a.inode, st.st_ino);
            EXPECT_EQ(a.isLink, S_ISLNK(st.st_mode));
            // A dangling link is not there for the question that follows links.
            EXPECT_EQ(a.exists, a.path != dst + "/dangling");
            EXPECT_TRUE(a.changed);
            // Linux shows a link's mode as 0777 whatever was asked for, so only other items can
            // show the change. For folders, 0700 also means that the copy did not put the source's
            // mode back later.
            if (!S_ISLNK(st.st_mode)) {
                EXPECT_EQ(st.st_mode & 07777, 0700u);
            }
        }
        // The bottom file was asked about when the walk was back at the top.
        const std::string bottom = dst + deep.substr(src.size()) + "/c.sh";
        // Sorted after deep/ come empty, link, locked, locked/inside.txt and x. The bottom file is
        // asked about when empty is reported, and four more answers follow, which puts it fifth
        // from the end.
        EXPECT_EQ(asker->answers[asker->answers.size() - 5].path, bottom);
    }
}

TEST_F(FileManagerTest, ExistingDestinationFailsAtOnce) {
    std::string src = makeTree(), dst = tmp / "dst";
    writeFile(dst, "old");
    EXPECT_FALSE(fm->copyPath(S(src), S(dst), recorder.get()));
    EXPECT_EQ(readFile(dst), "old");
    // The refusal comes before the first report, so the handler hears of no item.
    EXPECT_TRUE(recorder->told.empty());
    // A dangling link is there too.
    std::string link = tmp / "link";
    // A check that follows links would call this destination free, so it has to look at the link
    // itself.
    ASSERT_EQ(::symlink("/nowhere", link.c_str()), 0);
    EXPECT_FALSE(fm->copyPath(S(src + "/a.txt"), S(link), nullptr));
}

TEST_F(FileManagerTest, VanishingSourceIsReportedAndStopsUnlessTheHandlerGoesOn) {
    struct Case {
        bool proceed;
        bool result;
        bool laterItemCopied;
    };
    // With a handler that goes on, the copy counts as a success although item 2 is missing from
    // it.
    for (Case c : {Case{false, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(c.proceed ? "handler goes on" : "handler stops");
        std::string src = tmp / "vsrc", dst = tmp / "vdst";
        // Both rounds use the same paths, so what the round before left must go first.
        removeAll(src);
        removeAll(dst);
        makeFolder(src);
        writeFile(src + "/1", "one");
        writeFile(src + "/2", "two");
        writeFile(src + "/3", "three");
        rt::Owned<Recorder *> r(Recorder::alloc());
        r->proceed = c.proceed;
        // The folder was listed already when item 1 is reached; item 2 goes.
        r->onWillProcess = [&](const std::string &p) {
            // Item 1 is reported before item 2 is reached, which makes the loss happen at the same
            // point in each run.
            if (p == dst + "/1") ::unlink((src + "/2").c_str());
        };
        EXPECT_EQ(fm->copyPath(S(src), S(dst), r.get()), c.result ? YES : NO);
        ASSERT_EQ(r->errors.size(), 1u);
        EXPECT_EQ(r->errors[0]["Path"], src + "/2");
        EXPECT_EQ(r->errors[0]["ToPath"], dst + "/2");
        // The text strerror gives for ENOENT, passed on as a string.
        EXPECT_EQ(r->errors[0]["Error"], "No such file or directory");
        EXPECT_EQ(readFile(dst + "/1"), "one");
        EXPECT_FALSE(exists(dst + "/2"));
        // The only item that differs between the rounds: 3 comes after the error, 1 was done
        // before it.
        EXPECT_EQ(exists(dst + "/3"), c.laterItemCopied);
    }
}

TEST_F(FileManagerTest, MissingSourceOrFolderFails) {
    EXPECT_FALSE(fm->copyPath(S(tmp / "none"), S(tmp / "dst"), recorder.get()));
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_EQ(recorder->errors[0]["Path"], tmp / "none");
    // Going on after an error does not make a copy that was never made succeed.
    recorder->proceed = true;
    // Compare the vanishing item above: there the top folder had been made, here the top item
    // itself is missing, and proceeding cannot turn that into success.
    EXPECT_FALSE(fm->copyPath(S(tmp / "none"), S(tmp / "dst"), recorder.get()));
    writeFile(tmp / "f", "x");
    // The copy does not create missing parent folders of the destination.
    EXPECT_FALSE(fm->copyPath(S(tmp / "f"), S(tmp / "no/such/folder/f"), recorder.get()));
    EXPECT_FALSE(exists(tmp / "dst"));
}

// Copied naively, the folder would take in its own growing copy. The refusal must leave nothing
// behind and reach the handler as one error.
TEST_F(FileManagerTest, FolderIntoItselfIsRefused) {
    std::string src = makeTree();
    EXPECT_FALSE(fm->copyPath(S(src), S(src + "/b/again"), recorder.get()));
    EXPECT_FALSE(exists(src + "/b/again"));
    EXPECT_EQ(recorder->errors.size(), 1u);
}

TEST_F(FileManagerTest, LargeFilesAcrossFileSystems) {
    // 24 MiB of noise, copied within one file system and, where /dev/shm is
    // another one, across (where the kernel may refuse to copy by itself).
    std::string data(24u << 20, '\0');
    // A fixed seed gives the same bytes in each run. The size, 25165824 bytes, is a multiple of 8,
    // so the loop fills the buffer to its end.
    std::mt19937_64 random(7);
    for (size_t i = 0; i + 8 <= data.size(); i += 8) {
        uint64_t v = random();
        std::memcpy(&data[i], &v, 8);
    }
    writeFile(tmp / "big", data, 0600);
    ASSERT_TRUE(fm->copyPath(S(tmp / "big"), S(tmp / "big.copy"), nullptr));
    // Compared inside EXPECT_TRUE so that a failure does not print both 24 MiB strings.
    EXPECT_TRUE(readFile(tmp / "big.copy") == data);
    EXPECT_EQ(modeOf(tmp / "big.copy"), 0600u);
    struct stat shm, here;
    // Different device numbers mean different file systems; without a second, writable one this
    // part is left out.
    if (::stat("/dev/shm", &shm) == 0 && ::stat(tmp.path().c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
        ::access("/dev/shm", W_OK) == 0) {
        // The process number keeps runs at the same time apart. This file lies outside the
        // temporary folder, so the test unlinks it itself.
        std::string other = "/dev/shm/fileactions-test-" + std::to_string(::getpid());
        ASSERT_TRUE(fm->copyPath(S(tmp / "big"), S(other), nullptr));
        EXPECT_TRUE(readFile(other) == data);
        ASSERT_TRUE(fm->copyPath(S(other), S(tmp / "big.back"), nullptr));
        EXPECT_TRUE(readFile(tmp / "big.back") == data);
        ::unlink(other.c_str());
    }
}

TEST_F(FileManagerTest, RemovesATreeWithoutFollowingLinks) {
    std::string outside = tmp / "outside";
    makeFolder(outside);
    writeFile(outside + "/keep", "keep");
    std::string tree = makeTree();
    // Following this link would delete outside/keep, which is checked after the removal.
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/to-outside").c_str()), 0);
    ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0755), 0); // its owner may empty it
    ASSERT_TRUE(fm->removeFileAtPath(S(tree), recorder.get()));
    EXPECT_FALSE(exists(tree));
    EXPECT_EQ(readFile(outside + "/keep"), "keep");
    ASSERT_FALSE(recorder->told.empty());
    // The folder is reported ahead of its contents, although it can only be removed after them.
    EXPECT_EQ(recorder->told.front().path, tree);
    EXPECT_EQ(recorder->told.size(), 10u); // the folder and its nine items
    // A link itself.
    ASSERT_EQ(::symlink(outside.c_str(), (tmp / "l").c_str()), 0);
    EXPECT_TRUE(fm->removeFileAtPath(S(tmp / "l"), nullptr));
    EXPECT_TRUE(exists(outside + "/keep"));
    // The link went in the call before, so a second removal finds nothing and fails.
    EXPECT_FALSE(fm->removeFileAtPath(S(tmp / "l"), nullptr));
}

TEST_F(FileManagerTest, AttributesOfAnItemOrWhatItPointsAt) {
    writeFile(tmp / "f", "12345", 0640);
    // The relative target is resolved from the link's own folder, so it names tmp/f.
    ASSERT_EQ(::symlink("f", (tmp / "l").c_str()), 0);
    // The last argument decides whether a final link is followed: NO describes l, YES describes f.
    NSDictionary *link = fm->fileAttributesAtPath(S(tmp / "l"), NO);
    NSDictionary *file = fm->fileAttributesAtPath(S(tmp / "l"), YES);
    ASSERT_TRUE(link && file);
    EXPECT_TRUE(XCast<NSString>(link->objectForKey(NSFileType))->isEqualToString(NSFileTypeSymbolicLink));
    EXPECT_TRUE(XCast<NSString>(file->objectForKey(NSFileType))->isEqualToString(NSFileTypeRegular));
    EXPECT_EQ(XCast<NSNumber>(file->objectForKey(NSFileSize))->unsignedLongLongValue(), 5u);
    EXPECT_EQ(XCast<NSNumber>(file->objectForKey(NSFilePosixPermissions))->unsignedLongValue(), 0640u);
    EXPECT_TRUE(file->objectForKey(NSFileOwnerAccountName));
    EXPECT_TRUE(file->objectForKey(NSFileGroupOwnerAccountName));
    EXPECT_TRUE(file->objectForKey(NSFileModificationDate));
    // This call has no such argument and describes the link itself.
    NSDictionary *item = fm->attributesOfItemAtPath(S(tmp / "l"), nullptr);
    ASSERT_TRUE(item);
    EXPECT_TRUE(XCast<NSString>(item->objectForKey(NSFileType))->isEqualToString(NSFileTypeSymbolicLink));
    // A missing item gives no dictionary at all rather than an empty one.
    EXPECT_FALSE(fm->fileAttributesAtPath(S(tmp / "none"), NO));
}

TEST_F(FileManagerTest, ChangingAttributesNeverFollowsALink) {
    writeFile(tmp / "f", "x", 0600);
    ASSERT_EQ(::symlink("f", (tmp / "l").c_str()), 0);
    // Asking for the owner and group the file already has lets the test run without root.
    NSDictionary *mine = fm->fileAttributesAtPath(S(tmp / "f"), NO);
    // Each value comes before its key, and nullptr ends the list.
    NSDictionary *change = NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithUnsignedLong(0777), NSFilePosixPermissions, mine->objectForKey(NSFileOwnerAccountName),
        NSFileOwnerAccountName, mine->objectForKey(NSFileGroupOwnerAccountName), NSFileGroupOwnerAccountName, nullptr);
    // The call succeeds for a link, yet the mode must not pass through to the file, which stays
    // 0600.
    EXPECT_TRUE(fm->changeFileAttributes(change, S(tmp / "l")));
    EXPECT_EQ(modeOf(tmp / "f"), 0600u);
    // On the file itself the mode is set.
    EXPECT_TRUE(fm->changeFileAttributes(change, S(tmp / "f")));
    EXPECT_EQ(modeOf(tmp / "f"), 0777u);
    // Set-id bits survive an unchanged owner.
    NSDictionary *setuid = NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithUnsignedLong(04755), NSFilePosixPermissions, mine->objectForKey(NSFileOwnerAccountName),
        NSFileOwnerAccountName, nullptr);
    // On Linux a change of owner can clear the set-id bits even when the owner stays the same, so
    // 04755 must still hold after both attributes are applied.
    EXPECT_TRUE(fm->changeFileAttributes(setuid, S(tmp / "f")));
    EXPECT_EQ(modeOf(tmp / "f"), 04755u);
    // An owner without an account fails; a missing item fails.
    NSDictionary *nobody = NSDictionary::dictionaryWithObject(S("no-such-user-fileactions"), NSFileOwnerAccountName);
    // The name must be looked up in the account database; when that finds nothing, the call
    // reports failure.
    EXPECT_FALSE(fm->changeFileAttributes(nobody, S(tmp / "f")));
    EXPECT_FALSE(fm->changeFileAttributes(change, S(tmp / "none")));
}

TEST_F(FileManagerTest, ChangingTheOwnerOfALinkLeavesItsTarget) {
    if (!isRoot()) GTEST_SKIP() << "changing owners needs root";
    writeFile(tmp / "f", "x", 0600);
    ASSERT_EQ(::symlink("f", (tmp / "l").c_str()), 0);
    // Numeric IDs need no account lookup, so it does not matter whether 65534 has a name here.
    NSDictionary *change = NSDictionary::dictionaryWithObjectsAndKeys(
        NSNumber::numberWithUnsignedLong(65534), NSFileOwnerAccountID, NSNumber::numberWithUnsignedLong(65534),
        NSFileGroupOwnerAccountID, nullptr);
    EXPECT_TRUE(fm->changeFileAttributes(change, S(tmp / "l")));
    struct stat link, file;
    // lstat reads the link's own owner and stat the target's. The file was created by root, so its
    // owner must still be 0.
    ASSERT_EQ(::lstat((tmp / "l").c_str(), &link), 0);
    ASSERT_EQ(::stat((tmp / "f").c_str(), &file), 0);
    EXPECT_EQ(link.st_uid, 65534u);
    EXPECT_EQ(file.st_uid, 0u);
}

TEST_F(FileManagerTest, ExchangeMoveAndFolders) {
    makeFolder(tmp / "a");
    writeFile(tmp / "a/inside", "A");
    writeFile(tmp / "b", "B");
    // A folder and a file trade names, so afterwards a is the file and b the folder.
    ASSERT_TRUE(fm->exchangeItemAtPath(S(tmp / "a"), S(tmp / "b")));
    EXPECT_EQ(readFile(tmp / "a"), "B");
    EXPECT_EQ(readFile(tmp / "b/inside"), "A");
    // Both items must exist for an exchange.
    EXPECT_FALSE(fm->exchangeItemAtPath(S(tmp / "a"), S(tmp / "none")));

    EXPECT_TRUE(fm->movePath(S(tmp / "b"), S(tmp / "c"), nullptr));
    EXPECT_EQ(readFile(tmp / "c/inside"), "A");
    EXPECT_FALSE(fm->movePath(S(tmp / "a"), S(tmp / "c"), nullptr)); // the destination exists

    // YES creates the missing parents x and x/y as well.
    EXPECT_TRUE(fm->createDirectoryAtPath(S(tmp / "x/y/z"), YES, nullptr, nullptr));
    BOOL isFolder = NO;
    EXPECT_TRUE(fm->fileExistsAtPath(S(tmp / "x/y/z"), &isFolder));
    EXPECT_TRUE(isFolder);
    // The form without that argument fails when the folder is already there.
    EXPECT_FALSE(fm->createDirectoryAtPath(S(tmp / "x/y/z"), nullptr));
    NSArray *names = fm->directoryContentsAtPath(S(tmp.path()));
    ASSERT_TRUE(names);
    EXPECT_EQ(names->count(), 3u); // a, c, x
    // y and y/z; x itself is not counted.
    EXPECT_EQ(fm->subpathsAtPath(S(tmp / "x"))->count(), 2u);
}

} // namespace

// Names that are not UTF-8 reach the file manager's callers as strings and
// come back as the same bytes: listing, existence, attributes, copying and
// the handler's paths, and file references made from those strings.
TEST_F(FileManagerTest, NamesThatAreNotUTF8TravelWhole) {
    // The byte FF does not occur in UTF-8, and E9 and C3 start sequences that the bytes after them
    // do not continue; only the last name below is valid. Each escape is followed by a character
    // that is not a hex digit, because a hex escape takes in all the hex digits after it.
    const std::string src = tmp / "src\xFF", dst = tmp / "dst";
    makeFolder(src, 0755);
    writeFile(src + "/cl\xE9.pem", "key", 0644);
    makeFolder(src + "/\xC3 sub", 0755);
    writeFile(src + "/\xC3 sub/caf\xC3\xA9", "ok", 0644);
    // Built from the raw bytes, as S() expects UTF-8.
    NSString *source = fm->stringWithFileSystemRepresentation(src.data(), src.size());
    EXPECT_EQ(std::string(fm->fileSystemRepresentationWithPath(source)), src);

    NSArray *names = fm->directoryContentsAtPath(source);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(names->count(), 2u);
    for (id item : *names) {
        // Joining a listed name to the folder must keep the odd bytes of both, or none of the
        // lookups below would find the item.
        NSString *path = source->stringByAppendingPathComponent(XCast<NSString>(item));
        SCOPED_TRACE(path->fileSystemPath());
        EXPECT_TRUE(fm->fileExistsAtPath(path));
        EXPECT_NE(fm->fileAttributesAtPath(path, NO), nullptr);
        NSDictionary *change = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithUnsignedLong(0700),
                                                                          NSFilePosixPermissions, nullptr);
        EXPECT_TRUE(fm->changeFileAttributes(change, path));
        EXPECT_EQ(modeOf(path->fileSystemPath()), 0700u);

        FSRef ref;
        // A path goes to a reference and back, and has to return byte for byte.
        ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path->fileSystemRepresentation()), &ref, nullptr),
                  noErr);
        UInt8 back[1024];
        ASSERT_EQ(FSRefMakePath(&ref, back, sizeof back), noErr);
        EXPECT_EQ(reinterpret_cast<const char *>(back), path->fileSystemPath());
        // The catalog's name of the item finds it again.
        HFSUniStr255 name;
        FSRef parent, again;
        // Fetches the item's UTF-16 name and its parent folder. Together these must lead to the
        // same item again, although the name's bytes have no regular UTF-16 form.
        ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, &parent), noErr);
        EXPECT_TRUE(NSString::stringWithCharacters(name.unicode, name.length)->isEqualToString(XCast<NSString>(item)));
        ASSERT_EQ(FSMakeFSRefUnicode(&parent, name.length, name.unicode, kTextEncodingUnknown, &again), noErr);
        EXPECT_EQ(FSCompareFSRefs(&ref, &again), noErr);
    }

    ASSERT_TRUE(fm->copyPath(source, S(dst), recorder.get()));
    // Bytes are compared as unsigned values: 'c' is 63 hex and sorts before C3.
    const std::vector<std::string> expected = {dst, dst + "/cl\xE9.pem", dst + "/\xC3 sub",
                                               dst + "/\xC3 sub/caf\xC3\xA9"};
    EXPECT_EQ(recorder->paths(), expected);
    // Looked up by the recorded bytes, so a path altered on its way to the handler would not be
    // found.
    for (const auto &told : recorder->told)
        EXPECT_TRUE(exists(told.path)) << told.path;
    EXPECT_EQ(readFile(dst + "/cl\xE9.pem"), "key");
}

// Copying and removing a tree uses a bounded number of descriptors whatever
// its depth, and items beyond PATH_MAX are reached for their attributes.
TEST_F(FileManagerTest, DeepTreesWithFewDescriptors) {
    const int depth = 400;
    std::string deepPath = tmp / "deep";
    makeFolder(deepPath, 0755);
    // Built step by step from one folder descriptor to the next, because the full path grows
    // beyond what a single call accepts.
    int fd = ::open(deepPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        const std::string name = "folder-number-" + std::to_string(i);
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0750), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deepPath += "/" + name;
    }
    ::close(fd);
    // Each level adds 15 characters and its number's digits: 400 levels give 6000 + 1090 = 7090,
    // well over Linux's PATH_MAX of 4096.
    ASSERT_GT(deepPath.size(), size_t(PATH_MAX));

    struct rlimit saved, low;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    low = saved;
    // One open descriptor for each of the 400 levels would exceed 128. Only the soft limit is
    // lowered, so it can be raised again without privileges.
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Results are collected here and checked after the limit is restored, since a failing ASSERT
    // would return at once and leave the low limit to later tests.
    const BOOL copied = fm->copyPath(S(tmp / "deep"), S(tmp / "copy"), recorder.get());
    // Swaps the leading tmp/deep for tmp/copy and keeps the rest of the path.
    const std::string copyPath = tmp / "copy" + deepPath.substr((tmp / "deep").size());
    NSString *bottom = S(copyPath);
    const BOOL seen = fm->fileExistsAtPath(bottom);
    NSDictionary *attributes = fm->fileAttributesAtPath(bottom, NO);
    const BOOL changed = fm->changeFileAttributes(
        NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(0700), NSFilePosixPermissions), bottom);
    NSDictionary *after = fm->fileAttributesAtPath(bottom, NO);
    const BOOL removedCopy = fm->removeFileAtPath(S(tmp / "copy"), nullptr);
    const BOOL removedSource = fm->removeFileAtPath(S(tmp / "deep"), nullptr);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(copied);
    // The 400 nested folders and the top one.
    EXPECT_EQ(recorder->told.size(), size_t(depth) + 1);
    EXPECT_TRUE(recorder->errors.empty());
    EXPECT_TRUE(seen);
    ASSERT_NE(attributes, nullptr);
    // Read before the change, so this is the mode copied from the source; the value after it shows
    // the change took effect.
    EXPECT_EQ(XCast<NSNumber>(attributes->objectForKey(NSFilePosixPermissions))->unsignedLongValue(), 0750u);
    EXPECT_TRUE(changed);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(XCast<NSNumber>(after->objectForKey(NSFilePosixPermissions))->unsignedLongValue(), 0700u);
    EXPECT_TRUE(removedCopy);
    EXPECT_TRUE(removedSource);
    // A folder can only be removed when empty, so a missing top means that all levels below it
    // went too.
    EXPECT_FALSE(exists(tmp / "copy"));
    EXPECT_FALSE(exists(tmp / "deep"));
}

// On a kernel without fchmodat2 (here: the call refused with ENOSYS by a
// seccomp filter in a child process) modes are still changed, through the
// older calls, and links are still left alone.
TEST_F(FileManagerTest, ModesChangeWithoutFchmodat2) {
    writeFile(tmp / "file", "x", 0600);
    ASSERT_EQ(::symlink("file", (tmp / "link").c_str()), 0);
    // A seccomp filter cannot be taken off again, so it is put on in a child and ends with it.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Loads the system call's number and compares it with 452. On a match the jump goes 0
        // ahead, to the line that returns ENOSYS; otherwise 1 ahead, to the line that allows the
        // call.
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 452, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        // Without privileges the kernel takes a filter only after no_new_privs is set. Status 3
        // tells the parent that filters cannot be used.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(3);
        // Proves that the filter is in force before relying on it; otherwise the test could pass
        // through the newer call.
        if (::syscall(452, AT_FDCWD, (tmp / "file").c_str(), 0644, 0) == 0 || errno != ENOSYS) ::_exit(4);
        NSFileManager *manager = NSFileManager::defaultManager();
        auto change = [&](const std::string &path, unsigned long mode) {
            return manager->changeFileAttributes(
                NSDictionary::dictionaryWithObject(NSNumber::numberWithUnsignedLong(mode), NSFilePosixPermissions),
                NSString::stringWithUTF8(path));
        };
        // The link comes last, so a mode that passed through it would leave the file at 0777
        // instead of 0604. The child then leaves by _exit, which skips the fixture's destructors;
        // they would delete the folder the parent still checks.
        const bool ok = change(tmp / "file", 0640) && change(tmp / "file", 0604) && change(tmp / "link", 0777);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // Only status 3 skips the test; 1, a failed change, and 4, a filter without effect, fail
    // below.
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "seccomp filters are not offered here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read by the parent from the file itself, so the test does not depend on the return values
    // alone.
    EXPECT_EQ(modeOf(tmp / "file"), 0604u);
}

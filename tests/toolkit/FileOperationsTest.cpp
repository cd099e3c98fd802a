// The hierarchy walk, fork copies, Mach-O detection, label colours, sizes,
// and the path-string file-manager categories.
#include "Support.h"

#include <Toolkit/XFSOperations.h>
#include <Toolkit/XFileManager.h>
#include <Toolkit/XMutableStringPathUtilities.h>
#include <Toolkit/XStringFileManager.h>
#include <Toolkit/XStringFiles.h>
#include <Toolkit/XStringFinder.h>
#include <Toolkit/XStringPathAnalyze.h>
#include <Toolkit/XStringPathUtilities.h>

#include <Carbon/XForkStore.h>
#include <Foundation/NSArray.h>
#include <Runtime/NSAutoreleasePool.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tktest::readFile;
using tktest::Scratch;
using tktest::writeFile;

namespace {

// Runs the file operations on real files in scratch folders and compares their answers with what
// the disk holds afterwards, with weight on failures that must leave an existing destination as it
// was. refOf and pathOf convert between path strings and FSRefs, so expectations can be written as
// paths. For the hierarchy walks, record is the callback and a Walk is its user pointer: the Walk
// carries the instructions in and the list of visits out. The tests for a full device and for an
// unreadable source depend on the user's rights and skip themselves where these do not fit.
FSRef refOf(const std::string &path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
}

// Answers an empty string when the ref has no path, so a bad ref shows up as a failed comparison
// in the calling test.
std::string pathOf(const FSRef &ref) {
    UInt8 buffer[4096];
    return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? std::string(reinterpret_cast<char *>(buffer)) : "";
}

NSString *ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }

// One callback call: the item's path relative to the walk's root, with "." for the root itself,
// and the depth the walk reported.
struct Visit {
    std::string name;
    UInt32 depth;
};

// The root must be spelled the way pathOf spells it, because record compares and cuts the two as
// plain strings. Left at their defaults, stopAt and keepOutOf match no recorded name, and the walk
// runs to its end.
struct Walk {
    std::string root;
    std::vector<Visit> visits = {};
    std::string stopAt = {};    // answer false here
    std::string keepOutOf = {}; // clear the descend flag here
};

Boolean record(const FSRef *ref, Boolean *descend, UInt32 depth, void *user) {
    auto *walk = static_cast<Walk *>(user);
    std::string path = pathOf(*ref);
    // The extra 1 skips the slash: with root "/r", the path "/r/two/b.txt" becomes "two/b.txt".
    std::string name = path == walk->root ? "." : path.substr(walk->root.size() + 1);
    // Recorded before the answer is worked out, so the item that stops the walk is still the last
    // one in the list.
    walk->visits.push_back({name, depth});
    // The flag is cleared here but never set, so whether a link is entered stays the walk's own
    // decision.
    if (name == walk->keepOutOf) *descend = false;
    return name != walk->stopAt;
}

} // namespace

TEST(HierarchyWalk, BreadthFirstWithStopsAndPrunes) {
    Scratch dir;
    writeFile(dir / "one/a.txt");
    writeFile(dir / "two/b.txt");
    writeFile(dir / "two/deep/c.txt");
    // A walk that entered this link would meet the same folders again and again, so the exact
    // count below also proves that the walk ends.
    symlink(dir.path().c_str(), (dir / "two/loop").c_str()); // a cycle back to the top
    FSRef root = refOf(dir.path());

    Walk all{dir.path()};
    ASSERT_TRUE(FSEnumerateHierarchy(&root, record, &all));
    std::vector<std::pair<std::string, UInt32>> byDepth;
    UInt32 last = 0;
    // Depths may repeat but not fall, which is what makes the order breadth first. The order among
    // siblings is left open, since a folder listing promises none.
    for (const Visit &v : all.visits) {
        EXPECT_GE(v.depth, last) << v.name << ": a deeper item came first";
        last = v.depth;
    }
    EXPECT_EQ(all.visits.size(), 8u); // ., one, two, a.txt, b.txt, deep, loop, c.txt — the link not entered
    EXPECT_EQ(all.visits.front().depth, 0u);
    // By depth the eight items are 1 + 2 + 4 + 1. c.txt is alone at depth 3, so it must come last
    // whatever the order of its shallower neighbours.
    EXPECT_EQ(all.visits.back().name, "two/deep/c.txt");
    EXPECT_EQ(all.visits.back().depth, 3u);

    struct Case {
        const char *what;
        std::string stopAt, keepOutOf;
        size_t visits;
    };
    const Case cases[] = {
        {"start refused", ".", "", 1},
        {"start kept out", "", ".", 1},
        {"subfolder kept out", "", "two", 6}, // ., one, two, a.txt — and nothing of two
    };
    for (const Case &c : cases) {
        Walk w{dir.path(), {}, c.stopAt, c.keepOutOf};
        // A walk ended by its callback still returns true; false is the answer to the null start
        // and the null callback at the end of this test.
        EXPECT_TRUE(FSEnumerateHierarchy(&root, record, &w)) << c.what;
        if (c.keepOutOf == "two") {
            // Clearing the descend flag keeps the walk out of the folder's contents, but the
            // folder itself has already been visited. rfind with position 0 can match only at the
            // start, so it serves as a prefix test.
            EXPECT_TRUE(std::any_of(w.visits.begin(), w.visits.end(), [](const Visit &v) { return v.name == "two"; }));
            for (const Visit &v : w.visits)
                EXPECT_EQ(v.name.rfind("two/", 0), std::string::npos) << v.name;
        } else {
            EXPECT_EQ(w.visits.size(), c.visits) << c.what;
        }
    }
    // Starts that are not folders are visited alone; a link followed to its
    // folder is that folder.
    FSRef linkItself, file = refOf(dir / "one/a.txt"), followed = refOf(dir / "two/loop");
    // FSPathMakeRef resolves a link at the end of the path, as it did for followed, so a ref to
    // the link itself needs this option.
    ASSERT_EQ(FSPathMakeRefWithOptions(reinterpret_cast<const UInt8 *>((dir / "two/loop").c_str()),
                                       kFSPathMakeRefDoNotFollowLeafSymlink, &linkItself, nullptr),
              noErr);
    for (const FSRef *start : {&linkItself, &file}) {
        Walk alone{dir.path()};
        EXPECT_TRUE(FSEnumerateHierarchy(start, record, &alone));
        EXPECT_EQ(alone.visits.size(), 1u);
    }
    Walk throughLink{dir.path()};
    EXPECT_TRUE(FSEnumerateHierarchy(&followed, record, &throughLink));
    EXPECT_EQ(throughLink.visits.size(), 8u);

    // Whether "one" or "two" is listed first, nothing may be visited after "one".
    Walk stop{dir.path(), {}, "one"};
    EXPECT_TRUE(FSEnumerateHierarchy(&root, record, &stop));
    EXPECT_EQ(stop.visits.back().name, "one");
    EXPECT_FALSE(FSEnumerateHierarchy(nullptr, record, &stop));
    EXPECT_FALSE(FSEnumerateHierarchy(&root, nullptr, &stop));
}

TEST(ForkCopies, EmptyForksAndWholeCopies) {
    Scratch dir;
    writeFile(dir / "empty");
    FSRef empty = refOf(dir / "empty");
    HFSUniStr255 data, rsrc;
    FSGetDataForkName(&data);
    FSGetResourceForkName(&rsrc);
    // Owned takes over the reference the read returns and releases it. An empty fork must give
    // data of length 0, because null is the answer for a failed read.
    rt::Owned<CFMutableDataRef> read(FSReadFileFork(&empty, &data));
    ASSERT_TRUE(read);
    EXPECT_EQ(CFDataGetLength(read.get()), 0);
    rt::Owned<CFDataRef> nothing(CFDataCreate(nullptr, nullptr, 0));
    EXPECT_TRUE(FSWriteFileFork(&empty, &rsrc, nothing.get()));

    writeFile(dir / "src", "contents");
    // The resource fork is planted and read back by path through the fork store, so the check does
    // not lean on the fork functions being tested.
    XResourceForkWrite((dir / "src").c_str(), {'r', 's', 'r', 'c'});
    writeFile(dir / "dest/name", "old");
    FSRef src = refOf(dir / "src"), folder = refOf(dir / "dest"), out;
    // The copy has to replace the "old" file with both forks, and out must then lead to the file
    // now at the destination.
    ASSERT_TRUE(FSCopyFile(&src, &folder, tktest::cf("name").get(), &out));
    EXPECT_EQ(readFile(dir / "dest/name"), "contents");
    EXPECT_EQ(pathOf(out), dir / "dest/name");
    std::vector<UInt8> fork;
    XResourceForkRead((dir / "dest/name").c_str(), fork);
    EXPECT_EQ(std::string(fork.begin(), fork.end()), "rsrc");
    // Nothing is left beside the destination.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "dest"), {}), 1);

    FSRef srcFolder = refOf(dir.path());
    // Source and destination are the same file here, so clearing the destination first would
    // destroy the only copy.
    EXPECT_FALSE(FSCopyFile(&src, &srcFolder, tktest::cf("src").get(), nullptr)); // onto itself
    EXPECT_EQ(readFile(dir / "src"), "contents");

    // A folder of that name: an empty one is replaced, one that holds items
    // stays as it was and the copy fails.
    std::filesystem::create_directories(dir / "dest/empty");
    writeFile(dir / "dest/full/kept", "kept");
    EXPECT_TRUE(FSCopyFile(&src, &folder, tktest::cf("empty").get(), nullptr));
    EXPECT_EQ(readFile(dir / "dest/empty"), "contents");
    EXPECT_FALSE(FSCopyFile(&src, &folder, tktest::cf("full").get(), nullptr));
    EXPECT_EQ(readFile(dir / "dest/full/kept"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "dest"), {}), 3); // name, empty, full
}

TEST(FileCreation, TemplateInformationAndFolderIteration) {
    Scratch dir;
    writeFile(dir / "template", "body");
    chmod((dir / "template").c_str(), 0640);
    FSRef folder = refOf(dir.path()), tmpl = refOf(dir / "template"), made;
    FSCatalogInfo info{};
    // Byte 9 holds the label bits; 0x0C is label index 1 in the table that the label test checks.
    info.finderInfo[9] = 0x0C;
    ASSERT_EQ(FSSetCatalogInfo(&tmpl, kFSCatInfoFinderInfo, &info), noErr);
    // The second entry is the modification time. A date this far back cannot be the moment "made"
    // is created, so finding it there proves that it came from the template.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "template").c_str(), old, 0), 0);

    // The template's settable information, none of its contents.
    ASSERT_TRUE(FSCreateFile(&folder, tktest::cf("made").get(), &tmpl, &made));
    EXPECT_EQ(pathOf(made), dir / "made");
    EXPECT_EQ(readFile(dir / "made"), "");
    EXPECT_EQ(FSGetLabelColorValue(&made), 0x0C);
    struct stat st {};
    ASSERT_EQ(stat((dir / "made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtime, 1000000000);

    // A taken name is an error, not a request to empty the file. The null template is no reason to
    // fail, as the creation of "plain" shows.
    EXPECT_FALSE(FSCreateFile(&folder, tktest::cf("made").get(), nullptr, nullptr)); // the name is taken
    EXPECT_FALSE(FSCreateFile(&folder, tktest::cf("").get(), nullptr, nullptr));
    EXPECT_FALSE(FSCreateFile(nullptr, tktest::cf("x").get(), nullptr, nullptr));
    ASSERT_TRUE(FSCreateFile(&folder, tktest::cf("plain").get(), nullptr, nullptr));
    FSRef plain = refOf(dir / "plain");
    EXPECT_EQ(FSGetLabelColorValue(&plain), 0);

    FSIterator iterator = FSIteratorOpen(&folder, kFSIterateFlat);
    ASSERT_TRUE(iterator);
    // A set, because the iterator promises no order. The folder itself is not among the items.
    std::set<std::string> names;
    for (FSRef item; FSIteratorIterate(iterator, &item);)
        names.insert(pathOf(item).substr(dir.path().size() + 1));
    FSCloseIterator(iterator);
    EXPECT_EQ(names, (std::set<std::string>{"template", "made", "plain"}));
    EXPECT_EQ(FSIteratorOpen(&plain, kFSIterateFlat), nullptr); // not a folder
    EXPECT_EQ(FSIteratorOpen(nullptr, kFSIterateFlat), nullptr);
}

TEST(ForkCopies, ForksOf2GiBAreRefused) {
    Scratch dir;
    writeFile(dir / "huge");
    // 0x80000000 bytes is 2 GiB, one more than a signed 32-bit length can hold. truncate leaves
    // the file sparse, so hardly any disk space is used.
    if (truncate((dir / "huge").c_str(), 0x80000000LL) != 0) GTEST_SKIP() << "no sparse 2 GiB file here";
    writeFile(dir / "dest");
    FSRef huge = refOf(dir / "huge"), dest = refOf(dir / "dest");
    HFSUniStr255 data;
    FSGetDataForkName(&data);
    EXPECT_EQ(rt::Owned<CFMutableDataRef>(FSReadFileFork(&huge, &data)).get(), nullptr);
    // The refusal must come before any byte is written: a copy that gave up part way would leave
    // dest longer than 0.
    EXPECT_FALSE(FSCopyFileFork(&huge, &dest, &data));
    EXPECT_EQ(std::filesystem::file_size(dir / "dest"), 0u);
}

TEST(ForkCopies, AnUnreadableSourceLeavesTheDestinationAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Scratch dir;
    writeFile(dir / "src", "new");
    // Mode 0 blocks reading the contents but not looking the file up, so refOf still succeeds and
    // the failure falls inside FSCopyFile.
    chmod((dir / "src").c_str(), 0);
    writeFile(dir / "dest", "old");
    FSRef src = refOf(dir / "src"), folder = refOf(dir.path());
    EXPECT_FALSE(FSCopyFile(&src, &folder, tktest::cf("dest").get(), nullptr));
    EXPECT_EQ(readFile(dir / "dest"), "old");
}

TEST(MachO, SignaturesInBothOrdersAndShortFiles) {
    Scratch dir;
    struct Case {
        const char *name;
        std::string bytes;
        bool macho;
    };
    // The lengths are given because the first entry holds zero bytes, which would end a C string;
    // it also shows that bytes after the signature do not matter. "ELF" is a separate literal
    // since its E would otherwise be read as part of the hex escape. The short entry has three
    // correct bytes and must still be refused.
    const Case cases[] = {
        {"feedface", std::string("\xFE\xED\xFA\xCE\0\0", 6), true},
        {"cefaedfe", std::string("\xCE\xFA\xED\xFE", 4), true},
        {"feedfacf", std::string("\xFE\xED\xFA\xCF", 4), true},
        {"cffaedfe", std::string("\xCF\xFA\xED\xFE", 4), true},
        {"universal", std::string("\xCA\xFE\xBA\xBE", 4), true},
        {"universal-swapped", std::string("\xBE\xBA\xFE\xCA", 4), true},
        {"elf",
         std::string("\x7F"
                     "ELF",
                     4),
         false},
        {"short", std::string("\xFE\xED\xFA", 3), false},
    };
    for (const Case &c : cases) {
        writeFile(dir / c.name, c.bytes);
        FSRef ref = refOf(dir / c.name);
        EXPECT_EQ(bool(FSIsMachOBinary(&ref)), c.macho) << c.name;
        EXPECT_EQ(bool(XStringPathAnalyze::isMachOBinary(ns(dir / c.name))), c.macho) << c.name;
    }
    // A folder and a missing path cannot be read as files, and both count as "not Mach-O" instead
    // of raising an error.
    FSRef folder = refOf(dir.path());
    EXPECT_FALSE(FSIsMachOBinary(&folder));
    EXPECT_FALSE(XStringPathAnalyze::isMachOBinary(ns(dir / "missing")));
}

TEST(LabelColors, TableAndTheColourBitsOnly) {
    // The colour takes up the bits of 0x0E, and the values do not rise with the index: 1 is 0x0C
    // but 7 is 0x02. The conversion therefore has to be a lookup in both directions.
    const std::pair<UInt32, UInt8> table[] = {{0, 0x00}, {1, 0x0C}, {2, 0x0E}, {3, 0x0A},
                                              {4, 0x04}, {5, 0x08}, {6, 0x06}, {7, 0x02}};
    for (auto [index, value] : table) {
        EXPECT_EQ(LabelColorIndexToValue(index), value);
        EXPECT_EQ(LabelColorValueToIndex(value), index);
    }
    // An index or value outside the table gives 0, the same answer as for no label.
    EXPECT_EQ(LabelColorIndexToValue(8), 0);
    EXPECT_EQ(LabelColorValueToIndex(0x01), 0u);

    Scratch dir;
    writeFile(dir / "f");
    FSRef ref = refOf(dir / "f");
    FSCatalogInfo info{};
    info.finderInfo[9] = 0x41; // other Finder flags in the same byte
    ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info), noErr);
    ASSERT_TRUE(FSSetLabelColorIndex(&ref, 1));
    // Only the bits of 0x0E are replaced, and the getter returns the whole byte: 0x41 with 0x0C
    // added is 0x4D.
    EXPECT_EQ(FSGetLabelColorValue(&ref), 0x4D);
    EXPECT_EQ(FSGetLabelColorIndex(&ref), 0u); // other bits set: no table value matches
    // Setting 0 clears the colour bits alone, so 0x4D goes back to 0x41.
    EXPECT_TRUE(XStringFinder::setLabelColorValue(ns(dir / "f"), 0x00));
    EXPECT_EQ(XStringFinder::labelColorValue(ns(dir / "f")), 0x41);
    // Reading a missing file gives the index for no label, so only the setter's false reveals that
    // the file is not there.
    EXPECT_EQ(XStringFinder::labelColorIndex(ns(dir / "missing")), 0u);
    EXPECT_FALSE(XStringFinder::setLabelColorIndex(ns(dir / "missing"), 1));
}

TEST(LogicalSize, SumsBothForksBelowAFolder) {
    rt::AutoreleasePool pool;
    Scratch dir;
    writeFile(dir / "box/ten", std::string(10, 'x'));
    writeFile(dir / "box/sub/twenty", std::string(20, 'x'));
    XResourceForkWrite((dir / "box/ten").c_str(), {1, 2, 3});
    // 10 and 20 bytes of data plus 3 in the resource fork of "ten" make 33; the folders themselves
    // add nothing. For "ten" alone it is 10 + 3.
    EXPECT_EQ(XStringFiles::logicalSize(ns(dir / "box")), 33u);
    EXPECT_EQ(XStringFiles::logicalSize(ns(dir / "box/ten")), 13u);
    // A missing path counts as 0, so the size cannot tell it from an empty file.
    EXPECT_EQ(XStringFiles::logicalSize(ns(dir / "missing")), 0u);
    EXPECT_EQ(XStringFiles::logicalSizeNumber(ns(dir / "box"))->unsignedLongLongValue(), 33u);
}

TEST(StringFileManager, FoldersChainsAndEmptyFiles) {
    rt::AutoreleasePool pool;
    Scratch dir;
    EXPECT_TRUE(XStringFileManager::createDirectories(ns(dir / "a/b/c")));
    EXPECT_TRUE(XStringFileManager::existsDirectory(ns(dir / "a/b/c")));
    writeFile(dir / "file");
    // A plain file stands where a folder is needed, so the chain cannot be built and nothing may
    // appear below it.
    EXPECT_FALSE(XStringFileManager::createDirectories(ns(dir / "file/x/y")));
    EXPECT_FALSE(std::filesystem::exists(dir / "file/x"));
    EXPECT_TRUE(XStringFileManager::createDirectories(XSTR("")));

    // A folder that is already there counts as success, while a file of that name does not.
    EXPECT_TRUE(XStringFileManager::createDirectory(ns(dir / "a")));
    EXPECT_FALSE(XStringFileManager::createDirectory(ns(dir / "file")));
    EXPECT_TRUE(XStringFileManager::exists(ns(dir / "file")));

    writeFile(dir / "full", "text");
    // An existing file is emptied, not refused, unlike in FSCreateFile.
    EXPECT_TRUE(XStringFileManager::createEmptyFile(ns(dir / "full")));
    EXPECT_EQ(readFile(dir / "full"), "");
    // "a" still holds b/c, so remove has to take the whole tree.
    EXPECT_TRUE(XStringFileManager::remove(ns(dir / "a")));
    EXPECT_FALSE(XStringFileManager::exists(ns(dir / "a")));

    // "~/" is the home folder for the expanded methods only.
    tktest::Environment env;
    env.set("HOME", dir.path());
    EXPECT_TRUE(XStringFileManager::exists(XSTR("~/file")));

    // createDirectory takes the path as it is: "~" is a folder of that name
    // in the working folder, and the home folder is left alone.
    std::filesystem::create_directories(dir / "home");
    env.set("HOME", dir / "home");
    // The working folder belongs to the whole process. The two results are kept in variables and
    // checked after it has been put back.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const bool madeTilde = XStringFileManager::createDirectory(XSTR("~"));
    const bool madeBelow = XStringFileManager::createDirectory(XSTR("~/x"));
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(madeTilde);
    EXPECT_TRUE(madeBelow);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "~/x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "home/x"));
}

TEST(StringFileManager, CopiesReplaceWholeOrNotAtAll) {
    rt::AutoreleasePool pool;
    Scratch dir;
    writeFile(dir / "src/inner", "new");
    writeFile(dir / "dest/old", "old");
    // The destination comes first and the source second. "old" must be gone afterwards: the folder
    // is replaced, not merged.
    EXPECT_TRUE(XStringFileManager::createCopyOf(ns(dir / "dest"), ns(dir / "src")));
    EXPECT_EQ(readFile(dir / "dest/inner"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "dest/old"));

    // The missing source must be noticed before the destination is touched.
    EXPECT_FALSE(XStringFileManager::createCopyOf(ns(dir / "dest"), ns(dir / "missing")));
    EXPECT_EQ(readFile(dir / "dest/inner"), "new");
    EXPECT_FALSE(XStringFileManager::createCopyOf(ns(dir / "src"), ns(dir / "src")));
    // A folder copied to a place inside itself would become part of its own source, so this is
    // refused like the copy onto itself.
    EXPECT_FALSE(XStringFileManager::createCopyOf(ns(dir / "src/below"), ns(dir / "src")));
    EXPECT_EQ(readFile(dir / "src/inner"), "new");
    // Missing parent folders of the destination are created on the way.
    EXPECT_TRUE(XStringFileManager::createCopyOf(ns(dir / "made/on/the/way"), ns(dir / "src/inner")));
    EXPECT_EQ(readFile(dir / "made/on/the/way"), "new");
    // No scratch copy is left anywhere.
    for (auto &entry : std::filesystem::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("._copy", 0), std::string::npos) << entry.path();
}

TEST(StringFileManager, SubfilepathsSkipFoldersHiddenItemsAndPackageContents) {
    rt::AutoreleasePool pool;
    Scratch dir;
    writeFile(dir / "a.txt");
    writeFile(dir / "sub/b.txt");
    writeFile(dir / "Tool.app/Contents/Info.plist", "<plist/>");
    // A plain file whose name begins with the package's name. Skipping whatever starts with
    // "Tool.app" would lose it; only paths below "Tool.app/" belong to the package, which is
    // itself listed as one item.
    writeFile(dir / "Tool.app2");
    writeFile(dir / ".hidden");
    NSArray *files = XStringFileManager::subfilepaths(ns(dir.path()));
    ASSERT_TRUE(files);
    std::set<std::string> got;
    for (id o : *files)
        got.insert(static_cast<NSString *>(o)->utf8());
    EXPECT_EQ(got, (std::set<std::string>{"a.txt", "sub/b.txt", "Tool.app", "Tool.app2"}));
}

TEST(PathUtilities, DepthOrderCountsAndAppends) {
    rt::AutoreleasePool pool;
    // The leading slash is not counted as a component, so "/" alone has none.
    EXPECT_EQ(XStringPathUtilities::pathComponentsCount(XSTR("/a/b")), 2u);
    EXPECT_EQ(XStringPathUtilities::pathComponentsCount(XSTR("/")), 0u);
    struct Case {
        NSString *a, *b;
        NSComparisonResult order;
    };
    // Depth decides first and the names only within one depth: "/b" with one component sorts
    // before "/a/b" with two, although plain text order would put it after.
    const Case cases[] = {{XSTR("/b"), XSTR("/a/b"), NSOrderedAscending},
                          {XSTR("/a/b"), XSTR("/a/c"), NSOrderedAscending},
                          {XSTR("/a/c"), XSTR("/a/b"), NSOrderedDescending},
                          {XSTR("/a"), XSTR("/a"), NSOrderedSame}};
    for (const Case &c : cases)
        EXPECT_EQ(XStringPathUtilities::compareAsPath(c.a, c.b), c.order) << c.a->utf8() << " " << c.b->utf8();
    // With nothing to compare against, the answer is a value outside the three ordinary orderings,
    // so a caller can tell it from "same".
    EXPECT_EQ(XStringPathUtilities::compareAsPath(XSTR("/a"), nullptr), NSComparisonResult(0x7FFFFFFF));

    NSMutableString *path = NSMutableString::stringWithString(XSTR("/a"));
    // Neither of these calls may add a separator; otherwise the later append of "b" would not give
    // exactly "/a/b".
    XMutableStringPathUtilities::appendPathComponent(path, XSTR(""));
    XMutableStringPathUtilities::appendPathComponent(path, nullptr);
    EXPECT_EQ(path->utf8(), "/a");
    XMutableStringPathUtilities::appendPathComponent(path, XSTR("b"));
    EXPECT_EQ(path->utf8(), "/a/b");
}

TEST(FileManagerWalk, StopsAtTheFirstNo) {
    rt::AutoreleasePool pool;
    Scratch dir;
    writeFile(dir / "x");
    writeFile(dir / "y");
    // With two files in the folder, a walk that ignored the NO would count 2. The counter travels
    // through the user pointer because a lambda passed as a plain function cannot capture it.
    int calls = 0;
    XFileManager::enumerateSubpathsAtPath(
        NSFileManager::defaultManager(), ns(dir.path()),
        [](NSString *, NSString *, void *user) -> BOOL {
            ++*static_cast<int *>(user);
            return NO;
        },
        &calls);
    EXPECT_EQ(calls, 1);
}

namespace {

// A 64 KiB file system of its own (needs root); unmounted afterwards.
class SmallFileSystem {
  public:
    // The folder is created in any case, but the mount command runs only for root. A failed mount
    // is not an error here: mounted() tells the test to skip.
    explicit SmallFileSystem(const std::string &path) : path_(path) {
        std::filesystem::create_directories(path);
        mounted_ =
            geteuid() == 0 && std::system(("mount -t tmpfs -o size=64k tmpfs '" + path + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallFileSystem() {
        // Only a mount made by this object is undone, so a skipped test runs no umount.
        if (mounted_) std::system(("umount '" + path_ + "'").c_str());
    }
    bool mounted() const { return mounted_; }

  private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace

TEST(ForkCopies, AFullDeviceLeavesTheOldDestinationIntact) {
    Scratch dir;
    // Declared after dir and therefore destroyed before it, so the file system is unmounted before
    // dir's destructor runs.
    SmallFileSystem small(dir / "small");
    if (!small.mounted()) GTEST_SKIP() << "needs root to mount a small file system";
    writeFile(dir / "small/dest", "old");
    // 256 KiB cannot fit in 64 KiB, so the write must run out of space. The file itself lies
    // outside the small file system, where it can be read in full.
    writeFile(dir / "big", std::string(256 * 1024, 'x'));
    ASSERT_EQ(readFile(dir / "small/dest"), "old");
    FSRef big = refOf(dir / "big"), folder = refOf(dir / "small"), dest = refOf(dir / "small/dest");
    // The old file can survive only if the new contents are completely written before they take
    // its place.
    EXPECT_FALSE(FSCopyFile(&big, &folder, tktest::cf("dest").get(), nullptr));
    EXPECT_EQ(readFile(dir / "small/dest"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "small"), {}), 1); // no scratch copy left

    HFSUniStr255 data;
    FSGetDataForkName(&data);
    rt::Owned<CFMutableDataRef> bytes(FSReadFileFork(&big, &data));
    ASSERT_TRUE(bytes);
    // The same promise for writing a single fork from memory. The dest ref from before the failed
    // copy still serves, because that copy did not replace the file.
    EXPECT_FALSE(FSWriteFileFork(&dest, &data, bytes.get()));
    EXPECT_EQ(readFile(dir / "small/dest"), "old");
}

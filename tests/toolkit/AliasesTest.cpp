// Paths kept as alias records and storable dictionaries.
#include "Support.h"

#include <Toolkit/XStringAliases.h>

#include <Foundation/NSNumber.h>
#include <Runtime/NSAutoreleasePool.h>

using tktest::Scratch;
using tktest::writeFile;

namespace {
NSString *ns(const std::string &s) { return NSString::stringWithUTF8String(s.c_str()); }
} // namespace

// One stored dictionary is followed through several states of the disk, so the steps build on each
// other: the file is stored, then moved, then a different file appears at the old path. The later
// lookups give the expected answers only in that order.
TEST(StorableDictionaries, SurviveMovesAndPreferWhatTheyAreTold) {
    rt::AutoreleasePool pool;
    Scratch dir;
    tktest::Environment env;
    // The home directory has to be the scratch directory before anything is stored. That makes the
    // saved path come out as "~/doc.txt" and lets the "~/" literals further down expand to files
    // in the scratch directory.
    env.set("HOME", dir.path());
    writeFile(dir / "doc.txt", "x");
    NSDictionary *stored = XStringAliases::storeableDictionary(ns(dir / "doc.txt"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(XCast<NSString>(stored->objectForKey(XSTR("Path")))->utf8(), "~/doc.txt");
    EXPECT_TRUE(XCast<NSData>(stored->objectForKey(XSTR("Alias"))));
    // A path with nothing at it yields nil, not a dictionary that holds the path alone.
    EXPECT_EQ(XStringAliases::storeableDictionary(ns(dir / "missing")), nil);

    // Moved and renamed: the path is gone, the alias finds it.
    std::filesystem::create_directories(dir / "moved");
    std::filesystem::rename(dir / "doc.txt", dir / "moved/renamed.txt");
    // While the old path is empty, the preference cannot change the answer: with NO the path leads
    // nowhere, so the lookup has to fall back to the alias and end at the same file as with YES.
    for (BOOL preferAlias : {YES, NO}) {
        NSString *found = XStringAliases::stringWithStoreableDictionary(stored, preferAlias);
        ASSERT_TRUE(found) << int(preferAlias);
        EXPECT_EQ(found->utf8(), dir / "moved/renamed.txt");
    }
    // Something new at the old path: NO takes the path, YES the alias target.
    writeFile(dir / "doc.txt", "other");
    EXPECT_EQ(XStringAliases::stringWithStoreableDictionary(stored, NO)->utf8(), dir / "doc.txt");
    EXPECT_EQ(XStringAliases::stringWithStoreableDictionary(stored, YES)->utf8(), dir / "moved/renamed.txt");

    struct Case {
        const char *what;
        NSDictionary *dictionary;
        const char *expected; // nullptr: nil
    };
    // Each dictionary is built by hand with one part absent or unusable. "~/doc.txt" exists again
    // at this point and "~/nothing" does not, which separates the first two cases.
    NSMutableDictionary *pathOnly = NSMutableDictionary::dictionary();
    pathOnly->setObject(XSTR("~/doc.txt"), XSTR("Path"));
    NSMutableDictionary *missingPath = NSMutableDictionary::dictionary();
    missingPath->setObject(XSTR("~/nothing"), XSTR("Path"));
    NSMutableDictionary *wrongKinds = NSMutableDictionary::dictionary();
    // The values are swapped: alias data sits under "Path" and a path string under "Alias". The
    // string names an existing file, so a nil answer shows that a value counts only under its own
    // key and with the right class.
    wrongKinds->setObject(stored->objectForKey(XSTR("Alias")), XSTR("Path"));
    wrongKinds->setObject(XSTR("~/doc.txt"), XSTR("Alias"));
    // The table stores bare character pointers, so the string needs a name that outlives the loop.
    // The c_str() of a temporary would dangle once the table was built.
    const std::string docPath = dir / "doc.txt";
    const Case cases[] = {
        {"no alias, existing path", pathOnly, docPath.c_str()},
        {"no alias, missing path", missingPath, nullptr},
        {"values of the wrong kinds", wrongKinds, nullptr},
    };
    // No case has a usable alias, so both preferences must give the same answer.
    for (const Case &c : cases)
        for (BOOL preferAlias : {YES, NO}) {
            NSString *found = XStringAliases::stringWithStoreableDictionary(c.dictionary, preferAlias);
            if (c.expected) {
                // The assertion ends the test on nil, before the next line calls through the
                // pointer.
                ASSERT_TRUE(found) << c.what;
                EXPECT_EQ(found->utf8(), c.expected) << c.what;
            } else {
                EXPECT_EQ(found, nil) << c.what;
            }
        }
    EXPECT_EQ(XStringAliases::stringWithStoreableDictionary(nullptr, YES), nil);

    // The class method makes an instance of the class it is sent to.
    NSString *mutablePath = XStringAliases::stringWithStoreableDictionary(NSMutableString::class_(), stored, YES);
    ASSERT_TRUE(mutablePath && mutablePath->isKindOfClass(NSMutableString::class_()));
    EXPECT_EQ(mutablePath->utf8(), dir / "moved/renamed.txt");
    // NSNumber is not a string class, so it can't receive a path: the answer is nil, although the
    // dictionary itself resolves, as the lines above show.
    EXPECT_EQ(XStringAliases::stringWithStoreableDictionary(NSNumber::class_(), stored, YES), nil);
}

TEST(AliasRecords, DataRoundTripsAndAliasFilesResolve) {
    rt::AutoreleasePool pool;
    Scratch dir;
    writeFile(dir / "target.txt");
    NSData *data = XStringAliases::aliasData(ns(dir / "target.txt"));
    ASSERT_TRUE(data);
    EXPECT_EQ(XStringAliases::stringWithAliasData(data)->utf8(), dir / "target.txt");
    // Empty data and four bytes that are no alias record both answer nil, so a caller can pass
    // stored bytes and check only the result.
    EXPECT_EQ(XStringAliases::stringWithAliasData(NSData::data()), nil);
    EXPECT_EQ(XStringAliases::stringWithAliasData(NSData::dataWithBytes("junk", 4)), nil);
    NSString *mutablePath = XStringAliases::stringWithAliasData(NSMutableString::class_(), data);
    ASSERT_TRUE(mutablePath && mutablePath->isKindOfClass(NSMutableString::class_()));
    EXPECT_EQ(mutablePath->utf8(), dir / "target.txt");
    EXPECT_EQ(XStringAliases::stringWithAliasData(NSNumber::class_(), data), nil);

    NSString *plain = ns(dir / "target.txt");
    EXPECT_EQ(XStringAliases::stringByResolveAliasFile(plain), plain); // the very same object
    // A symbolic link counts as something to resolve: the answer is the path of its target, not of
    // the link.
    symlink((dir / "target.txt").c_str(), (dir / "link").c_str());
    EXPECT_EQ(XStringAliases::stringByResolveAliasFile(ns(dir / "link"))->utf8(), dir / "target.txt");
    // Nothing is ever created at "gone", so this link exists but leads nowhere.
    symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
    NSString *dangling = ns(dir / "dangling");
    EXPECT_EQ(XStringAliases::stringByResolveAliasFile(dangling), dangling); // unresolvable: the receiver
}

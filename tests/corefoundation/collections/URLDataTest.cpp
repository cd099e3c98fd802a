// Data read through file URLs, and file URLs made by alloc-init.
#include <Foundation/NSData.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Runtime.h>

#include <TestSupport/Files.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <string>

namespace {

NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }

} // namespace

TEST(NSURLInit, FileURLWithPath) {
    rt::AutoreleasePool pool;
    xtest::TempDir dir("urldata");
    // rt::owned takes over the reference that alloc and init return, so it is dropped at the end
    // of the test.
    auto file = rt::owned(NSURL::alloc()->initFileURLWithPath(ns(dir.path() + "/a b.txt")));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path()->utf8(), dir.path() + "/a b.txt");
    EXPECT_TRUE(file->isEqual(NSURL::fileURLWithPath(ns(dir.path() + "/a b.txt"))));
    // No flag is given here, and the folder exists on disk, which is enough to make it a directory
    // URL.
    auto folder = rt::owned(NSURL::alloc()->initFileURLWithPath(ns(dir.path())));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->hasDirectoryPath());
    // Nothing was created at this path, so the YES flag alone makes it a directory.
    auto forced = rt::owned(NSURL::alloc()->initFileURLWithPath(ns(dir.path() + "/x"), YES));
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->hasDirectoryPath());
    // A failed init yields null, which the owner holds as an empty result.
    EXPECT_FALSE(rt::owned(NSURL::alloc()->initFileURLWithPath(nullptr)));
    EXPECT_FALSE(rt::owned(NSURL::alloc()->initFileURLWithPath(ns(""))));
}

TEST(NSDataURL, FileURLsOnly) {
    rt::AutoreleasePool pool;
    xtest::TempDir dir("urldata");
    // The length is passed explicitly because the data starts with a zero byte, where a plain C
    // string would end.
    xtest::writeFile(dir / "d.bin", std::string("\x00\x01z", 3));
    NSData *d = NSData::dataWithContentsOfURL(NSURL::fileURLWithPath(ns(dir.path() + "/d.bin")));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->length(), 3u);
    // The alloc and init form must read the same bytes as the autoreleased one above.
    auto owned = rt::owned(NSData::alloc()->initWithContentsOfURL(NSURL::fileURLWithPath(ns(dir.path() + "/d.bin"))));
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->isEqualToData(d));
    EXPECT_FALSE(NSData::dataWithContentsOfURL(NSURL::fileURLWithPath(ns(dir.path() + "/missing"))));
    // A folder exists but has no contents to read as data, so the answer is null as for a missing
    // file.
    EXPECT_FALSE(NSData::dataWithContentsOfURL(NSURL::fileURLWithPath(ns(dir.path()))));
    // Another scheme is never fetched.
    EXPECT_FALSE(NSData::dataWithContentsOfURL(NSURL::URLWithString(XSTR("http://127.0.0.1:9/d.bin"))));
    EXPECT_FALSE(NSData::dataWithContentsOfURL(nullptr));
}

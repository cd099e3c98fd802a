// Mutability options of the readers and of deep copies; validity per format.
#include "Support.h"

#include <CoreFoundation/CFURL.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSURL.h>

using namespace plisttest;

namespace {

class Mutability : public ::testing::Test {
  protected:
    rt::AutoreleasePool pool;
};

// The kinds found in a list of the form {list = (string, {}); text = string;
// bytes = data;}.
struct Kinds {
    // kindsOf() fills these by position, so the order here must match its return statement.
    bool mutableTop, mutableInnerArray, mutableInnerDict, mutableString, mutableData, mutableKey;
};

// Finds each kind by a cast to the mutable class, which gives null for an immutable object. A list
// of another shape fails an EXPECT and returns all false; ASSERT can't be used, as it needs a
// function that returns void.
Kinds kindsOf(const NSObject *plist) {
    const NSDictionary *d = XCast<NSDictionary>(plist);
    EXPECT_TRUE(d);
    if (!d) return {};
    const NSArray *list = XCast<NSArray>(d->objectForKey(str("list")));
    EXPECT_TRUE(list);
    // Guards objectAtIndex(1) below, where the inner dictionary is expected.
    if (!list || list->count() < 2) return {};
    // One mutable key is enough to set the flag, whichever entry it belongs to.
    bool mutableKey = false;
    for (const auto &e : *d)
        mutableKey |= XCast<NSMutableString>(e.keyObject()) != nullptr;
    return {XCast<NSMutableDictionary>(d) != nullptr,
            XCast<NSMutableArray>(list) != nullptr,
            XCast<NSMutableDictionary>(list->objectAtIndex(1)) != nullptr,
            XCast<NSMutableString>(d->objectForKey(str("text"))) != nullptr,
            XCast<NSMutableData>(d->objectForKey(str("bytes"))) != nullptr,
            mutableKey};
}

void expectKinds(const NSObject *plist, CFOptionFlags option) {
    Kinds k = kindsOf(plist);
    // The options are steps: immutable gives no mutable object, containers gives the three
    // dictionaries and arrays, and containers and leaves adds the string and the data.
    bool containers = option != kCFPropertyListImmutable, leaves = option == kCFPropertyListMutableContainersAndLeaves;
    EXPECT_EQ(k.mutableTop, containers);
    EXPECT_EQ(k.mutableInnerArray, containers);
    EXPECT_EQ(k.mutableInnerDict, containers);
    EXPECT_EQ(k.mutableString, leaves);
    EXPECT_EQ(k.mutableData, leaves);
    // Keys stay immutable under all three options, leaves included: a key that changed inside a
    // dictionary could no longer be found by its hash.
    EXPECT_FALSE(k.mutableKey);
}

// Arguments go object first, then key, up to the closing null. The shape is the one kindsOf()
// takes apart, so the keys and the place of the inner dictionary are fixed by it.
NSDictionary *sample() {
    return NSDictionary::dictionaryWithObjectsAndKeys(
        NSArray::arrayWithObjects({str("item"), NSDictionary::dictionary()}), str("list"), str("words"), str("text"),
        NSData::dataWithBytes("ab", 2), str("bytes"), nullptr);
}

TEST_F(Mutability, EveryReaderHonoursTheOption) {
    rt::Owned<CFDataRef> xml(CFPropertyListCreateXMLData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(sample())));
    rt::Owned<CFDataRef> bin(CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(sample()),
                                                      kCFPropertyListBinaryFormat_v1_0, 0, nullptr));
    // Written by hand because the library reads this form but doesn't write it. <6162> is
    // hexadecimal for the bytes "ab", which makes the list equal to sample().
    std::string text = "{ list = (item, {}); text = words; bytes = <6162>; }";
    for (CFOptionFlags option :
         {kCFPropertyListImmutable, kCFPropertyListMutableContainers, kCFPropertyListMutableContainersAndLeaves}) {
        for (const std::string &bytes : {bytesOf(xml.get()), bytesOf(bin.get()), text}) {
            // Eight bytes are enough to tell the sources apart: "<?xml ve", "bplist00" and "{ list
            // =".
            SCOPED_TRACE("option " + std::to_string(option) + ": " + bytes.substr(0, 8));
            Parsed p = parse(bytes, option);
            ASSERT_TRUE(p.plist) << p.error;
            expectKinds(p.plist.get(), option);
            // A mutable container really takes changes.
            if (option != kCFPropertyListImmutable)
                static_cast<NSMutableDictionary *>(p.plist.get())->setObject(str("v"), str("k"));
            if (option == kCFPropertyListMutableContainersAndLeaves)
                static_cast<NSMutableString *>(XCast<NSDictionary>(p.plist.get())->objectForKey(str("text")))
                    ->appendString(str("!"));
        }
    }
}

TEST_F(Mutability, DeepCopies) {
    // The source mixes both kinds: the top dictionary and the text are mutable, the inner
    // containers and the data are not. A copy thus has to make some objects immutable under one
    // option and others mutable under another.
    NSMutableDictionary *source = NSMutableDictionary::dictionary();
    source->addEntriesFromDictionary(sample());
    NSMutableString *changing = NSMutableString::stringWithString(str("mutable"));
    source->setObject(changing, str("text"));
    for (CFOptionFlags option :
         {kCFPropertyListImmutable, kCFPropertyListMutableContainers, kCFPropertyListMutableContainersAndLeaves}) {
        SCOPED_TRACE(option);
        rt::Owned<CFPropertyListRef> copy(
            CFPropertyListCreateDeepCopy(kCFAllocatorDefault, XToCF<CFPropertyListRef>(source), option));
        ASSERT_TRUE(copy);
        expectKinds(XBridge<NSObject>(copy.get()), option);
        EXPECT_TRUE(XBridge<NSObject>(copy.get())->isEqual(source));
        // The copy does not follow later changes of the original.
        const NSDictionary *d = XBridge<NSDictionary>(copy.get());
        // Compares pointers, not contents. Even the immutable copy may not share the mutable
        // string, or a later append to it would show through.
        EXPECT_NE(d->objectForKey(str("text")), changing);
        EXPECT_NE(d->objectForKey(str("list")), source->objectForKey(str("list")));
    }
    // Not a property list: null.
    NSDictionary *withNull = NSDictionary::dictionaryWithObject(NSNull::null(), str("k"));
    // Options 0 is kCFPropertyListImmutable. One value of a foreign class deep in the list makes
    // the whole copy fail.
    EXPECT_EQ(CFPropertyListCreateDeepCopy(kCFAllocatorDefault, XToCF<CFPropertyListRef>(withNull), 0), nullptr);
}

TEST_F(Mutability, ValidityPerFormat) {
    NSDictionary *numbers = NSDictionary::dictionaryWithObject(num(1), str("n"));
    NSDictionary *numberKey = NSDictionary::dictionaryWithObject(str("v"), num(1));
    NSArray *withURL = NSArray::arrayWithObject(NSURL::fileURLWithPath(str("/tmp"), YES));
    // An array inside itself has no end, so a check that simply recursed would run until the stack
    // is gone; it must notice the cycle and answer false.
    NSMutableArray *cycle = NSMutableArray::array();
    cycle->addObject(cycle);
    // The expected answer for each format. XML and binary agree in each row, which is why the loop
    // below can test c.xml alone before trying both writers.
    struct Case {
        const char *name;
        const NSObject *plist;
        bool openStep, xml, binary;
    } cases[] = {
        {"strings, data, containers", sample(), true, true, true},
        {"numbers", numbers, false, true, true},
        {"dates", NSDate::date(), false, true, true},
        {"a number as key", numberKey, false, false, false},
        {"a URL", withURL, false, false, false},
        {"NSNull", NSNull::null(), false, false, false},
        {"an array that holds itself", cycle, false, false, false},
        {"null", nullptr, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CFPropertyListRef p = XToCF<CFPropertyListRef>(c.plist);
        // The function returns a Boolean, an integer type; bool() makes it comparable with the
        // expected flag.
        EXPECT_EQ(bool(CFPropertyListIsValid(p, kCFPropertyListOpenStepFormat)), c.openStep);
        EXPECT_EQ(bool(CFPropertyListIsValid(p, kCFPropertyListXMLFormat_v1_0)), c.xml);
        EXPECT_EQ(bool(CFPropertyListIsValid(p, kCFPropertyListBinaryFormat_v1_0)), c.binary);
        // What is not valid must not be written either: both writers return null instead of
        // partial output.
        if (!c.xml) {
            EXPECT_EQ(CFPropertyListCreateXMLData(kCFAllocatorDefault, p), nullptr);
            EXPECT_EQ(CFPropertyListCreateData(kCFAllocatorDefault, p, kCFPropertyListBinaryFormat_v1_0, 0, nullptr),
                      nullptr);
        }
    }
    // The array holds a reference to itself, so the pool alone could not free it; emptying it
    // breaks the cycle. This has to wait until the loop is done with it.
    cycle->removeAllObjects(); // let it go
    // The text form is read, not written.
    EXPECT_EQ(CFPropertyListCreateData(kCFAllocatorDefault, XToCF<CFPropertyListRef>(sample()),
                                       kCFPropertyListOpenStepFormat, 0, nullptr),
              nullptr);
}

TEST_F(Mutability, ErrorStringIsOwnedAndOnlySetOnFailure) {
    rt::Owned<CFDataRef> good(makeData("<plist><true/></plist>"));
    // Starts as something other than null, so the check below proves that a successful call
    // overwrites it with null.
    CFStringRef error = CFSTR("untouched");
    rt::Owned<CFPropertyListRef> value(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, good.get(), 0, &error));
    EXPECT_TRUE(value);
    EXPECT_EQ(error, nullptr);
    // No error output wanted.
    rt::Owned<CFDataRef> bad(makeData("<plist><true/>"));
    // The closing plist tag is absent, so parsing fails, and the reader must cope with having
    // nowhere to put the message.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, bad.get(), 0, nullptr), nullptr);
    // Null data counts as a failure with a message, not as a crash.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, nullptr, 0, &error), nullptr);
    // Stops before CFRelease(), which must not be given null. The message belongs to the caller,
    // so it is released here.
    ASSERT_TRUE(error);
    CFRelease(error);
}

} // namespace

// Dictionaries, data objects and user defaults: creation, key paths, number
// keys, editing entries and mutable copies of stored preferences.
#include "Support.h"

#include <Toolkit/XDataCreate.h>
#include <Toolkit/XDataValue.h>
#include <Toolkit/XDictionaryCreate.h>
#include <Toolkit/XDictionaryValue.h>
#include <Toolkit/XMutableValueEditing.h>
#include <Toolkit/XUserDefaults.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSUserDefaults.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstring>

using namespace tktest;

namespace {

NSString *ns(const std::string &s) { return NSString::stringWithUTF8(s); }
// The length comes from strlen, so the terminating zero is left out and the text must not contain
// a zero byte itself.
NSData *bytes(const char *s) { return NSData::dataWithBytes(s, std::strlen(s)); }
// The cast is unchecked: callers may pass only a string or nil. Nil becomes "<nil>", which lets
// the tables below expect a missing entry.
std::string str(id o) { return o ? static_cast<NSString *>(o)->utf8() : "<nil>"; }

// Pairs are stored in order, so a repeated key would keep its last value. The dictionary comes
// from a convenience constructor and, by Cocoa convention, is autoreleased; callers open their
// pool first and do not release it.
NSMutableDictionary *entries(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    NSMutableDictionary *d = NSMutableDictionary::dictionary();
    for (auto [k, v] : pairs)
        d->setObject(ns(v), ns(k));
    return d;
}

} // namespace

TEST(DictionaryCreate, ResourcesXMLDataAndTheirKinds) {
    rt::AutoreleasePool pool;
    Scratch dir;
    // Two valid property lists that differ only in their root. They separate "cannot be read" from
    // "is readable but not a dictionary", and both must end in nil.
    const char *dict = "<plist version=\"1.0\"><dict><key>k</key><string>v</string></dict></plist>";
    const char *array = "<plist version=\"1.0\"><array><string>v</string></array></plist>";
    std::string root = makeBundle(
        {dir.path(), "Conf.bundle", "org.example.conf", "", {{"Settings.plist", dict}, {"List.plist", array}}});
    auto bundle = rt::owned(NSBundle::alloc()->initWithPath(ns(root)));
    ASSERT_TRUE(bundle);

    // The class passed in decides what is made: the mutable class here gives a mutable dictionary
    // behind the NSDictionary pointer, and the immutable class further down must not.
    NSDictionary *d =
        XDictionaryCreate::dictionaryWithResource(NSMutableDictionary::class_(), XSTR("Settings.plist"), bundle.get());
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isKindOfClass(NSMutableDictionary::class_()));
    EXPECT_EQ(str(d->objectForKey(XSTR("k"))), "v");
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithResource(NSDictionary::class_(), XSTR("List.plist"), bundle.get()));
    // The resource name includes its extension, so "Settings" alone does not find Settings.plist.
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithResource(NSDictionary::class_(), XSTR("Settings"), bundle.get()));

    NSDictionary *fromXML = XDictionaryCreate::dictionaryWithXMLData(NSDictionary::class_(), bytes(dict));
    ASSERT_TRUE(fromXML);
    EXPECT_FALSE(fromXML->isKindOfClass(NSMutableDictionary::class_()));
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithXMLData(NSDictionary::class_(), bytes(array)));
    // Cut off in the middle of a key, so the parser has to fail cleanly with nil and not return a
    // partly filled dictionary.
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithXMLData(NSDictionary::class_(), bytes("<plist><dict><key>")));
    EXPECT_FALSE(XDictionaryCreate::dictionaryWithXMLData(NSDictionary::class_(), nil));
}

TEST(DataCreate, PropertyListAsXMLAndHeapCopies) {
    rt::AutoreleasePool pool;
    NSData *xml = XDataCreate::dataWithPropertyList(NSData::class_(), entries({{"a", "b"}}));
    ASSERT_TRUE(xml);
    // Reads the XML back through the sibling constructor, so the check depends on the content and
    // not on the exact layout of the generated text.
    NSDictionary *back = XDictionaryCreate::dictionaryWithXMLData(NSDictionary::class_(), xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(str(back->objectForKey(XSTR("a"))), "b");
    EXPECT_FALSE(XDataCreate::dataWithPropertyList(NSData::class_(), nil));
    // A plain object is none of the property list types, so it cannot be written and the answer is
    // nil, the same as for a nil list.
    auto notAList = NSObject::make();
    EXPECT_FALSE(XDataCreate::dataWithPropertyList(NSData::class_(), notAList.get()));

    // The copy is a heap block that belongs to the caller; Heap frees it. The comparison takes
    // exactly three bytes and makes no claim about a terminator after them.
    Heap<char> copy(static_cast<char *>(XDataValue::callocCopy(bytes("abc"))));
    ASSERT_TRUE(copy);
    EXPECT_EQ(std::string(copy.get(), 3), "abc");
    // Empty data gives null and not a block of size zero, so callers cannot read null as a failed
    // allocation alone.
    EXPECT_EQ(XDataValue::callocCopy(NSData::data()), nullptr);
}

TEST(DictionaryValue, KeyPaths) {
    rt::AutoreleasePool pool;
    // Gives the tree {a: {b: x}, s: plain}. The path a, b goes to the inner dictionary and then to
    // "x"; the path s, b reaches the string "plain" with a key left over and ends in nil.
    NSDictionary *inner = entries({{"b", "x"}});
    NSMutableDictionary *tree = NSMutableDictionary::dictionary();
    tree->setObject(inner, XSTR("a"));
    tree->setObject(XSTR("plain"), XSTR("s"));
    const struct {
        // The nil has to be the last element: the function gets only a bare pointer and finds the
        // end of the path by it.
        std::vector<id> keys; // nil-terminated path
        std::string expected;
    } cases[] = {
        {{XSTR("a"), XSTR("b"), nil}, "x"},
        {{XSTR("s"), XSTR("b"), nil}, "<nil>"}, // a string does not answer objectForKey:
        {{XSTR("a"), XSTR("missing"), nil}, "<nil>"},
        {{XSTR("s"), nil}, "plain"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(str(XDictionaryValue::objectForKeyStrings(tree, c.keys.data())), c.expected);
    // The variadic form follows the same path rules and needs the closing nil just as much, since
    // nothing else marks the end of its arguments.
    EXPECT_EQ(str(XDictionaryValue::objectForKeys(tree, XSTR("a"), XSTR("b"), nil)), "x");
    // With no keys to follow, the walk stops where it began and answers the dictionary itself.
    EXPECT_EQ(XDictionaryValue::objectForKeys(tree, nil), tree);
    const id none[] = {nil};
    EXPECT_EQ(XDictionaryValue::objectForKeyStrings(tree, none), tree);
    // A null pointer differs from an empty path: there is no list to read, so the answer is nil
    // and not the tree.
    EXPECT_EQ(XDictionaryValue::objectForKeyStrings(tree, nullptr), nil);
}

TEST(DictionaryValue, NumbersAsKeys) {
    rt::AutoreleasePool pool;
    NSMutableDictionary *d = entries({{"12", "twelve"}});
    // Numbers are looked up under their decimal text, so 12 finds the entry stored under the
    // string "12".
    EXPECT_EQ(str(XDictionaryValue::objectForNumber(d, 12)), "twelve");
    // Covers the sign, zero and both ends of the range. INT32_MIN matters most, because its
    // magnitude does not fit in an int32_t and formatting by negation would overflow.
    const int32_t numbers[] = {-7, 0, INT32_MAX, INT32_MIN};
    for (int32_t n : numbers) {
        XMutableValueEditing::setObjectForNumber(d, XSTR("v"), n);
        // Looks the entry up by the text from std::to_string as well, so a setter and getter that
        // shared the same wrong key format could not pass together.
        EXPECT_TRUE(d->objectForKey(ns(std::to_string(n)))) << n;
        EXPECT_EQ(str(XDictionaryValue::objectForNumber(d, n)), "v") << n;
    }
    // A nil value must neither raise an error nor leave an entry behind.
    XMutableValueEditing::setObjectForNumber(d, nil, 5);
    EXPECT_FALSE(XDictionaryValue::objectForNumber(d, 5));
}

TEST(MutableValueEditing, ChangeKey) {
    rt::AutoreleasePool pool;
    // The value moves only if the old key exists and the new one is free or replace is set. In the
    // second row "1" moves from a to b and overwrites "2", leaving a empty.
    const struct {
        const char *oldKey, *newKey;
        BOOL replace, moved;
        std::string a, b, c;
    } cases[] = {
        {"a", "b", NO, NO, "1", "2", "<nil>"}, // the new key is taken
        {"a", "b", YES, YES, "<nil>", "1", "<nil>"},
        {"a", "c", NO, YES, "<nil>", "2", "1"},
        {"z", "c", YES, NO, "1", "2", "<nil>"}, // nothing under the old key
    };
    for (const auto &c : cases) {
        // Made anew for each row, since a successful move changes it. Rows that report NO must
        // still show both original values.
        NSMutableDictionary *d = entries({{"a", "1"}, {"b", "2"}});
        EXPECT_EQ(XMutableValueEditing::changeKey(d, ns(c.oldKey), ns(c.newKey), c.replace), c.moved) << c.oldKey;
        EXPECT_EQ(str(d->objectForKey(XSTR("a"))), c.a);
        EXPECT_EQ(str(d->objectForKey(XSTR("b"))), c.b);
        EXPECT_EQ(str(d->objectForKey(XSTR("c"))), c.c);
    }
    EXPECT_FALSE(XMutableValueEditing::changeKey(entries({{"a", "1"}}), nil, XSTR("b"), YES));
}

TEST(MutableValueEditing, ExchangeRemoveAndSpare) {
    rt::AutoreleasePool pool;
    NSMutableDictionary *d = entries({{"k", "old"}});
    // Answers the old value in either case, but a nil replacement changes nothing: "old" is still
    // stored afterwards. Only the second call puts "new" in its place.
    EXPECT_EQ(str(XMutableValueEditing::exchangeObject(d, nil, XSTR("k"))), "old");
    EXPECT_EQ(str(d->objectForKey(XSTR("k"))), "old");
    EXPECT_EQ(str(XMutableValueEditing::exchangeObject(d, XSTR("new"), XSTR("k"))), "old");
    EXPECT_EQ(str(d->objectForKey(XSTR("k"))), "new");

    NSString *spare = ns("spare");
    // The spare is stored as well as returned. The next call offers another spare and still gets
    // the first one back, which only a stored entry explains.
    EXPECT_EQ(XMutableValueEditing::objectForKeyWithSpare(d, XSTR("s"), spare), spare);
    EXPECT_EQ(XMutableValueEditing::objectForKeyWithSpare(d, XSTR("s"), ns("other")), spare);
    EXPECT_FALSE(XMutableValueEditing::objectForKeyWithSpare(d, XSTR("none"), nil));

    // The copy in the name follows the Create and Copy convention: the caller owns the result.
    // That reference keeps the object alive after the dictionary has let go of it.
    rt::Owned<NSObject *> removed(XMutableValueEditing::copyRemoveObjectForKey(d, XSTR("s")));
    EXPECT_EQ(removed.get(), spare);
    EXPECT_FALSE(d->objectForKey(XSTR("s")));
    EXPECT_FALSE(XMutableValueEditing::copyRemoveObjectForKey(d, XSTR("s")));
}

TEST(UserDefaults, MutableCopiesAndClearingOnARealPreferencesFile) {
    rt::AutoreleasePool pool;
    Scratch home;
    Environment env;
    // Set before the defaults object is created, so the preferences file is looked for in the
    // scratch home and the user's own preferences stay untouched.
    env.set("HOME", home.path());
    writeFile(home / "Library/Preferences/org.example.toolkitdefaults.plist",
              "<plist version=\"1.0\"><dict>"
              "<key>List</key><array><dict><key>n</key><string>x</string></dict></array>"
              "<key>Map</key><dict><key>inner</key><array><string>y</string></array></dict>"
              "<key>Text</key><string>t</string>"
              "</dict></plist>");
    rt::Owned<NSUserDefaults *> defaults(new NSUserDefaults(XSTR("org.example.toolkitdefaults")));

    NSMutableArray *list = XUserDefaults::mutableArrayForKey(defaults.get(), XSTR("List"));
    ASSERT_EQ(list->count(), 1u);
    auto *first = XCast<NSMutableDictionary>(list->objectAtIndex(0));
    ASSERT_TRUE(first); // containers are mutable all the way down
    // Writes into the copy at its deepest level. A copy that shared its inner dictionary with the
    // store would carry "changed" back, which the later read of the stored value would reveal.
    first->setObject(XSTR("changed"), XSTR("n"));
    NSMutableDictionary *map = XUserDefaults::mutableDictionaryForKey(defaults.get(), XSTR("Map"));
    auto *inner = XCast<NSMutableArray>(map->objectForKey(XSTR("inner")));
    ASSERT_TRUE(inner);
    EXPECT_TRUE(XCast<NSMutableString>(inner->objectAtIndex(0))); // and so are the leaves
    // The stored value is unchanged.
    EXPECT_EQ(str(XDictionaryValue::objectForKeys(
                  XCast<NSDictionary>(defaults->arrayForKey(XSTR("List"))->objectAtIndex(0)), XSTR("n"), nil)),
              "x");

    // Text holds a string, so the request has the wrong type. The answer is an empty mutable
    // array, not nil, and callers can add to it without a check.
    NSMutableArray *notArray = XUserDefaults::mutableArrayForKey(defaults.get(), XSTR("Text"));
    ASSERT_TRUE(notArray);
    EXPECT_EQ(notArray->count(), 0u);
    EXPECT_EQ(XUserDefaults::mutableDictionaryForKey(defaults.get(), XSTR("Missing"))->count(), 0u);
    // A missing key and a nil key both give an empty dictionary in the same way.
    EXPECT_EQ(XUserDefaults::mutableDictionaryForKey(defaults.get(), nil)->count(), 0u);

    XUserDefaults::removeAllObject(defaults.get());
    EXPECT_FALSE(defaults->objectForKey(XSTR("Text")));
    // A second object for the same domain starts from the stored preferences, so the check covers
    // more than what the first object holds in memory.
    rt::Owned<NSUserDefaults *> reread(new NSUserDefaults(XSTR("org.example.toolkitdefaults")));
    EXPECT_FALSE(reread->objectForKey(XSTR("List")));
    EXPECT_FALSE(reread->objectForKey(XSTR("Map")));
}

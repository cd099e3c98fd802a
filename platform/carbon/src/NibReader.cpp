// Reading the Carbon objects of an interface file (docs/interface.md).
#include "NibReader.h"

#include <AppKit/NSNibLoading.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/Owned.h>

#include <cmath>
#include <set>

namespace xcnib {

namespace {

// Turns the bytes of a property list into a tree of plain Node values, or into one reason why it
// can't. The read function parses the list and hands its objects to a Reader, whose node method
// calls itself for controls, menus, items and submenus while checking that each child suits its
// parent. Helpers fetch typed values by key and throw a Failure at the first problem. The throw
// unwinds the whole recursion to read, which discards the partial result and reports the text.
struct Failure {
    std::string why;
};
[[noreturn]] void fail(const std::string &why) { throw Failure{why}; }

id valueAt(NSDictionary *d, const char *key) { return d->objectForKey(NSString::stringWithUTF8String(key)); }

// A missing key and a value of the wrong type are different outcomes: the first returns null so
// the caller can use a default, the second rejects the file. numberAt and arrayAt follow the same
// rule.
NSString *stringAt(NSDictionary *d, const char *key) {
    id v = valueAt(d, key);
    if (!v) return nullptr;
    NSString *s = XCast<NSString>(v);
    if (!s) fail(std::string("\"") + key + "\" is not a string");
    return s;
}

std::string textAt(NSDictionary *d, const char *key) {
    NSString *s = stringAt(d, key);
    return s ? s->utf8() : std::string();
}

NSNumber *numberAt(NSDictionary *d, const char *key) {
    id v = valueAt(d, key);
    if (!v) return nullptr;
    NSNumber *n = XCast<NSNumber>(v);
    if (!n) fail(std::string("\"") + key + "\" is not a number");
    return n;
}

NSArray *arrayAt(NSDictionary *d, const char *key) {
    id v = valueAt(d, key);
    if (!v) return nullptr;
    NSArray *a = XCast<NSArray>(v);
    if (!a) fail(std::string("\"") + key + "\" is not an array");
    return a;
}

// A whole number within [low, high].
long long integerOf(NSNumber *n, long long low, long long high, const char *what) {
    // All tests run on the double before the cast, since converting an out-of-range or NaN value
    // to an integer is undefined. 3.5 fails because its floor is 3. The 16- and 32-bit limits
    // passed by the callers are exact as doubles.
    const double d = n->doubleValue();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        fail(std::string(what) + " is out of range");
    return (long long)d;
}

bool flagAt(NSDictionary *d, const char *key, bool fallback) {
    NSNumber *n = numberAt(d, key);
    return n ? n->boolValue() : fallback;
}

// Four printable characters.
OSType codeAt(NSDictionary *d, const char *key) {
    NSString *s = stringAt(d, key);
    if (!s) return 0;
    const std::string c = s->utf8();
    // The length is in UTF-8 bytes, so a string with an accented letter may have four bytes but
    // then fails the range test below, whether char is signed or not.
    if (c.size() != 4) fail(std::string("\"") + key + "\" is not four characters");
    OSType code = 0;
    for (char ch : c) {
        if (ch < 0x20 || ch > 0x7e) fail(std::string("\"") + key + "\" is not four characters");
        // The first character ends up in the highest byte: "quit" becomes 0x71756974. An absent
        // key gives 0 instead.
        code = (code << 8) | uint8_t(ch);
    }
    return code;
}

// The match is exact, including case. On failure out keeps its value, so callers must test the
// result.
bool kindNamed(const std::string &s, Kind &out) {
    static const struct {
        const char *name;
        Kind kind;
    } kinds[] = {
        {"Window", Kind::Window},         {"MenuBar", Kind::MenuBar},       {"Menu", Kind::Menu},
        {"MenuItem", Kind::MenuItem},     {"PushButton", Kind::PushButton}, {"EditText", Kind::EditText},
        {"StaticText", Kind::StaticText}, {"CheckBox", Kind::CheckBox},     {"RadioButton", Kind::RadioButton},
        {"UserPane", Kind::UserPane},
    };
    for (const auto &k : kinds)
        if (s == k.name) {
            out = k.kind;
            return true;
        }
    return false;
}

// Defined by exclusion: a new Kind counts as a control, and so needs "Bounds" and may sit in
// "Views", unless it is listed here.
bool isControl(Kind k) { return k != Kind::Window && k != Kind::MenuBar && k != Kind::Menu && k != Kind::MenuItem; }

// Serves a single read: the object count and the set of names build up over the whole file and are
// not reset.
class Reader {
  public:
    void readTop(NSArray *objects, Description &out) {
        for (NSUInteger i = 0; i < objects->count(); ++i) {
            NSDictionary *d = XCast<NSDictionary>(objects->objectAtIndex(i));
            if (!d) fail("an object is not a dictionary");
            // An object with both keys is still read here; only "Class" without "Kind" is skipped,
            // and it counts towards neither the object limit nor the names.
            if (!valueAt(d, "Kind") && valueAt(d, "Class")) continue; // a Cocoa object
            Node n = node(d, 0, nullptr);
            if (n.kind != Kind::Window && n.kind != Kind::MenuBar)
                fail("a top-level object is not a window or menu bar");
            n.name = textAt(d, "Name");
            if (n.name.empty()) fail("a top-level object without a name");
            // Names must be unique because Description::find looks objects up by name and returns
            // the first match. Nested objects get no name.
            if (!names_.insert(n.name).second) fail("object name used twice: " + n.name);
            out.objects.push_back(std::move(n));
        }
    }

  private:
    // One object; expected is the kind its place allows by default (menus
    // and items need not say).
    Node node(NSDictionary *d, size_t depth, const Kind *fallback) {
        // Checked on entry, before any children are visited, so a deeply nested file can't exhaust
        // the stack. Top-level objects have depth 0 and a depth equal to the limit is still
        // accepted. The count below covers all objects of the file, nested ones included.
        if (depth > xnib::kMaxDepth) fail("nested too deeply");
        if (++count_ > xnib::kMaxObjects) fail("too many objects");
        Node n;
        if (NSString *k = stringAt(d, "Kind")) {
            if (!kindNamed(k->utf8(), n.kind)) fail("no kind \"" + k->utf8() + "\"");
        } else if (fallback) {
            n.kind = *fallback;
        } else {
            fail("an object without a kind");
        }
        n.title = textAt(d, "Title");
        n.text = textAt(d, "String");
        n.keyEquivalent = textAt(d, "KeyEquivalent");
        n.enabled = flagAt(d, "Enabled", true);
        n.hidden = flagAt(d, "Hidden", false);
        n.separator = flagAt(d, "Separator", false);
        n.command = codeAt(d, "Command");
        n.id.signature = codeAt(d, "Signature");
        if (NSNumber *v = numberAt(d, "ID")) n.id.id = SInt32(integerOf(v, INT32_MIN, INT32_MAX, "\"ID\""));
        if (NSNumber *v = numberAt(d, "Value")) n.value = SInt32(integerOf(v, INT32_MIN, INT32_MAX, "\"Value\""));
        // Bounds are optional for windows and menus, and hasBounds tells an absent rectangle from
        // one of all zeros. A control can't do without them.
        if (id b = valueAt(d, "Bounds")) {
            n.bounds = rectOf(b);
            n.hasBounds = true;
        } else if (isControl(n.kind)) {
            fail("a control without \"Bounds\"");
        }
        if (NSArray *views = arrayAt(d, "Views")) {
            if (n.kind != Kind::Window && n.kind != Kind::UserPane) fail("\"Views\" on what holds no controls");
            for (NSUInteger i = 0; i < views->count(); ++i) {
                // No fallback is passed, so each view has to state its kind. A UserPane may hold
                // further views, which is how controls nest.
                Node c = node(dictionaryOf(views->objectAtIndex(i)), depth + 1, nullptr);
                if (!isControl(c.kind)) fail("a view that is not a control");
                n.children.push_back(std::move(c));
            }
        }
        if (NSArray *menus = arrayAt(d, "Menus")) {
            if (n.kind != Kind::MenuBar) fail("\"Menus\" on what is not a menu bar");
            const Kind menu = Kind::Menu;
            for (NSUInteger i = 0; i < menus->count(); ++i) {
                Node m = node(dictionaryOf(menus->objectAtIndex(i)), depth + 1, &menu);
                if (m.kind != Kind::Menu) fail("a menu bar holds menus only");
                n.children.push_back(std::move(m));
            }
        }
        if (NSArray *items = arrayAt(d, "Items")) {
            if (n.kind != Kind::Menu) fail("\"Items\" on what is not a menu");
            const Kind item = Kind::MenuItem;
            for (NSUInteger i = 0; i < items->count(); ++i) {
                Node m = node(dictionaryOf(items->objectAtIndex(i)), depth + 1, &item);
                if (m.kind != Kind::MenuItem) fail("a menu holds items only");
                n.children.push_back(std::move(m));
            }
            // Keeps the number of items within 16 bits: 65535 items pass, 65536 fail.
            if (n.children.size() > 0xFFFF) fail("too many menu items");
        }
        if (id sub = valueAt(d, "Submenu")) {
            if (n.kind != Kind::MenuItem) fail("\"Submenu\" on what is not a menu item");
            const Kind menu = Kind::Menu;
            Node m = node(dictionaryOf(sub), depth + 1, &menu);
            if (m.kind != Kind::Menu) fail("a submenu that is not a menu");
            // The submenu is kept in a vector because a Node can't contain another Node by value.
            // One key gives at most one entry.
            n.submenu.push_back(std::move(m));
        }
        return n;
    }

    static NSDictionary *dictionaryOf(id v) {
        NSDictionary *d = XCast<NSDictionary>(v);
        if (!d) fail("an object is not a dictionary");
        return d;
    }

    // [top, left, bottom, right], 16-bit each, not inside out.
    static Rect rectOf(id v) {
        NSArray *a = XCast<NSArray>(v);
        if (!a || a->count() != 4) fail("\"Bounds\" is not four numbers");
        SInt16 f[4];
        for (NSUInteger i = 0; i < 4; ++i) {
            NSNumber *n = XCast<NSNumber>(a->objectAtIndex(i));
            if (!n) fail("\"Bounds\" is not four numbers");
            // Each number is checked against the 16-bit range first, so the narrowing cast can't
            // change its value.
            f[i] = SInt16(integerOf(n, INT16_MIN, INT16_MAX, "\"Bounds\""));
        }
        Rect r{f[0], f[1], f[2], f[3]};
        // Equal edges are allowed and give an empty rectangle. [10, 20, 110, 220] is 100 high and
        // 200 wide.
        if (r.bottom < r.top || r.right < r.left) fail("\"Bounds\" inside out");
        return r;
    }

    size_t count_ = 0;
    std::set<std::string> names_;
};

} // namespace

// The pointer leads into the objects vector, so it is valid only while the Description lives and
// that vector is unchanged.
const Node *Description::find(const std::string &name) const {
    for (const Node &n : objects)
        if (n.name == name) return &n;
    return nullptr;
}

bool read(const void *bytes, size_t length, Description &out, std::string *why) {
    out.objects.clear();
    if (why) why->clear();
    // Tested before the bytes are copied and parsed, so an oversized input costs nothing.
    if (length > xnib::kMaxFileBytes) {
        if (why) *why = "the file is too large";
        return false;
    }
    // Collects the temporary key strings made during the lookups. Nodes hold std::string copies,
    // so nothing in the result depends on the pool after it drains.
    rt::AutoreleasePool pool;
    rt::Owned<CFDataRef> data(CFDataCreate(nullptr, static_cast<const UInt8 *>(bytes), CFIndex(length)));
    rt::Owned<CFPropertyListRef> plist(CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr));
    // Bytes that don't parse and a root of another type both end as null, and share one message
    // below.
    NSDictionary *root = plist ? XCast<NSDictionary>(XBridge<NSObject>(plist.get())) : nullptr;
    try {
        if (!root) fail("not a property-list dictionary");
        NSArray *objects = arrayAt(root, "Objects");
        if (!objects) fail("no \"Objects\"");
        Reader().readTop(objects, out);
        return true;
    } catch (const Failure &f) {
        // readTop adds objects as it goes, so those accepted before the failure must be dropped to
        // keep the result all or nothing. Only Failure is caught; other exceptions, such as
        // running out of memory, reach the caller.
        out.objects.clear();
        if (why) *why = f.why;
        return false;
    }
}

} // namespace xcnib

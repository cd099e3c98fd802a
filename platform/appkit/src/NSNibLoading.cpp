// Interface files: a property list of objects and connections (the format is
// described in docs/interface.md). The whole file is checked before any
// object is made, and every connection before any is set, so that a file
// that fails connects nothing.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSNibLoading.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSText.h>
#include <AppKit/NSWindow.h>
#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNumber.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

NSString *const NSNibOwner = XSTR("NSOwner");
NSString *const NSNibTopLevelObjects = XSTR("NSTopLevelObjects");

namespace {

// Objects of loaded files live as long as the process.
std::vector<rt::Owned<NSObject *>> &keptObjects() {
    // Allocated once and not deleted, so that no destructors of kept objects run while the process
    // exits.
    static auto *kept = new std::vector<rt::Owned<NSObject *>>;
    return *kept;
}

// Either spelling is accepted in connections. check() refuses these as names of objects in the
// file, so a name in a connection has one meaning.
const char *const kOwnerNames[] = {"NSOwner", "File's Owner"};
const char *const kApplicationNames[] = {"NSApplication", "NSApp"};
constexpr const char *kFirstResponder = "First Responder";

// Thrown by fail() from any depth of the checks and caught in loadWith(), which turns the text
// into the caller's error string.
struct Failure {
    std::string why;
};
[[noreturn]] void fail(const std::string &why) { throw Failure{why}; }

// An absent key gives null, or fails if it is required; a value of the wrong type fails in either
// case. check() reads the optional keys once just for this, so that the same reads in build() find
// nothing new to object to.
NSString *stringAt(NSDictionary *d, const char *key, bool required = false) {
    id v = d->objectForKey(NSString::stringWithUTF8String(key));
    if (!v) {
        if (required) fail(std::string("missing \"") + key + "\"");
        return nullptr;
    }
    NSString *s = XCast<NSString>(v);
    if (!s) fail(std::string("\"") + key + "\" is not a string");
    return s;
}

// Same contract as stringAt() without the required case, as for the two helpers after it: null
// when absent, failure on a wrong type.
NSNumber *numberAt(NSDictionary *d, const char *key) {
    id v = d->objectForKey(NSString::stringWithUTF8String(key));
    if (!v) return nullptr;
    NSNumber *n = XCast<NSNumber>(v);
    if (!n) fail(std::string("\"") + key + "\" is not a number");
    return n;
}

NSArray *arrayAt(NSDictionary *d, const char *key) {
    id v = d->objectForKey(NSString::stringWithUTF8String(key));
    if (!v) return nullptr;
    NSArray *a = XCast<NSArray>(v);
    if (!a) fail(std::string("\"") + key + "\" is not an array");
    return a;
}

NSDictionary *dictionaryAt(NSDictionary *d, const char *key) {
    id v = d->objectForKey(NSString::stringWithUTF8String(key));
    if (!v) return nullptr;
    NSDictionary *r = XCast<NSDictionary>(v);
    if (!r) fail(std::string("\"") + key + "\" is not a dictionary");
    return r;
}

bool isOneOf(const std::string &name, const char *const (&names)[2]) { return name == names[0] || name == names[1]; }

// Accepts 1 to 256 letters, digits, underscores and colons, with neither a digit nor a colon in
// front. "performClick:" passes; "1up", ":x" and "a b" do not.
bool validSelector(const std::string &s) {
    if (s.empty() || s.size() > 256) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'))
            return false;
    return !(s[0] >= '0' && s[0] <= '9') && s[0] != ':';
}

// The checked description of one object.
struct Spec {
    // Not owned: it points into the parsed property list, which loadWith() holds until the load is
    // over.
    NSDictionary *dict = nullptr;
    Class cls = nullptr;
    std::string name;
    std::vector<std::unique_ptr<Spec>> children; // views, or menu items
    std::unique_ptr<Spec> documentView;
    std::unique_ptr<Spec> submenu;
    // Null until build() fills it. The reference goes away with the Loader, after which the object
    // lives on through its superview, its menu, keptObjects() or the caller's array.
    rt::Owned<NSObject *> object;
};

// Turns one property list into connected objects in three passes. check() makes a tree of Specs
// and fills names_, build() walks that tree and makes the objects, and connect() links them by
// name. The count and the names cover the whole file, so a Loader serves for one load only.
class Loader {
  public:
    Loader(id owner) : owner_(owner) {}

    // The order matters: connect() looks up built objects through names_, so it has to come last.
    // If it fails, the objects exist but none has yet been added to keptObjects() or to the
    // caller's array.
    void load(NSDictionary *root) {
        NSArray *objects = arrayAt(root, "Objects");
        if (!objects) fail("no \"Objects\"");
        for (NSUInteger i = 0; i < objects->count(); ++i)
            top_.push_back(check(objects->objectAtIndex(i), Kind::Top, 0));
        NSArray *connections = arrayAt(root, "Connections");
        if (connections && connections->count() > xnib::kMaxConnections) fail("too many connections");
        for (auto &s : top_)
            build(*s, nullptr);
        if (connections) connect(connections);
    }

    std::vector<NSObject *> topLevel() const {
        std::vector<NSObject *> r;
        for (auto &s : top_)
            r.push_back(s->object.get());
        return r;
    }

  private:
    enum class Kind { Top, View, MenuItem, Menu };

    // Validates one object and, by recursion, what it contains, without making anything. kind says
    // what the place in the file demands; a top-level object may be of any class that can be
    // allocated.
    std::unique_ptr<Spec> check(id value, Kind kind, size_t depth) {
        // Bounds the recursion here and in build(), which follows the same tree. Top-level objects
        // have depth 0.
        if (depth > xnib::kMaxDepth) fail("nested too deeply");
        // Counts over the whole file, not for each branch.
        if (++count_ > xnib::kMaxObjects) fail("too many objects");
        NSDictionary *d = XCast<NSDictionary>(value);
        if (!d) fail("an object is not a dictionary");
        auto spec = std::make_unique<Spec>();
        spec->dict = d;
        if (NSString *name = stringAt(d, "Name")) {
            spec->name = name->utf8();
            // An object with one of these names could not be reached, since named() tests the
            // special names first.
            if (spec->name.empty() || isOneOf(spec->name, kOwnerNames) || isOneOf(spec->name, kApplicationNames) ||
                spec->name == kFirstResponder)
                fail("reserved object name \"" + spec->name + "\"");
            // emplace() leaves an existing entry alone and reports it, which is how a duplicate
            // shows. The stored pointer stays valid when the Spec is handed to its parent, because
            // only the unique_ptr moves.
            if (!names_.emplace(spec->name, spec.get()).second) fail("object name used twice: " + spec->name);
        }
        // Only a menu item may leave out its class; any other object fails without one.
        std::string className = kind == Kind::MenuItem ? "NSMenuItem" : "";
        if (NSString *c = stringAt(d, "Class", kind != Kind::MenuItem)) className = c->utf8();
        spec->cls = objc_getClass(className.c_str());
        // A registered class may still have no way to make instances, and build() calls alloc
        // without testing it.
        if (!spec->cls || !spec->cls->alloc) fail("no class \"" + className + "\" to make");
        const bool isView = spec->cls->isSubclassOf(NSView::class_());
        const bool isWindow = spec->cls->isSubclassOf(NSWindow::class_());
        const bool isMenu = spec->cls->isSubclassOf(NSMenu::class_());
        const bool isItem = spec->cls->isSubclassOf(NSMenuItem::class_());
        if (kind == Kind::View && !isView) fail("\"" + className + "\" is not a view");
        if (kind == Kind::MenuItem && !isItem) fail("\"" + className + "\" is not a menu item");
        if (kind == Kind::Menu && !isMenu) fail("\"" + className + "\" is not a menu");
        // The text is not parsed here, because NSRectFromString() accepts anything: "{{10, 20}}"
        // gives the origin 10, 20 and a size of 0 by 0.
        if (NSString *f = stringAt(d, "Frame"); f && f->length() > 200) fail("frame too long");
        // The results are dropped on purpose. The calls test the types, so that a wrong one is
        // found before any object is made.
        stringAt(d, "Title");
        stringAt(d, "String");
        stringAt(d, "KeyEquivalent");
        for (const char *key : {"Editable", "Selectable", "Bezeled", "DrawsBackground", "Hidden", "Enabled", "Visible",
                                "MainMenu", "Tag", "StyleMask", "AutoresizingMask", "State"})
            numberAt(d, key);
        // Each container key is tied to the classes that can hold it: views and windows for this
        // one, scroll views, menus and menu items for those below. The casts in build() rely on
        // it.
        if (NSArray *views = arrayAt(d, "Views")) {
            if (!isView && !isWindow) fail("\"Views\" on \"" + className + "\"");
            for (NSUInteger i = 0; i < views->count(); ++i)
                spec->children.push_back(check(views->objectAtIndex(i), Kind::View, depth + 1));
        }
        if (NSDictionary *doc = dictionaryAt(d, "DocumentView")) {
            if (!spec->cls->isSubclassOf(NSScrollView::class_())) fail("\"DocumentView\" on \"" + className + "\"");
            spec->documentView = check(doc, Kind::View, depth + 1);
        }
        if (NSArray *items = arrayAt(d, "Items")) {
            if (!isMenu) fail("\"Items\" on \"" + className + "\"");
            for (NSUInteger i = 0; i < items->count(); ++i)
                spec->children.push_back(check(items->objectAtIndex(i), Kind::MenuItem, depth + 1));
        }
        if (NSDictionary *sub = dictionaryAt(d, "Submenu")) {
            if (!isItem) fail("\"Submenu\" on \"" + className + "\"");
            spec->submenu = check(sub, Kind::Menu, depth + 1);
        }
        if (NSString *a = stringAt(d, "Action")) {
            // Controls and menu items are the classes on which build() sets an action.
            if (!isItem && !spec->cls->isSubclassOf(NSControl::class_())) fail("\"Action\" on \"" + className + "\"");
            if (!validSelector(a->utf8())) fail("not a selector: " + a->utf8());
        }
        return spec;
    }

    static bool flag(NSDictionary *d, const char *key, bool fallback) {
        NSNumber *n = numberAt(d, key);
        return n ? n->boolValue() : fallback;
    }

    // Makes the object of a checked Spec, then its contents from the outside in. superview is null
    // for top-level objects, menus, menu items and document views. Views, menus and menu items get
    // no init call, so such a class has to be usable straight after alloc; windows get
    // initWithContentRect() and other objects init().
    void build(Spec &s, NSView *superview) {
        // The Spec takes over the reference that alloc gives.
        s.object.reset(s.cls->alloc());
        NSObject *o = s.object.get();
        NSDictionary *d = s.dict;
        NSString *title = stringAt(d, "Title");
        NSString *frameText = stringAt(d, "Frame");
        if (auto *w = XCast<NSWindow>(o)) {
            NSNumber *style = numberAt(d, "StyleMask");
            // Without these keys a window has a title bar and a close button, and its content
            // measures 480 by 360.
            const NSUInteger mask =
                style ? NSUInteger(style->integerValue()) : (NSTitledWindowMask | NSClosableWindowMask);
            w->initWithContentRect(frameText ? NSRectFromString(frameText) : NSMakeRect(0, 0, 480, 360), mask,
                                   NSBackingStoreBuffered, NO);
            if (title) w->setTitle(title);
            // A window's views go into its content view, which exists only after the init call
            // above.
            for (auto &c : s.children)
                build(*c, w->contentView());
        } else if (auto *v = XCast<NSView>(o)) {
            if (frameText) v->setFrame(NSRectFromString(frameText));
            if (NSNumber *m = numberAt(d, "AutoresizingMask")) v->setAutoresizingMask(NSUInteger(m->integerValue()));
            if (NSNumber *t = numberAt(d, "Tag")) v->setTag(t->integerValue());
            v->setHidden(flag(d, "Hidden", false));
            if (superview) superview->addSubview(v);
            applyViewContents(s, v, title);
            for (auto &c : s.children)
                build(*c, v);
            if (s.documentView) {
                // Built without a superview, because setDocumentView() puts it in its place. The
                // casts hold because check() allows the key on scroll views only and demands a
                // view as its value.
                build(*s.documentView, nullptr);
                static_cast<NSScrollView *>(v)->setDocumentView(static_cast<NSView *>(s.documentView->object.get()));
            }
        } else if (auto *m = XCast<NSMenu>(o)) {
            if (title) m->setTitle(title);
            for (auto &c : s.children) {
                build(*c, nullptr);
                // The cast holds because check() took these children as Kind::MenuItem.
                m->addItem(static_cast<NSMenuItem *>(c->object.get()));
            }
            if (flag(d, "MainMenu", false) && NSApp) NSApp->setMainMenu(m);
        } else if (auto *item = XCast<NSMenuItem>(o)) {
            item->setTitle(title ? title : NSString::string());
            if (NSString *k = stringAt(d, "KeyEquivalent")) item->setKeyEquivalent(k);
            if (NSString *a = stringAt(d, "Action")) item->setAction(sel_registerName(a->UTF8String()));
            if (NSNumber *t = numberAt(d, "Tag")) item->setTag(t->integerValue());
            if (NSNumber *st = numberAt(d, "State")) item->setState(st->integerValue());
            item->setEnabled(flag(d, "Enabled", true));
            if (s.submenu) {
                build(*s.submenu, nullptr);
                item->setSubmenu(static_cast<NSMenu *>(s.submenu->object.get()));
            }
        } else {
            // Any other class, such as a controller that only takes part in connections, is just
            // initialised.
            o->init();
        }
    }

    // Sets what depends on the kind of view. A text field prefers "String" and falls back on
    // "Title", a button uses only "Title", and a text view only "String". Missing flags count as
    // true.
    void applyViewContents(Spec &s, NSView *v, NSString *title) {
        NSDictionary *d = s.dict;
        NSString *text = stringAt(d, "String");
        if (auto *b = XCast<NSButton>(v)) {
            if (title) b->setTitle(title);
            if (NSString *k = stringAt(d, "KeyEquivalent")) b->setKeyEquivalent(k);
            if (NSNumber *st = numberAt(d, "State")) b->setState(st->integerValue());
        } else if (auto *f = XCast<NSTextField>(v)) {
            if (text || title) f->setStringValue(text ? text : title);
            f->setEditable(flag(d, "Editable", true));
            f->setSelectable(flag(d, "Selectable", true));
            f->setBezeled(flag(d, "Bezeled", true));
            // Left alone when the key is absent, since setDrawsBackground() replaces the widget's
            // style sheet whichever value it gets.
            if (numberAt(d, "DrawsBackground")) f->setDrawsBackground(flag(d, "DrawsBackground", true));
        } else if (auto *t = XCast<NSText>(v)) {
            if (text) t->setString(text);
            t->setEditable(flag(d, "Editable", true));
            t->setSelectable(flag(d, "Selectable", true));
        }
        // Applies to buttons and text fields as well, in addition to the branch they took above.
        if (auto *c = XCast<NSControl>(v)) {
            c->setEnabled(flag(d, "Enabled", true));
            if (NSString *a = stringAt(d, "Action")) c->setAction(sel_registerName(a->UTF8String()));
        }
    }

    // Finds the object that a connection refers to, special names first. It fails instead of
    // returning null, except for "First Responder" where that is allowed.
    NSObject *named(const std::string &name, bool allowFirstResponder) {
        if (isOneOf(name, kOwnerNames)) {
            if (!owner_) fail("the file's owner is not given");
            return owner_;
        }
        if (isOneOf(name, kApplicationNames)) {
            if (!NSApp) fail("no application object");
            return NSApp;
        }
        // As a target, null makes xappkit::sendAction() search the responders when the action is
        // sent. Sources and outlet destinations need a real object, so they do not allow this
        // name.
        if (allowFirstResponder && name == kFirstResponder) return nullptr;
        auto it = names_.find(name);
        if (it == names_.end()) fail("no object named \"" + name + "\"");
        return it->second->object.get();
    }

    // One checked connection waiting to be set. A null action marks an outlet connection, with
    // value as the object to store; otherwise value is the target and may be null.
    struct Pending {
        NSObject *source = nullptr;
        NSObject *value = nullptr;
        std::string outlet;
        SEL action = nullptr;
    };

    // The first loop does the checking and can fail at any entry; the second only sets what the
    // first collected. Setting inside the first loop would leave earlier connections in place when
    // a later one is bad.
    void connect(NSArray *connections) {
        std::vector<Pending> pending;
        for (NSUInteger i = 0; i < connections->count(); ++i) {
            NSDictionary *c = XCast<NSDictionary>(connections->objectAtIndex(i));
            if (!c) fail("a connection is not a dictionary");
            NSString *sourceName = stringAt(c, "Source", true);
            NSString *outlet = stringAt(c, "Outlet");
            NSString *action = stringAt(c, "Action");
            // Equal means that both are given or both are missing, and each of these is an error.
            if (bool(outlet) == bool(action)) fail("a connection needs one of \"Outlet\" and \"Action\"");
            Pending p;
            p.source = named(sourceName->utf8(), false);
            if (outlet) {
                p.outlet = outlet->utf8();
                p.value = named(stringAt(c, "Destination", true)->utf8(), false);
                // Outlets are found by the name that the source's class registered, as X_OUTLET
                // does with "target" for cells and menu items.
                const rt::OutletEntry *entry = p.source->getClass()->findOutlet(p.outlet);
                if (!entry)
                    fail("\"" + std::string(class_getName(p.source->getClass())) + "\" has no outlet \"" + p.outlet +
                         "\"");
                // An entry without a type takes an object of any class.
                if (p.value && entry->type && !p.value->isKindOfClass(entry->type))
                    fail("outlet \"" + p.outlet + "\" takes " + class_getName(entry->type));
            } else {
                // Has to precede sel_registerName(), so that only well-formed names are
                // registered.
                if (!validSelector(action->utf8())) fail("not a selector: " + action->utf8());
                if (!XCast<NSControl>(p.source) && !XCast<NSMenuItem>(p.source))
                    fail("an action from an object that sends none");
                p.action = sel_registerName(action->UTF8String());
                NSString *target = stringAt(c, "Target");
                // Leaving out "Target" means the same as naming "First Responder".
                p.value = target ? named(target->utf8(), true) : nullptr;
            }
            pending.push_back(std::move(p));
        }
        for (const Pending &p : pending) {
            if (!p.action) {
                p.source->setOutlet(p.outlet, p.value);
            } else if (auto *control = XCast<NSControl>(p.source)) {
                control->setTarget(p.value);
                control->setAction(p.action);
            } else if (auto *item = XCast<NSMenuItem>(p.source)) {
                item->setTarget(p.value);
                item->setAction(p.action);
            }
        }
    }

    id owner_;
    size_t count_ = 0;
    // Plain pointers to the Specs that top_ owns, directly or through their parents.
    std::map<std::string, Spec *> names_;
    std::vector<std::unique_ptr<Spec>> top_;
};

// The bytes of a regular file, bounded; false otherwise.
bool readFile(const std::string &path, std::string &out) {
    // Does not wait on a FIFO and does not take a terminal as the controlling one; fstat() on the
    // open descriptor then admits regular files only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= xnib::kMaxFileBytes;
    if (ok) {
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        // A file that gave less than its stated size is a failure, so a list cut short is not
        // parsed.
        ok = got == out.size();
    }
    ::close(fd);
    return ok;
}

// The common part of loading from a file and from memory: parse, run a Loader, then hand on the
// top-level objects. On failure it returns false, with the reason in error if the caller wants
// one. With keep false and no topLevel array, this function keeps no reference to the objects
// after it returns.
bool loadWith(const void *bytes, size_t length, id owner, NSMutableArray *topLevel, NSString **error,
              bool keep = true) {
    if (error) *error = nullptr;
    // Tested here too, because data passed to xnib::loadData() has not been through readFile().
    if (length > xnib::kMaxFileBytes) {
        if (error) *error = XSTR("the file is too large");
        return false;
    }
    rt::Owned<CFDataRef> data(CFDataCreate(nullptr, static_cast<const UInt8 *>(bytes), CFIndex(length)));
    // Has to stay alive until the Loader is done, as the Specs point into it.
    rt::Owned<CFPropertyListRef> plist(CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr));
    NSDictionary *root = plist ? XCast<NSDictionary>(XBridge<NSObject>(plist.get())) : nullptr;
    if (!root) {
        if (error) *error = XSTR("not a property-list dictionary");
        return false;
    }
    try {
        // Local to the try block, so its references are released on success and on failure alike.
        // The loop below therefore retains the objects while the Loader still exists.
        Loader loader(owner);
        loader.load(root);
        for (NSObject *o : loader.topLevel()) {
            if (keep) keptObjects().push_back(rt::retained(o));
            if (topLevel) topLevel->addObject(o);
        }
        return true;
    } catch (const Failure &f) {
        if (error) *error = NSString::stringWithUTF8(f.why);
        return false;
    }
}

} // namespace

namespace xnib {
bool loadData(const void *bytes, size_t length, id owner, NSString **error, bool keepObjects) {
    return loadWith(bytes, length, owner, nullptr, error, keepObjects);
}
// The leading :: is needed to reach the function above; a plain readFile here would name this
// function and call itself.
bool readFile(const std::string &path, std::string &out) { return ::readFile(path, out); }
} // namespace xnib

namespace NSNibLoading {

// The table can carry the owner under NSNibOwner and, under NSNibTopLevelObjects, a mutable array
// that receives the top-level objects. A value there that is not a mutable array is ignored. A
// file that cannot be read gives NO without a message; one that does not load also prints the
// reason to stderr.
BOOL loadNibFile(const NSString *path, NSDictionary *externalNameTable, NSZone *) {
    if (!path) return NO;
    std::string bytes;
    if (!readFile(path->utf8(), bytes)) return NO;
    id owner = externalNameTable ? externalNameTable->objectForKey(NSNibOwner) : nullptr;
    NSMutableArray *top =
        externalNameTable ? XCast<NSMutableArray>(externalNameTable->objectForKey(NSNibTopLevelObjects)) : nullptr;
    NSString *error = nullptr;
    if (!loadWith(bytes.data(), bytes.size(), owner, top, &error)) {
        fprintf(stderr, "cannot load interface file %s: %s\n", path->UTF8String(), error ? error->UTF8String() : "");
        return NO;
    }
    return YES;
}

// "Main" and "Main.nib" both look for the resource "Main" of type "nib", while "a/b" and ".." give
// null.
NSString *pathForNibResource(NSBundle *bundle, const NSString *name) {
    if (!bundle || !name || name->length() == 0) return nullptr;
    NSString *base =
        name->hasSuffix(XSTR(".nib")) ? name->stringByDeletingPathExtension() : const_cast<NSString *>(name);
    // A name is a file name in the resources, never a path out of them.
    if (base->rangeOfString(XSTR("/")).location != NSNotFound || base->isEqualToString(XSTR("..")) ||
        base->length() == 0)
        return nullptr;
    return bundle->pathForResource(base, XSTR("nib"));
}

BOOL loadNibFile(NSBundle *bundle, const NSString *fileName, NSDictionary *externalNameTable, NSZone *zone) {
    NSString *path = pathForNibResource(bundle, fileName);
    return path ? loadNibFile(path, externalNameTable, zone) : NO;
}

// Looks first in the bundle of the owner's class and falls back on the main bundle only if the
// first has no such resource. A file that is found there but fails to load is not tried again.
// Without an owner the table is empty, and a connection that names the owner then makes the load
// fail.
BOOL loadNibNamed(const NSString *name, id owner) {
    NSBundle *bundle = owner ? NSBundle::bundleForClass(owner->getClass()) : nullptr;
    NSDictionary *table = owner ? NSDictionary::dictionaryWithObject(owner, NSNibOwner) : NSDictionary::dictionary();
    if (bundle && pathForNibResource(bundle, name)) return loadNibFile(bundle, name, table, nullptr);
    return loadNibFile(NSBundle::mainBundle(), name, table, nullptr);
}

} // namespace NSNibLoading

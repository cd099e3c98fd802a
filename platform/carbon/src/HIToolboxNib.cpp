// Carbon interface files: references to checked descriptions, windows and
// their controls made from them, and the menu bar.
#include "HIToolboxPrivate.h"
#include "NibReader.h"

#include <AppKit/NSNibLoading.h>
#include <Carbon/IBCarbonRuntime.h>
#include <Carbon/Menus.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <memory>

// Owns the parsed tree that objectNamed points into. Windows and menus copy what they need from
// it, so they outlive the reference.
struct OpaqueIBNibRef {
    xcnib::Description description;
};

// One menu in a tree. Items own their submenus, and only the count in the root is used, so a
// reference to a submenu keeps the whole tree alive.
struct OpaqueMenuRef {
    struct Item {
        QString text;
        MenuCommand command = 0;
        QString keyEquivalent;
        bool enabled = true;
        bool separator = false;
        // Held by pointer, so the submenu keeps its address when the vector moves its items. The
        // root pointers and the references handed out rely on that.
        std::unique_ptr<OpaqueMenuRef> submenu;
    };
    QString title;
    std::vector<Item> items;
    OpaqueMenuRef *root = nullptr; // counts the references of the whole tree
    ItemCount retainCount = 0;     // of the root
};

namespace {

OpaqueMenuRef *gMenuBar = nullptr; // one reference

QString qs(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Builds the widget for a node and then, recursively, those of its children. Each widget belongs
// to its Qt parent, so the whole tree goes with the window.
QWidget *makeControl(const xcnib::Node &n, QWidget *parent, const QPoint &parentOrigin) {
    using xcnib::Kind;
    QWidget *w = nullptr;
    switch (n.kind) {
    case Kind::PushButton:
        w = new QPushButton(qs(n.title), parent);
        break;
    case Kind::CheckBox: {
        auto *b = new QCheckBox(qs(n.title), parent);
        b->setChecked(n.value != 0);
        w = b;
        break;
    }
    case Kind::RadioButton: {
        auto *b = new QRadioButton(qs(n.title), parent);
        b->setChecked(n.value != 0);
        w = b;
        break;
    }
    case Kind::EditText:
        w = new QLineEdit(qs(n.text), parent);
        break;
    case Kind::StaticText:
        // A label falls back to the title when the node has no text.
        w = new QLabel(qs(n.text.empty() ? n.title : n.text), parent);
        break;
    default: // a user pane
        w = new QWidget(parent);
        break;
    }
    const QPoint origin(n.bounds.left, n.bounds.top);
    // Bounds are in window coordinates while Qt wants them relative to the parent: a child at left
    // 30 in a parent at left 20 is placed at x 10.
    w->setGeometry(QRect(origin - parentOrigin, QSize(n.bounds.right - n.bounds.left, n.bounds.bottom - n.bounds.top)));
    w->setEnabled(n.enabled);
    // Only hiding is explicit. Other children are left alone and appear when the window is shown.
    if (n.hidden) w->setHidden(true);
    // Passing true wires the clicks of a button. The command and ID set next are what the click
    // handler and findBelow read later.
    ControlRef control = xhi::controlForWidget(w, true);
    control->commandID = n.command;
    control->controlID = n.id;
    for (const xcnib::Node &c : n.children)
        makeControl(c, w, origin);
    return w;
}

std::unique_ptr<OpaqueMenuRef> makeMenu(const xcnib::Node &n, OpaqueMenuRef *root) {
    auto menu = std::make_unique<OpaqueMenuRef>();
    // Each level is given the same root, so counting through any submenu reaches one counter.
    menu->root = root ? root : menu.get();
    menu->title = qs(n.title);
    for (const xcnib::Node &i : n.children) {
        OpaqueMenuRef::Item item;
        item.text = qs(i.title);
        item.command = i.command;
        item.keyEquivalent = qs(i.keyEquivalent);
        item.enabled = i.enabled;
        item.separator = i.separator;
        // Only the first submenu node is used.
        if (!i.submenu.empty()) item.submenu = makeMenu(i.submenu.front(), menu->root);
        menu->items.push_back(std::move(item));
    }
    return menu;
}

// The menu bar: a root whose items hold the menus.
OpaqueMenuRef *makeMenuBar(const xcnib::Node &bar) {
    auto root = std::make_unique<OpaqueMenuRef>();
    root->root = root.get();
    // This one reference is the one gMenuBar holds. After release() below, ReleaseMenu is what
    // deletes the tree.
    root->retainCount = 1;
    for (const xcnib::Node &m : bar.children) {
        OpaqueMenuRef::Item item;
        item.text = qs(m.title);
        // The title appears twice: as the text of the item in the bar and as the title of the menu
        // itself.
        item.submenu = makeMenu(m, root.get());
        root->items.push_back(std::move(item));
    }
    return root.release();
}

// The result points into the description of the nib, so it is valid only until the reference is
// disposed of. Both arguments must be non-null, which the callers check first.
const xcnib::Node *objectNamed(IBNibRef nib, CFStringRef name, OSStatus &status) {
    const xcnib::Node *n = nib->description.find(XBridge<NSString>(name)->utf8());
    status = n ? OSStatus(noErr) : OSStatus(kIBCarbonRuntimeCantFindObject);
    return n;
}

const OpaqueMenuRef::Item *itemAt(MenuRef menu, MenuItemIndex index) {
    // Items are counted from 1: index 1 is items[0], while 0 and anything past the end give null.
    if (!menu || index < 1 || index > menu->items.size()) return nullptr;
    return &menu->items[index - 1];
}

} // namespace

extern "C" {

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef bundle, CFStringRef nibName, IBNibRef *outNibRef) {
    if (!outNibRef) return paramErr;
    *outNibRef = nullptr;
    if (!bundle || !nibName) return paramErr;
    NSString *path = NSNibLoading::pathForNibResource(NSBundle::bundleWithCFBundle(bundle), XBridge<NSString>(nibName));
    std::string bytes;
    // A file that is not found or cannot be read is reported apart from one whose contents cannot
    // be parsed, which also prints the reason. outNibRef stays null in both cases.
    if (!path || !xnib::readFile(path->utf8(), bytes)) return kIBCarbonRuntimeCantFindNibFile;
    auto nib = std::make_unique<OpaqueIBNibRef>();
    std::string why;
    if (!xcnib::read(bytes.data(), bytes.size(), nib->description, &why)) {
        fprintf(stderr, "cannot read interface file %s: %s\n", path->UTF8String(), why.c_str());
        return coreFoundationUnknownErr;
    }
    *outNibRef = nib.release();
    return noErr;
}

// Null is accepted, as delete ignores it.
void DisposeNibReference(IBNibRef nibRef) { delete nibRef; }

OSStatus CreateWindowFromNib(IBNibRef nibRef, CFStringRef name, WindowRef *outWindow) {
    if (!outWindow) return paramErr;
    *outWindow = nullptr;
    if (!nibRef || !name) return paramErr;
    OSStatus status = noErr;
    const xcnib::Node *n = objectNamed(nibRef, name, status);
    if (!n) return status;
    if (n->kind != xcnib::Kind::Window) return kIBCarbonRuntimeObjectNotOfRequestedType;
    // Qt aborts when a widget is made without a QApplication, so this must come before the first
    // one.
    if (!xhi::haveWidgets()) return -5600; // errInvalidWindowRef
    auto *top = new QWidget(nullptr, Qt::Window);
    // Closing only hides the window, so the reference stays usable until DisposeWindow.
    top->setAttribute(Qt::WA_DeleteOnClose, false);
    top->setWindowTitle(qs(n->title));
    if (n->hasBounds)
        top->setGeometry(n->bounds.left, n->bounds.top, n->bounds.right - n->bounds.left,
                         n->bounds.bottom - n->bounds.top);
    else
        top->setGeometry(40, 44, 480, 360);
    top->setAttribute(Qt::WA_Resized); // its size is the one given, shown or not
    for (const xcnib::Node &c : n->children)
        makeControl(c, top, QPoint(0, 0));
    WindowRef window = XWindowRefForWidget(top);
    // Marks the widget as owned by this module, so that DisposeWindow destroys it instead of just
    // closing it. The window is still hidden here; ShowWindow shows it.
    window->created = true;
    *outWindow = window;
    return noErr;
}

OSStatus SetMenuBarFromNib(IBNibRef nibRef, CFStringRef name) {
    if (!nibRef || !name) return paramErr;
    OSStatus status = noErr;
    const xcnib::Node *n = objectNamed(nibRef, name, status);
    if (!n) return status;
    if (n->kind != xcnib::Kind::MenuBar) return kIBCarbonRuntimeObjectNotOfRequestedType;
    // The new bar is in place before the old one is released. A caller that got the old one from
    // AcquireRootMenu keeps it until its own release.
    OpaqueMenuRef *old = gMenuBar;
    gMenuBar = makeMenuBar(*n);
    if (old) ReleaseMenu(old);
    return noErr;
}

MenuRef AcquireRootMenu(void) {
    // The caller receives its own reference and gives it back with ReleaseMenu. Without a menu bar
    // the result is null.
    if (gMenuBar) RetainMenu(gMenuBar);
    return gMenuBar;
}

OSStatus RetainMenu(MenuRef menu) {
    if (!menu) return paramErr;
    ++menu->root->retainCount;
    return noErr;
}

OSStatus ReleaseMenu(MenuRef menu) {
    if (!menu || menu->root->retainCount == 0) return paramErr;
    OpaqueMenuRef *root = menu->root;
    // The count is that of the root, so releasing through a submenu can delete the whole tree, the
    // menu passed in included.
    if (--root->retainCount == 0) delete root; // submenus go with their items
    return noErr;
}

UInt16 CountMenuItems(MenuRef menu) { return menu ? UInt16(menu->items.size()) : 0; }

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand *outCommandID) {
    const OpaqueMenuRef::Item *i = itemAt(menu, item);
    if (!i) return menuItemNotFoundErr;
    if (!outCommandID) return paramErr;
    *outCommandID = i->command;
    return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef *outString) {
    const OpaqueMenuRef::Item *i = itemAt(menu, item);
    if (!i) return menuItemNotFoundErr;
    if (!outString) return paramErr;
    *outString = xhi::createCFString(i->text);
    return *outString ? noErr : memFullErr;
}

OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef *outString) {
    if (!menu || !outString) return paramErr;
    *outString = xhi::createCFString(menu->title);
    return *outString ? noErr : memFullErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef *outHierMenu) {
    const OpaqueMenuRef::Item *i = itemAt(menu, item);
    if (!i) return menuItemNotFoundErr;
    // The submenu is returned without a new reference, so it is valid only while its tree is
    // retained. An item without a submenu gives null and noErr.
    if (!outHierMenu) return paramErr;
    *outHierMenu = i->submenu.get();
    return noErr;
}

} // extern "C"

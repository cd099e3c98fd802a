// Menus and menu items on Qt menus and actions.
#include "AppKitPrivate.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSWindow.h>
#include <Foundation/NSArray.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>

X_IMPLEMENT_CLASS(NSMenuItem, NSObject, X_OUTLET("target", &NSMenuItem::target_), X_METHOD("title", &NSMenuItem::title),
                  X_METHOD("setTitle:", &NSMenuItem::setTitle))
X_IMPLEMENT_CLASS(NSMenu, NSObject, X_METHOD("title", &NSMenu::title), X_METHOD("setTitle:", &NSMenu::setTitle))

NSMenuItem::NSMenuItem() {
    if (xappkit::haveWidgets()) {
        // The action has no Qt parent; the item owns it and deletes it in its destructor. Without
        // widgets it stays null, and the setters then only store their values.
        qaction_ = new QAction;
        QObject::connect(qaction_, &QAction::triggered, qaction_, [this] { performAction(); });
    }
}

// Deleting a QAction also takes it out of the Qt menus that show it.
NSMenuItem::~NSMenuItem() { delete qaction_; }

NSMenuItem *NSMenuItem::initWithTitle(const NSString *title, SEL action, const NSString *keyEquivalent) {
    setTitle(title);
    action_ = action;
    setKeyEquivalent(keyEquivalent);
    return this;
}

// The flag is kept in the item as well as in Qt, so performAction() can refuse a separator even
// without widgets.
NSMenuItem *NSMenuItem::separatorItem() {
    NSMenuItem *item = XAutorelease(NSMenuItem::alloc());
    item->separator_ = true;
    if (item->qaction_) item->qaction_->setSeparator(true);
    return item;
}

NSString *NSMenuItem::title() const { return title_ ? title_.get() : NSString::string(); }

void NSMenuItem::setTitle(const NSString *title) {
    title_ = rt::copyAs<NSString>(title);
    updateAction();
}

NSString *NSMenuItem::keyEquivalent() const { return keyEquivalent_ ? keyEquivalent_.get() : NSString::string(); }

void NSMenuItem::setKeyEquivalent(const NSString *key) {
    keyEquivalent_ = rt::copyAs<NSString>(key);
    updateAction();
}

void NSMenuItem::setKeyEquivalentModifierMask(NSUInteger mask) {
    keyModifiers_ = mask;
    updateAction();
}

void NSMenuItem::setState(NSInteger state) {
    state_ = state;
    updateAction();
}

void NSMenuItem::setSubmenu(NSMenu *menu) {
    submenu_.assign(menu);
    // setMenu() does not take ownership of the QMenu. submenu_ keeps the NSMenu alive, and that
    // owns the QMenu.
    if (qaction_ && menu) qaction_->setMenu(menu->qmenu());
}

void NSMenuItem::setEnabled(BOOL flag) {
    enabled_ = flag;
    updateAction();
}

// Pushes the item's whole state to Qt, so the setters can be called in any order and none has to
// know what the others changed.
void NSMenuItem::updateAction() {
    if (!qaction_) return;
    qaction_->setText(xappkit::toQString(title_.get()));
    qaction_->setEnabled(enabled_);
    // State 0 shows no check box, 1 a checked one, and any other value an unchecked one.
    qaction_->setCheckable(state_ != 0);
    qaction_->setChecked(state_ == 1);
    const QString key = xappkit::toQString(keyEquivalent_.get());
    QString prefix;
    // The key "s" with command and shift becomes "Ctrl+Shift+S". Command maps to Qt's Ctrl and
    // control to its Meta. An empty key clears the shortcut whatever the modifiers are.
    if (keyModifiers_ & NSCommandKeyMask) prefix += QStringLiteral("Ctrl+");
    if (keyModifiers_ & NSControlKeyMask) prefix += QStringLiteral("Meta+");
    if (keyModifiers_ & NSAlternateKeyMask) prefix += QStringLiteral("Alt+");
    if (keyModifiers_ & NSShiftKeyMask) prefix += QStringLiteral("Shift+");
    qaction_->setShortcut(key.isEmpty() ? QKeySequence() : QKeySequence(prefix + key.toUpper()));
}

void NSMenuItem::performAction() {
    // Repeated here because performAction() can be reached without Qt, which checks this for its
    // own events.
    if (!enabled_ || separator_) return;
    // The action may remove the item from its menu and so drop the last other reference.
    rt::Owned<NSMenuItem *> keep = rt::retained(this);
    xappkit::sendAction(action_, target_, this);
}

NSMenu::NSMenu() {
    if (xappkit::haveWidgets()) qmenu_ = new QMenu;
}

// Items can outlive the menu if someone else holds them. Clearing their back pointer keeps it from
// dangling and lets them join another menu. Deleting the QMenu leaves their actions alone, as
// those belong to the items.
NSMenu::~NSMenu() {
    for (const rt::Owned<NSMenuItem *> &item : items_)
        item->setMenu(nullptr);
    delete qmenu_;
}

NSMenu *NSMenu::initWithTitle(const NSString *title) {
    setTitle(title);
    return this;
}

NSString *NSMenu::title() const { return title_ ? title_.get() : NSString::string(); }

void NSMenu::setTitle(const NSString *title) {
    title_ = rt::copyAs<NSString>(title);
    if (qmenu_) qmenu_->setTitle(xappkit::toQString(title));
}

// An item is in one menu at a time. One that already has a menu, even this one, is ignored without
// notice and has to go through removeItem() first.
void NSMenu::addItem(NSMenuItem *item) {
    if (!item || item->menu()) return;
    items_.push_back(rt::retained(item));
    item->setMenu(this);
    if (qmenu_ && item->action_qt()) qmenu_->addAction(item->action_qt());
}

NSMenuItem *NSMenu::addItemWithTitle(const NSString *title, SEL action, const NSString *keyEquivalent) {
    // Takes over the reference from alloc(), so once addItem() has retained the item, the menu's
    // reference is the one that remains.
    rt::Owned<NSMenuItem *> item = rt::owned(NSMenuItem::alloc()->initWithTitle(title, action, keyEquivalent));
    addItem(item.get());
    return item.get(); // kept by the menu
}

void NSMenu::removeItem(NSMenuItem *item) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [item](const rt::Owned<NSMenuItem *> &i) { return i.get() == item; });
    if (it == items_.end()) return;
    // The item is detached before the erase, which may release the last reference to it.
    if (qmenu_ && item->action_qt()) qmenu_->removeAction(item->action_qt());
    item->setMenu(nullptr);
    items_.erase(it);
}

// An index out of range, negative ones included, gives null.
NSMenuItem *NSMenu::itemAtIndex(NSInteger index) const {
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;
    return items_[size_t(index)].get();
}

// Builds a new array on each call; changing it does not change the menu.
NSArray *NSMenu::itemArray() const {
    NSMutableArray *a = NSMutableArray::array();
    for (const rt::Owned<NSMenuItem *> &i : items_)
        a->addObject(i.get());
    return a;
}

// Returns the first match in menu order and does not look into submenus.
NSMenuItem *NSMenu::itemWithTitle(const NSString *title) const {
    for (const rt::Owned<NSMenuItem *> &i : items_)
        if (i->title()->isEqualToString(title)) return i.get();
    return nullptr;
}

NSMenuItem *NSMenu::itemWithTag(NSInteger tag) const {
    for (const rt::Owned<NSMenuItem *> &i : items_)
        if (i->tag() == tag) return i.get();
    return nullptr;
}

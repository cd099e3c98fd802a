// Menus. The key equivalents of the application's main menu (NSApplication
// setMainMenu:) work in every window of the application, as Control plus the
// key (the platform's Command key).
#pragma once

#include <Runtime/XClass.h>

#include <vector>

class NSArray;
class NSString;
class QAction;
class QMenu;
class NSMenu;

class X_EXPORT NSMenuItem : public NSObject {
    X_OBJECT(NSMenuItem, NSObject)
  public:
    NSMenuItem *initWithTitle(const NSString *title, SEL action, const NSString *keyEquivalent);
    // Autoreleased.
    static NSMenuItem *separatorItem();
    NSString *title() const;
    void setTitle(const NSString *title);
    // Not retained.
    id target() const { return target_; }
    void setTarget(id target) { target_ = target; }
    SEL action() const { return action_; }
    void setAction(SEL action) { action_ = action; }
    NSString *keyEquivalent() const;
    void setKeyEquivalent(const NSString *key);
    // Command (NSCommandKeyMask) unless set otherwise.
    NSUInteger keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(NSUInteger mask);
    // Off 0, on 1, mixed -1; the item shows a check mark when on.
    NSInteger state() const { return state_; }
    void setState(NSInteger state);
    NSMenu *submenu() const { return submenu_.get(); }
    void setSubmenu(NSMenu *menu);
    NSMenu *menu() const { return menu_; }
    BOOL isEnabled() const { return enabled_; }
    void setEnabled(BOOL flag);
    BOOL isSeparatorItem() const { return separator_; }
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }
    // Sends the action as choosing the item does (nil target: the key
    // window's responder chain, then the application and its delegate).
    void performAction();

    // Internal.
    void setMenu(NSMenu *menu) { menu_ = menu; }
    QAction *action_qt() const { return qaction_; }

  protected:
    NSMenuItem();
    ~NSMenuItem() override;

  private:
    void updateAction();
    rt::Owned<NSString *> title_;
    rt::Owned<NSString *> keyEquivalent_;
    rt::Owned<NSMenu *> submenu_;
    NSMenu *menu_ = nullptr;
    id target_ = nullptr;
    SEL action_ = nullptr;
    QAction *qaction_ = nullptr;
    NSInteger tag_ = 0;
    NSInteger state_ = 0;
    NSUInteger keyModifiers_ = 1u << 20;
    bool enabled_ = true;
    bool separator_ = false;
};

class X_EXPORT NSMenu : public NSObject {
    X_OBJECT(NSMenu, NSObject)
  public:
    NSMenu *initWithTitle(const NSString *title);
    NSString *title() const;
    void setTitle(const NSString *title);
    void addItem(NSMenuItem *item);
    // Autoreleased item, added.
    NSMenuItem *addItemWithTitle(const NSString *title, SEL action, const NSString *keyEquivalent);
    void removeItem(NSMenuItem *item);
    NSInteger numberOfItems() const { return NSInteger(items_.size()); }
    NSMenuItem *itemAtIndex(NSInteger index) const;
    // Autoreleased copy, in menu order.
    NSArray *itemArray() const;
    NSMenuItem *itemWithTitle(const NSString *title) const;
    NSMenuItem *itemWithTag(NSInteger tag) const;
    const std::vector<rt::Owned<NSMenuItem *>> &items() const { return items_; }
    // The Qt menu that shows it; null without a graphical application.
    QMenu *qmenu() const { return qmenu_; }

  protected:
    NSMenu();
    ~NSMenu() override;

  private:
    rt::Owned<NSString *> title_;
    std::vector<rt::Owned<NSMenuItem *>> items_;
    QMenu *qmenu_ = nullptr;
};

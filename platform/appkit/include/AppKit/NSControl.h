// Controls: views that send an action to a target. NSCell holds what the
// control shows (title, state); NSButton and NSTextField are the controls.
#pragma once

#include <AppKit/NSView.h>

class NSFont;
class NSImage;
class NSString;

typedef NSInteger NSCellStateValue;
enum : NSCellStateValue { NSMixedState = -1, NSOffState = 0, NSOnState = 1 };

class X_EXPORT NSCell : public NSObject {
    X_OBJECT(NSCell, NSObject)
  public:
    NSCell *initTextCell(const NSString *text);
    NSString *title() const;
    void setTitle(const NSString *title);
    NSString *stringValue() const { return title(); }
    void setStringValue(const NSString *s) { setTitle(s); }
    NSCellStateValue state() const { return state_; }
    void setState(NSCellStateValue state) { state_ = state; }
    BOOL isEnabled() const { return enabled_; }
    void setEnabled(BOOL flag) { enabled_ = flag; }
    // Not retained, as targets are.
    id target() const { return target_; }
    void setTarget(id target) { target_ = target; }
    SEL action() const { return action_; }
    void setAction(SEL action) { action_ = action; }
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }

  protected:
    NSCell() = default;
    ~NSCell() override = default;

  private:
    rt::Owned<NSString *> title_;
    NSCellStateValue state_ = NSOffState;
    bool enabled_ = true;
    id target_ = nullptr;
    SEL action_ = nullptr;
    NSInteger tag_ = 0;
};

class X_EXPORT NSControl : public NSView {
    X_OBJECT(NSControl, NSView)
  public:
    NSCell *cell() const { return cell_.get(); }
    void setCell(NSCell *cell);
    id target() const;
    void setTarget(id target);
    SEL action() const;
    void setAction(SEL action);
    BOOL isEnabled() const;
    virtual void setEnabled(BOOL flag);
    virtual NSString *stringValue() const;
    virtual void setStringValue(const NSString *s);
    int intValue() const;
    double doubleValue() const;
    // Sends the action to the target; a nil target sends it along the
    // responder chain of the key window, then to the application and its
    // delegate. NO when no one took it.
    BOOL sendAction(SEL action, id target);
    // Sends the control's own action, as a click does.
    void performClick(id sender);

  protected:
    NSControl();
    explicit NSControl(QWidget *widget);
    ~NSControl() override = default;
    // Shows the cell's contents on the widget.
    virtual void cellDidChange() {}

  private:
    rt::Owned<NSCell *> cell_;
};

typedef NSUInteger NSButtonType;
enum : NSButtonType {
    NSMomentaryLightButton = 0,
    NSPushOnPushOffButton = 1,
    NSToggleButton = 2,
    NSSwitchButton = 3,
    NSRadioButton = 4,
    NSMomentaryChangeButton = 5,
    NSOnOffButton = 6,
    NSMomentaryPushInButton = 7,
};

class X_EXPORT NSButton : public NSControl {
    X_OBJECT(NSButton, NSControl)
  public:
    NSButton *initWithFrame(NSRect frame);
    NSString *title() const;
    void setTitle(const NSString *title);
    NSCellStateValue state() const;
    void setState(NSCellStateValue state);
    void setButtonType(NSButtonType type);
    NSButtonType buttonType() const { return type_; }
    // A character; Return ("\r") makes the button the window's default
    // button, Escape ("\e") its cancel button. With a modifier mask of 0 the
    // character alone triggers it, else with Control (the platform's Command).
    NSString *keyEquivalent() const;
    void setKeyEquivalent(const NSString *key);
    NSUInteger keyEquivalentModifierMask() const { return keyModifiers_; }
    void setKeyEquivalentModifierMask(NSUInteger mask);
    void setEnabled(BOOL flag) override;
    NSString *stringValue() const override { return title(); }
    void setStringValue(const NSString *s) override { setTitle(s); }

  protected:
    NSButton();
    ~NSButton() override = default;

  private:
    void clicked();
    void updateShortcut();
    rt::Owned<NSString *> keyEquivalent_;
    NSUInteger keyModifiers_ = 0;
    NSButtonType type_ = NSMomentaryPushInButton;
};

class X_EXPORT NSTextField : public NSControl {
    X_OBJECT(NSTextField, NSControl)
  public:
    NSTextField *initWithFrame(NSRect frame);
    NSString *stringValue() const override;
    void setStringValue(const NSString *s) override;
    BOOL isEditable() const { return editable_; }
    void setEditable(BOOL flag);
    BOOL isSelectable() const { return selectable_; }
    void setSelectable(BOOL flag);
    BOOL isBezeled() const { return bezeled_; }
    void setBezeled(BOOL flag);
    void setDrawsBackground(BOOL flag);
    BOOL acceptsFirstResponder() const override { return editable_ || selectable_; }

  protected:
    NSTextField();
    ~NSTextField() override = default;

  private:
    void applyMode();
    bool editable_ = true;
    bool selectable_ = true;
    bool bezeled_ = true;
};

// Paragraph styles as text attributes: alignment, indents, spacing, tab stops.
// Indents are in points from the left margin; a tail indent that is not
// positive counts from the right margin (-10: 10 points in from the right).
#pragma once

#include <Runtime/XExport.h>

#include <AppKit/CoreGraphics.h>
#include <Runtime/XClass.h>

// Holds paragraph formatting as objects that text attributes can refer to. The public setters are
// all on the mutable subclass, which adds no fields of its own, so both kinds of style have the
// same state and share the base class's comparison, hash and copy methods. Tab stops are separate
// objects without setters, and a style holds them in an array ordered by location.
class NSArray;

typedef enum : NSUInteger {
    NSLeftTextAlignment = 0,
    NSRightTextAlignment = 1,
    NSCenterTextAlignment = 2,
    NSJustifiedTextAlignment = 3,
    NSNaturalTextAlignment = 4,
} NSTextAlignment;

typedef enum : NSUInteger {
    NSLeftTabStopType = 0,
    NSRightTabStopType = 1,
    NSCenterTabStopType = 2,
    NSDecimalTabStopType = 3,
} NSTextTabType;

class X_EXPORT NSTextTab : public NSObject {
    X_OBJECT(NSTextTab, NSObject)
  public:
    NSTextTab() = default;
    NSTextTab(NSTextTabType type, CGFloat location) : type_(type), location_(location) {}
    NSTextTab *initWithType(NSTextTabType type, CGFloat location);
    NSTextTabType tabStopType() const { return type_; }
    CGFloat location() const { return location_; }
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    // No setter changes a tab once it is set up, so a copy can be the same object with one more
    // retain. Adding a setter would break this: a change to one tab would show in every copy and
    // in every style that holds it.
    id copy() const override { return const_cast<NSTextTab *>(this)->retain(); }

  protected:
    ~NSTextTab() override = default;

  private:
    NSTextTabType type_ = NSLeftTabStopType;
    CGFloat location_ = 0;
};

class X_EXPORT NSParagraphStyle : public NSObject {
    X_OBJECT(NSParagraphStyle, NSObject)
  public:
    NSParagraphStyle() = default;
    // The shared default style: natural alignment, no indents, no tab stops.
    static NSParagraphStyle *defaultParagraphStyle();

    NSTextAlignment alignment() const { return alignment_; }
    CGFloat firstLineHeadIndent() const { return firstLineHeadIndent_; }
    CGFloat headIndent() const { return headIndent_; }
    CGFloat tailIndent() const { return tailIndent_; }
    CGFloat paragraphSpacing() const { return paragraphSpacing_; }
    CGFloat paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
    // NSTextTab objects by location; never nil.
    NSArray *tabStops() const;

    // Equal styles must give equal hashes, so a new field has to be considered in both methods,
    // and in copyFrom as well.
    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    id copy() const override;
    id mutableCopy() const override;

  protected:
    ~NSParagraphStyle() override = default;
    void copyFrom(const NSParagraphStyle *other);
    NSTextAlignment alignment_ = NSNaturalTextAlignment;
    CGFloat firstLineHeadIndent_ = 0, headIndent_ = 0, tailIndent_ = 0;
    CGFloat paragraphSpacing_ = 0, paragraphSpacingBefore_ = 0;
    // Has no initial value here, while tabStops() promises an array that is never nil, so read it
    // through that accessor rather than directly.
    rt::Owned<NSArray *> tabStops_;
};

class X_EXPORT NSMutableParagraphStyle : public NSParagraphStyle {
    X_OBJECT(NSMutableParagraphStyle, NSParagraphStyle)
  public:
    void setAlignment(NSTextAlignment a) { alignment_ = a; }
    void setFirstLineHeadIndent(CGFloat v) { firstLineHeadIndent_ = v; }
    void setHeadIndent(CGFloat v) { headIndent_ = v; }
    void setTailIndent(CGFloat v) { tailIndent_ = v; }
    void setParagraphSpacing(CGFloat v) { paragraphSpacing_ = v; }
    void setParagraphSpacingBefore(CGFloat v) { paragraphSpacingBefore_ = v; }
    // Kept sorted by location.
    void setTabStops(const NSArray *tabs);
    void addTabStop(NSTextTab *tab);
    void setParagraphStyle(const NSParagraphStyle *other) { copyFrom(other); }

  protected:
    ~NSMutableParagraphStyle() override = default;
};

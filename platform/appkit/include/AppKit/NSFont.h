// Fonts as text attributes: a family name, a size in points and the bold and
// italic traits. No metrics: the text system lays text out with Qt.
#pragma once

#include <Runtime/XExport.h>

#include <AppKit/CoreGraphics.h>
#include <Runtime/XClass.h>

class NSString;

enum : NSUInteger { NSItalicFontMask = 0x1, NSBoldFontMask = 0x2 };

class X_EXPORT NSFont : public NSObject {
    X_OBJECT(NSFont, NSObject)
  public:
    NSFont() = default;
    NSFont(const NSString *name, CGFloat size, NSUInteger traits);

    // Autoreleased. A size that is not positive means 12 points; a nil name the
    // system font's family.
    static NSFont *fontWithName(const NSString *name, CGFloat size);
    static NSFont *fontWithName(const NSString *name, CGFloat size, NSUInteger traits);
    static NSFont *systemFontOfSize(CGFloat size);
    static NSFont *boldSystemFontOfSize(CGFloat size);
    static NSFont *userFontOfSize(CGFloat size) { return systemFontOfSize(size); }
    // The family of the system font ("Helvetica").
    static NSString *systemFontName();

    NSString *fontName() const;
    NSString *familyName() const { return fontName(); }
    CGFloat pointSize() const { return size_; }
    NSUInteger traits() const { return traits_; }
    BOOL isBold() const { return (traits_ & NSBoldFontMask) != 0; }
    BOOL isItalic() const { return (traits_ & NSItalicFontMask) != 0; }
    // The same family and size with other traits; autoreleased.
    NSFont *fontWithTraits(NSUInteger traits) const;

    BOOL isEqual(const NSObject *other) const override;
    NSUInteger hash() const override;
    NSString *description() const override;
    id copy() const override { return const_cast<NSFont *>(this)->retain(); }

  protected:
    ~NSFont() override = default;

  private:
    rt::Owned<NSString *> name_;
    CGFloat size_ = 12;
    NSUInteger traits_ = 0;
};

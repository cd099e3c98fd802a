/*
 * Describes a font by name, size and bold or italic traits, without loading a typeface. The class
 * methods and fontWithTraits() make new autoreleased objects and leave existing ones unchanged.
 * The constructor fills in the defaults: the system font's name for a null name, 12 for a size
 * that is not positive, and no trait bits but bold and italic. Equality and hashing use the same
 * three values.
 */
#include <AppKit/NSFont.h>

#include <Foundation/NSString.h>

#include <functional>

X_IMPLEMENT_CLASS(NSFont, NSObject, )

NSFont::NSFont(const NSString *name, CGFloat size, NSUInteger traits)
    : size_(size > 0 ? size : 12), traits_(traits & (NSBoldFontMask | NSItalicFontMask)) {
    name_.assign(const_cast<NSString *>(name ? name : systemFontName()));
}

NSString *NSFont::systemFontName() { return XSTR("Helvetica"); }

NSFont *NSFont::fontWithName(const NSString *name, CGFloat size) { return fontWithName(name, size, 0); }

NSFont *NSFont::fontWithName(const NSString *name, CGFloat size, NSUInteger traits) {
    auto copied = rt::copyAs<NSString>(name);
    return make(copied.get(), size, traits).autorelease();
}

NSFont *NSFont::systemFontOfSize(CGFloat size) { return fontWithName(nullptr, size, 0); }
NSFont *NSFont::boldSystemFontOfSize(CGFloat size) { return fontWithName(nullptr, size, NSBoldFontMask); }

NSString *NSFont::fontName() const { return name_.get(); }

// The given traits replace the old ones: a bold font asked for italic becomes italic only.
NSFont *NSFont::fontWithTraits(NSUInteger traits) const { return make(name_.get(), size_, traits).autorelease(); }

BOOL NSFont::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    if (!other || !other->getClass()->isSubclassOf(NSFont::class_())) return NO;
    auto *f = static_cast<const NSFont *>(other);
    return f->size_ == size_ && f->traits_ == traits_ && name_->isEqualToString(f->name_.get());
}

NSUInteger NSFont::hash() const { return name_->hash() ^ std::hash<double>{}(size_) ^ (traits_ << 24); }

NSString *NSFont::description() const {
    return NSString::stringWithFormat("\"%s %g%s%s\"", name_->UTF8String(), size_, isBold() ? " bold" : "",
                                      isItalic() ? " italic" : "");
}

/*
 * Holds a file name, its contents and a size as one value: initWithFileName takes copies of its
 * arguments, and isEqual and hash go by that value, not by identity.
 */
#include <AppKit/NSTextAttachment.h>

#include <Foundation/NSData.h>
#include <Foundation/NSString.h>

X_IMPLEMENT_CLASS(NSTextAttachment, NSObject, )

NSTextAttachment *NSTextAttachment::initWithFileName(const NSString *fileName, const NSData *contents) {
    fileName_ = rt::copyAs<NSString>(fileName);
    contents_ = rt::copyAs<NSData>(contents);
    return this;
}

BOOL NSTextAttachment::isEqual(const NSObject *other) const {
    if (other == this) return YES;
    if (!other || !other->getClass()->isSubclassOf(NSTextAttachment::class_())) return NO;
    auto *a = static_cast<const NSTextAttachment *>(other);
    auto same = [](const NSObject *x, const NSObject *y) { return x == y || (x && y && x->isEqual(y)); };
    return same(fileName_.get(), a->fileName_.get()) && same(contents_.get(), a->contents_.get()) &&
           size_.width == a->size_.width && size_.height == a->size_.height;
}

// Hashing the name alone still gives equal attachments equal hashes; two that differ just in
// contents or size share one.
NSUInteger NSTextAttachment::hash() const { return fileName_ ? fileName_->hash() : 0; }

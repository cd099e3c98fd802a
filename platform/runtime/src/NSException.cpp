/*
 * Builds exception objects and throws them as C++ exceptions: both raise forms end in a throw of
 * rt::Raised, which carries the NSException. The static form first formats its reason from a
 * printf-like format and variable arguments and then makes the object, while the member form
 * throws the object it is called on. describe turns a caught Raised into plain text.
 */
#include <Runtime/NSException.h>
#include <Runtime/Owned.h>
#include <Runtime/XClass.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSString.h>

#include <cstdarg>

X_IMPLEMENT_CLASS(NSException, NSObject, )

NSString *const NSRangeException = XSTR("NSRangeException");
NSString *const NSInvalidArgumentException = XSTR("NSInvalidArgumentException");
NSString *const NSInternalInconsistencyException = XSTR("NSInternalInconsistencyException");
NSString *const NSGenericException = XSTR("NSGenericException");
NSString *const NSMallocException = XSTR("NSMallocException");

NSException::NSException(NSString *name, NSString *reason, NSDictionary *userInfo)
    : name_(rt::copyAs<NSString>(name)), reason_(rt::copyAs<NSString>(reason)), userInfo_(rt::retained(userInfo)) {}

NSException *NSException::exceptionWithName(NSString *name, NSString *reason, NSDictionary *userInfo) {
    return NSException::make(name, reason, userInfo).autorelease();
}

NSString *NSException::description() const { return reason_ ? reason_.get() : name_.get(); }

void NSException::raise() { throw rt::Raised(this); }

void NSException::raise(NSString *name, const char *format, ...) {
    rt::Owned<NSString *> fmt(NSString::alloc()->initWithUTF8String(format));
    rt::Owned<NSString *> reason;
    // Without a format string the reason stays null, and the exception is still thrown with its
    // name.
    if (fmt) {
        va_list ap;
        va_start(ap, format);
        try {
            reason.reset(NSString::alloc()->initWithFormatArguments(fmt.get(), ap));
        } catch (...) {
            va_end(ap);
            throw; // a %@ argument whose description raised: that exception goes on
        }
        va_end(ap);
    }
    auto e = NSException::make(name, reason.get(), nullptr);
    throw rt::Raised(e.get());
}

// Gives "name: reason"; a missing name becomes "NSException", and a missing reason leaves out the
// colon too.
std::string rt::Raised::describe() const {
    std::string s = e_ && e_->name() ? e_->name()->utf8() : std::string("NSException");
    if (e_ && e_->reason()) s += ": " + e_->reason()->utf8();
    return s;
}

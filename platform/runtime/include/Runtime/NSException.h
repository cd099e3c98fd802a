// Exceptions: an NSException travels as a C++ exception that holds a
// reference to it, so it outlives the pools drained while it passes.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/NSObject.h>

#include <exception>
#include <string>

class NSDictionary;
typedef NSString *NSExceptionName;

X_EXPORT extern NSString *const NSRangeException;
X_EXPORT extern NSString *const NSInvalidArgumentException;
X_EXPORT extern NSString *const NSInternalInconsistencyException;
X_EXPORT extern NSString *const NSGenericException;
X_EXPORT extern NSString *const NSMallocException;

class X_EXPORT NSException : public NSObject {
    X_OBJECT_NOALLOC(NSException, NSObject)
  public:
    // Autoreleased.
    static NSException *exceptionWithName(NSString *name, NSString *reason, NSDictionary *userInfo);
    NSException(NSString *name, NSString *reason, NSDictionary *userInfo);
    NSString *name() const { return name_.get(); }
    NSString *reason() const { return reason_.get(); }
    NSDictionary *userInfo() const { return userInfo_.get(); }
    NSString *description() const override;
    [[noreturn]] void raise();
    // Makes and raises; the reason is a printf/%@ format.
    [[noreturn]] static void raise(NSString *name, const char *format, ...);

  protected:
    ~NSException() override = default;

  private:
    rt::Owned<NSString *> name_;
    rt::Owned<NSString *> reason_;
    rt::Owned<NSDictionary *> userInfo_;
};

namespace rt {
// What is thrown: catch (const rt::Raised &e) { e.exception()->name() ... }
class X_EXPORT Raised : public std::exception {
  public:
    explicit Raised(NSException *e) : e_(rt::retained(e)) { what_ = describe(); }
    Raised(const Raised &o) = default;
    Raised &operator=(const Raised &) = delete;
    NSException *exception() const { return e_.get(); }
    const char *what() const noexcept override { return what_.c_str(); }

  private:
    std::string describe() const;
    rt::Owned<NSException *> e_;
    std::string what_;
};
} // namespace rt

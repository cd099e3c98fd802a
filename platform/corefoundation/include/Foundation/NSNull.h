// NSNull: the one object that stands for "no value" inside collections.
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFNull.h>
#include <Runtime/XClass.h>

class X_EXPORT NSNull : public NSObject {
    X_OBJECT_NOALLOC(NSNull, NSObject)
  public:
    // The shared, never freed instance (kCFNull).
    static NSNull *null();
    NSString *description() const override;
    id copy() const override { return const_cast<NSNull *>(this); }
    void dealloc() override {}

  private:
    NSNull() = default;
    ~NSNull() override = default;
};

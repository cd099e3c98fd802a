// The mark of a platform library's public API. The libraries are built with
// hidden visibility: only what carries X_EXPORT (or CF_EXPORT, which is the
// same mark) leaves the library; everything else stays inside it.
//
//   X_EXPORT NSString *NSStringFromRange(NSRange range);
//   class X_EXPORT NSString : public NSObject { ... };
//   X_EXPORT extern NSString *const NSRangeException;
#pragma once

#define X_EXPORT __attribute__((visibility("default")))

// Core Graphics as far as the system needs it: geometry types, data
// providers of files and data, and images decoded from PNG or JPEG data.
// Providers and images are objects of the runtime (CFRetain and CFRelease
// work on them as well as their own retain and release).
#pragma once

#include <Runtime/XExport.h>

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFURL.h>

#include <cstddef>

typedef double CGFloat;

struct X_EXPORT CGPoint {
    CGFloat x;
    CGFloat y;
};
struct X_EXPORT CGSize {
    CGFloat width;
    CGFloat height;
};
struct X_EXPORT CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGPoint CGPoint;
typedef struct CGSize CGSize;
typedef struct CGRect CGRect;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }
inline CGSize CGSizeMake(CGFloat width, CGFloat height) { return CGSize{width, height}; }
inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

typedef struct CGDataProvider *CGDataProviderRef;
typedef struct CGImage *CGImageRef;

typedef int32_t CGColorRenderingIntent;
enum : CGColorRenderingIntent {
    kCGRenderingIntentDefault = 0,
    kCGRenderingIntentAbsoluteColorimetric = 1,
    kCGRenderingIntentRelativeColorimetric = 2,
    kCGRenderingIntentPerceptual = 3,
    kCGRenderingIntentSaturation = 4,
};

CF_EXTERN_C_BEGIN

// The bytes of the file the URL names, read at once; null when it cannot be
// read.
CF_EXPORT CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url);
CF_EXPORT CGDataProviderRef CGDataProviderCreateWithCFData(CFDataRef data);
// Owned copy of the provider's bytes.
CF_EXPORT CFDataRef CGDataProviderCopyData(CGDataProviderRef provider);
// Null-tolerant.
CF_EXPORT CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
CF_EXPORT void CGDataProviderRelease(CGDataProviderRef provider);

// The provider's bytes decoded in that one format (no guessing from the
// bytes); null when they are not an image of the format. The decode array,
// the interpolation flag and the intent are accepted and ignored.
CF_EXPORT CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat *decode,
                                                      bool shouldInterpolate, CGColorRenderingIntent intent);
CF_EXPORT CGImageRef CGImageCreateWithJPEGDataProvider(CGDataProviderRef source, const CGFloat *decode,
                                                       bool shouldInterpolate, CGColorRenderingIntent intent);
CF_EXPORT CGImageRef CGImageRetain(CGImageRef image);
CF_EXPORT void CGImageRelease(CGImageRef image);
// 0 for null.
CF_EXPORT size_t CGImageGetWidth(CGImageRef image);
CF_EXPORT size_t CGImageGetHeight(CGImageRef image);

CF_EXTERN_C_END

// Images from bundle resources. The results are released with
// CGDataProviderRelease and CGImageRelease.
#pragma once

#include <AppKit/CoreGraphics.h>
#include <CoreFoundation/CFBundle.h>

CF_EXTERN_C_BEGIN

// A provider of the resource's bytes (null bundle = main).
CGDataProviderRef CGDataProviderCreateWithBundleResource(CFStringRef name, CFStringRef type, CFBundleRef bundle);
// Decoded as PNG when the type is "png" in any case, as JPEG otherwise.
CGImageRef CGImageCreateWithBundleResource(CFStringRef name, CFStringRef type, CFBundleRef bundle);

CF_EXTERN_C_END

/*
 * Finds a resource in a bundle, wraps its URL in a data provider and decodes that into an image.
 */
#include <Toolkit/XCGImageUtilities.h>

#include <CoreFoundation/CFString.h>
#include <Runtime/Owned.h>

CGDataProviderRef CGDataProviderCreateWithBundleResource(CFStringRef name, CFStringRef type, CFBundleRef bundle) {
    if (!name || !type) return nullptr;
    if (!bundle) bundle = CFBundleGetMainBundle();
    if (!bundle) return nullptr;
    rt::Owned<CFURLRef> url(CFBundleCopyResourceURL(bundle, name, type, nullptr));
    // Null when the bundle has no such resource.
    return url ? CGDataProviderCreateWithURL(url.get()) : nullptr;
}

CGImageRef CGImageCreateWithBundleResource(CFStringRef name, CFStringRef type, CFBundleRef bundle) {
    if (!name || !type) return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithBundleResource(name, type, bundle);
    if (!provider) return nullptr;
    CGImageRef image = CFStringCompare(type, CFSTR("png"), kCFCompareCaseInsensitive) == kCFCompareEqualTo
                           ? CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault)
                           : CGImageCreateWithJPEGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
    // The image retains the provider itself, so this reference is dropped whether or not decoding
    // succeeded.
    CGDataProviderRelease(provider);
    return image;
}

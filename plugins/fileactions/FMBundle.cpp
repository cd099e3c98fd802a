/*
 * Asks the runtime which bundle holds the class and returns the last part of its path, or null
 * without one.
 */
#include "FMBundle.h"

#include <Foundation/NSString.h>

X_IMPLEMENT_CLASS(FMBundle, NSBundle, )

NSBundle *FMBundle::pluginBundle() { return NSBundle::bundleForClass(FMBundle::class_()); }

NSString *FMBundle::pluginBundleName() {
    NSBundle *bundle = pluginBundle();
    NSString *path = bundle ? bundle->bundlePath() : nullptr;
    return path ? path->lastPathComponent() : nullptr;
}

/*
 * Finds the bundle through the registered class and cuts its name from the path, null when either
 * is missing.
 */
#include "PagoraBundle.h"

#include <Foundation/NSString.h>

X_IMPLEMENT_CLASS(PagoraBundle, NSBundle, )

NSBundle *PagoraBundle::pluginBundle() { return NSBundle::bundleForClass(PagoraBundle::class_()); }

NSString *PagoraBundle::pluginBundleName() {
    NSBundle *bundle = pluginBundle();
    NSString *path = bundle ? bundle->bundlePath() : nullptr;
    return path ? path->lastPathComponent() : nullptr;
}

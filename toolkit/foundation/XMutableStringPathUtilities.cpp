/*
 * Grows a path in place by computing the joined string first and then making it the receiver's
 * whole content.
 */
#include <Toolkit/XMutableStringPathUtilities.h>

#include <Toolkit/XObjectUtilities.h>

namespace XMutableStringPathUtilities {

void appendPathComponent(NSMutableString *path, const NSString *component) {
    if (!path || NSStringIsVoid(component)) return;
    path->setString(path->stringByAppendingPathComponent(component));
}

} // namespace XMutableStringPathUtilities

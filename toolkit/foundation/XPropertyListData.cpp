/*
 * Parses XML data into an immutable property list, and logs the parser's message under the given
 * method name when there is one; the list and the error text are both held by owners.
 */
#include <Toolkit/XPropertyListData.h>

#include <CoreFoundation/CFPropertyList.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

rt::Owned<NSObject *> XPropertyListFromXMLData(const NSData *data, const char *method) {
    if (!data) return {};
    rt::Owned<CFStringRef> error;
    rt::Owned<NSObject *> list(XBridge<NSObject>(CFPropertyListCreateFromXMLData(
        kCFAllocatorDefault, XToCF<CFDataRef>(data), kCFPropertyListImmutable, error.out())));
    if (error) NSLog("%s error:%@", method, XBridge<NSString>(error.get()));
    return list;
}

/*
 * Creates dictionaries from a resource or from XML data. The class forms allocate an instance, run
 * the matching init form on it and autorelease the result.
 */
#include <Toolkit/XDictionaryCreate.h>

#include <Toolkit/XClassAllocation.h>
#include <Toolkit/XPropertyListData.h>

namespace XDictionaryCreate {

NSDictionary *initWithResource(NSDictionary *receiver, const NSString *name, const NSBundle *bundle) {
    return XInitWithResource(receiver, name, bundle);
}

NSDictionary *dictionaryWithResource(Class receiver, const NSString *name, const NSBundle *bundle) {
    NSDictionary *made = XAllocInstanceOf<NSDictionary>(receiver);
    // When the class is not a kind of NSDictionary, made is null and neither the name nor the
    // bundle is used.
    return made ? XAutorelease(initWithResource(made, name, bundle)) : nil;
}

NSDictionary *initWithXMLData(NSDictionary *receiver, const NSData *data) {
    // The lambda initialises the given receiver from the parsed dictionary, so a mutable class
    // yields a mutable result.
    return XInitWithXMLData(receiver, data, "-[NSDictionary(XDictionaryCreate) initWithXMLData:]",
                            [](NSDictionary *r, const NSDictionary *list) { return r->initWithDictionary(list); });
}

NSDictionary *dictionaryWithXMLData(Class receiver, const NSData *data) {
    NSDictionary *made = XAllocInstanceOf<NSDictionary>(receiver);
    return made ? XAutorelease(initWithXMLData(made, data)) : nil;
}

} // namespace XDictionaryCreate

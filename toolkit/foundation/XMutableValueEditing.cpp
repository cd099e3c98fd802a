/*
 * Renames, removes, exchanges and supplies dictionary entries. A value taken out or replaced is
 * retained first, because the dictionary may hold its last reference; changeKey builds on
 * copyRemoveObjectForKey for this.
 */
#include <Toolkit/XMutableValueEditing.h>

#include <Foundation/NSString.h>

namespace XMutableValueEditing {

BOOL changeKey(NSMutableDictionary *receiver, id oldKey, id newKey, BOOL replace) {
    if (!receiver || !oldKey || !newKey) return NO;
    // Checked before the removal, so that a refusal leaves the dictionary as it was. Equal keys
    // with a stored value are refused here too.
    if (!replace && receiver->objectForKey(newKey)) return NO;
    // Takes over the reference from the removal and drops it on return, after the dictionary has
    // its own.
    rt::Owned<NSObject *> value(copyRemoveObjectForKey(receiver, oldKey));
    if (!value) return NO;
    receiver->setObject(value.get(), newKey);
    return YES;
}

id copyRemoveObjectForKey(NSMutableDictionary *receiver, id key) {
    if (!receiver || !key) return nil;
    id value = XRetain(receiver->objectForKey(key));
    if (value) receiver->removeObjectForKey(key);
    return value;
}

id exchangeObject(NSMutableDictionary *receiver, id object, id key) {
    if (!receiver || !key) return nil;
    // Holds the old value across the replacement; the autorelease then passes it to the caller
    // unowned.
    auto previous = rt::retained(receiver->objectForKey(key));
    if (object) receiver->setObject(object, key);
    return previous.autorelease();
}

id objectForKeyWithSpare(NSMutableDictionary *receiver, id key, id spare) {
    if (!receiver || !key) return nil;
    if (id value = receiver->objectForKey(key)) return value;
    if (!spare) return nil;
    receiver->setObject(spare, key);
    return spare;
}

void setObjectForNumber(NSMutableDictionary *receiver, id object, int32_t number) {
    if (!receiver || !object) return;
    // The key is a string, not a number object: -5 is stored under "-5".
    receiver->setObject(object, NSString::stringWithFormat("%d", number));
}

} // namespace XMutableValueEditing

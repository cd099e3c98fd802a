/*
 * Follows a path of keys through nested containers, with one walk shared by the variadic,
 * argument-list and array forms. Each form supplies only a way to fetch the next key.
 */
#include <Toolkit/XDictionaryValue.h>

#include <Toolkit/XLog.h>

#include <Foundation/NSString.h>
#include <Runtime/NSException.h>

namespace XDictionaryValue {

namespace {

// Walks from the receiver with the first key, then the keys next() gives
// until it gives nil.
template <class Next> id walk(const NSDictionary *receiver, id key, Next next) {
    SEL lookup = X_SEL("objectForKey:");
    NSObject *current = const_cast<NSDictionary *>(receiver);
    for (;;) {
        // The test is for the method and not for a class, so another kind of object that answers
        // objectForKey: can also be part of the path.
        if (!current || !current->respondsToSelector(lookup)) return nil;
        id value = current->performSelector(lookup, key);
        if (!value) return nil;
        // The next key is read only after a successful lookup, so keys behind a missing one are
        // not fetched.
        key = next();
        // The last value is returned before it becomes current, so it need not answer
        // objectForKey: itself.
        if (!key) return value;
        current = value;
    }
}

} // namespace

id objectForKeys(const NSDictionary *receiver, id firstKey, ...) {
    va_list arguments;
    va_start(arguments, firstKey);
    id value = objectForKeysArguments(receiver, firstKey, arguments);
    va_end(arguments);
    return value;
}

id objectForKeysArguments(const NSDictionary *receiver, id firstKey, va_list arguments) {
    if (!firstKey) return const_cast<NSDictionary *>(receiver);
    va_list copy;
    // Reading from a copy leaves the caller's argument list at its position.
    va_copy(copy, arguments);
    id value = walk(receiver, firstKey, [&] { return va_arg(copy, id); });
    va_end(copy);
    return value;
}

id objectForKeyStrings(const NSDictionary *receiver, const id *keys) {
    if (!keys) return nil;
    if (!keys[0]) return const_cast<NSDictionary *>(receiver);
    const id *next = keys + 1;
    // The pointer does not move past the terminating nil.
    return walk(receiver, keys[0], [&] { return *next ? *next++ : nil; });
}

id objectForNumber(const NSDictionary *receiver, int32_t number) {
    if (!receiver) return nil;
    try {
        // The key is a string, so an entry stored under a number object is not found here.
        return receiver->objectForKey(NSString::stringWithFormat("%d", number));
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {"-[NSDictionary(XDictionaryValue) objectForNumber:]", __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return nil;
    }
}

} // namespace XDictionaryValue

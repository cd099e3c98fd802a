/*
 * Edits an NSMutableArray in place: sorted insertion, insertion or replacement that appends when
 * the index is past the end, and moving a group of elements. The functions check the receiver for
 * nil first. moveObjects is the most involved: it validates its index list, collects the elements,
 * removes them, and puts them back through insertOrAddObject or an append, logging a raised
 * exception through XLog.
 */
#include <Toolkit/XMutableArrayEditing.h>

#include <Toolkit/XLog.h>

#include <Runtime/NSException.h>

#include <cstring>
#include <vector>

namespace XMutableArrayEditing {

namespace {
// performSelector answers an id, so an integer comparison result arrives as a pointer value; the
// low 32 bits carry it, the sign of -1 included.
int32_t resultWord(id result) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(result)); }
} // namespace

id copyRemoveObjectAtIndex(NSMutableArray *receiver, uint32_t index) {
    if (!receiver) return nil;
    // Retained before the removal, as the array may hold the last reference.
    id element = XRetain(receiver->objectAtIndex(index));
    receiver->removeObjectAtIndex(index);
    return element;
}

uint32_t insertObjectAtIndexUsingSelector(NSMutableArray *receiver, id object, SEL selector) {
    if (!receiver || !object) return 0;
    if (!selector) selector = X_SEL("compare:");
    NSUInteger index = 0;
    for (; index < receiver->count(); ++index) {
        id element = receiver->objectAtIndex(index);
        if (!element) continue;
        // Stops at the first element that is equal or greater, so a new object goes ahead of its
        // equals: inserting 3 into 1, 3, 5 passes 1, stops at the old 3 and answers 1.
        if (resultWord(object->performSelector(selector, element)) != NSOrderedDescending) break;
    }
    if (index < receiver->count())
        receiver->insertObject(object, index);
    else
        receiver->addObject(object);
    return static_cast<uint32_t>(index);
}

void insertObjectsFromArray(NSMutableArray *receiver, const NSArray *array, uint32_t index) {
    if (!receiver || !array || array->count() == 0) return;
    if (receiver->count() <= index) {
        receiver->addObjectsFromArray(array);
        return;
    }
    // Going from the last element back while the index stays fixed keeps the order: a, b put at 1
    // into x, y gives x, b, y and then x, a, b, y.
    for (NSUInteger i = array->count(); i-- > 0;)
        if (id element = array->objectAtIndex(i)) receiver->insertObject(element, index);
}

BOOL insertOrAddObject(NSMutableArray *receiver, id object, uint32_t index) {
    if (!receiver) return NO;
    if (receiver->count() <= index) {
        receiver->addObject(object);
        return NO;
    }
    receiver->insertObject(object, index);
    return YES;
}

BOOL replaceOrAddObjectAtIndex(NSMutableArray *receiver, uint32_t index, id object) {
    if (!receiver || !object) return NO;
    if (index < receiver->count()) {
        receiver->replaceObjectAtIndex(index, object);
        return YES;
    }
    receiver->addObject(object);
    return NO;
}

uint32_t moveObjects(NSMutableArray *receiver, const NSData *indices, uint32_t target) {
    static constexpr const char *kMethod = "-[NSMutableArray(XMutableArrayEditing) moveObjects:toIndex:]";
    try {
        if (!receiver || !indices || indices->length() <= 3 || !indices->bytes()) return XNotFound;
        // Bytes beyond the last whole index are ignored: 10 bytes give 2 indices.
        std::vector<uint32_t> list(indices->length() / 4);
        // Copied rather than read through a cast pointer, as the data's bytes need not be aligned
        // for uint32_t.
        std::memcpy(list.data(), indices->bytes(), list.size() * sizeof(uint32_t));
        // The whole list is checked before anything moves: a repeated or
        // descending index would take one element twice and lose another.
        for (size_t k = 0; k < list.size(); ++k) {
            if (list[k] >= receiver->count()) return XNotFound;
            if (k > 0 && list[k] <= list[k - 1]) return XNotFound;
        }
        // This array keeps the elements alive while they are out of the receiver.
        auto moving = NSMutableArray::make();
        for (uint32_t index : list)
            moving->addObject(receiver->objectAtIndex(index));
        // Removing from the highest index down keeps the lower ones valid, and each removal below
        // the target shifts it by one. Moving 1 and 3 of a, b, c, d, e to 4 lowers the target to
        // 3, then 2; a, c, e remain, and the result is a, c, b, d, e.
        for (size_t k = list.size(); k-- > 0;) {
            receiver->removeObjectAtIndex(list[k]);
            if (target > list[k]) --target;
        }
        // At or past the end the elements are appended in their order;
        // inserting them one by one from the last would reverse them.
        if (target >= receiver->count()) {
            receiver->addObjectsFromArray(moving.get());
        } else {
            for (NSUInteger j = moving->count(); j-- > 0;)
                insertOrAddObject(receiver, moving->objectAtIndex(j), target);
        }
        return target;
    } catch (const rt::Raised &e) {
        static const LogCaller caller = {kMethod, __LINE__};
        LogUnexpectedException(&caller, e.exception());
        return XNotFound;
    }
}

} // namespace XMutableArrayEditing

// The receiving class of the toolkit's class methods: arrayWith...,
// dictionaryWith... and stringWith... make an instance of the class they are
// sent to, so that NSMutableArray gets a mutable array.
#pragma once

#include <Runtime/NSObject.h>

// alloc of the class, or null when it is not a kind of T or is not made by
// name.
template <class T> T *XAllocInstanceOf(Class cls) {
    if (!cls || !cls->alloc || !cls->isSubclassOf(T::class_())) return nullptr;
    return static_cast<T *>(cls->alloc());
}

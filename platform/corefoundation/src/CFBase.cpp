/*
 * Provides the operations that work on objects of different types: retaining, releasing,
 * comparing, hashing and describing. A reference is cast to NSObject and the work goes to that
 * object's own methods, so the result depends on its class. Null is handled here before the cast,
 * with a message or a neutral result. The default allocators are also created here, as objects
 * that only carry a name.
 */
#include <CoreFoundation/CFBase.h>

#include "ValueSupport.h"

#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/XClass.h>

#include <cstdio>

namespace {

// Allocators are tokens: every object lives on the heap whatever is passed.
class CFAllocator : public NSObject {
    X_OBJECT_NOALLOC(CFAllocator, NSObject)
  public:
    // Made immortal because the global allocator references are shared by the whole process, and
    // unbalanced releases by callers must not destroy them.
    explicit CFAllocator(const char *name) : name_(name) { makeImmortal(); }
    void dealloc() override {}
    NSString *description() const override {
        return NSString::stringWithFormat("<CFAllocator %p [%s]>", static_cast<const void *>(this), name_);
    }

  private:
    // The pointer is kept without copying the text, so the name must live as long as the
    // allocator; the callers below pass string literals.
    const char *name_;
};

CFAllocatorRef makeAllocator(const char *name) { return XToCF<CFAllocatorRef>(new CFAllocator(name)); }

NSObject *object(CFTypeRef cf) { return XBridge<NSObject>(cf); }

} // namespace

X_IMPLEMENT_CLASS(CFAllocator, NSObject, X_TYPE_ID(cfvalue::kTypeAllocator))

const CFAllocatorRef kCFAllocatorDefault = makeAllocator("default");
// These globals are filled in during static initialization, in the order written. Initializers in
// other source files have no fixed order relative to them.
const CFAllocatorRef kCFAllocatorSystemDefault = makeAllocator("system default");
const CFAllocatorRef kCFAllocatorNull = makeAllocator("null");

CFTypeRef CFRetain(CFTypeRef cf) {
    if (!cf) {
        fputs("CFRetain called with NULL\n", stderr);
        return nullptr;
    }
    object(cf)->retain();
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (!cf) {
        fputs("CFRelease called with NULL\n", stderr);
        return;
    }
    object(cf)->release();
}

CFIndex CFGetRetainCount(CFTypeRef cf) { return cf ? static_cast<CFIndex>(object(cf)->retainCount()) : 0; }

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    // Null equals nothing, not even another null, so this test has to come before the identity
    // test.
    if (!a || !b) return false;
    if (a == b) return true;
    return object(a)->isEqual(object(b)) ? true : false;
}

CFHashCode CFHash(CFTypeRef cf) { return cf ? object(cf)->hash() : 0; }

CFTypeID CFGetTypeID(CFTypeRef cf) {
    if (!cf) return 0;
    CFTypeID id = object(cf)->getClass()->typeID();
    // A class whose type ID is zero is reported as the generic CFType, which keeps 0 as the answer
    // for null.
    return id ? id : cfvalue::kTypeCFType;
}

CFStringRef CFCopyDescription(CFTypeRef cf) {
    if (!cf) return nullptr;
    rt::AutoreleasePool pool;
    NSString *text = object(cf)->description();
    // The text is retained before the pool goes away at the end of the function, so the caller
    // owns a reference that outlives the pool.
    return XToCF<CFStringRef>(XRetain(text));
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type) {
    const char *name = nullptr;
    switch (type) {
    case cfvalue::kTypeCFType:
        name = "CFType";
        break;
    case cfvalue::kTypeAllocator:
        name = "CFAllocator";
        break;
    case cfvalue::kTypeString:
        name = "CFString";
        break;
    case cfvalue::kTypeNull:
        name = "CFNull";
        break;
    case cfvalue::kTypeDictionary:
        name = "CFDictionary";
        break;
    case cfvalue::kTypeArray:
        name = "CFArray";
        break;
    case cfvalue::kTypeData:
        name = "CFData";
        break;
    case cfvalue::kTypeBoolean:
        name = "CFBoolean";
        break;
    case cfvalue::kTypeNumber:
        name = "CFNumber";
        break;
    case cfvalue::kTypeURL:
        name = "CFURL";
        break;
    case cfvalue::kTypeBundle:
        name = "CFBundle";
        break;
    case cfvalue::kTypeUUID:
        name = "CFUUID";
        break;
    case cfvalue::kTypeDate:
        name = "CFDate";
        break;
    default:
        // An unknown ID gives null rather than a placeholder string.
        return nullptr;
    }
    return XToCF<CFStringRef>(cfvalue::createString(name));
}

void CFShow(CFTypeRef obj) {
    if (!obj) {
        fputs("(null)\n", stderr);
        return;
    }
    rt::AutoreleasePool pool;
    NSObject *o = object(obj);
    // A string is shown as its own text; other objects are shown through description().
    const NSString *s = XCast<NSString>(o);
    if (!s) s = o->description();
    // The bytes are copied into a std::string, so the output no longer depends on the object.
    // Writing by size below also keeps embedded zero bytes from cutting it short.
    std::string text = s ? s->utf8() : std::string("(null)");
    text += '\n';
    fwrite(text.data(), 1, text.size(), stderr);
}

CFTypeRef CFMakeCollectable(CFTypeRef cf) { return cf; }

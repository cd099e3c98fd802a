/*
 * Reads a scrap flavour in two steps, size first and then bytes, and builds text on top of that.
 */
#include <Toolkit/XScrapUtilities.h>

#include <Runtime/Owned.h>

#include <vector>

ScrapRef ScrapGetCurrentScrap(void) {
    ScrapRef scrap = nullptr;
    return GetCurrentScrap(&scrap) == noErr ? scrap : nullptr;
}

CFMutableDataRef ScrapCopyDataOfFlavor(ScrapRef scrap, ScrapFlavorType flavor) {
    if (!scrap) return nullptr;
    Size size = 0;
    if (GetScrapFlavorSize(scrap, flavor, &size) != noErr || size <= 0) return nullptr;
    std::vector<UInt8> buffer(size_t(size), 0);
    Size got = size;
    // A length that differs from the one announced is treated as failure, so the caller does not
    // get partial data.
    if (GetScrapFlavorData(scrap, flavor, &got, buffer.data()) != noErr || got != size) return nullptr;
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    if (data) CFDataAppendBytes(data, buffer.data(), CFIndex(size));
    return data;
}

CFMutableStringRef ScrapCopyString(ScrapRef scrap) {
    // A null scrap needs no check here, because ScrapCopyDataOfFlavor answers null for it.
    rt::Owned<CFMutableDataRef> data(ScrapCopyDataOfFlavor(scrap, XFourCC("TEXT")));
    if (!data) return nullptr;
    rt::Owned<CFStringRef> text(
        CFStringCreateFromExternalRepresentation(nullptr, data.get(), CFStringGetSystemEncoding()));
    // The mutable copy belongs to the caller, while the decoded original is released on return.
    return text ? CFStringCreateMutableCopy(nullptr, 0, text.get()) : nullptr;
}

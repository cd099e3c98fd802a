/*
 * Wraps GetControlData and SetControlData for raw data, edit text and selections, and resizes a
 * control to its best bounds. The getters compare the byte count the control reports with the size
 * expected and treat a mismatch as failure. Text travels as a CFString reference, and the length
 * is taken from a temporary copy of that text.
 */
#include <Toolkit/XHIControlUtilities.h>

#include <Toolkit/XRectUtilities.h>

#include <Runtime/Owned.h>

#include <algorithm>
#include <vector>

namespace {

SInt16 clampSelection(CFIndex v) { return SInt16(std::clamp<CFIndex>(v, 0, 32767)); }

} // namespace

uintptr_t ControlGetWindowRefCon(ControlRef control) {
    WindowRef window = control ? GetControlOwner(control) : nullptr;
    return window ? reinterpret_cast<uintptr_t>(GetWRefCon(window)) : 0;
}

CFMutableDataRef ControlCopyData(ControlRef control, ControlPartCode part, ResType tag) {
    if (!control) return nullptr;
    Size size = 0;
    // The size is checked for a negative value before the cast to size_t, which would turn it into
    // a huge allocation.
    if (GetControlDataSize(control, part, tag, &size) != noErr || size < 0) return nullptr;
    std::vector<UInt8> buffer(size_t(size), 0);
    Size got = 0;
    if (GetControlData(control, part, tag, size, buffer.data(), &got) != noErr || got != size) return nullptr;
    // Capacity 0 means no limit, and data of size 0 gives an empty buffer, not null.
    CFMutableDataRef data = CFDataCreateMutable(nullptr, 0);
    if (data) CFDataAppendBytes(data, buffer.data(), CFIndex(size));
    return data;
}

Boolean ControlSetData(ControlRef control, CFDataRef data, ControlPartCode part, ResType tag) {
    if (!control || !data || CFDataGetLength(data) <= 0) return false;
    return SetControlData(control, part, tag, Size(CFDataGetLength(data)), CFDataGetBytePtr(data)) == noErr;
}

CFMutableStringRef ControlCopyString(ControlRef control) {
    CFStringRef fetched = nullptr;
    Size got = 0;
    if (!control || GetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof fetched, &fetched,
                                   &got) != noErr)
        return nullptr;
    // The fetched reference belongs to the caller, so it is owned before the size check and
    // released on that failing path too.
    rt::Owned<CFStringRef> text(fetched);
    if (got != Size(sizeof fetched) || !text) return nullptr;
    return CFStringCreateMutableCopy(nullptr, 0, text.get());
}

Boolean ControlSetString(ControlRef control, CFStringRef text) {
    if (!control || !text) return false;
    // The tag's data is the reference itself, hence the address and size of the variable.
    return SetControlData(control, kControlEditTextPart, kControlEditTextCFStringTag, sizeof text, &text) == noErr;
}

CFIndex ControlGetLength(ControlRef control) {
    rt::Owned<CFMutableStringRef> text(ControlCopyString(control));
    return text ? CFStringGetLength(text.get()) : 0;
}

CFRange ControlGetSelectionRange(ControlRef control) {
    ControlEditTextSelectionRec sel{};
    Size got = 0;
    if (!control ||
        GetControlData(control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel, &got) != noErr ||
        got != Size(sizeof sel))
        return CFRangeMake(0, 0);
    // A selection from 3 to 7 becomes {3, 4}.
    return CFRangeMake(sel.selStart, CFIndex(sel.selEnd) - CFIndex(sel.selStart));
}

void ControlSetSelectionRange(ControlRef control, const CFRange *range) {
    if (!control || !range) return;
    // Saturated: a location near the top of CFIndex plus a length must not wrap.
    CFIndex end = 0;
    // Location 32760 with length 100 ends at 32860, which clampSelection lowers to 32767. Only a
    // sum that overflows CFIndex takes the replacement: 0 for a negative length, 32767 for a
    // positive one.
    if (__builtin_add_overflow(range->location, range->length, &end)) end = range->length < 0 ? 0 : 32767;
    const ControlEditTextSelectionRec sel{clampSelection(range->location), clampSelection(end)};
    SetControlData(control, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel);
}

Boolean ControlSizeToFit(ControlRef control, ControlSizeToFitAdjustProc adjust, void *userData) {
    if (!control) return false;
    Rect current{};
    GetControlBounds(control, &current);
    Rect best{};
    SInt16 baseline = 0;
    if (GetBestControlRect(control, &best, &baseline) != noErr) return false;
    // An all-zero rectangle counts as no best size, even though the call succeeded.
    if (RectIsEqualTo(best, RectMake(0, 0, 0, 0))) return false;
    // adjust runs before anything is applied, so its changes to best are what SetControlBounds
    // receives.
    if (adjust && !adjust(&current, &best, userData)) return true;
    SetControlBounds(control, &best);
    return true;
}

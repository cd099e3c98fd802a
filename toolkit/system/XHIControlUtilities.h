// Control data read and written whole, as text and as a selection, the
// window's reference constant, and fitting a control to its best size.
#pragma once

#include <Carbon/HIToolbox.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFString.h>

#include <cstdint>

// Called with the control's bounds and its best bounds (which it may
// change); true applies the best bounds, false leaves the control as it is.
typedef Boolean (*ControlSizeToFitAdjustProc)(const Rect *currentBounds, Rect *bestBounds, void *userData);

// The reference constant of the control's window, 0 for none. Pointer-sized
// so that a pointer kept there comes back whole.
uintptr_t ControlGetWindowRefCon(ControlRef control);
// The data of the tag (a new buffer the caller releases), or null.
CFMutableDataRef ControlCopyData(ControlRef control, ControlPartCode part, ResType tag);
// False for a null control, null or empty data, or data the control refuses.
Boolean ControlSetData(ControlRef control, CFDataRef data, ControlPartCode part, ResType tag);
// The text of an edit-text control, a new string the caller releases, or null.
CFMutableStringRef ControlCopyString(ControlRef control);
Boolean ControlSetString(ControlRef control, CFStringRef text);
// UTF-16 units of the text, 0 when there is none.
CFIndex ControlGetLength(ControlRef control);
// {start, end - start}; {0, 0} when the control keeps no selection.
CFRange ControlGetSelectionRange(ControlRef control);
// Start and end are clamped to 0...32767 (the record's 16-bit fields).
void ControlSetSelectionRange(ControlRef control, const CFRange *range);
// True when the control has a best size; applied unless the callback
// declines it (true all the same). False for a null control, or a best size
// that is empty.
Boolean ControlSizeToFit(ControlRef control, ControlSizeToFitAdjustProc adjust, void *userData);

// NSView (XViewTabFocus): moving the window's keyboard focus. Nothing happens
// for a view outside a window.
#pragma once

class NSView;

namespace XViewTabFocus {

// Makes the receiver its window's first responder (the window's answer is
// dropped).
void getTabFocus(NSView *receiver);
// Focus to the key view after the receiver (selectKeyViewFollowingView:).
void forwardTabFocus(NSView *receiver);
// Focus to the key view before the receiver (selectKeyViewPrecedingView:).
void backTabFocus(NSView *receiver);

} // namespace XViewTabFocus

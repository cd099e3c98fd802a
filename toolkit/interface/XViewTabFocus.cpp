/*
 * Each function asks the receiver's window to move the keyboard focus, working from the receiver
 * and not from whichever view holds the focus now.
 */
#include <Toolkit/XViewTabFocus.h>

#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>

namespace XViewTabFocus {

void getTabFocus(NSView *receiver) {
    if (NSWindow *window = receiver ? receiver->window() : nullptr) window->makeFirstResponder(receiver);
}

void forwardTabFocus(NSView *receiver) {
    if (NSWindow *window = receiver ? receiver->window() : nullptr) window->selectKeyViewFollowingView(receiver);
}

void backTabFocus(NSView *receiver) {
    if (NSWindow *window = receiver ? receiver->window() : nullptr) window->selectKeyViewPrecedingView(receiver);
}

} // namespace XViewTabFocus

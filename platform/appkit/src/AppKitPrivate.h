// Pieces shared by the AppKit sources: strings to and from Qt, the mapping
// between the platform's y-up floating geometry and Qt's y-down integer
// geometry (docs/interface.md), and calling delegates by selector.
#pragma once

#include <AppKit/NSGeometry.h>
#include <Foundation/NSString.h>

#include <QRect>
#include <QString>

class QWidget;

namespace xappkit {

inline QString toQString(const NSString *s) {
    if (!s) return {};
    const std::u16string &u = s->units();
    return QString(reinterpret_cast<const QChar *>(u.data()), qsizetype(u.size()));
}
// Autoreleased.
inline NSString *fromQString(const QString &s) {
    return NSString::stringWithUnits(std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())));
}

// A graphical Qt application exists (widgets can be made).
bool haveWidgets();

// Edges are rounded each to the nearest integer, so that views that meet in
// floating coordinates meet on the screen too.
QRect roundedRect(double left, double top, double width, double height);

// The height of the coordinate space of the screen: the bottom edge of the
// main (primary) screen, in Qt's global coordinates. Screen y-up coordinates
// have their origin at the main screen's bottom-left corner.
int screenSpaceHeight();
QRect screenRectToQt(NSRect r);
NSRect screenRectFromQt(const QRect &r);
QPoint screenPointToQt(NSPoint p);
NSPoint screenPointFromQt(const QPointF &p);

// A child's frame in its parent's space (height parentHeight, y-up unless
// flipped) as Qt geometry relative to the parent widget, and back.
QRect childRectToQt(NSRect frame, double parentHeight, bool parentFlipped);

// Calls delegate's method sel with the arguments (object, code, context),
// converting the code to the integral type the method takes (BOOL, int,
// NSInteger). Nothing happens without a delegate, a selector, or a method of
// three arguments.
void sendDidEnd(id delegate, SEL sel, id object, long code, void *context);
// The same with a fourth argument after the code (didDismiss forms).
void sendDidEnd(id delegate, SEL sel, id object, long code, void *context, int argumentCount);

// Sends an action as controls and menu items do: to the target, or with a
// nil target along the key window's responder chain, its delegate, the
// application and the application's delegate. False when no one took it.
bool sendAction(SEL action, id target, id sender);

// The window widget of the application's main NSWindow, or null.
QWidget *mainWindowWidget();

} // namespace xappkit

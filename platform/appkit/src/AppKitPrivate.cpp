// Geometry mapping, strings and delegate calls shared by the AppKit sources.
#include "AppKitPrivate.h"
#include <AppKitWindowRefInternal.h>

#include <AppKit/NSApplication.h>
#include <AppKit/NSWindow.h>
#include <Runtime/NSInvocation.h>

#include <QApplication>
#include <QScreen>

#include <cmath>
#include <cstring>

namespace xappkit {

namespace {
// Null until setWindowRefResolver is called, and widgetForWindowRef answers null until then.
WindowRefResolver gResolver = nullptr;

// Writes value into an argument slot of the given encoding.
bool setIntegral(NSInvocation *inv, NSInteger index, const char *type, long value, void *pointer) {
    // Looks only at the first character of the encoding. Each case copies the value into a local
    // of exactly the slot's width first, because setArgument reads through the address it is
    // given.
    switch (type[0]) {
    case 'c':
    case 'C':
    case 'B': {
        unsigned char v = value ? (unsigned char)(value & 0xff) : 0;
        // A bool slot takes 1 for any nonzero value, so 256 arrives as 1 and not as its low byte,
        // 0.
        if (type[0] == 'B') v = value != 0;
        inv->setArgument(&v, index);
        return true;
    }
    case 's':
    case 'S': {
        short v = short(value);
        inv->setArgument(&v, index);
        return true;
    }
    case 'i':
    case 'I': {
        int v = int(value);
        inv->setArgument(&v, index);
        return true;
    }
    case 'q':
    case 'Q': {
        long long v = value;
        inv->setArgument(&v, index);
        return true;
    }
    // Pointer and object slots take pointer and ignore value, while the integer cases above do the
    // reverse. A caller therefore fills in the one that matters and passes 0 or null for the
    // other.
    case '^':
    case '*': {
        inv->setArgument(&pointer, index);
        return true;
    }
    case '@': {
        id o = static_cast<id>(pointer);
        inv->setArgument(&o, index);
        return true;
    }
    default:
        // An encoding not listed, a floating type for example, is refused, and sendDidEnd then
        // gives up without calling the delegate.
        return false;
    }
}
} // namespace

void setWindowRefResolver(WindowRefResolver resolver) { gResolver = resolver; }
QWidget *widgetForWindowRef(WindowRef window) { return gResolver && window ? gResolver(window) : nullptr; }

// The cast also fails for a plain QGuiApplication or QCoreApplication, and for no application at
// all.
bool haveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

QRect roundedRect(double left, double top, double width, double height) {
    // Rounds the edges and derives the size from them. Left 0.4 and width 10.2 give edges 0 and 11
    // (from 10.6), so the width is 11, and a neighbour starting at 10.6 begins at 11 without a
    // gap. A negative size becomes 0.
    const long l = std::lround(left), t = std::lround(top);
    const long r = std::lround(left + width), b = std::lround(top + height);
    return QRect(int(l), int(t), int(std::max(0L, r - l)), int(std::max(0L, b - t)));
}

int screenSpaceHeight() {
    QScreen *s =
        qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    // Without a screen the conversions still work, against a nominal height of 768.
    if (!s) return 768;
    const QRect g = s->geometry();
    // Not QRect::bottom(), which is one less than the true edge: a screen at y 0 with height 1080
    // must give 1080, not 1079.
    return g.y() + g.height();
}

// The top edge in Qt is the screen height less the rectangle's upper edge. At height 1080, y 100
// with height 200 becomes top 780.
QRect screenRectToQt(NSRect r) {
    const double h = screenSpaceHeight();
    return roundedRect(r.origin.x, h - (r.origin.y + r.size.height), r.size.width, r.size.height);
}

// The inverse of screenRectToQt: top 780 with height 200 at screen height 1080 gives y 100 again.
NSRect screenRectFromQt(const QRect &r) {
    const double h = screenSpaceHeight();
    return NSMakeRect(r.x(), h - (r.y() + r.height()), r.width(), r.height());
}

QPoint screenPointToQt(NSPoint p) { return QPoint(int(std::lround(p.x)), int(std::lround(screenSpaceHeight() - p.y))); }

NSPoint screenPointFromQt(const QPointF &p) { return NSMakePoint(p.x(), screenSpaceHeight() - p.y()); }

QRect childRectToQt(NSRect f, double parentHeight, bool parentFlipped) {
    // In a parent of height 100, a child at y 10 with height 20 gets top 70, or top 10 when the
    // parent is flipped.
    const double top = parentFlipped ? f.origin.y : parentHeight - (f.origin.y + f.size.height);
    return roundedRect(f.origin.x, top, f.size.width, f.size.height);
}

void sendDidEnd(id delegate, SEL sel, id object, long code, void *context, int argumentCount) {
    if (!delegate || !sel) return;
    NSMethodSignature *sig = delegate->methodSignatureForSelector(sel);
    // The signature also counts the hidden self and selector arguments, hence the 2 added here and
    // the first real argument at index 2. A method with another number of arguments is not called.
    if (!sig || sig->numberOfArguments() != NSUInteger(argumentCount + 2)) return;
    NSInvocation *inv = NSInvocation::invocationWithMethodSignature(sig);
    inv->setTarget(delegate);
    inv->setSelector(sel);
    if (!setIntegral(inv, 2, sig->getArgumentTypeAtIndex(2), 0, object)) return;
    if (argumentCount >= 2 && !setIntegral(inv, 3, sig->getArgumentTypeAtIndex(3), code, nullptr)) return;
    if (argumentCount >= 3 && !setIntegral(inv, 4, sig->getArgumentTypeAtIndex(4), 0, context)) return;
    inv->invoke();
}

void sendDidEnd(id delegate, SEL sel, id object, long code, void *context) {
    sendDidEnd(delegate, sel, object, code, context, 3);
}

// Null before the application object exists and while no window is main.
QWidget *mainWindowWidget() {
    NSWindow *w = NSApp ? NSApp->mainWindow() : nullptr;
    return w ? w->widget() : nullptr;
}

} // namespace xappkit

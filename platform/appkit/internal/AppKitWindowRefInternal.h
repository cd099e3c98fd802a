// What Carbon hands AppKit about its windows: the top-level widget behind a
// window reference, for NSWindow's initWithWindowRef:. Carbon installs the
// resolver when its library loads (Carbon links AppKit, not the other way).
#pragma once

class QWidget;
typedef struct OpaqueWindowPtr *WindowRef;

namespace xappkit {
using WindowRefResolver = QWidget *(*)(WindowRef);
__attribute__((visibility("default"))) void setWindowRefResolver(WindowRefResolver resolver);
__attribute__((visibility("default"))) QWidget *widgetForWindowRef(WindowRef window);
} // namespace xappkit

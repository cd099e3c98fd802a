// The bridge between Qt widgets and the Carbon references of the interface
// services, for hosts written with Qt and for tests (the XQtHost target; not
// among the framework headers that plug-ins see). C++ only; implemented by
// the Carbon library.
#pragma once

#include <Runtime/XExport.h>

#ifndef __cplusplus
#error "XQtBridge.h is C++ only"
#endif

class QWidget;
typedef struct OpaqueWindowPtr *WindowRef;
typedef struct OpaqueControlRef *ControlRef;

// The window of a widget's top level, made on first use; it lives as long as
// the widget. Null for a null widget.
X_EXPORT WindowRef XWindowRefForWidget(QWidget *widget);
// The top-level widget of a window; null when it is gone.
X_EXPORT QWidget *XWidgetForWindowRef(WindowRef window);
// Makes the window the front window (FrontWindow and friends answer it
// while it is shown); null clears it.
X_EXPORT void XSetFrontWindow(WindowRef window);
// A control for a widget inside a window (its command id starts at 0).
X_EXPORT ControlRef XControlRefForWidget(QWidget *widget);
X_EXPORT QWidget *XWidgetForControlRef(ControlRef control);
// The dialog of the sheet shown last and still shown, and of the alert that
// RunStandardAlert runs; null when there is none. Their buttons are named
// "ok", "cancel" and "other".
X_EXPORT QWidget *XCurrentSheetWidget();
X_EXPORT QWidget *XCurrentAlertWidget();

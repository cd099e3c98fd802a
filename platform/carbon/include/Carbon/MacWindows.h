// Windows: the front window, placement, sheets and visibility.
#pragma once

#include <Carbon/Files.h>
#include <Carbon/HIToolboxTypes.h>

typedef UInt32 WindowClass;
enum : WindowClass {
    kAlertWindowClass = 1,
    kMovableAlertWindowClass = 2,
    kModalWindowClass = 3,
    kMovableModalWindowClass = 4,
    kFloatingWindowClass = 5,
    kDocumentWindowClass = 6,
    kUtilityWindowClass = 8,
    kHelpWindowClass = 10,
    kSheetWindowClass = 11,
    kToolbarWindowClass = 12,
    kPlainWindowClass = 13,
    kOverlayWindowClass = 14,
    kSheetAlertWindowClass = 15,
    kAltPlainWindowClass = 16,
    kSimpleWindowClass = 18,
    kDrawerWindowClass = 20,
};
typedef UInt32 WindowAttributes;
enum : WindowAttributes {
    kWindowNoAttributes = 0,
    kWindowCloseBoxAttribute = 1u << 0,
    kWindowHorizontalZoomAttribute = 1u << 1,
    kWindowVerticalZoomAttribute = 1u << 2,
    kWindowFullZoomAttribute = kWindowHorizontalZoomAttribute | kWindowVerticalZoomAttribute,
    kWindowCollapseBoxAttribute = 1u << 3,
    kWindowResizableAttribute = 1u << 4,
    kWindowStandardDocumentAttributes =
        kWindowCloseBoxAttribute | kWindowFullZoomAttribute | kWindowCollapseBoxAttribute | kWindowResizableAttribute,
};

typedef UInt32 WindowPositionMethod;
enum : WindowPositionMethod {
    kWindowCenterOnMainScreen = 1,
    kWindowCenterOnParentWindow = 2,
    kWindowCenterOnParentWindowScreen = 3,
    kWindowCascadeOnMainScreen = 4,
    kWindowCascadeOnParentWindow = 5,
    kWindowCascadeOnParentWindowScreen = 6,
    kWindowAlertPositionOnMainScreen = 7,
    kWindowAlertPositionOnParentWindow = 8,
    kWindowAlertPositionOnParentWindowScreen = 9,
};

// Placements of the alert parameter record's position field.
enum : UInt16 {
    kWindowNoPosition = 0x0000,
    kWindowDefaultPosition = 0x0000,
    kWindowCenterMainScreen = 0x280A,
    kWindowAlertPositionMainScreen = 0x300A,
    kWindowStaggerMainScreen = 0x380A,
    kWindowCenterParentWindow = 0xA80A,
    kWindowAlertPositionParentWindow = 0xB00A,
    kWindowStaggerParentWindow = 0xB80A,
    kWindowCenterParentWindowScreen = 0x680A,
    kWindowAlertPositionParentWindowScreen = 0x700A,
    kWindowStaggerParentWindowScreen = 0x780A,
};

CF_EXTERN_C_BEGIN
// A new window, not shown, whose content area has the bounds given in
// global coordinates (y downwards from the main screen's top). DisposeWindow
// destroys it. paramErr for a null result, an unknown class or bounds
// turned inside out; -5600 (errInvalidWindowRef) without a display.
CF_EXPORT OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect *contentBounds,
                                   WindowRef *outWindow);
// The front window: the window that the application made the front one
// (the installer host's main window) while it is shown; null when there is
// none, and always without a display.
CF_EXPORT WindowRef FrontWindow(void);
CF_EXPORT WindowRef FrontNonFloatingWindow(void);
CF_EXPORT WindowRef ActiveNonFloatingWindow(void);

// Moves the window; parent is needed for the methods relative to a parent
// window. paramErr for a null window, a missing parent or an unknown method.
CF_EXPORT OSStatus RepositionWindow(WindowRef window, WindowRef parentWindow, WindowPositionMethod method);

// Shows a sheet (from CreateStandardSheet) modal to its parent window, at
// the top of the parent. paramErr without a sheet or a parent.
CF_EXPORT OSStatus ShowSheetWindow(WindowRef sheet, WindowRef parentWindow);
CF_EXPORT OSStatus HideSheetWindow(WindowRef sheet);
CF_EXPORT OSStatus GetSheetWindowParent(WindowRef sheet, WindowRef *outParentWindow);

CF_EXPORT void ShowWindow(WindowRef window);
CF_EXPORT void HideWindow(WindowRef window);
CF_EXPORT Boolean IsWindowVisible(WindowRef window);
CF_EXPORT void SelectWindow(WindowRef window);
// Disposing of a dialog's window disposes of the dialog; a wrapped window
// of the application's own is closed, not destroyed. A window that was
// retained (RetainWindow) is hidden and ends its modal loops at once, and
// is destroyed, with its dialog, when the last reference is released.
CF_EXPORT void DisposeWindow(WindowRef window);
// References to a window made here (CreateNewWindow, interface files,
// alerts and sheets): it starts with one, which DisposeWindow drops.
// paramErr for a null window.
CF_EXPORT OSStatus RetainWindow(WindowRef window);
CF_EXPORT OSStatus ReleaseWindow(WindowRef window);
CF_EXPORT ItemCount GetWindowRetainCount(WindowRef window);
CF_EXPORT SRefCon GetWRefCon(WindowRef window);
CF_EXPORT void SetWRefCon(WindowRef window, SRefCon data);
CF_EXTERN_C_END

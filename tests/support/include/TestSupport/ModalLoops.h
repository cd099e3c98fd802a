// Modal loops in the tests: running code from the loop that runs next,
// the buttons of the current sheet or alert, and a guard against a loop
// that nobody answers.
#pragma once

#include <TestSupport/Patience.h>

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <Carbon/CarbonEvents.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace xtest {

// Runs fn from the event loop that runs next (a modal loop, typically).
inline void later(std::function<void()> fn, int ms = 0) { QTimer::singleShot(ms, QCoreApplication::instance(), fn); }

// The button of the current sheet or alert with that name ("ok", "cancel",
// "other"), or null.
inline QPushButton *sheetButton(const char *name) {
    QWidget *sheet = XCurrentSheetWidget();
    return sheet ? sheet->findChild<QPushButton *>(name) : nullptr;
}
inline QPushButton *alertButton(const char *name) {
    QWidget *alert = XCurrentAlertWidget();
    return alert ? alert->findChild<QPushButton *>(name) : nullptr;
}

// Ends a modal loop for the window that the test did not answer in time,
// so that a failing test fails instead of hanging. Goes with the window.
inline void watchdog(WindowRef window, int ms = kPatienceMs) {
    QTimer::singleShot(ms, XWidgetForWindowRef(window), [window] {
        ADD_FAILURE() << "the modal loop was not answered";
        QuitAppModalLoopForWindow(window);
    });
}

} // namespace xtest

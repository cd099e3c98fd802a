// Driving real windows on an X display, as the end-to-end tests do: the
// event loop run until something holds, xdotool run while it goes on, and
// the folder that keeps screenshots.
#pragma once

#include <TestSupport/Patience.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace xtest {

// Runs the event loop until done() holds; a hang is ctest's to catch.
inline void spinUntil(const std::function<bool()> &done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// The window is on the screen and can take input.
inline bool exposed(QWidget *w) { return w && w->windowHandle() && w->windowHandle()->isExposed(); }

// Runs xdotool while the event loop goes on (its keys and clicks are for
// this very process).
inline void xdotool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(p.waitForStarted(kPatienceMs));
    spinUntil([&] { return p.state() == QProcess::NotRunning; });
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The folder for screenshots ($X_ARTIFACTS), made when missing.
inline std::string artifacts() {
    const char *dir = std::getenv("X_ARTIFACTS");
    std::string d = dir ? dir : "/tmp";
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
}

} // namespace xtest

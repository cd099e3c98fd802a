// The installer's main window of the sheet tests: a shown widget that is the
// front window while it lives.
#pragma once

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace pgtest {

class MainWindow {
  public:
    MainWindow() {
        EXPECT_EQ(NSApplicationLoad(), YES);
        widget_ = std::make_unique<QWidget>();
        widget_->resize(640, 480);
        widget_->show();
        XSetFrontWindow(XWindowRefForWidget(widget_.get()));
    }
    ~MainWindow() { XSetFrontWindow(nullptr); }
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;
    QWidget *get() const { return widget_.get(); }

  private:
    std::unique_ptr<QWidget> widget_;
};

} // namespace pgtest

// The installer's main window: its name, the steps and their outcome. It is
// the front window on which the plug-ins' sheets appear.
#pragma once

#include "InstallScript.h"

#include <memory>
#include <string>

class QMainWindow;
class QTreeWidget;
class QLabel;

namespace host {

class InstallerWindow {
  public:
    explicit InstallerWindow(const InstallScript &script);
    ~InstallerWindow();
    InstallerWindow(const InstallerWindow &) = delete;
    InstallerWindow &operator=(const InstallerWindow &) = delete;

    // Shows the window and makes it the front window.
    void show();
    void setOutcome(size_t step, const std::string &text);
    void setStatus(const std::string &text);
    bool isVisible() const;

  private:
    std::unique_ptr<QMainWindow> window_;
    QTreeWidget *steps_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace host

/*
 * Shows a script's name, a table of its steps and a status line, and lets the run update them. The
 * constructor builds everything once, with one row per step in script order, so a step's index is
 * also its row; setOutcome and setStatus then only replace texts. The widgets are children of the
 * main window and live as long as it does.
 */
#include "InstallerWindow.h"

#include <AppKit/XQtBridge.h>

#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

namespace host {

InstallerWindow::InstallerWindow(const InstallScript &script) : window_(std::make_unique<QMainWindow>()) {
    const QString name = QString::fromStdString(script.name);
    window_->setWindowTitle(name);
    window_->setObjectName("installer");

    auto *central = new QWidget(window_.get());
    auto *layout = new QVBoxLayout(central);
    auto *title = new QLabel(name, central);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);

    steps_ = new QTreeWidget(central);
    steps_->setObjectName("steps");
    steps_->setRootIsDecorated(false);
    steps_->setUniformRowHeights(true);
    steps_->setHeaderLabels({"Step", "Plug-in", "RefCon", "Outcome"});
    // The rows are collected first and handed over in one call, which spares the view an update
    // for each; the tree owns them from then on.
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(script.steps.size()));
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const ScriptStep &step = script.steps[i];
        auto *item = new QTreeWidgetItem();
        // A step without a title shows its number, counted from 1.
        item->setText(0, step.title.empty() ? QString::number(i + 1) : QString::fromStdString(step.title));
        item->setText(1, QString::fromStdString(step.plugIn));
        item->setText(2, QString::number(step.refCon));
        item->setText(3, "waiting");
        items.append(item);
    }
    steps_->addTopLevelItems(items);
    // The columns are sized once, here; an outcome changes one cell and
    // repaints at most that row, whatever the number of steps.
    QHeaderView *header = steps_->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // Only the first three columns are fitted to their contents; the last one, the outcome, takes
    // the width that remains.
    for (int column = 0; column < 3; ++column)
        steps_->resizeColumnToContents(column);
    layout->addWidget(steps_);
    window_->setCentralWidget(central);

    status_ = new QLabel(window_.get());
    window_->statusBar()->addWidget(status_, 1);
    window_->resize(760, 400);
}

InstallerWindow::~InstallerWindow() {
    // Runs before the members are destroyed, so the front window is reset while the widget still
    // exists.
    if (window_) XSetFrontWindow(nullptr);
}

void InstallerWindow::show() {
    window_->show();
    window_->raise();
    XSetFrontWindow(XWindowRefForWidget(window_.get()));
}

void InstallerWindow::setOutcome(size_t step, const std::string &text) {
    // topLevelItem gives null for an index outside the table, and such an outcome is dropped.
    if (QTreeWidgetItem *item = steps_->topLevelItem(int(step))) item->setText(3, QString::fromStdString(text));
}

void InstallerWindow::setStatus(const std::string &text) { status_->setText(QString::fromStdString(text)); }

// False once the user has closed the window, in which case InstallerRun::finish exits even if the
// window was to be kept.
bool InstallerWindow::isVisible() const { return window_->isVisible(); }

} // namespace host

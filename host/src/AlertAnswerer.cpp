/*
 * Polls every 50 ms for the current alert and the current sheet, and clicks the default button of
 * one that has stayed up for delayMs. The two have separate Watch records, shared with the timer's
 * lambda, so an alert and a sheet are timed independently.
 */
#include "AlertAnswerer.h"

#include <AppKit/XQtBridge.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace host {

namespace {

struct Watch {
    QPointer<QWidget> dialog;
    QElapsedTimer shown;
};

QAbstractButton *defaultButton(QWidget *dialog) {
    for (QPushButton *b : dialog->findChildren<QPushButton *>())
        if (b->isDefault() && b->isVisible() && b->isEnabled()) return b;
    // With no usable default button, the child with the object name "ok" is taken.
    return dialog->findChild<QAbstractButton *>("ok");
}

// A widget not seen on the last tick only starts the clock, so even a delay of 0 answers one tick
// later.
void check(Watch &watch, QWidget *current, int delayMs) {
    if (current != watch.dialog.data()) {
        watch.dialog = current;
        watch.shown.start();
        return;
    }
    if (!current || !current->isVisible() || watch.shown.elapsed() < delayMs) return;
    QAbstractButton *button = defaultButton(current);
    if (!button) return;
    QString text;
    for (QLabel *label : current->findChildren<QLabel *>())
        if (!label->text().isEmpty()) {
            text = label->text();
            break;
        }
    fprintf(stderr, "Installer: answered \"%s\" with \"%s\"\n", text.toLocal8Bit().constData(),
            button->text().toLocal8Bit().constData());
    fflush(stderr);
    // Cleared before click(), which runs the button's slots at once; a dialog that stays up is
    // timed afresh.
    watch.dialog = nullptr;
    button->click();
}

} // namespace

void startAlertAnswerer(int delayMs) {
    auto *timer = new QTimer(QCoreApplication::instance());
    auto alert = std::make_shared<Watch>();
    auto sheet = std::make_shared<Watch>();
    QObject::connect(timer, &QTimer::timeout, [alert, sheet, delayMs] {
        check(*alert, XCurrentAlertWidget(), delayMs);
        check(*sheet, XCurrentSheetWidget(), delayMs);
    });
    timer->start(50);
}

} // namespace host

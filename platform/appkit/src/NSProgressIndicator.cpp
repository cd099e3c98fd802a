// The progress indicator on Qt's progress bar.
#include "AppKitPrivate.h"

#include <AppKit/NSProgressIndicator.h>

#include <QProgressBar>

#include <cmath>

// Shows a clamped value on a QProgressBar that counts from 0 to 1000 whatever the real range is.
// Each setter stores its part of the state and ends in apply, which recomputes the whole bar.
// Without widgets the state is still kept.
X_IMPLEMENT_CLASS(NSProgressIndicator, NSView, X_METHOD("startAnimation:", &NSProgressIndicator::startAnimation),
                  X_METHOD("stopAnimation:", &NSProgressIndicator::stopAnimation))

namespace {
// The bar counts in thousandths of the range.
constexpr int kSteps = 1000;
} // namespace

NSProgressIndicator::NSProgressIndicator() : NSView(xappkit::haveWidgets() ? new QProgressBar : nullptr) {
    if (auto *b = qobject_cast<QProgressBar *>(widget())) b->setTextVisible(false);
    apply();
}

NSProgressIndicator *NSProgressIndicator::initWithFrame(NSRect frame) {
    NSView::initWithFrame(frame);
    return this;
}

void NSProgressIndicator::setDoubleValue(double value) {
    // Limits in force decide: with 0 to 100, 150 is stored as 100, and raising the maximum later
    // does not bring it back.
    value_ = std::min(std::max(value, min_), max_);
    apply();
}

void NSProgressIndicator::setMinValue(double value) {
    min_ = value;
    setDoubleValue(value_);
}

void NSProgressIndicator::setMaxValue(double value) {
    max_ = value;
    setDoubleValue(value_);
}

void NSProgressIndicator::setIndeterminate(BOOL flag) {
    indeterminate_ = flag;
    apply();
}

void NSProgressIndicator::startAnimation(id) {
    animating_ = true;
    apply();
}

void NSProgressIndicator::stopAnimation(id) {
    animating_ = false;
    apply();
}

void NSProgressIndicator::apply() {
    auto *b = qobject_cast<QProgressBar *>(widget());
    if (!b) return;
    if (indeterminate_) {
        // A busy bar while animating, an empty one otherwise.
        b->setRange(0, animating_ ? 0 : kSteps);
        b->setValue(0);
        return;
    }
    b->setRange(0, kSteps);
    const double span = max_ - min_;
    // A value of 25 in 0 to 200 gives 0.125 * 1000 = 125. An empty or reversed range shows 0 and
    // avoids the division.
    b->setValue(span > 0 ? int(std::lround((value_ - min_) / span * kSteps)) : 0);
}

// A progress bar, determinate or not.
#pragma once

#include <AppKit/NSView.h>

// Shows progress as a view, from a value, a range and two mode flags. A new indicator is
// indeterminate with the range 0 to 100, so a caller with an amount to show turns that mode off.
class X_EXPORT NSProgressIndicator : public NSView {
    X_OBJECT(NSProgressIndicator, NSView)
  public:
    NSProgressIndicator *initWithFrame(NSRect frame);
    double doubleValue() const { return value_; }
    void setDoubleValue(double value);
    // Goes through setDoubleValue so that a step is handled like a value set directly: at 95, a
    // delta of 10 passes 105.
    void incrementBy(double delta) { setDoubleValue(value_ + delta); }
    double minValue() const { return min_; }
    void setMinValue(double value);
    double maxValue() const { return max_; }
    void setMaxValue(double value);
    BOOL isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(BOOL flag);
    void startAnimation(id sender);
    void stopAnimation(id sender);

  protected:
    NSProgressIndicator();
    ~NSProgressIndicator() override = default;

  private:
    void apply();
    double value_ = 0, min_ = 0, max_ = 100;
    bool indeterminate_ = true;
    bool animating_ = false;
};

// The responder chain: views, windows and the application pass what they do
// not handle to their next responder.
#pragma once

#include <Runtime/XClass.h>

class X_EXPORT NSResponder : public NSObject {
    X_OBJECT(NSResponder, NSObject)
  public:
    // Not retained (the chain follows ownership the other way).
    NSResponder *nextResponder() const { return nextResponder_; }
    void setNextResponder(NSResponder *next) { nextResponder_ = next; }
    virtual BOOL acceptsFirstResponder() const { return NO; }
    virtual BOOL becomeFirstResponder() { return YES; }
    virtual BOOL resignFirstResponder() { return YES; }
    // Sends the action to the first object along the chain that answers it
    // (the receiver included); NO when none does.
    BOOL tryToPerform(SEL action, id object);

  protected:
    NSResponder() = default;
    ~NSResponder() override = default;

  private:
    NSResponder *nextResponder_ = nullptr;
};

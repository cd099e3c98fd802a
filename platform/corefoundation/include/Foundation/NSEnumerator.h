// Enumerators: hand out the objects of a collection one by one.
#pragma once

#include <Runtime/XExport.h>

#include <Runtime/XClass.h>

#include <vector>

class NSArray;

class X_EXPORT NSEnumerator : public NSObject {
    X_OBJECT(NSEnumerator, NSObject)
  public:
    NSEnumerator() = default;
    // Takes the objects (retaining each) in the order they are to be handed out.
    explicit NSEnumerator(std::vector<id> objects);
    // The next object, or nil after the last.
    virtual id nextObject();
    // The objects not yet handed out, autoreleased.
    virtual NSArray *allObjects();

  protected:
    ~NSEnumerator() override = default;

  private:
    std::vector<rt::Owned<id>> objects_;
    size_t next_ = 0;
};

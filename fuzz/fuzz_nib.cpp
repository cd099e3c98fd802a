// libFuzzer target of the interface-file reader (AppKit/NSNibLoading.h):
// every input is refused with the owner untouched, or builds and connects
// its objects, on Qt's offscreen platform.
#include <AppKit/AppKit.h>
#include <Runtime/NSAutoreleasePool.h>

#include <cstdint>
#include <cstdlib>

class XFuzzNibOwner : public NSObject {
    X_OBJECT(XFuzzNibOwner, NSObject)
  public:
    NSWindow *window = nullptr;
    NSButton *button = nullptr;
    NSTextView *text = nullptr;
    void press(id) {}

  protected:
    XFuzzNibOwner() = default;
    ~XFuzzNibOwner() override = default;
};

X_IMPLEMENT_CLASS(XFuzzNibOwner, NSObject, X_OUTLET("window", &XFuzzNibOwner::window),
                  X_OUTLET("button", &XFuzzNibOwner::button), X_OUTLET("text", &XFuzzNibOwner::text),
                  X_METHOD("press:", &XFuzzNibOwner::press))

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!NSApplicationLoad()) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rt::AutoreleasePool pool;
    auto owner = XFuzzNibOwner::make();
    if (!xnib::loadData(data, size, owner.get(), nullptr, false)) {
        if (owner->window || owner->button || owner->text) abort(); // a refused file connects nothing
    }
    return 0;
}

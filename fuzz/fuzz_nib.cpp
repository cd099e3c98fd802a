// libFuzzer target of the interface-file reader (AppKit/NSNibLoading.h):
// every input is refused with the owner untouched, or builds and connects
// its objects, on Qt's offscreen platform.
#include <AppKit/AppKit.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>

#include <QCoreApplication>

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
    // Qt sets up fonts and styles once, on the first widgets: done here, so
    // that what it keeps is not taken for a leak of the first input.
    rt::AutoreleasePool pool;
    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    auto text = NSTextView::make();
    auto button = NSButton::make();
    auto field = NSTextField::make();
    auto scroll = NSScrollView::make();
    for (NSView *v : {static_cast<NSView *>(text.get()), static_cast<NSView *>(button.get()),
                      static_cast<NSView *>(field.get()), static_cast<NSView *>(scroll.get())})
        window->contentView()->addSubview(v);
    window->orderFront(nullptr);
    QCoreApplication::processEvents();
    window->orderOut(nullptr);
    auto menu = NSMenu::make();
    menu->addItemWithTitle(XSTR("Quit"), X_SEL("terminate:"), XSTR("q"));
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

// fontconfig keeps its caches for the life of the process (Qt's fonts).
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\n"; }

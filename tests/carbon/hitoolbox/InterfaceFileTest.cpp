// Carbon windows and menu bars from interface files, and the controls they
// hold: lookup by ID, data, bounds, values and commands.
#include <TestSupport/Bundles.h>
#include <TestSupport/CFText.h>
#include <TestSupport/Files.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <Carbon/HIToolbox.h>
#include <CoreFoundation/CFBundle.h>
#include <CoreFoundation/CFURL.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using xtest::plArray;
using xtest::plDict;
using xtest::plInteger;
using xtest::plString;
using xtest::str;

namespace {

// Reads the panel file whole. It needs X_TEST_DATA in the environment; a file that cannot be
// opened gives an empty string, which SetUp reports.
std::string fixture() {
    std::ifstream in(std::string(std::getenv("X_TEST_DATA")) + "/hitoolbox/CarbonPanel.nib");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The order is top, left, bottom, right, as in a Carbon Rect and unlike Qt's x, y, width, height.
// bounds(0, 0, 20, 80) is 80 wide and 20 high.
std::string bounds(int t, int l, int b, int r) {
    return plArray({plInteger(t), plInteger(l), plInteger(b), plInteger(r)});
}

// A file of one window holding the control given.
std::string windowWith(const std::string &control) {
    return xtest::plDocument(plDict(
        {{"Objects",
          plArray({plDict({{"Kind", plString("Window")}, {"Name", plString("W")}, {"Views", plArray({control})}})})}}));
}

// A control with nothing but what it needs. The table of invalid files breaks one thing at a time
// against it, and it is loaded alone at the end to show that it is valid.
std::string goodButton() { return plDict({{"Kind", plString("PushButton")}, {"Bounds", bounds(0, 0, 20, 80)}}); }

// Builds a bundle on disk from the texts in files_, opens an interface file from it and keeps the
// results for TearDown. A test changes files_ first, then calls open or panel, then looks controls
// up through control, which needs the window that panel made.
class InterfaceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(NSApplicationLoad(), YES);
        files_["Panel.nib"] = fixture();
        ASSERT_FALSE(files_["Panel.nib"].empty());
    }
    void TearDown() override {
        // Both may be null, since several tests create no window or open no file. A test that
        // disposes of the window itself has to clear window_ first, or it would be disposed of
        // again here.
        if (window_) DisposeWindow(window_);
        if (nib_) DisposeNibReference(nib_);
    }

    // A bundle with the files given as resources.
    CFBundleRef bundle() {
        // The counter gives each call a folder and bundle of its own, so a text changed in files_
        // is read from a fresh bundle and not from one made earlier.
        xtest::BundleSpec spec{dir_.path(), "Files" + std::to_string(bundles_++) + ".bundle", "com.example.nibs", "",
                               files_};
        const std::string path = xtest::makeBundle(spec);
        rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8 *>(path.c_str()), CFIndex(path.size()), true));
        bundle_.reset(CFBundleCreate(nullptr, url.get()));
        // The pointer is borrowed: bundle_ owns the bundle and lets go of it at the next call.
        return bundle_.get();
    }

    // The name goes without its extension: "Panel" finds Panel.nib. The reference lands in nib_,
    // which is overwritten and not disposed of first, so a test should open successfully just
    // once.
    OSStatus open(const char *name) { return CreateNibReferenceWithCFBundle(bundle(), str(name).get(), &nib_); }

    // Uses EXPECT because the ASSERT macros need a function returning void. Callers therefore
    // check the result for null before going on.
    WindowRef panel() {
        EXPECT_EQ(open("Panel"), noErr);
        EXPECT_EQ(CreateWindowFromNib(nib_, CFSTR("Panel"), &window_), noErr);
        return window_;
    }

    // Looks in window_, so panel has to come first. An ID that is not found fails the test and
    // gives null.
    ControlRef control(OSType signature, SInt32 id) {
        const ControlID cid{signature, id};
        ControlRef c = nullptr;
        EXPECT_EQ(GetControlByID(window_, &cid, &c), noErr) << signature << " " << id;
        return c;
    }

    // Members are destroyed in reverse order, so bundle_ is released before the folder it was
    // loaded from goes away.
    xtest::TempDir dir_{"carbon-nib"};
    std::map<std::string, std::string> files_;
    rt::Owned<CFBundleRef> bundle_;
    int bundles_ = 0;
    IBNibRef nib_ = nullptr;
    WindowRef window_ = nullptr;
};

const OSType kPanel = XFourCC("PANL");
const OSType kOptions = XFourCC("OPTS");

} // namespace

TEST_F(InterfaceFiles, WindowWithItsControls) {
    WindowRef window = panel();
    ASSERT_NE(window, nullptr);
    QWidget *top = XWidgetForWindowRef(window);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->windowTitle(), "Registration");
    EXPECT_EQ(top->geometry(), QRect(120, 100, 400, 240));
    // Loading does not show the window; a program has to call ShowWindow itself.
    EXPECT_FALSE(IsWindowVisible(window));

    auto *edit = qobject_cast<QLineEdit *>(XWidgetForControlRef(control(kPanel, 2)));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "hello world");
    auto *label = qobject_cast<QLabel *>(XWidgetForControlRef(control(kPanel, 1)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Your name:");
    auto *check = qobject_cast<QCheckBox *>(XWidgetForControlRef(control(kOptions, 1)));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Send me news");
    EXPECT_EQ(GetControl32BitValue(control(kOptions, 1)), 1);
    // Sets the value through Carbon and reads it through Qt, which shows that both work on the
    // same state.
    SetControl32BitValue(control(kOptions, 1), 0);
    EXPECT_FALSE(check->isChecked());
    auto *radio = qobject_cast<QRadioButton *>(XWidgetForControlRef(control(kOptions, 2)));
    ASSERT_NE(radio, nullptr);
    EXPECT_FALSE(radio->isEnabled());
    // The window is not shown, so isVisible would be false for every control in it. isHidden is
    // true just for a control hidden in its own right.
    EXPECT_TRUE(XWidgetForControlRef(control(kOptions, 3))->isHidden());
    ControlRef ok = control(kPanel, 4);
    ASSERT_TRUE(qobject_cast<QPushButton *>(XWidgetForControlRef(ok)));
    // Starts at 0 so that a command left unset cannot pass for kHICommandOK.
    UInt32 command = 0;
    ASSERT_EQ(GetControlCommandID(ok, &command), noErr);
    EXPECT_EQ(command, kHICommandOK);
    EXPECT_EQ(GetControlOwner(ok), window);
    ControlID id{};
    ASSERT_EQ(GetControlID(ok, &id), noErr);
    EXPECT_EQ(id.signature, kPanel);
    EXPECT_EQ(id.id, 4);
}

TEST_F(InterfaceFiles, FindingViewsFromTheRootOrAPane) {
    WindowRef window = panel();
    ASSERT_NE(window, nullptr);
    HIViewRef root = HIViewGetRoot(window);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(GetControlOwner(root), window);
    HIViewRef pane = nullptr;
    ASSERT_EQ(HIViewFindByID(root, HIViewID{kPanel, 3}, &pane), noErr);
    HIViewRef found = nullptr;
    // Options control 2 lies inside pane 3, so the search from the pane has to give the same view
    // as the lookup through the window.
    EXPECT_EQ(HIViewFindByID(pane, HIViewID{kOptions, 2}, &found), noErr);
    EXPECT_EQ(found, control(kOptions, 2));
    // Below the pane only: the button beside it is not found from it.
    found = root;
    EXPECT_EQ(HIViewFindByID(pane, HIViewID{kPanel, 4}, &found), errUnknownControl);
    EXPECT_EQ(found, nullptr);

    const ControlID missing{kPanel, 99};
    // Preset to a real view, so the null below shows that a failed lookup clears its result.
    ControlRef c = root;
    EXPECT_EQ(GetControlByID(window, &missing, &c), errUnknownControl);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(HIViewGetRoot(nullptr), nullptr);
    EXPECT_EQ(HIViewFindByID(nullptr, HIViewID{kPanel, 1}, &c), errUnknownControl);
}

TEST_F(InterfaceFiles, OpeningAndFindingFails) {
    EXPECT_EQ(open("Absent"), kIBCarbonRuntimeCantFindNibFile);
    EXPECT_EQ(nib_, nullptr);
    EXPECT_EQ(open("../Files0.bundle/Contents/Resources/Panel"), kIBCarbonRuntimeCantFindNibFile);
    EXPECT_EQ(CreateNibReferenceWithCFBundle(nullptr, CFSTR("Panel"), &nib_), paramErr);

    ASSERT_EQ(open("Panel"), noErr);
    // The fixture's address serves just as a non-null marker and is not used as a window. A failed
    // call has to replace it with null.
    WindowRef w = reinterpret_cast<WindowRef>(this);
    EXPECT_EQ(CreateWindowFromNib(nib_, CFSTR("Nothing"), &w), kIBCarbonRuntimeCantFindObject);
    EXPECT_EQ(w, nullptr);
    // The name exists but belongs to a menu bar, which gives a different error from a name that is
    // not there.
    EXPECT_EQ(CreateWindowFromNib(nib_, CFSTR("MenuBar"), &w), kIBCarbonRuntimeObjectNotOfRequestedType);
    EXPECT_EQ(CreateWindowFromNib(nib_, CFSTR("Controller"), &w), kIBCarbonRuntimeCantFindObject); // a Cocoa object
    EXPECT_EQ(SetMenuBarFromNib(nib_, CFSTR("Panel")), kIBCarbonRuntimeObjectNotOfRequestedType);
    EXPECT_EQ(SetMenuBarFromNib(nib_, CFSTR("Nothing")), kIBCarbonRuntimeCantFindObject);
}

TEST_F(InterfaceFiles, InvalidFilesAreRefusedWhole) {
    // Valid on its own. The case "name used twice" lists it two times, so the repeated name is the
    // fault.
    const std::string window = plDict({{"Kind", plString("Window")}, {"Name", plString("W")}});
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"not a property list", "<plist"},
        {"no objects", xtest::plDocument(plDict({}))},
        {"unknown kind", windowWith(plDict({{"Kind", plString("Slider")}, {"Bounds", bounds(0, 0, 1, 1)}}))},
        {"control without bounds", windowWith(plDict({{"Kind", plString("PushButton")}}))},
        {"bounds inside out", windowWith(plDict({{"Kind", plString("PushButton")}, {"Bounds", bounds(20, 0, 0, 80)}}))},
        {"bounds beyond 16 bits",
         windowWith(plDict({{"Kind", plString("PushButton")}, {"Bounds", bounds(0, 0, 40000, 80)}}))},
        {"three-character signature",
         windowWith(plDict(
             {{"Kind", plString("PushButton")}, {"Bounds", bounds(0, 0, 1, 1)}, {"Signature", plString("abc")}}))},
        {"ID not a number",
         windowWith(plDict({{"Kind", plString("PushButton")}, {"Bounds", bounds(0, 0, 1, 1)}, {"ID", plString("1")}}))},
        {"views on a button",
         windowWith(plDict(
             {{"Kind", plString("PushButton")}, {"Bounds", bounds(0, 0, 1, 1)}, {"Views", plArray({goodButton()})}}))},
        {"a menu bar among views", windowWith(plDict({{"Kind", plString("MenuBar")}}))},
        {"name used twice", xtest::plDocument(plDict({{"Objects", plArray({window, window})}}))},
        {"unnamed window", xtest::plDocument(plDict({{"Objects", plArray({plDict({{"Kind", plString("Window")}})})}}))},
        {"a control at the top",
         xtest::plDocument(plDict({{"Objects", plArray({plDict({{"Kind", plString("PushButton")},
                                                                {"Name", plString("B")},
                                                                {"Bounds", bounds(0, 0, 1, 1)}})})}}))},
        {"items on a window",
         xtest::plDocument(plDict(
             {{"Objects",
               plArray({plDict({{"Kind", plString("Window")}, {"Name", plString("W")}, {"Items", plArray({})}})})}}))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the file of the case before; the call to bundle() below then writes it into a
        // new bundle.
        files_["Bad.nib"] = c.text;
        IBNibRef nib = reinterpret_cast<IBNibRef>(this);
        const OSStatus r = CreateNibReferenceWithCFBundle(bundle(), CFSTR("Bad"), &nib);
        // Faults in the syntax and in the content give the same error, and already at opening,
        // before any window is asked for.
        EXPECT_EQ(r, coreFoundationUnknownErr);
        EXPECT_EQ(nib, nullptr);
        // Runs just when a bad file was accepted by mistake, so that a failing case does not leak
        // its reference.
        if (r == noErr) DisposeNibReference(nib);
    }
    // The good button on its own is accepted, so the cases above fail for their fault.
    files_["Bad.nib"] = windowWith(goodButton());
    ASSERT_EQ(open("Bad"), noErr);
}

TEST_F(InterfaceFiles, EditTextDataAsStringAndSelection) {
    ASSERT_NE(panel(), nullptr);
    ControlRef edit = control(kPanel, 2);
    Size size = 0;
    ASSERT_EQ(GetControlDataSize(edit, kControlEditTextPart, kControlEditTextCFStringTag, &size), noErr);
    // The data is the string reference itself, so the size is that of a pointer and has nothing to
    // do with the length of the text.
    ASSERT_EQ(size, Size(sizeof(CFStringRef)));
    CFStringRef fetched = nullptr;
    Size got = 0;
    ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextCFStringTag, size, &fetched, &got), noErr);
    EXPECT_EQ(got, size);
    rt::Owned<CFStringRef> text(fetched); // the caller's reference
    EXPECT_EQ(xtest::text(text.get()), "hello world");
    // A count of 1 means that the caller holds the sole reference, so releasing it through text
    // frees the string.
    EXPECT_EQ(CFGetRetainCount(text.get()), 1);

    // The address of the reference is passed, not the string. This call names the entire control
    // as its part while the reads above name the text part; both reach the same text.
    CFStringRef replacement = CFSTR("na\u00efve text");
    ASSERT_EQ(
        SetControlData(edit, kControlEntireControl, kControlEditTextCFStringTag, sizeof replacement, &replacement),
        noErr);
    EXPECT_EQ(qobject_cast<QLineEdit *>(XWidgetForControlRef(edit))->text(), QString::fromUtf8("na\u00efve text"));

    // Selections, clamped to the text (10 units) and with the end not before the start.
    const struct {
        // With the 10 units of the text set above, 4..400 becomes 4..10, -3..2 becomes 0..2, and
        // 6..1 becomes the empty 6..6 at its start.
        SInt16 start, end, wantStart, wantEnd;
    } selections[] = {{3, 7, 3, 7}, {2, 2, 2, 2}, {4, 400, 4, 10}, {-3, 2, 0, 2}, {6, 1, 6, 6}};
    for (const auto &s : selections) {
        SCOPED_TRACE(std::to_string(s.start) + ".." + std::to_string(s.end));
        const ControlEditTextSelectionRec set{s.start, s.end};
        ASSERT_EQ(SetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof set, &set), noErr);
        // Preset to -1, which is no valid result, so both fields have to be written by the call.
        ControlEditTextSelectionRec sel{-1, -1};
        ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr),
                  noErr);
        EXPECT_EQ(sel.selStart, s.wantStart);
        EXPECT_EQ(sel.selEnd, s.wantEnd);
    }
}

TEST_F(InterfaceFiles, DataThatControlsDoNotKeep) {
    ASSERT_NE(panel(), nullptr);
    ControlRef edit = control(kPanel, 2);
    ControlRef label = control(kPanel, 1);
    ControlRef button = control(kPanel, 4);
    CFStringRef s = nullptr;
    ControlEditTextSelectionRec sel{};
    // Starts at 99 so that the 0 checked at the end has to come from one of the failed calls.
    Size size = 99;
    // The calls run while the table is being built, in the order listed; the loop only compares
    // their results. The variables checked after the loop therefore hold what the failed calls
    // left. The short buffer has 4 bytes, less than a 64-bit pointer needs, and s has to stay
    // null.
    const struct {
        const char *what;
        OSStatus got, want;
    } cases[] = {
        {"a button keeps no text", GetControlDataSize(button, 0, kControlEditTextCFStringTag, &size),
         errDataNotSupported},
        {"a label keeps no selection",
         GetControlData(label, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr), errDataNotSupported},
        {"unknown tag", GetControlDataSize(edit, kControlEditTextPart, XFourCC("what"), &size), errDataNotSupported},
        {"unknown part", GetControlDataSize(edit, 7, kControlEditTextCFStringTag, &size), errDataNotSupported},
        {"short buffer", GetControlData(edit, 5, kControlEditTextCFStringTag, 4, &s, nullptr), errDataSizeMismatch},
        {"short data", SetControlData(edit, 5, kControlEditTextSelectionTag, 2, &sel), errDataSizeMismatch},
        {"null control", GetControlDataSize(nullptr, 5, kControlEditTextCFStringTag, &size), errUnknownControl},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(size, 0);
    // A static text's text is data as well.
    CFStringRef label2 = CFSTR("Name:");
    ASSERT_EQ(SetControlData(label, 0, kControlStaticTextCFStringTag, sizeof label2, &label2), noErr);
    EXPECT_EQ(qobject_cast<QLabel *>(XWidgetForControlRef(label))->text(), "Name:");
}

TEST_F(InterfaceFiles, BoundsInWindowCoordinates) {
    ASSERT_NE(panel(), nullptr);
    Rect r{};
    ControlRef check = control(kOptions, 1); // inside the pane at (70, 20)
    ASSERT_EQ(GetControlBounds(check, &r), &r);
    // Pane and widget offsets add up: top 70 + 10 = 80 and left 20 + 10 = 30. With a size of 220
    // by 20 that gives right 250 and bottom 100.
    EXPECT_EQ((std::array<int, 4>{r.top, r.left, r.bottom, r.right}), (std::array<int, 4>{80, 30, 100, 250}));
    EXPECT_EQ(XWidgetForControlRef(check)->geometry(), QRect(10, 10, 220, 20)); // pane-relative for Qt
    const Rect moved{90, 40, 114, 200};
    // Takes window coordinates as well, so reading the bounds back gives the same four numbers
    // although the widget is placed relative to its pane.
    SetControlBounds(check, &moved);
    GetControlBounds(check, &r);
    EXPECT_EQ((std::array<int, 4>{r.top, r.left, r.bottom, r.right}), (std::array<int, 4>{90, 40, 114, 200}));
    GetControlBounds(HIViewGetRoot(window_), &r);
    EXPECT_EQ((std::array<int, 4>{r.top, r.left, r.bottom, r.right}), (std::array<int, 4>{0, 0, 240, 400}));

    // Best bounds: the widget's preferred size at its place; none for a pane.
    ControlRef ok = control(kPanel, 4);
    Rect best{};
    ASSERT_EQ(GetBestControlRect(ok, &best, nullptr), noErr);
    // The preferred size depends on the style and font in use, so it is asked of the widget and
    // not written as numbers.
    const QSize hint = XWidgetForControlRef(ok)->sizeHint();
    EXPECT_EQ((std::array<int, 4>{best.top, best.left, best.bottom, best.right}),
              (std::array<int, 4>{200, 300, 200 + hint.height(), 300 + hint.width()}));
    // Filled with other values first, so the zeros show that the call succeeds and writes an empty
    // rectangle.
    best = Rect{1, 2, 3, 4};
    ASSERT_EQ(GetBestControlRect(control(kPanel, 3), &best, nullptr), noErr);
    EXPECT_EQ((std::array<int, 4>{best.top, best.left, best.bottom, best.right}), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(GetBestControlRect(nullptr, &best, nullptr), errUnknownControl);
}

namespace {
// Stores the command ID in the UInt32 that user points to, which has to live as long as the
// handler is installed. Returning noErr marks the event as handled, so it goes no further.
OSStatus recordCommand(EventHandlerCallRef, EventRef event, void *user) {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    *static_cast<UInt32 *>(user) = command.commandID;
    return noErr;
}
} // namespace

TEST_F(InterfaceFiles, AnUnhandledButtonClickSendsItsCommand) {
    WindowRef window = panel();
    ASSERT_NE(window, nullptr);
    UInt32 command = 0;
    const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
    // The handler sits on the window, not on the button: the button has none of its own, so its
    // click has to arrive here as a command event.
    ASSERT_EQ(InstallWindowEventHandler(window, recordCommand, 1, &spec, &command, nullptr), noErr);
    qobject_cast<QPushButton *>(XWidgetForControlRef(control(kPanel, 4)))->click();
    QCoreApplication::processEvents(); // the click is delivered queued
    EXPECT_EQ(command, kHICommandOK);
}

TEST_F(InterfaceFiles, MenuBarWithSubmenus) {
    ASSERT_EQ(open("Panel"), noErr);
    ASSERT_EQ(SetMenuBarFromNib(nib_, CFSTR("MenuBar")), noErr);
    MenuRef root = AcquireRootMenu();
    ASSERT_NE(root, nullptr);
    // The items of the root menu are the titles in the bar; the menus themselves hang below them
    // as submenus.
    ASSERT_EQ(CountMenuItems(root), 2);
    // The copied text belongs to the caller, so it is put into an owner that releases it on
    // return.
    auto itemText = [](MenuRef m, MenuItemIndex i) {
        CFStringRef s = nullptr;
        EXPECT_EQ(CopyMenuItemTextAsCFString(m, i, &s), noErr);
        rt::Owned<CFStringRef> owned(s);
        return xtest::text(owned.get());
    };
    EXPECT_EQ(itemText(root, 2), "Edit");
    MenuRef file = nullptr;
    ASSERT_EQ(GetMenuItemHierarchicalMenu(root, 1, &file), noErr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(CountMenuItems(file), 3);
    EXPECT_EQ(itemText(file, 1), "Open\u2026");
    MenuCommand command = 0;
    ASSERT_EQ(GetMenuItemCommandID(file, 1, &command), noErr);
    EXPECT_EQ(command, XFourCC("open"));
    MenuRef recent = nullptr;
    ASSERT_EQ(GetMenuItemHierarchicalMenu(file, 3, &recent), noErr);
    ASSERT_EQ(GetMenuItemCommandID(recent, 1, &command), noErr);
    EXPECT_EQ(command, XFourCC("clrr"));
    // Items count from 1. The menu has 3, so 4 and 0 are the nearest numbers outside the range on
    // either side.
    EXPECT_EQ(GetMenuItemCommandID(file, 4, &command), menuItemNotFoundErr);
    EXPECT_EQ(GetMenuItemCommandID(file, 0, &command), menuItemNotFoundErr);

    // A new menu bar replaces it; the old root lives while it is held.
    ASSERT_EQ(SetMenuBarFromNib(nib_, CFSTR("MenuBar")), noErr);
    MenuRef now = AcquireRootMenu();
    EXPECT_NE(now, root);
    // recent belongs to the old bar and was fetched without a reference of its own. It can still
    // be read because root is held until the release below.
    EXPECT_EQ(itemText(recent, 1), "Clear");
    // AcquireRootMenu gives a reference with each call, so both roots are released.
    ReleaseMenu(root);
    ReleaseMenu(now);
}

TEST_F(InterfaceFiles, ARetainedWindowOutlivesItsDisposal) {
    WindowRef window = panel();
    ASSERT_NE(window, nullptr);
    // TearDown would otherwise dispose of a window that this test has already destroyed.
    window_ = nullptr; // disposed of here
    QPointer<QWidget> top = XWidgetForWindowRef(window);
    ShowWindow(window);
    ASSERT_EQ(RetainWindow(window), noErr);
    // One reference from creation and one from RetainWindow.
    EXPECT_EQ(GetWindowRetainCount(window), 2u);
    // Gives up the creation reference and hides the window, while the retained reference keeps the
    // widget alive.
    DisposeWindow(window);
    ASSERT_TRUE(top);
    EXPECT_FALSE(IsWindowVisible(window));
    // A second disposal must not take the retained reference: the count stays at 1 and the widget
    // remains.
    DisposeWindow(window); // once only
    ASSERT_TRUE(top);
    EXPECT_EQ(GetWindowRetainCount(window), 1u);
    // Drops the last reference, which destroys the widget and so clears the QPointer.
    ASSERT_EQ(ReleaseWindow(window), noErr);
    EXPECT_FALSE(top);
}

// Carbon windows and menu bars from interface files, views found by ID, and
// control data through the system toolkit.
#include <Toolkit/XHIControlUtilities.h>
#include <Toolkit/XHIMenuUtilities.h>
#include <Toolkit/XHIViewUtilities.h>
#include <Toolkit/XHIWindowUtilities.h>

#include <TestSupport/Bundles.h>
#include <TestSupport/CFText.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <AppKit/NSApplication.h>
#include <AppKit/XQtBridge.h>
#include <CoreFoundation/CFURL.h>

#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using xtest::plArray;
using xtest::plDict;
using xtest::plInteger;
using xtest::plString;
using xtest::str;

namespace {

// The same four characters that control() writes as the Signature entry. Lookups by ID pass both
// values, so the two must stay in step.
const OSType kSig = XFourCC("TKIT");

// Takes the edges in the order of a Rect: top, left, bottom, right, not a position and a size. For
// example, 50, 50, 250, 450 is a box 400 wide and 200 high at (50, 50), which the window test
// checks.
std::string bounds(int t, int l, int b, int r) {
    return plArray({plInteger(t), plInteger(l), plInteger(b), plInteger(r)});
}

// Describes one control. Each gets the same 140 by 20 box, so they overlap in the window; the
// tests tell them apart by ID alone and must not rely on position.
std::string control(const char *kind, int id, const std::string &extra = "") {
    std::vector<std::pair<std::string, std::string>> entries = {{"Kind", plString(kind)},
                                                                {"Bounds", bounds(10, 10, 30, 150)},
                                                                {"Signature", plString("TKIT")},
                                                                {"ID", plInteger(id)}};
    // Without a text the String entry is left out altogether instead of being written empty, so
    // only the edit text carries one.
    if (!extra.empty()) entries.push_back({"String", plString(extra)});
    return plDict(entries);
}

// A window "Main" with an edit text (1), a push button (2) and a user pane
// (3), and a menu bar "Bar".
std::string nibText() {
    const std::string window =
        plDict({{"Kind", plString("Window")},
                {"Name", plString("Main")},
                {"Bounds", bounds(50, 50, 250, 450)},
                {"Views",
                 plArray({control("EditText", 1, "hello world"), control("PushButton", 2), control("UserPane", 3)})}});
    // The menu bar shares the file with the window so that the tests can ask for an existing name
    // of the wrong kind: "Bar" as a window and "Main" as a menu bar.
    const std::string bar =
        plDict({{"Kind", plString("MenuBar")},
                {"Name", plString("Bar")},
                {"Menus", plArray({plDict({{"Title", plString("File")},
                                           {"Items", plArray({plDict({{"Title", plString("Quit")}})})}})})}});
    return xtest::plDocument(plDict({{"Objects", plArray({window, bar})}}));
}

// The interface file put into the main bundle's resources (the test
// program's folder) under a name of this process's own, removed at the end.
class MainBundleNib {
  public:
    // Uses EXPECT_TRUE because the fatal ASSERT_ macros return from the function and do not
    // compile in a constructor.
    MainBundleNib() {
        rt::Owned<CFURLRef> url(CFBundleCopyResourcesDirectoryURL(CFBundleGetMainBundle()));
        char folder[4096] = {};
        EXPECT_TRUE(
            CFURLGetFileSystemRepresentation(url.get(), true, reinterpret_cast<UInt8 *>(folder), sizeof folder));
        // Test processes running at the same time share this folder; the process ID keeps one from
        // overwriting or removing the file of another.
        name_ = "ToolkitCarbon" + std::to_string(getpid());
        path_ = std::string(folder) + "/" + name_ + ".nib";
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before a test loads it.
        std::ofstream(path_) << nibText();
    }
    ~MainBundleNib() { std::filesystem::remove(path_); }
    // The name comes without the ".nib" extension, as the loading calls take it. Used as
    // name().get() inside a call, the temporary owner lives until that full expression ends, so
    // the string outlasts the call.
    rt::Owned<CFStringRef> name() const { return str(name_); }

  private:
    std::string name_, path_;
};

// Gives each test its own bundle and a newly loaded "Main" window, so text, selections and bounds
// changed by one test do not reach the next.
class HIToolboxControls : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body but still run TearDown, which is why
    // TearDown checks the window for null.
    void SetUp() override {
        ASSERT_EQ(NSApplicationLoad(), YES);
        const std::string path =
            xtest::makeBundle({dir_.path(), "Nibs.bundle", "com.example.toolkit.nibs", "", {{"Panel.nib", nibText()}}});
        rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
            nullptr, reinterpret_cast<const UInt8 *>(path.c_str()), CFIndex(path.size()), true));
        bundle_.reset(CFBundleCreate(nullptr, url.get()));
        ASSERT_TRUE(bundle_);
        window_ = WindowCreateFromNibNameInBundle(CFSTR("Panel"), CFSTR("Main"), bundle_.get());
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        if (window_) DisposeWindow(window_);
    }
    // Looks the control up on each call and keeps no reference, so it follows whatever window_
    // holds.
    ControlRef edit() { return ControlForControlID(window_, kSig, 1); }

    // Declared before bundle_ and so destroyed after it: the bundle reference is released while
    // the directory object still exists. The window is gone by then, disposed of in TearDown.
    xtest::TempDir dir_{"toolkit-nib"};
    rt::Owned<CFBundleRef> bundle_;
    WindowRef window_ = nullptr;
};

// Rect has no comparison operator; an array can be compared with EXPECT_EQ, and gtest prints its
// four numbers on a failure.
std::array<int, 4> fields(const Rect &r) { return {r.top, r.left, r.bottom, r.right}; }

} // namespace

TEST_F(HIToolboxControls, WindowsFromTheGivenOrTheMainBundle) {
    // The file's edges become a Qt position and size: width 450 - 50 = 400, height 250 - 50 = 200.
    EXPECT_EQ(XWidgetForWindowRef(window_)->geometry(), QRect(50, 50, 400, 200));
    MainBundleNib mainNib;
    WindowRef fromMain = WindowCreateFromNibName(mainNib.name().get(), CFSTR("Main"));
    ASSERT_NE(fromMain, nullptr);
    DisposeWindow(fromMain);
    // A null bundle stands for the main one, so this finds the same file as the call above.
    fromMain = WindowCreateFromNibNameInBundle(mainNib.name().get(), CFSTR("Main"), nullptr);
    ASSERT_NE(fromMain, nullptr);
    DisposeWindow(fromMain);
    // Not in the given bundle, which is searched alone.
    EXPECT_EQ(WindowCreateFromNibNameInBundle(mainNib.name().get(), CFSTR("Main"), bundle_.get()), nullptr);

    // Each row spoils one argument of the call that succeeds in SetUp, so a null result can be put
    // down to that argument.
    const struct {
        const char *what;
        CFStringRef nib, window;
    } failures[] = {{"no such window", CFSTR("Panel"), CFSTR("Other")},
                    {"a menu bar's name", CFSTR("Panel"), CFSTR("Bar")},
                    {"no such file", CFSTR("Absent"), CFSTR("Main")},
                    {"null nib name", nullptr, CFSTR("Main")},
                    {"null window name", CFSTR("Panel"), nullptr}};
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(WindowCreateFromNibNameInBundle(f.nib, f.window, bundle_.get()), nullptr);
    }

    EXPECT_TRUE(MenuBarSetFromNibName(mainNib.name().get(), CFSTR("Bar")));
    MenuRef root = AcquireRootMenu();
    ASSERT_NE(root, nullptr);
    // Only "File" counts here; "Quit" sits one level down, in the File menu.
    EXPECT_EQ(CountMenuItems(root), 1);
    // Balances AcquireRootMenu, which hands back a retained menu.
    ReleaseMenu(root);
    EXPECT_FALSE(MenuBarSetFromNibName(mainNib.name().get(), CFSTR("Main")));
    EXPECT_FALSE(MenuBarSetFromNibName(CFSTR("Panel"), CFSTR("Bar"))); // only in the other bundle
    EXPECT_FALSE(MenuBarSetFromNibName(nullptr, CFSTR("Bar")));
    EXPECT_FALSE(MenuBarSetFromNibName(mainNib.name().get(), nullptr));
}

TEST_F(HIToolboxControls, FindingViewsAndControls) {
    ControlRef button = ControlForControlID(window_, kSig, 2);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(HIViewFindFromWindow(window_, kSig, 2), button);
    EXPECT_EQ(HIViewFindFromView(HIViewGetRoot(window_), kSig, 1), edit());
    EXPECT_EQ(HIViewFindFromView(button, kSig, 1), nullptr); // not below the button
    EXPECT_EQ(HIViewFindFromView(nullptr, kSig, 1), nullptr);
    EXPECT_EQ(HIViewFindFromWindow(nullptr, kSig, 1), nullptr);
    EXPECT_EQ(ControlForControlID(window_, kSig, 9), nullptr);
    EXPECT_EQ(ControlForControlID(nullptr, kSig, 1), nullptr);

    EXPECT_EQ(ControlGetWindowRefCon(button), 0u);
    // Only the address matters: it is a value that nothing else in the test has, and the int is
    // never read through it.
    int marker = 0;
    SetWRefCon(window_, &marker);
    EXPECT_EQ(ControlGetWindowRefCon(button), reinterpret_cast<uintptr_t>(&marker));
    EXPECT_EQ(ControlGetWindowRefCon(nullptr), 0u);
}

TEST_F(HIToolboxControls, TextWholeAndAsData) {
    rt::Owned<CFMutableStringRef> text(ControlCopyString(edit()));
    ASSERT_TRUE(text);
    EXPECT_EQ(xtest::text(text.get()), "hello world");
    EXPECT_EQ(ControlGetLength(edit()), 11);
    ASSERT_TRUE(ControlSetString(edit(), CFSTR("caf\u00e9")));
    // The accented letter takes two bytes in UTF-8 but one UTF-16 unit, so 4 shows that units are
    // counted and not bytes.
    EXPECT_EQ(ControlGetLength(edit()), 4);
    // The refused calls leave "café" in place, and the selection of 0 to 4 further down depends on
    // it.
    EXPECT_FALSE(ControlSetString(edit(), nullptr));
    EXPECT_FALSE(ControlSetString(nullptr, CFSTR("x")));
    ControlRef button = ControlForControlID(window_, kSig, 2);
    EXPECT_EQ(ControlCopyString(button), nullptr); // a button keeps no text as data
    EXPECT_EQ(ControlGetLength(button), 0);
    EXPECT_EQ(ControlGetLength(nullptr), 0);

    // The selection record as data, read back and written whole.
    const CFRange range = CFRangeMake(1, 2);
    ControlSetSelectionRange(edit(), &range);
    rt::Owned<CFMutableDataRef> sele(ControlCopyData(edit(), kControlEditTextPart, kControlEditTextSelectionTag));
    ASSERT_TRUE(sele);
    ASSERT_EQ(CFDataGetLength(sele.get()), CFIndex(sizeof(ControlEditTextSelectionRec)));
    ControlEditTextSelectionRec rec{};
    // Copied out because the data's bytes are only a byte pointer, with no promise of alignment
    // for the record.
    std::memcpy(&rec, CFDataGetBytePtr(sele.get()), sizeof rec);
    // The record holds a start and an end where CFRange holds a location and a length: location 1,
    // length 2 becomes 1 and 3.
    EXPECT_EQ(rec.selStart, 1);
    EXPECT_EQ(rec.selEnd, 3);
    rec = {0, 4};
    rt::Owned<CFDataRef> whole(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(&rec), sizeof rec));
    ASSERT_TRUE(ControlSetData(edit(), whole.get(), kControlEditTextPart, kControlEditTextSelectionTag));
    // Asks the Qt widget itself, so the check does not depend on the toolkit's own reading of the
    // selection.
    EXPECT_EQ(qobject_cast<QLineEdit *>(XWidgetForControlRef(edit()))->selectedText(), QString::fromUtf8("caf\u00e9"));

    // A record of the wrong size is refused, here one of zero bytes.
    rt::Owned<CFDataRef> empty(CFDataCreate(nullptr, nullptr, 0));
    EXPECT_FALSE(ControlSetData(edit(), empty.get(), kControlEditTextPart, kControlEditTextSelectionTag));
    EXPECT_FALSE(ControlSetData(edit(), nullptr, kControlEditTextPart, kControlEditTextSelectionTag));
    EXPECT_FALSE(ControlSetData(button, whole.get(), kControlEditTextPart, kControlEditTextSelectionTag));
    EXPECT_EQ(ControlCopyData(button, kControlEditTextPart, kControlEditTextSelectionTag), nullptr);
    EXPECT_EQ(ControlCopyData(nullptr, kControlEditTextPart, kControlEditTextSelectionTag), nullptr);
}

// Ranges set on "hello world" (11 units): start and end are clamped to
// 0...32767 before the control clamps them to its text, so a far location
// lands at the end instead of wrapping round to a negative start.
TEST_F(HIToolboxControls, SelectionRanges) {
    // Traced through: 4 + 100 gives an end of 104, cut to 11, hence length 7. Location 40000
    // becomes 32767 and then 11, and its end likewise, hence an empty selection at 11. For -5 and
    // 2 the end is -3, so both ends become 0.
    const struct {
        CFIndex location, length, wantLocation, wantLength;
    } cases[] = {
        {3, 4, 3, 4},                                // 3..7
        {0, 0, 0, 0},                                // the insertion point at the start
        {11, 0, 11, 0},                              // and at the end
        {4, 100, 4, 7},                              // an end past the text
        {40000, 5, 11, 0},                           // past 32767: clamped, not wrapped to -25536
        {10, 40000, 10, 1},                          // an end past 32767
        {-5, 2, 0, 0},                               // before the start
        {2, -1, 2, 0},                               // an end before the start
        {CFIndex(1) << 62, CFIndex(1) << 62, 11, 0}, // the sum overflows
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.location) + "+" + std::to_string(c.length));
        const CFRange range = CFRangeMake(c.location, c.length);
        // The cases share one control, each replacing the selection of the one before; the text
        // stays at 11 units throughout.
        ControlSetSelectionRange(edit(), &range);
        const CFRange got = ControlGetSelectionRange(edit());
        EXPECT_EQ(got.location, c.wantLocation);
        EXPECT_EQ(got.length, c.wantLength);
    }
    ControlSetSelectionRange(edit(), nullptr); // nothing happens
    const CFRange some = CFRangeMake(1, 1);
    ControlSetSelectionRange(nullptr, &some);
    // A push button has no text selection, and the answer is an empty range at 0.
    const CFRange none = ControlGetSelectionRange(ControlForControlID(window_, kSig, 2));
    EXPECT_EQ(none.location, 0);
    EXPECT_EQ(none.length, 0);
}

namespace {
// Carries orders to the callback and findings back: accept and widen are set by the test, the rest
// is filled in by adjust().
struct Adjust {
    bool accept;
    Rect seenCurrent{};
    Rect seenBest{};
    SInt16 widen = 0;
    int calls = 0;
};
Boolean adjust(const Rect *current, Rect *best, void *user) {
    auto *a = static_cast<Adjust *>(user);
    ++a->calls;
    a->seenCurrent = *current;
    // Taken before the widening below, so that it holds the rectangle as the toolkit proposed it.
    a->seenBest = *best;
    best->right = SInt16(best->right + a->widen);
    return a->accept;
}
} // namespace

TEST_F(HIToolboxControls, SizeToFit) {
    ControlRef button = ControlForControlID(window_, kSig, 2);
    Rect before{};
    GetControlBounds(button, &before);
    Rect best{};
    ASSERT_EQ(GetBestControlRect(button, &best, nullptr), noErr);
    ASSERT_NE(fields(best), fields(before)); // so that a change shows

    // A callback that answers false leaves the bounds alone, yet the call still returns true:
    // there was a best size, it was just not wanted.
    Adjust declined{false};
    EXPECT_TRUE(ControlSizeToFit(button, adjust, &declined));
    EXPECT_EQ(declined.calls, 1);
    EXPECT_EQ(fields(declined.seenCurrent), fields(before));
    EXPECT_EQ(fields(declined.seenBest), fields(best));
    Rect after{};
    EXPECT_EQ(fields(*GetControlBounds(button, &after)), fields(before));

    // An accepting callback may also change the rectangle: the control must end up with the best
    // size plus 7 on the right, not the plain best size.
    Adjust widened{true};
    widened.widen = 7;
    EXPECT_TRUE(ControlSizeToFit(button, adjust, &widened));
    Rect want = best;
    want.right = SInt16(want.right + 7);
    EXPECT_EQ(fields(*GetControlBounds(button, &after)), fields(want));

    ControlRef editText = edit();
    ASSERT_EQ(GetBestControlRect(editText, &best, nullptr), noErr);
    // Without a callback there is nobody to decline, and the best rectangle is applied as it is.
    EXPECT_TRUE(ControlSizeToFit(editText, nullptr, nullptr));
    EXPECT_EQ(fields(*GetControlBounds(editText, &after)), fields(best));

    // A user pane has no best size: false, and the callback is not asked.
    ControlRef pane = ControlForControlID(window_, kSig, 3);
    GetControlBounds(pane, &before);
    // Set to accept, so a callback run by mistake could not hide behind a refusal.
    Adjust unused{true};
    EXPECT_FALSE(ControlSizeToFit(pane, adjust, &unused));
    EXPECT_EQ(unused.calls, 0);
    EXPECT_EQ(fields(*GetControlBounds(pane, &after)), fields(before));
    EXPECT_FALSE(ControlSizeToFit(nullptr, nullptr, nullptr));
}

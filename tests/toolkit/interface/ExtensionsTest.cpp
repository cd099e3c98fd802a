// The small interface extensions: text from files, typed data from drags,
// file icons in image views, progress arithmetic, the responder chain, tab
// focus, and paths and URLs opened or revealed (through a stub opener).
#include <TestSupport/Environment.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/TempDir.h>

#include <Toolkit/XDraggingInfoObject.h>
#include <Toolkit/XImageView.h>
#include <Toolkit/XProgressIndicator.h>
#include <Toolkit/XResponder.h>
#include <Toolkit/XStringAsURL.h>
#include <Toolkit/XStringPath.h>
#include <Toolkit/XText.h>
#include <Toolkit/XViewTabFocus.h>

#include <AppKit/AppKit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xtest;

// A pasteboard that counts what is read from it.
class XTestCountingPasteboard : public NSPasteboard {
    X_OBJECT(XTestCountingPasteboard, NSPasteboard)
  public:
    // Mutable, because the readers that count are const overrides.
    mutable int reads = 0;
    // Each override counts and then leaves the answer to the base class. The counts hold only
    // while the base readers do not call one another through these virtual methods, since one read
    // would then count twice.
    NSData *dataForType(const NSString *type) const override {
        ++reads;
        return NSPasteboard::dataForType(type);
    }
    id propertyListForType(const NSString *type) const override {
        ++reads;
        return NSPasteboard::propertyListForType(type);
    }
    NSString *stringForType(const NSString *type) const override {
        ++reads;
        return NSPasteboard::stringForType(type);
    }

  protected:
    // With a protected constructor and destructor, tests get an object through make() and keep it
    // in an rt::Owned, not on the stack.
    XTestCountingPasteboard() = default;
    ~XTestCountingPasteboard() override = default;
};

// A drag's information object with a pasteboard of the test's.
class XTestDraggingInfo : public NSDraggingInfo {
    X_OBJECT(XTestDraggingInfo, NSDraggingInfo)
  public:
    // The test fills this in after make() and empties it again to stand for a drag without a
    // pasteboard, in which case draggingPasteboard() returns null.
    rt::Owned<NSPasteboard *> board;
    NSPasteboard *draggingPasteboard() const override { return board.get(); }

  protected:
    XTestDraggingInfo() = default;
    ~XTestDraggingInfo() override = default;
};

X_IMPLEMENT_CLASS(XTestCountingPasteboard, NSPasteboard)
X_IMPLEMENT_CLASS(XTestDraggingInfo, NSDraggingInfo)

namespace {

NSString *S(const std::string &s) { return NSString::stringWithUTF8(s); }

class Extensions : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(NSApplicationLoad()); }
    // Declared first, so it is built before the other members and destroyed after them.
    // Autoreleased objects made in SetUp or in a test body therefore stay alive until the test is
    // over.
    rt::AutoreleasePool pool;
    TempDir tmp;
    EnvScope env;
};

TEST_F(Extensions, TextFromAFileOrLeftAsItWas) {
    // Both files hold the same two accented letters after "gr": C3 BC and C3 9F in UTF-8, FC and
    // DF in Latin-1. Read with the matching encoding, they must give equal strings.
    writeFile(tmp / "utf8.txt", "gr\xC3\xBC\xC3\x9F");
    writeFile(tmp / "latin1.txt", "gr\xFC\xDF");
    struct Case {
        const char *name; // nullptr: a nil path
        NSStringEncoding encoding;
        const char *expected;
    };
    // The third case reads Latin-1 bytes as UTF-8. FC cannot begin a UTF-8 character, so decoding
    // fails and the old text stays, just as it does for a missing file or a nil path.
    const Case cases[] = {
        {"utf8.txt", NSUTF8StringEncoding, "gr\u00fc\u00df"},
        {"latin1.txt", NSISOLatin1StringEncoding, "gr\u00fc\u00df"},
        {"latin1.txt", NSUTF8StringEncoding, "before"}, // not UTF-8
        {"missing.txt", NSUTF8StringEncoding, "before"},
        {nullptr, NSUTF8StringEncoding, "before"},
    };
    for (const Case &c : cases) {
        rt::Owned<NSText *> text = rt::owned(NSText::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 50)));
        // Every case gets a new text view holding "before", so text left over from an earlier case
        // cannot pass for a result.
        text->setString(XSTR("before"));
        XText::setStringFromFile(text.get(), c.name ? S(tmp / c.name) : nullptr, c.encoding);
        EXPECT_EQ(text->string()->utf8(), c.expected) << (c.name ? c.name : "nil");
    }
}

TEST_F(Extensions, DragReadersAskOnlyForTypesTheDragCarries) {
    rt::Owned<XTestCountingPasteboard *> board = XTestCountingPasteboard::make();
    NSString *rowsType = XSTR("XRowsPboardType");
    // Types are declared before their contents are set. These two are all that the drag carries,
    // and the refusals further down depend on that.
    board->declareTypes(NSArray::arrayWithObjects({NSStringPboardType, rowsType}), nullptr);
    ASSERT_TRUE(board->setString(XSTR("row text"), NSStringPboardType));
    ASSERT_TRUE(board->setPropertyList(NSArray::arrayWithObject(XSTR("2")), rowsType));
    rt::Owned<XTestDraggingInfo *> info = XTestDraggingInfo::make();
    info->board.assign(board.get());

    NSString *s = XDraggingInfoObject::pasteboardStringForType(info.get(), NSStringPboardType);
    EXPECT_EQ(s ? s->utf8() : "<nil>", "row text");
    id rows = XDraggingInfoObject::pasteboardPropertyListForType(info.get(), rowsType);
    EXPECT_TRUE(rows && rows->isEqual(NSArray::arrayWithObject(XSTR("2"))));
    // The rows were stored as a property list and can also be read as plain data. Only the
    // presence of the data is checked, not its bytes.
    EXPECT_NE(XDraggingInfoObject::pasteboardDataForType(info.get(), rowsType), nullptr);
    // One read for each of the three calls above, so looking up whether the drag has a type must
    // not itself read any contents.
    EXPECT_EQ(board->reads, 3);

    // Nothing is read for a type the drag lacks or a nil type.
    board->reads = 0;
    EXPECT_EQ(XDraggingInfoObject::pasteboardStringForType(info.get(), NSTIFFPboardType), nullptr);
    EXPECT_EQ(XDraggingInfoObject::pasteboardDataForType(info.get(), NSFilenamesPboardType), nullptr);
    EXPECT_EQ(XDraggingInfoObject::pasteboardPropertyListForType(info.get(), nullptr), nullptr);
    EXPECT_EQ(board->reads, 0);

    // A receiver without a dragging pasteboard gives nil.
    info->board.reset();
    EXPECT_EQ(XDraggingInfoObject::pasteboardStringForType(info.get(), NSStringPboardType), nullptr);
    // The receiver may be any object. A string has no dragging pasteboard, so the answer is nil,
    // as it is for a null receiver in the next check.
    EXPECT_EQ(XDraggingInfoObject::pasteboardStringForType(XSTR("not a drag"), NSStringPboardType), nullptr);
    EXPECT_EQ(XDraggingInfoObject::pasteboardDataForType(nullptr, NSStringPboardType), nullptr);
}

TEST_F(Extensions, ImageViewsShowTheWorkspacesIcons) {
    // With HOME pointing at the temporary folder, "~/folder" names the folder made below and not
    // one in the account of whoever runs the tests.
    env.set("HOME", tmp.path());
    writeFile(tmp / "notes.txt", "x");
    makeFolder(tmp / "folder");
    NSWorkspace *ws = NSWorkspace::sharedWorkspace();
    rt::Owned<NSImageView *> view = rt::owned(NSImageView::alloc()->initWithFrame(NSMakeRect(0, 0, 32, 32)));

    XImageView::setIconImageForFile(view.get(), XSTR("~/folder"));
    ASSERT_NE(view->image(), nullptr);
    // The QImages are compared, which means their pixels, because the view and the workspace may
    // hold different NSImage objects for the same icon.
    EXPECT_EQ(view->image()->image(), ws->iconForFile(S(tmp / "folder"))->image()) << "after ~ expansion";

    // This time the pointer is kept: a nil argument must leave the very same image object in
    // place, not put an equal one there.
    NSImage *shown = view->image();
    XImageView::setIconImageForFile(view.get(), nullptr);
    XImageView::setIconImageForFiles(view.get(), nullptr);
    XImageView::setIconImageForFileType(view.get(), nullptr);
    EXPECT_EQ(view->image(), shown) << "nil arguments change nothing";

    // A text file and a folder together are of different kinds, so the view has to show what the
    // workspace answers for the group as a whole.
    XImageView::setIconImageForFiles(view.get(), NSArray::arrayWithObjects({S(tmp / "notes.txt"), S(tmp / "folder")}));
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->image(),
              ws->iconForFiles(NSArray::arrayWithObjects({S(tmp / "notes.txt"), S(tmp / "folder")}))->image());
    // An extension without any file gives the same icon as a real file that has it.
    XImageView::setIconImageForFileType(view.get(), XSTR("txt"));
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->image(), ws->iconForFile(S(tmp / "notes.txt"))->image());
}

TEST_F(Extensions, ProgressWidthAndRate) {
    struct Case {
        double min, max, value, width, rate;
    };
    // The width is max - min and the rate is value / width. For 50..150 at 100 that is 100 / 100 =
    // 1.0, where subtracting the minimum would give 0.5. For -10..10 at 5 it is 5 / 20 = 0.25. The
    // empty range has width 0 and answers 0 instead of dividing by it.
    const Case cases[] = {
        {0, 100, 50, 100, 0.5},
        {50, 150, 100, 100, 1.0}, // the minimum is not subtracted
        {-10, 10, 5, 20, 0.25},
        {10, 10, 10, 0, 0}, // an empty range
    };
    for (const Case &c : cases) {
        rt::Owned<NSProgressIndicator *> bar =
            rt::owned(NSProgressIndicator::alloc()->initWithFrame(NSMakeRect(0, 0, 100, 20)));
        // The limits are set before the value, and every value lies within them. Reading the value
        // back makes sure that the rate below is worked out from the number in the table.
        bar->setMinValue(c.min);
        bar->setMaxValue(c.max);
        bar->setDoubleValue(c.value);
        ASSERT_EQ(bar->doubleValue(), c.value) << "the indicator keeps the value as set";
        EXPECT_EQ(XProgressIndicator::valueWidth(bar.get()), c.width) << c.min << ".." << c.max;
        EXPECT_EQ(XProgressIndicator::valueRate(bar.get()), c.rate) << c.min << ".." << c.max;
    }
}

// Turns the chain into a vector that can be compared at once. A nil chain gives an empty vector,
// and the pointers are borrowed, so the responders must outlive it.
std::vector<NSResponder *> chainOf(NSResponder *r) {
    std::vector<NSResponder *> out;
    NSArray *chain = XResponder::nextResponderChain(r);
    for (NSUInteger i = 0; chain && i < chain->count(); ++i)
        out.push_back(XCast<NSResponder>(chain->objectAtIndex(i)));
    return out;
}

TEST_F(Extensions, InsertingIntoTheResponderChain) {
    rt::Owned<NSResponder *> a = NSResponder::make(), b = NSResponder::make(), c = NSResponder::make(),
                             d = NSResponder::make();
    // The chain begins with the receiver itself, so a lone responder gives a list of one, while a
    // null receiver gives no list at all.
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get()}));
    EXPECT_EQ(XResponder::nextResponderChain(nullptr), nullptr);

    // Two chains to start with, a->b and c->d. Inserting c after a gives a->c->b: c takes over a's
    // old next responder and loses its own, d.
    a->setNextResponder(b.get());
    c->setNextResponder(d.get());
    XResponder::insertNextResponder(a.get(), c.get());
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), c.get(), b.get()})) << "d leaves the chain";
    // c already follows a. Inserting it once more must change nothing, since giving c the present
    // next responder of a would make c point to itself.
    XResponder::insertNextResponder(a.get(), c.get());
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), c.get(), b.get()}));
    XResponder::insertNextResponder(a.get(), nullptr);
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), c.get(), b.get()}));

    // Without a next responder, the one inserted keeps its own.
    b->setNextResponder(nullptr);
    d->setNextResponder(nullptr);
    rt::Owned<NSResponder *> e = NSResponder::make();
    e->setNextResponder(d.get());
    // b ends its chain, so it has no next responder to hand on and e keeps its link to d. As c
    // still points to b, the whole chain from a becomes a, c, b, e, d.
    XResponder::insertNextResponder(b.get(), e.get());
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), c.get(), b.get(), e.get(), d.get()}));
}

TEST_F(Extensions, InsertionsThatWouldMakeACircleAreRefused) {
    rt::Owned<NSResponder *> a = NSResponder::make(), b = NSResponder::make(), c = NSResponder::make();
    // The receiver itself.
    XResponder::insertNextResponder(a.get(), a.get());
    EXPECT_EQ(a->nextResponder(), nullptr);
    // One already further down the chain: A->B->C with C.
    a->setNextResponder(b.get());
    b->setNextResponder(c.get());
    // Carried out, this would give a->c->b->c, a circle that no longer ends. The chain stays
    // a->b->c.
    XResponder::insertNextResponder(a.get(), c.get());
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), b.get(), c.get()}));
    // One whose own chain leads back to the receiver, which has no next one.
    XResponder::insertNextResponder(c.get(), a.get());
    EXPECT_EQ(c->nextResponder(), nullptr);

    // A circle made by hand ends the list where it comes back.
    c->setNextResponder(a.get());
    // The walk stops at the first responder it has already listed, so each start gives all three
    // once: a, b, c from a, and b, c, a from b.
    EXPECT_EQ(chainOf(a.get()), (std::vector<NSResponder *>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(chainOf(b.get()), (std::vector<NSResponder *>{b.get(), c.get(), a.get()}));
    c->setNextResponder(nullptr);
}

TEST_F(Extensions, TabFocusAlongTheKeyViewLoop) {
    rt::Owned<NSWindow *> window = rt::owned(NSWindow::alloc()->initWithContentRect(
        NSMakeRect(100, 100, 300, 200), NSTitledWindowMask, NSBackingStoreBuffered, NO));
    std::vector<rt::Owned<NSTextField *>> fields;
    for (int i = 0; i < 4; ++i) {
        fields.push_back(rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(10, 10 + 40 * i, 200, 24))));
        window->contentView()->addSubview(fields.back().get());
    }
    // The remainder closes the loop: 0->1->2->3->0. Each link also sets the other direction, which
    // previousKeyView reports and backTabFocus follows.
    for (int i = 0; i < 4; ++i)
        fields[size_t(i)]->setNextKeyView(fields[size_t((i + 1) % 4)].get());
    // Hidden, this field cannot take the focus, so the steps between fields 1 and 3 must pass over
    // it in both directions.
    fields[2]->setHidden(YES);

    XViewTabFocus::getTabFocus(fields[1].get());
    EXPECT_EQ(window->firstResponder(), fields[1].get());
    XViewTabFocus::forwardTabFocus(fields[1].get());
    EXPECT_EQ(window->firstResponder(), fields[3].get()) << "the hidden field is passed over";
    XViewTabFocus::forwardTabFocus(fields[3].get());
    EXPECT_EQ(window->firstResponder(), fields[0].get()) << "the loop goes round";
    // Backwards from 0 the loop goes round to 3, and from 3 past the hidden field to 1.
    XViewTabFocus::backTabFocus(fields[0].get());
    EXPECT_EQ(window->firstResponder(), fields[3].get());
    XViewTabFocus::backTabFocus(fields[3].get());
    EXPECT_EQ(window->firstResponder(), fields[1].get());

    // A view outside any window moves nothing.
    rt::Owned<NSTextField *> loose = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
    // The link itself works without a window. fields[0] now names loose as its previous view,
    // although fields[3] still points to it as well.
    loose->setNextKeyView(fields[0].get());
    XViewTabFocus::getTabFocus(loose.get());
    XViewTabFocus::forwardTabFocus(loose.get());
    XViewTabFocus::backTabFocus(loose.get());
    EXPECT_EQ(window->firstResponder(), fields[1].get());
    EXPECT_EQ(fields[0]->previousKeyView(), loose.get());

    // A view that goes leaves the loop: no view names it any more.
    {
        // For the length of this block the loop runs 3->passing->0, which takes away the direct
        // link from fields[3] to fields[0].
        rt::Owned<NSTextField *> passing = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 10, 10)));
        fields[3]->setNextKeyView(passing.get());
        passing->setNextKeyView(fields[0].get());
    }
    EXPECT_EQ(fields[3]->nextKeyView(), nullptr);
    // With passing gone, the previous view falls back to loose, which still has fields[0] as its
    // next one. fields[3] does not come back, because its link had been moved to passing. Once
    // loose goes too, no view is left to name.
    EXPECT_EQ(fields[0]->previousKeyView(), loose.get());
    loose.reset();
    EXPECT_EQ(fields[0]->previousKeyView(), nullptr);
}

TEST_F(Extensions, PathsAndUrlsOpenedOrRevealed) {
    makeFolder(tmp / "bin");
    const std::string record = tmp / "opened";
    writeFile(tmp / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record + "'\n", 0755);
    // PATH is replaced, not extended, so the desktop's own xdg-open cannot be found and nothing
    // really opens.
    env.set("PATH", tmp / "bin");
    env.set("DISPLAY", ":99");
    env.set("HOME", tmp.path());
    makeFolder(tmp / "docs");
    // The space in the name shows that the path reaches the opener as a single argument. Split in
    // two, only its first half would be recorded.
    writeFile(tmp / "docs/read me.unclaimed", "x");
    // The opener can still be running when the call returns, so this waits for the number of lines
    // expected so far. It then gives back the whole record, in which an extra line would break the
    // exact comparisons.
    const auto opened = [&](size_t lines) {
        waitFor([&] { return countOf(readFile(record), "\n") >= lines; });
        return readFile(record);
    };

    EXPECT_TRUE(XStringPath::open(XSTR("~/docs/read me.unclaimed")));
    EXPECT_EQ(opened(1), (tmp / "docs/read me.unclaimed") + "\n");
    // A missing file is refused before the opener starts. The exact comparison of the record after
    // the next call would show a line from this one.
    EXPECT_FALSE(XStringPath::open(XSTR("~/docs/missing")));
    // Revealed: the session has no file manager, so its folder opens.
    EXPECT_TRUE(XStringPath::show(S(tmp / "docs/read me.unclaimed")));
    EXPECT_EQ(opened(2), (tmp / "docs/read me.unclaimed") + "\n" + (tmp / "docs") + "\n");
    EXPECT_FALSE(XStringPath::show(S(tmp / "docs/missing")));

    struct Case {
        const char *text;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/page?q=1", true},
        {"https://exa mple.org/", false}, // not a valid URL
        {"", false},
        {"relative/path", false}, // no scheme: nothing to open it with
    };
    // Two lines are there already, one from open and one from show. The count goes up only for a
    // case that opens, so it ends at 3.
    size_t lines = 2;
    for (const Case &c : cases) {
        EXPECT_EQ(XStringAsURL::openAsURL(S(c.text)), c.opens ? YES : NO) << c.text;
        if (c.opens) {
            EXPECT_NE(opened(++lines).find(std::string(c.text) + "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(XStringAsURL::openAsURL(nullptr), NO);
    // The refused texts and the nil string must have added no line.
    EXPECT_EQ(countOf(readFile(record), "\n"), lines);
}

} // namespace

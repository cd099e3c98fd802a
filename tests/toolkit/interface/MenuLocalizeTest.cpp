// Menus, controls and objects translated through strings tables, menu
// items found by tag paths, titles set in bulk, shortcuts, check marks and
// Boolean defaults as cell states.
#include <Toolkit/XButton.h>
#include <Toolkit/XCell.h>
#include <Toolkit/XControl.h>
#include <Toolkit/XMenuItem.h>
#include <Toolkit/XMenuItemManagement.h>
#include <Toolkit/XMenuLocalize.h>
#include <Toolkit/XObjectControlLocalize.h>
#include <Toolkit/XUserDefaultsUIValue.h>

#include <AppKit/AppKit.h>
#include <Runtime/NSAutoreleasePool.h>

#include <TestSupport/Bundles.h>
#include <TestSupport/Environment.h>
#include <TestSupport/TempDir.h>

#include <gtest/gtest.h>

#include <string>

namespace {

NSString *ns(const char *s) { return NSString::stringWithUTF8String(s); }

// The tag defaults to 0, the value that ends a tag path, so an item made without a tag cannot be
// named in such a path. A menu retains what is added to it, which is why callers may pass the
// pointer of a temporary holder straight to addItem.
rt::Owned<NSMenuItem *> item(const char *title, NSInteger tag = 0) {
    auto i = rt::owned(NSMenuItem::alloc()->initWithTitle(ns(title), nullptr, XSTR("")));
    i->setTag(tag);
    return i;
}

rt::Owned<NSMenu *> menu(const char *title) { return rt::owned(NSMenu::alloc()->initWithTitle(ns(title))); }

std::string title(NSMenu *m, NSInteger i) { return m->itemAtIndex(i)->title()->utf8(); }

// Builds a bundle on disk with two strings tables: Menus, which has to be asked for by name, and
// Localizable, which is used when no table is named. The keys are the English titles themselves.
class Localize : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so the tests can rely on a
        // loaded application and a bundle that is not null.
        ASSERT_TRUE(NSApplicationLoad());
        const std::string root = xtest::makeBundle(
            {dir_.path(),
             "Texts.bundle",
             "org.example.menus",
             "",
             {{"English.lproj/Menus.strings", "\"File\" = \"Ablage\";\n\"Open\" = \"Öffnen\";\n\"Recent\" = "
                                              "\"Zuletzt\";\n\"Clear\" = \"Leeren\";\n\"Deep\" = \"Tief\";\n"},
              {"English.lproj/Localizable.strings", "\"OK\" = \"Gut\";\n\"Window\" = \"Fenster\";\n"}}});
        bundle_ = rt::owned(NSBundle::alloc()->initWithPath(ns(root.c_str())));
        ASSERT_TRUE(bundle_);
    }
    // Members are destroyed in reverse order, so the bundle is released before the directory it
    // was loaded from goes away.
    xtest::TempDir dir_;
    rt::Owned<NSBundle *> bundle_;
};

} // namespace

// Every title is looked up by its current text. An item and the submenu it opens hold separate
// titles, so Recent and Deep must each be translated twice, once on the item and once on the menu.
TEST_F(Localize, MenuTreeIsTranslatedToAnyDepthAndSeparatorsAreLeftAlone) {
    rt::AutoreleasePool pool;
    // File: Open, ---, Recent > (Clear, Deep > (Open, Missing))
    auto file = menu("File");
    auto recent = menu("Recent");
    auto deep = menu("Deep");
    deep->addItem(item("Open").get());
    deep->addItem(item("Missing").get());
    recent->addItem(item("Clear").get());
    auto deepItem = item("Deep");
    deepItem->setSubmenu(deep.get());
    recent->addItem(deepItem.get());
    file->addItem(item("Open").get());
    file->addItem(NSMenuItem::separatorItem());
    auto recentItem = item("Recent");
    recentItem->setSubmenu(recent.get());
    file->addItem(recentItem.get());

    // No default value is passed here, which decides what happens to a title the table lacks: it
    // keeps its text.
    XMenuLocalize::localizeItemTitles(file.get(), nullptr, XSTR("Menus"), bundle_.get());
    EXPECT_EQ(file->title()->utf8(), "Ablage");
    EXPECT_EQ(title(file.get(), 0), "Öffnen");
    EXPECT_TRUE(file->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(title(file.get(), 1), "");
    EXPECT_EQ(title(file.get(), 2), "Zuletzt");
    EXPECT_EQ(recent->title()->utf8(), "Zuletzt");
    EXPECT_EQ(title(recent.get(), 0), "Leeren");
    EXPECT_EQ(title(recent.get(), 1), "Tief");
    EXPECT_EQ(deep->title()->utf8(), "Tief");
    EXPECT_EQ(title(deep.get(), 0), "Öffnen");
    // Missing from the table with no default value: the text stays.
    EXPECT_EQ(title(deep.get(), 1), "Missing");

    // The default table, and a default value for every title it lacks.
    auto window = menu("Window");
    window->addItem(item("OK").get());
    window->addItem(item("Zoom").get());
    window->addItem(item("Minimize").get());
    // Zoom and Minimize are not in the table, so both turn into the default value, whereas Missing
    // above kept its text for want of one.
    XMenuLocalize::localizeItemTitles(window.get(), XSTR("?"), nullptr, bundle_.get());
    EXPECT_EQ(window->title()->utf8(), "Fenster");
    EXPECT_EQ(title(window.get(), 0), "Gut");
    EXPECT_EQ(title(window.get(), 1), "?");
    EXPECT_EQ(title(window.get(), 2), "?");

    // The step itself: nothing for no item, a separator or no arguments.
    EXPECT_EQ(XMenuLocalize::localizeItemTitleTree(file.get(), nullptr, nullptr, nullptr, 0, nullptr), nullptr);
    // The bundle is valid here, so the null result of the next call can only come from the
    // separator. The last call turns this round, with a translatable item and no arguments.
    XMenuLocalize::Arguments none{nullptr, nullptr, bundle_.get()};
    EXPECT_EQ(XMenuLocalize::localizeItemTitleTree(file.get(), nullptr, file->itemAtIndex(1), nullptr, 0, &none),
              nullptr);
    EXPECT_EQ(XMenuLocalize::localizeItemTitleTree(file.get(), nullptr, file->itemAtIndex(2), nullptr, 0, nullptr),
              nullptr);
}

// The text on screen is the key, so it has to be set before each call and is replaced by the
// translation.
TEST_F(Localize, ObjectsAndControlsAreTranslatedByTheirCurrentText) {
    rt::AutoreleasePool pool;
    auto button = rt::owned(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 24)));
    button->setTitle(XSTR("OK"));
    XObjectControlLocalize::localizeTitle(button.get(), nullptr, nullptr, bundle_.get());
    EXPECT_EQ(button->title()->utf8(), "Gut");

    auto window = rt::owned(NSWindow::alloc()->initWithContentRect(NSMakeRect(0, 0, 100, 100), NSTitledWindowMask,
                                                                   NSBackingStoreBuffered, NO));
    window->setTitle(XSTR("Window"));
    // The same function serves a button and a window, two classes that have in common here only
    // that they carry a title.
    XObjectControlLocalize::localizeTitle(window.get(), nullptr, nullptr, bundle_.get());
    EXPECT_EQ(window->title()->utf8(), "Fenster");

    auto field = rt::owned(NSTextField::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 24)));
    field->setStringValue(XSTR("File"));
    // A text field is translated through its string value, by a separate function. The second
    // round, with a key the table lacks, must leave the field as it was.
    XControl::localizeStringValue(field.get(), nullptr, XSTR("Menus"), bundle_.get());
    EXPECT_EQ(field->stringValue()->utf8(), "Ablage");
    field->setStringValue(XSTR("Unknown"));
    XControl::localizeStringValue(field.get(), nullptr, XSTR("Menus"), bundle_.get());
    EXPECT_EQ(field->stringValue()->utf8(), "Unknown");

    // An object without a title is left alone.
    auto plain = NSObject::make();
    XObjectControlLocalize::localizeTitle(plain.get(), nullptr, nullptr, bundle_.get());
}

// A path is a list of tags ended by 0. Each tag is looked for in the current menu, and the search
// goes on in the submenu of the item found.
TEST(MenuItems, TagPathsFindItemsThroughSubmenus) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    auto top = menu("Top");
    auto sub = menu("Sub");
    auto seven = item("Seven", 7);
    sub->addItem(seven.get());
    auto three = item("Three", 3);
    three->setSubmenu(sub.get());
    top->addItem(item("One", 1).get());
    top->addItem(three.get());
    // This item shares its tag with the one in the submenu. The path 3, 7 must still give the
    // nested item, which shows that a path is followed level by level and not searched for
    // anywhere in the tree.
    top->addItem(item("Seven at the top", 7).get());

    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 3, 7, 0), seven.get());
    // A path may stop at an item that has a submenu; the item itself is the result.
    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 3, 0), three.get());
    // An empty path names nothing, and a tag that is not found at some level gives null, not the
    // last item reached.
    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 0), nullptr);
    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 9, 0), nullptr);
    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 3, 8, 0), nullptr);
    // Item 1 has no submenu to go on into.
    EXPECT_EQ(XMenuItemManagement::itemWithTags(top.get(), 1, 7, 0), nullptr);
    // Tag 3 exists, but without a list of further tags the result is null.
    EXPECT_EQ(XMenuItemManagement::itemWithTagsArguments(top.get(), 3, nullptr), nullptr);
}

TEST(MenuItems, TitlesAreSetOnTheFirstItems) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    auto m = menu("M");
    for (const char *t : {"a", "b", "c"})
        m->addItem(item(t).get());
    // Five titles for three items: the surplus is ignored and no items are added.
    XMenuItemManagement::setItemTitles(m.get(),
                                       NSArray::arrayWithObjects({ns("1"), ns("2"), ns("3"), ns("4"), ns("5")}));
    EXPECT_EQ(m->numberOfItems(), 3);
    EXPECT_EQ(title(m.get(), 0) + title(m.get(), 1) + title(m.get(), 2), "123");
    // With fewer titles than items the rest keep theirs, so 123 becomes x23. A null array, further
    // down, changes nothing.
    XMenuItemManagement::setItemTitles(m.get(), NSArray::arrayWithObjects({ns("x")}));
    EXPECT_EQ(title(m.get(), 0) + title(m.get(), 1) + title(m.get(), 2), "x23");
    XMenuItemManagement::setItemTitles(m.get(), nullptr);
    EXPECT_EQ(title(m.get(), 0), "x");
}

TEST(MenuItems, ShortcutsAndCheckMarks) {
    rt::AutoreleasePool pool;
    ASSERT_TRUE(NSApplicationLoad());
    auto i = item("Bold");
    XMenuItem::setShortcutString(i.get(), NSCommandKeyMask | NSShiftKeyMask, XSTR("b"));
    EXPECT_EQ(i->keyEquivalent()->utf8(), "b");
    EXPECT_EQ(i->keyEquivalentModifierMask(), NSCommandKeyMask | NSShiftKeyMask);
    // One UTF-16 unit becomes the whole key equivalent. The modifiers are replaced, not merged:
    // Command and Shift from the call above are gone afterwards.
    XMenuItem::setShortcutCharacter(i.get(), NSAlternateKeyMask, u'é');
    EXPECT_EQ(i->keyEquivalent()->utf8(), "é");
    EXPECT_EQ(i->keyEquivalentModifierMask(), NSAlternateKeyMask);

    EXPECT_FALSE(XMenuItem::checked(i.get()));
    // Toggling returns the new state, not the one before it.
    EXPECT_TRUE(XMenuItem::toggleChecked(i.get()));
    EXPECT_EQ(i->state(), NSOnState);
    EXPECT_FALSE(XMenuItem::toggleChecked(i.get()));
    EXPECT_EQ(i->state(), NSOffState);
    i->setState(NSMixedState);
    EXPECT_TRUE(XMenuItem::checked(i.get()));
    // Mixed counts as checked, so toggling turns it off.
    EXPECT_FALSE(XMenuItem::toggleChecked(i.get()));

    auto button = rt::owned(NSButton::alloc()->initWithFrame(NSMakeRect(0, 0, 80, 24)));
    button->setButtonType(NSSwitchButton);
    auto cell = NSCell::make();
    // On and mixed both read as checked, and the same table is applied to the button and to the
    // bare cell.
    const struct {
        NSCellStateValue state;
        BOOL checked;
    } states[] = {{NSOffState, NO}, {NSOnState, YES}, {NSMixedState, YES}};
    for (const auto &s : states) {
        button->setState(s.state);
        cell->setState(s.state);
        EXPECT_EQ(XButton::checked(button.get()), s.checked) << s.state;
        EXPECT_EQ(XCell::checked(cell.get()), s.checked) << s.state;
    }
    // Any nonzero flag has to end up as NSOnState. Stored as a plain number, -1 would be
    // NSMixedState and 7 would be no state at all.
    for (BOOL flag : {BOOL(7), BOOL(-1), BOOL(1)}) {
        XButton::setChecked(button.get(), flag);
        XCell::setChecked(cell.get(), flag);
        XMenuItem::setChecked(i.get(), flag);
        EXPECT_EQ(button->state(), NSOnState);
        EXPECT_EQ(cell->state(), NSOnState);
        EXPECT_EQ(i->state(), NSOnState);
    }
    XButton::setChecked(button.get(), NO);
    EXPECT_EQ(button->state(), NSOffState);
}

TEST(UserDefaultsUIValue, BooleanDefaultsBecomeCellStates) {
    rt::AutoreleasePool pool;
    xtest::TempDir home;
    xtest::EnvScope env;
    // HOME is redirected before the defaults are first asked for in this test, so that the values
    // written here go to the temporary directory and not to the user's own settings.
    env.set("HOME", home.path());
    NSUserDefaults *defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(YES, XSTR("XTestShowsRuler"));
    defaults->setBool(NO, XSTR("XTestShowsGrid"));
    EXPECT_EQ(XUserDefaultsUIValue::cellStateForBoolKey(defaults, XSTR("XTestShowsRuler")), NSOnState);
    EXPECT_EQ(XUserDefaultsUIValue::cellStateForBoolKey(defaults, XSTR("XTestShowsGrid")), NSOffState);
    // A key that was never set reads as NO and therefore gives the off state, just like one set to
    // NO.
    EXPECT_EQ(XUserDefaultsUIValue::cellStateForBoolKey(defaults, XSTR("XTestNeverSet")), NSOffState);
    // The standard defaults object is shared by the whole process, so the keys are taken out again
    // for the tests that follow.
    defaults->removeObjectForKey(XSTR("XTestShowsRuler"));
    defaults->removeObjectForKey(XSTR("XTestShowsGrid"));
}

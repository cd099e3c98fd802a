// Interface files: objects by class, frames and titles, outlets and actions
// connected to the owner, and files that are refused whole.
#include "ViewsTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSNotification.h>

#include <QPushButton>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace xviews;

// The main interface file of an application: a delegate made by the file,
// connected to the application, told of the launch.
class XTestAppDelegate : public NSObject {
    X_OBJECT(XTestAppDelegate, NSObject)
  public:
    // Static, so it outlives each delegate and can be read without a pointer to the one the
    // interface file made. Whoever reads it must clear it first.
    static inline std::vector<std::string> heard;
    // Filled by the loader through the outlet name registered at the end of the file.
    XTestPanelOwner *_controller = nullptr;
    void willFinish(NSNotification *) { heard.push_back("will"); }
    // The text tells whether the outlet was already connected when the notification came.
    void didFinish(NSNotification *) { heard.push_back(_controller ? "did+controller" : "did"); }

  protected:
    XTestAppDelegate() = default;
    ~XTestAppDelegate() override = default;
};

namespace {

// Gives each test its own directory for the interface files it writes, and helpers to build them.
class Nib : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureApplication();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/xnibXXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // The temporary stream is closed at the end of its statement, so the file is complete when its
    // path is returned. Writing the same name again replaces the old content.
    std::string write(const std::string &name, const std::string &body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << body;
        return path;
    }
    // Puts both fragments into the property list as they are, without escaping, so callers pass
    // finished XML elements.
    static std::string plist(const std::string &objects, const std::string &connections) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Objects</key><array>" + objects +
               "</array><key>Connections</key><array>" + connections + "</array></dict></plist>";
    }
    std::string dir_;
};

TEST_F(Nib, LoadsThePanelAndConnectsOutletsAndActionsToTheOwner) {
    auto owner = XTestPanelOwner::make();
    NSMutableArray *top = NSMutableArray::array();
    // Each value comes before its key, and the null pointer ends the list. The owner is what
    // "NSOwner" stands for in connections; the array under NSNibTopLevelObjects is filled by the
    // load.
    NSDictionary *table =
        NSDictionary::dictionaryWithObjectsAndKeys(owner.get(), NSNibOwner, top, NSNibTopLevelObjects, nullptr);
    ASSERT_TRUE(NSNibLoading::loadNibFile(str(dataPath("Panel.nib")), table, nullptr));
    ASSERT_TRUE(owner->_displayPanel);
    // The views inside the panel are not top-level objects, so the panel stands alone in the
    // array.
    EXPECT_EQ(top->count(), 1u);
    EXPECT_EQ(top->objectAtIndex(0), owner->_displayPanel);
    EXPECT_EQ(owner->_displayPanel->title()->utf8(), "Read Me");
    EXPECT_TRUE(NSEqualRects(owner->_displayPanel->frame(), NSMakeRect(200, 300, 480, 360)));
    // Loading does not show the panel; the test orders it front itself further down.
    EXPECT_FALSE(owner->_displayPanel->isVisible());
    ASSERT_TRUE(owner->_documentTextView);
    EXPECT_EQ(owner->_documentTextView->string()->utf8(), "Placeholder text of the panel.");
    EXPECT_FALSE(owner->_documentTextView->isEditable());
    EXPECT_EQ(owner->_documentTextView->window(), owner->_displayPanel);
    ASSERT_TRUE(owner->_continueButton && owner->_terminateButton && owner->_saveButton && owner->_printButton);
    EXPECT_EQ(owner->_continueButton->title()->utf8(), "Continue");
    // A carriage return as key equivalent makes Return press this button.
    EXPECT_EQ(owner->_continueButton->keyEquivalent()->utf8(), "\r");
    EXPECT_TRUE(NSEqualRects(owner->_continueButton->frame(), NSMakeRect(370, 16, 90, 32)));
    EXPECT_EQ(owner->_continueButton->window(), owner->_displayPanel);

    // The buttons call the owner; Print goes to the first responder, which
    // reaches the owner as the panel's delegate.
    owner->_displayPanel->setDelegate(owner.get());
    // The print action has no fixed target and is sent along the responder chain, so the panel is
    // made key before the clicks.
    owner->_displayPanel->makeKeyAndOrderFront(nullptr);
    // Clicking the Qt widget below each button takes the same route as a user's click. The order
    // of this list is the order expected in owner->calls.
    for (NSButton *b : {owner->_continueButton, owner->_terminateButton, owner->_saveButton, owner->_printButton})
        qobject_cast<QPushButton *>(b->widget())->click();
    const std::vector<std::string> expected = {
        "continueDisplay:", "terminateDisplay:", "saveDocument:", "printDocument:"};
    EXPECT_EQ(owner->calls, expected);
    EXPECT_EQ(owner->senders[0], owner->_continueButton);
    owner->_displayPanel->orderOut(nullptr);
}

TEST_F(Nib, NamesInBundlesAreFoundWithOrWithoutTheExtensionAndNeverOutsideTheResources) {
    const std::string res = dir_ + "/Lib.bundle/Contents/Resources";
    std::system(("mkdir -p '" + res + "' && cp '" + dataPath("Panel.nib") + "' '" + res + "/Readme_EN.nib'").c_str());
    NSBundle *bundle = NSBundle::bundleWithPath(str(dir_ + "/Lib.bundle"));
    ASSERT_TRUE(bundle);
    NSString *plain = NSNibLoading::pathForNibResource(bundle, str("Readme_EN"));
    NSString *withExt = NSNibLoading::pathForNibResource(bundle, str("Readme_EN.nib"));
    ASSERT_TRUE(plain && withExt);
    EXPECT_TRUE(plain->isEqualToString(withExt));
    // This path leads back to the very file found above, so the refusal comes from the form of the
    // name and not from a missing file.
    EXPECT_FALSE(NSNibLoading::pathForNibResource(bundle, str("../Resources/Readme_EN")));
    EXPECT_FALSE(NSNibLoading::pathForNibResource(bundle, str("Missing")));

    auto owner = XTestPanelOwner::make();
    NSDictionary *table = NSDictionary::dictionaryWithObject(owner.get(), NSNibOwner);
    EXPECT_TRUE(NSNibLoading::loadNibFile(bundle, str("Readme_EN.nib"), table, nullptr));
    // Kept to compare with the panel that the second load stores in the same outlet.
    NSPanel *first = owner->_displayPanel;
    EXPECT_TRUE(NSNibLoading::loadNibFile(bundle, str("Readme_EN"), table, nullptr));
    // Each load makes a fresh panel.
    EXPECT_TRUE(owner->_displayPanel && owner->_displayPanel != first);
}

TEST_F(Nib, ABadFileConnectsNothing) {
    const std::string owned = "<dict><key>Name</key><string>b</string><key>Class</key><string>NSButton</string></dict>";
    // A valid connection by itself. Most cases put it before a broken entry, so a loader that
    // connected as it read would already have changed _continueButton by the time it met the
    // error.
    const std::string toOwner =
        "<dict><key>Source</key><string>NSOwner</string><key>Outlet</key><string>_continueButton</string>"
        "<key>Destination</key><string>b</string></dict>";
    // Each body is wrong in the way its label says; the label is printed when an expectation
    // fails.
    struct Case {
        const char *what;
        std::string body;
    } cases[] = {
        {"not a property list", "not a plist at all"},
        {"no objects", "<plist><dict/></plist>"},
        {"unknown class", plist("<dict><key>Class</key><string>NoSuchClass</string></dict>", toOwner)},
        {"name used twice", plist(owned + owned, toOwner)},
        {"unknown outlet",
         plist(owned, toOwner + "<dict><key>Source</key><string>NSOwner</string><key>Outlet</key>"
                                "<string>_nothing</string><key>Destination</key><string>b</string></dict>")},
        {"outlet of the wrong kind",
         plist(owned + "<dict><key>Name</key><string>t</string><key>Class</key><string>NSTextView</string></dict>",
               toOwner + "<dict><key>Source</key><string>NSOwner</string><key>Outlet</key><string>_saveButton</string>"
                         "<key>Destination</key><string>t</string></dict>")},
        {"bad selector", plist(owned, toOwner + "<dict><key>Source</key><string>b</string><key>Action</key>"
                                                "<string>do it;</string></dict>")},
        {"action from a plain object",
         plist(owned + "<dict><key>Name</key><string>o</string><key>Class</key><string>NSObject</string></dict>",
               toOwner + "<dict><key>Source</key><string>o</string><key>Action</key><string>go:</string></dict>")},
        {"no such destination",
         plist(owned, "<dict><key>Source</key><string>NSOwner</string><key>Outlet</key>"
                      "<string>_saveButton</string><key>Destination</key><string>zz</string></dict>")},
        {"a view where a view cannot be",
         plist("<dict><key>Class</key><string>NSButton</string><key>Views</key><array><dict><key>Class</key>"
               "<string>NSObject</string></dict></array></dict>",
               "")},
        {"title of the wrong type",
         plist("<dict><key>Class</key><string>NSButton</string><key>Title</key><integer>3</integer></dict>", "")},
    };
    for (const Case &c : cases) {
        auto owner = XTestPanelOwner::make();
        // A known button is placed in the outlet beforehand. Finding it there after the load shows
        // that the outlet was neither connected nor cleared, which a null pointer at the start
        // could not tell apart.
        auto poison = NSButton::make();
        owner->_continueButton = poison.get();
        NSDictionary *table = NSDictionary::dictionaryWithObject(owner.get(), NSNibOwner);
        EXPECT_FALSE(NSNibLoading::loadNibFile(str(write("bad.nib", c.body)), table, nullptr)) << c.what;
        EXPECT_EQ(owner->_continueButton, poison.get()) << c.what;
    }
}

TEST_F(Nib, OnlyBoundedRegularFilesAreRead) {
    auto owner = XTestPanelOwner::make();
    NSDictionary *table = NSDictionary::dictionaryWithObject(owner.get(), NSNibOwner);
    // A directory can be opened for reading like a file, so it has to be refused by its kind.
    EXPECT_FALSE(NSNibLoading::loadNibFile(str(dir_), table, nullptr));
    // Opening a FIFO for reading normally waits for a writer. None ever comes here, so a loader
    // that did so would hang the test.
    const std::string fifo = dir_ + "/fifo.nib";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(NSNibLoading::loadNibFile(str(fifo), table, nullptr)); // without blocking
    // One byte more than the limit.
    const std::string big(xnib::kMaxFileBytes + 1, ' ');
    EXPECT_FALSE(NSNibLoading::loadNibFile(str(write("big.nib", big)), table, nullptr));
    // Views nested beyond the limit.
    std::string nested = "<dict><key>Class</key><string>NSView</string></dict>";
    // Wraps one innermost view kMaxDepth + 2 times, which makes a chain of kMaxDepth + 3 views.
    // The file is otherwise well formed, so depth is the reason for the refusal.
    for (size_t i = 0; i < xnib::kMaxDepth + 2; ++i)
        nested = "<dict><key>Class</key><string>NSView</string><key>Views</key><array>" + nested + "</array></dict>";
    EXPECT_FALSE(NSNibLoading::loadNibFile(str(write("deep.nib", plist(nested, ""))), table, nullptr));
}

TEST_F(Nib, TheMainInterfaceFileMakesTheDelegateThatHearsTheLaunch) {
    // Two plain objects and a menu. The first connection makes "delegate" the delegate of the
    // owner, which is NSApp here; the second joins the two objects of the file to each other. The
    // MainMenu entry is what makes the menu the application's own.
    const std::string body = plist(
        "<dict><key>Name</key><string>delegate</string><key>Class</key><string>XTestAppDelegate</string></dict>"
        "<dict><key>Name</key><string>controller</string><key>Class</key><string>XTestPanelOwner</string></dict>"
        "<dict><key>Class</key><string>NSMenu</string><key>Title</key><string>Main</string><key>MainMenu</key><true/>"
        "<key>Items</key><array><dict><key>Title</key><string>App</string><key>Submenu</key><dict><key>Class</key>"
        "<string>NSMenu</string><key>Items</key><array><dict><key>Name</key><string>quit</string><key>Title</key>"
        "<string>Quit</string><key>KeyEquivalent</key><string>q</string><key>Action</key><string>terminate:</string>"
        "<key>State</key><integer>-1</integer></dict></array></dict></dict></array></dict>",
        "<dict><key>Source</key><string>NSOwner</string><key>Outlet</key><string>delegate</string>"
        "<key>Destination</key><string>delegate</string></dict>"
        "<dict><key>Source</key><string>delegate</string><key>Outlet</key><string>_controller</string>"
        "<key>Destination</key><string>controller</string></dict>");
    // NSApp is shared by the whole program, so its delegate is kept here and put back at the end.
    id oldDelegate = NSApp->delegate();
    NSDictionary *table = NSDictionary::dictionaryWithObject(NSApp, NSNibOwner);
    ASSERT_TRUE(NSNibLoading::loadNibFile(str(write("MainMenu.nib", body)), table, nullptr));
    ASSERT_TRUE(NSApp->delegate());
    EXPECT_STREQ(class_getName(NSApp->delegate()->getClass()), "XTestAppDelegate");
    ASSERT_TRUE(NSApp->mainMenu());
    // Main menu, then its "App" item, then that item's submenu, whose first item is Quit.
    NSMenuItem *quit = NSApp->mainMenu()->itemAtIndex(0)->submenu()->itemAtIndex(0);
    EXPECT_EQ(quit->action(), X_SEL("terminate:"));
    // The file gives the state as the integer -1, which is the mixed state.
    EXPECT_EQ(quit->state(), NSMixedState);
    XTestAppDelegate::heard.clear();
    NSApp->finishLaunching();
    // "did+controller" shows that the connection between the two objects was in place before the
    // launch was announced.
    EXPECT_EQ(XTestAppDelegate::heard, (std::vector<std::string>{"will", "did+controller"}));
    NSApp->setDelegate(oldDelegate);
    // Takes the loaded menu off the shared application, so later tests do not find it there.
    NSApp->setMainMenu(nullptr);
}

} // namespace

// Ties the strings used in interface files and notifications to C++ members. The outlet name must
// match the "_controller" in the test's XML, and the two method names are the selectors sent to an
// application's delegate at launch.
X_IMPLEMENT_CLASS(XTestAppDelegate, NSObject, X_OUTLET("_controller", &XTestAppDelegate::_controller),
                  X_METHOD("applicationWillFinishLaunching:", &XTestAppDelegate::willFinish),
                  X_METHOD("applicationDidFinishLaunching:", &XTestAppDelegate::didFinish))

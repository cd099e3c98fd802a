// The permission handler of the FileActions bundle, loaded into the test and
// driven by selector the way the file manager drives it.
#include <TestSupport/Bundles.h>
#include <TestSupport/Files.h>
#include <TestSupport/Process.h>
#include <TestSupport/PropertyListText.h>
#include <TestSupport/TempDir.h>

#include <Foundation/NSBundle.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSString.h>
#include <Runtime/NSAutoreleasePool.h>
#include <Runtime/NSInvocation.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

using namespace xtest;

namespace {

// Loads the bundle, makes its handler by class name through the runtime and drives it with
// invocations built from method signatures, so no header of the bundle is needed. The fixture
// holds one handler for each test: setPermissions fixes the value and type, and tell reports a
// path that is acted on only when the next report comes. A sequence therefore has to finish with
// an empty path, passed on as a null string, before the mode of its last item can be checked.
NSString *S(const std::string &s) { return NSString::stringWithUTF8(s); }

// Calls a published method with the arguments (pointers to their values).
void call(id target, const char *selector, std::vector<const void *> arguments, void *result = nullptr) {
    NSMethodSignature *signature = target->methodSignatureForSelector(X_SEL(selector));
    // ASSERT leaves only this helper; the test that called it goes on, with result untouched.
    ASSERT_TRUE(signature) << selector;
    NSInvocation *invocation = NSInvocation::invocationWithMethodSignature(signature);
    invocation->setTarget(target);
    invocation->setSelector(X_SEL(selector));
    // Indexes 0 and 1 of an invocation belong to the target and the selector, so arguments start
    // at 2.
    for (size_t i = 0; i < arguments.size(); ++i)
        invocation->setArgument(arguments[i], static_cast<NSInteger>(i + 2));
    invocation->invoke();
    if (result) invocation->getReturnValue(result);
}

class FileActionsProcessHandlerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NSBundle *bundle = NSBundle::bundleWithPath(S(X_FILEACTIONS_BUNDLE));
        ASSERT_TRUE(bundle && bundle->load());
        Class cls = objc_getClass("FMProcessHandler");
        ASSERT_TRUE(cls && cls->alloc);
        handler.reset(cls->alloc());
    }
    void tell(const std::string &path) {
        NSFileManager *fm = NSFileManager::defaultManager();
        NSString *p = path.empty() ? nullptr : S(path);
        call(handler.get(), "fileManager:willProcessPath:", {&fm, &p});
    }
    void setPermissions(unsigned value, int type) { call(handler.get(), "setPermissions:type:", {&value, &type}); }
    rt::AutoreleasePool pool;
    TempDir tmp;
    // Declared last and so destroyed first, while the pool and the folder still exist.
    rt::Owned<NSObject *> handler;
};

TEST_F(FileActionsProcessHandlerTest, EachItemIsChangedWhenTheNextOneIsReported) {
    writeFile(tmp / "first", "1", 0600);
    writeFile(tmp / "second", "2", 0600);
    setPermissions(0644, 1);
    tell(tmp / "first");
    EXPECT_EQ(modeOf(tmp / "first"), 0600u);
    tell(tmp / "second");
    EXPECT_EQ(modeOf(tmp / "first"), 0644u);
    EXPECT_EQ(modeOf(tmp / "second"), 0600u);
    tell(""); // the closing call
    EXPECT_EQ(modeOf(tmp / "second"), 0644u);
    // The closing call cleared the path: the next copy starts clean.
    ::chmod((tmp / "second").c_str(), 0600);
    // Had the path outlived the closing call, this report would set second to 0644 again.
    tell(tmp / "first");
    EXPECT_EQ(modeOf(tmp / "second"), 0600u);
}

TEST_F(FileActionsProcessHandlerTest, TypesAndMissingItems) {
    struct Case {
        unsigned value;
        int type;
        mode_t before, after;
    };
    // Type 1 sets the value, type 2 adds its bits (0644 with 020 gives 0664), type 0 changes
    // nothing, and type 5 with value 0 ends at mode 0.
    for (Case c :
         {Case{0644, 1, 0600, 0644}, Case{020, 2, 0644, 0664}, Case{0777, 0, 0600, 0600}, Case{0, 5, 0640, 0}}) {
        SCOPED_TRACE(c.type);
        writeFile(tmp / "item", "x", c.before);
        setPermissions(c.value, c.type);
        tell(tmp / "item");
        tell("");
        EXPECT_EQ(modeOf(tmp / "item"), c.after);
    }
    // An item that is gone by the time it would be changed is passed over.
    setPermissions(0644, 1);
    tell(tmp / "gone");
    tell("");
    EXPECT_FALSE(exists(tmp / "gone"));
}

TEST_F(FileActionsProcessHandlerTest, ErrorsStopTheOperation) {
    NSFileManager *fm = NSFileManager::defaultManager();
    NSDictionary *info = NSDictionary::dictionaryWithObject(S("/x"), XSTR("Path"));
    // Starts as YES, so the NO checked below can only come from the call.
    BOOL proceed = YES;
    call(handler.get(), "fileManager:shouldProceedAfterError:", {&fm, &info}, &proceed);
    EXPECT_EQ(proceed, NO);
}

} // namespace

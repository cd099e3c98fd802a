// The factory, the interface table and the reference count, through the
// probe bundles of every flavour.
#include "Support.h"

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFPlugInCOM.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Runtime/Owned.h>

#include <gtest/gtest.h>

using namespace probe;

namespace {

// Checks how a probe bundle hands out its instance, first by calling the exported factory directly
// and then by letting CoreFoundation's plug-in model find and run it. The tests work through the
// instance's function table and follow its reference count across QueryInterface, AddRef and
// Release. Release returns the count that is left, and 0 means the instance is gone, so the table
// pointer is read beforehand and the instance is not touched afterwards. The plug-in model tests
// also watch the separate count that CoreFoundation keeps for each factory.
XcodInstance *instanceOf(void *p) { return static_cast<XcodInstance *>(p); }

// The result is a constant UUID, which CoreFoundation keeps for the life of the process, so
// callers must not release it.
CFUUIDRef someOtherUUID() {
    return CFUUIDGetConstantUUIDWithBytes(nullptr, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x4D, 0xEF, 0x80, 0x11, 0x22,
                                          0x33, 0x44, 0x55, 0x66, 0x77);
}

// The probe's bundle as a plug-in of the plug-in model (owned), which
// registers its factory.
CFPlugInRef plugInOf(const LoadedProbe &probe) {
    // A bundle is a directory, hence the final true. The path goes in with its byte length, so no
    // terminator is needed.
    rt::Owned<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(probe.path.data()), CFIndex(probe.path.size()), true));
    // The caller owns the plug-in. A null result covers a failed URL as well as a failed create,
    // so callers assert on it before going on.
    return url ? CFPlugInCreate(nullptr, url.get()) : nullptr;
}

} // namespace

TEST(FrameFactory, ServesOnlyTheExternalCodeTypeWithTheFrameTable) {
    for (const Flavor &flavor : kAllFlavors) {
        SCOPED_TRACE(flavor.name);
        LoadedProbe probe(flavor);
        ASSERT_TRUE(probe.factory && probe.xcodMain);

        EXPECT_EQ(probe.factory(nullptr, someOtherUUID()), nullptr);
        // The interface identifier is refused here because a factory is asked for a type;
        // interfaces are asked of the instance later, through QueryInterface.
        EXPECT_EQ(probe.factory(nullptr, kExternalCodeInterfaceID), nullptr);
        EXPECT_EQ(probe.factory(nullptr, IUnknownUUID), nullptr);
        EXPECT_EQ(probe.factory(nullptr, nullptr), nullptr);

        XcodInstance *instance = instanceOf(probe.factory(nullptr, kExternalCodeTypeID));
        ASSERT_NE(instance, nullptr);
        const XcodFunctionBlock *table = instance->functionTable;
        EXPECT_EQ(table->_reserved, nullptr);
        EXPECT_NE(table->QueryInterface, nullptr);
        // Both sides become plain pointers so that they can be compared: the table must lead to
        // the same function that the bundle exports.
        EXPECT_EQ(reinterpret_cast<void *>(table->XCodMain), reinterpret_cast<void *>(probe.xcodMain));
        // A null factoryID means the instance is not registered with the plug-in model.
        // LastReleaseRemovesAndDropsACarriedFactoryID covers the other case.
        EXPECT_EQ(instance->factoryID, nullptr);
        EXPECT_EQ(instance->refCount, 1u);
        // One release frees a fresh instance.
        EXPECT_EQ(table->Release(instance), 0u);
    }
}

TEST(FrameInterface, BaseAndExternalCodeInterfacesAnswerTheSameInstance) {
    LoadedProbe probe(kDockEditor);
    for (CFUUIDRef iid : {IUnknownUUID, kExternalCodeInterfaceID}) {
        // A new instance is needed for each identifier, since the last Release of the previous
        // pass freed the old one.
        XcodInstance *instance = instanceOf(probe.factory(nullptr, kExternalCodeTypeID));
        ASSERT_NE(instance, nullptr);
        const XcodFunctionBlock *table = instance->functionTable;
        void *out = nullptr;
        EXPECT_EQ(table->QueryInterface(instance, CFUUIDGetUUIDBytes(iid), &out), S_OK);
        EXPECT_EQ(out, instance);
        // A successful query adds a reference to the one the factory gave: 1 becomes 2, AddRef
        // makes it 3, and three releases bring it to 0.
        EXPECT_EQ(instance->refCount, 2u);
        EXPECT_EQ(table->AddRef(instance), 3u);
        EXPECT_EQ(table->Release(instance), 2u);
        EXPECT_EQ(table->Release(instance), 1u);
        EXPECT_EQ(table->Release(instance), 0u);
    }
}

TEST(FrameInterface, AnyOtherInterfaceIsRefusedWithoutCounting) {
    LoadedProbe probe(kProductGate);
    XcodInstance *instance = instanceOf(probe.factory(nullptr, kExternalCodeTypeID));
    ASSERT_NE(instance, nullptr);
    const XcodFunctionBlock *table = instance->functionTable;
    // The type identifier, which the factory accepts, is no interface of the instance and is
    // refused like an unrelated UUID.
    for (CFUUIDRef iid : {someOtherUUID(), kExternalCodeTypeID}) {
        // Starting from a non-null pointer proves that a refused query writes null, rather than
        // leaving the variable alone.
        void *out = instance;
        // HRESULT is signed, so it is cast before the comparison with the unsigned literal.
        EXPECT_EQ(UInt32(table->QueryInterface(instance, CFUUIDGetUUIDBytes(iid), &out)), 0x80000004u);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(instance->refCount, 1u);
    }
    EXPECT_EQ(table->Release(instance), 0u);
}

// The way the host makes an instance: through the registration of the bundle.
TEST(FramePlugInModel, HostMakesAnInstanceTheModelDoesNotCount) {
    LoadedProbe probe(kFileActions);
    // Declared after the probe and so destroyed before it: the plug-in reference is gone by the
    // time the probe is torn down.
    rt::Owned<CFPlugInRef> plugIn(plugInOf(probe));
    ASSERT_TRUE(plugIn);
    rt::Owned<CFArrayRef> factories(CFPlugInFindFactoriesForPlugInTypeInPlugIn(kExternalCodeTypeID, plugIn.get()));
    ASSERT_TRUE(factories);
    ASSERT_EQ(CFArrayGetCount(factories.get()), 1);
    // The array owns this UUID. It is borrowed, not retained, and stays valid because the array
    // lives to the end of the test.
    auto factory = static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories.get(), 0));
    rt::Owned<CFStringRef> factoryText(CFUUIDCreateString(nullptr, factory));
    char text[64] = {};
    CFStringGetCString(factoryText.get(), text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_EQ(text, probe.factoryUUID);

    auto unknown = static_cast<IUnknownVTbl **>(CFPlugInInstanceCreate(nullptr, factory, kExternalCodeTypeID));
    ASSERT_NE(unknown, nullptr);
    // Making an instance does not raise the model's count by itself; that takes a call to
    // CFPlugInAddInstanceForFactory.
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(factory), 0);
    XcodFunctionBlock **code = nullptr;
    ASSERT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kExternalCodeInterfaceID),
                                         reinterpret_cast<LPVOID *>(&code)),
              S_OK);
    // Both pointers name one object with two references, one from the creation and one from the
    // query. Each is released once, giving 1 and then 0.
    EXPECT_EQ(static_cast<void *>(code), static_cast<void *>(unknown));
    EXPECT_EQ((*unknown)->Release(unknown), 1u);
    EXPECT_EQ((*code)->Release(code), 0u);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(factory), 0);

    // Another type finds no factory in it.
    rt::Owned<CFArrayRef> none(CFPlugInFindFactoriesForPlugInTypeInPlugIn(someOtherUUID(), plugIn.get()));
    // Either a null array or an empty one counts as finding nothing.
    EXPECT_TRUE(!none || CFArrayGetCount(none.get()) == 0);
}

// An instance that carries the factory's identifier (as one announced to the
// plug-in model would) takes it out of the count and drops it at the last release.
TEST(FramePlugInModel, LastReleaseRemovesAndDropsACarriedFactoryID) {
    LoadedProbe probe(kDockEditor);
    rt::Owned<CFPlugInRef> plugIn(plugInOf(probe));
    ASSERT_TRUE(plugIn);
    rt::Owned<CFStringRef> text(CFStringCreateWithCString(nullptr, probe.factoryUUID.c_str(), kCFStringEncodingUTF8));
    rt::Owned<CFUUIDRef> factory(CFUUIDCreateFromString(nullptr, text.get()));
    ASSERT_TRUE(factory);

    XcodInstance *instance = instanceOf(probe.factory(nullptr, kExternalCodeTypeID));
    ASSERT_NE(instance, nullptr);
    // The test does by hand what an announcing factory would do: it raises the model's count and
    // stores the identifier in the instance.
    CFPlugInAddInstanceForFactory(factory.get());
    // The instance needs its own reference, because its last Release drops one. Without this
    // retain that drop would use up the reference held by the local owner.
    instance->factoryID = static_cast<CFUUIDRef>(CFRetain(factory.get()));
    ASSERT_EQ(XCFPlugInGetInstanceCountForFactory(factory.get()), 1);
    // Read after the retain, so it includes the instance's reference, and the end value must be
    // exactly one less.
    const CFIndex held = CFGetRetainCount(factory.get());

    const XcodFunctionBlock *table = instance->functionTable;
    EXPECT_EQ(table->AddRef(instance), 2u);
    // A release that is not the last must leave both the model's count and the identifier's retain
    // count alone.
    EXPECT_EQ(table->Release(instance), 1u);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(factory.get()), 1);
    EXPECT_EQ(CFGetRetainCount(factory.get()), held);
    EXPECT_EQ(table->Release(instance), 0u);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(factory.get()), 0);
    EXPECT_EQ(CFGetRetainCount(factory.get()), held - 1);
}

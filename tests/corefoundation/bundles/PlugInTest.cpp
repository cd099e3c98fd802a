// The plug-in model as the installer host uses it: find the factories of a
// type, instantiate, query the interface.
#include "FixtureIDs.h"
#include "Support.h"

#include <CoreFoundation/CFPlugIn.h>
#include <CoreFoundation/CFPlugInCOM.h>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Takes over the array passed in and releases it on return, so the result of a find call can be
// handed over inline. A null array counts as not containing the factory.
bool contains(CFArrayRef owned, CFUUIDRef uuid) {
    rt::Owned<CFArrayRef> a(owned);
    return a && CFArrayContainsValue(a.get(), CFRangeMake(0, CFArrayGetCount(a.get())), uuid);
}

// Gives each test its own reference to the sample plug-in. A failed assertion in SetUp keeps the
// test body from running, so the bodies use plugIn without checking it again.
class PlugIn : public ::testing::Test {
  protected:
    void SetUp() override {
        plugIn.reset(CFPlugInCreate(kCFAllocatorDefault, url(fixtures() + "/SamplePlugIn.bundle").get()));
        ASSERT_TRUE(plugIn);
    }
    rt::Owned<CFPlugInRef> plugIn;
};

} // namespace

TEST_F(PlugIn, FoundAndInstantiatedThroughItsRegistration) {
    // Plug-in and bundle are one object here: conversion in either direction returns the same
    // pointer, and both share one type ID.
    EXPECT_EQ(CFPlugInGetBundle(plugIn.get()), plugIn.get());
    EXPECT_EQ(CFBundleGetPlugIn(plugIn.get()), plugIn.get());
    EXPECT_EQ(CFGetTypeID(plugIn.get()), CFPlugInGetTypeID());
    EXPECT_EQ(CFPlugInGetTypeID(), CFBundleGetTypeID());

    ASSERT_TRUE(contains(CFPlugInFindFactoriesForPlugInType(kSampleTypeID), kSampleFactoryID));
    EXPECT_TRUE(contains(CFPlugInFindFactoriesForPlugInTypeInPlugIn(kSampleTypeID, plugIn.get()), kSampleFactoryID));

    // The count belongs to the factory and not to this test, so the checks below are relative to
    // the value found here.
    CFIndex before = XCFPlugInGetInstanceCountForFactory(kSampleFactoryID);
    // An instance is a pointer to a structure whose first field points to the function table,
    // hence the double pointer. SampleInterface begins with the IUnknown functions, so the same
    // table can be read as IUnknownVTbl.
    auto **unknown =
        static_cast<IUnknownVTbl **>(CFPlugInInstanceCreate(kCFAllocatorDefault, kSampleFactoryID, kSampleTypeID));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ((*unknown)->_reserved, nullptr);
    // SampleFactory itself adds this one, by calling CFPlugInAddInstanceForFactory before it
    // returns the instance.
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), before + 1);

    // The host's way in: query the interface, then call through it.
    SampleInterface **sample = nullptr;
    // Success adds a reference for the caller: the instance was made with one and now has two.
    HRESULT r = (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kSampleInterfaceID),
                                           reinterpret_cast<LPVOID *>(&sample));
    EXPECT_EQ(r, S_OK);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ((*sample)->Answer(sample), 1000);

    void *base = nullptr;
    EXPECT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(IUnknownUUID), &base), S_OK);
    // Asking for IUnknown gives the same address and a third reference. Releasing through unknown
    // therefore also balances the one held in base.
    EXPECT_EQ(base, static_cast<void *>(unknown));

    // Starting from a value that is not null shows that the refused query clears the output
    // itself. It adds no reference.
    void *other = reinterpret_cast<void *>(1);
    EXPECT_EQ((*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kProbeTypeID), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(E_NOINTERFACE, static_cast<HRESULT>(0x80000004u));

    // Three references now; the last release frees the instance and tells
    // the model.
    EXPECT_EQ((*sample)->Release(sample), 2u);
    // Both pointers lead to one reference count, so it does not matter which of them is used: the
    // three releases return 2, 1 and 0.
    EXPECT_EQ((*unknown)->Release(unknown), 1u);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), before + 1);
    EXPECT_EQ((*unknown)->Release(unknown), 0u);
    // The instance is freed by now, so only the factory's count may still be looked at.
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), before);
}

TEST_F(PlugIn, UnknownTypesAndFactories) {
    // The factory refuses other types; unknown factories make nothing.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, kSampleFactoryID, kProbeTypeID), nullptr);
    // The interface ID is a valid UUID under which no factory is registered.
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, kSampleInterfaceID, kSampleTypeID), nullptr);
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, nullptr, kSampleTypeID), nullptr);

    // No match gives an empty array and not null, so the array is checked before its count.
    rt::Owned<CFArrayRef> none(CFPlugInFindFactoriesForPlugInType(kSampleInterfaceID));
    ASSERT_TRUE(none);
    EXPECT_EQ(CFArrayGetCount(none.get()), 0);

    // A bundle without registration is no plug-in.
    TempDir dir;
    writeFile(dir / "Plain.bundle/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>");
    rt::Owned<CFPlugInRef> plain(CFPlugInCreate(kCFAllocatorDefault, url(dir / "Plain.bundle").get()));
    // Creation succeeds for an existing bundle even without plug-in keys; it is CFBundleGetPlugIn
    // that tells the two apart. A path that does not exist gives null, as the last check shows.
    ASSERT_TRUE(plain);
    EXPECT_EQ(CFBundleGetPlugIn(plain.get()), nullptr);
    EXPECT_FALSE(contains(CFPlugInFindFactoriesForPlugInTypeInPlugIn(kSampleTypeID, plain.get()), kSampleFactoryID));
    EXPECT_EQ(CFPlugInCreate(kCFAllocatorDefault, url(dir / "Missing.bundle").get()), nullptr);
}

TEST_F(PlugIn, InstanceCountsNeverGoBelowZero) {
    CFIndex before = XCFPlugInGetInstanceCountForFactory(kSampleFactoryID);
    CFPlugInAddInstanceForFactory(kSampleFactoryID);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), before + 1);
    // Runs before + 3 times against a count of before + 1, so two removals are surplus. With
    // before = 0, the count is 1 and three removals follow.
    for (CFIndex i = 0; i <= before + 2; ++i)
        CFPlugInRemoveInstanceForFactory(kSampleFactoryID);
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), 0);
    CFPlugInAddInstanceForFactory(kSampleFactoryID);
    // One addition gives 1, which shows that the surplus removals were dropped and not kept as a
    // debt.
    EXPECT_EQ(XCFPlugInGetInstanceCountForFactory(kSampleFactoryID), 1);
    CFPlugInRemoveInstanceForFactory(kSampleFactoryID);
    CFPlugInRemoveInstanceForFactory(nullptr);
}

TEST(PlugInRegistration, DynamicAndInCode) {
    // ProbeKit registers its factory from code when it is made a plug-in.
    rt::Owned<CFPlugInRef> probe(CFPlugInCreate(kCFAllocatorDefault, url(fixtures() + "/ProbeKit.bundle").get()));
    ASSERT_TRUE(probe);
    // The bundle's CFPlugInDynamicRegister has run by now and tied the factory to the type.
    EXPECT_TRUE(contains(CFPlugInFindFactoriesForPlugInType(kProbeTypeID), kProbeFactoryID));
    // ProbeKitFactory returns the address of its global counter, not an object with a function
    // table, so there is nothing to release.
    auto *counter = static_cast<int *>(CFPlugInInstanceCreate(kCFAllocatorDefault, kProbeFactoryID, kProbeTypeID));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(*counter, 7);
    EXPECT_EQ(counter, CFBundleGetDataPointerForName(probe.get(), str("ProbeKitCounter").get()));

    // A factory function registered directly, and unregistered again.
    rt::Owned<CFUUIDRef> factory(CFUUIDCreate(kCFAllocatorDefault));
    rt::Owned<CFUUIDRef> type(CFUUIDCreate(kCFAllocatorDefault));
    // Static storage lets the lambda use the variable without a capture, which it needs to convert
    // to a plain function pointer.
    static int made = 0;
    CFPlugInFactoryFunction fn = [](CFAllocatorRef, CFUUIDRef) -> void * { return &made; };
    EXPECT_TRUE(CFPlugInRegisterFactoryFunction(factory.get(), fn));
    // A second registration under the same UUID is refused, even with the same function.
    EXPECT_FALSE(CFPlugInRegisterFactoryFunction(factory.get(), fn));
    EXPECT_TRUE(CFPlugInRegisterPlugInType(factory.get(), type.get()));
    EXPECT_TRUE(contains(CFPlugInFindFactoriesForPlugInType(type.get()), factory.get()));
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory.get(), type.get()), &made);
    EXPECT_TRUE(CFPlugInUnregisterPlugInType(factory.get(), type.get()));
    // Only the link to the type is gone; the factory stays registered until it is removed below,
    // and removing it twice fails.
    EXPECT_FALSE(contains(CFPlugInFindFactoriesForPlugInType(type.get()), factory.get()));
    EXPECT_TRUE(CFPlugInUnregisterFactory(factory.get()));
    EXPECT_FALSE(CFPlugInUnregisterFactory(factory.get()));
    EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory.get(), type.get()), nullptr);
}

// Each test starts with the toolkit's kind caches empty: a string or
// reference of an earlier test may have left its address there.
#include <Toolkit/XLaunchServicesUtilities.h>
#include <Toolkit/XStringLaunchServices.h>

#include <gtest/gtest.h>

namespace {

class EmptyCaches : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override {
        XStringLaunchServices::gLSLatestLSSelf = nullptr;
        gLatestFSRef = nullptr;
    }
};

[[maybe_unused]] const bool gInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EmptyCaches);
    return true;
}();

} // namespace

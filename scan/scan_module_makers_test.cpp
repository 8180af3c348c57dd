/*
 * Runs the maker table with a single probe kind installed and checks that creation and section
 * lookup answer for that kind alone.
 */
#include "scan/scan_module_makers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "scan/scan_test_support.h"

namespace zova {
namespace {

ScanModuleBase* MakeExtProbe(DeviceScanState& state) { return AddProbe(state, kFsKindD); }
// Compares 11 characters, the whole tag, so text after the closing bracket is still accepted.
bool IsExtProbeSection(const char* line) { return std::strncmp(line, "[extfsscan]", 11) == 0; }

class ScanModuleMakersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table outlives the test, so it is saved here and put back in TearDown.
    saved = ScanModuleMakersInstalled();
    ScanModuleMakers makers = {};
    makers[kFsKindD] = {MakeExtProbe, IsExtProbeSection};
    ScanModuleMakersInstall(makers);
  }
  void TearDown() override { ScanModuleMakersInstall(saved); }
  ScanModuleMakers saved = {};
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

TEST_F(ScanModuleMakersTest, MakesOnlyInstalledKindsOnce) {
  ScanModuleBase* made = ScanModuleCreate(*state, kFsKindD);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ScanStateFindModule(state.get(), kFsKindD), made);
  EXPECT_EQ(ScanModuleCreate(*state, kFsKindD), nullptr);  // one module a kind
  // kFsKindA has an empty entry; the other two lie just outside the table and must be refused
  // before it is indexed.
  for (int32_t kind : {kFsKindA, -1, kScanKindCount}) EXPECT_EQ(ScanModuleCreate(*state, kind), nullptr) << kind;
}

TEST_F(ScanModuleMakersTest, SectionsNameTheirKind) {
  EXPECT_EQ(ScanModuleKindForSection("[extfsscan]"), kFsKindD);
  EXPECT_EQ(ScanModuleKindForSection("[fatscan]"), -1);
  EXPECT_EQ(ScanModuleKindForSection(nullptr), -1);
}

}  // namespace
}  // namespace zova

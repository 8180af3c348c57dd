#include "scan/scan_module_makers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "scan/scan_test_support.h"

namespace zova {
namespace {

ScanModuleBase* MakeExtProbe(DeviceScanState& state) { return AddProbe(state, kScanKindExt); }
bool IsExtProbeSection(const char* line) { return std::strncmp(line, "[extfsscan]", 11) == 0; }

class ScanModuleMakersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = ScanModuleMakersInstalled();
    ScanModuleMakers makers = {};
    makers[kScanKindExt] = {MakeExtProbe, IsExtProbeSection};
    ScanModuleMakersInstall(makers);
  }
  void TearDown() override { ScanModuleMakersInstall(saved); }
  ScanModuleMakers saved = {};
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

TEST_F(ScanModuleMakersTest, MakesOnlyInstalledKindsOnce) {
  ScanModuleBase* made = ScanModuleCreate(*state, kScanKindExt);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ScanStateFindModule(state.get(), kScanKindExt), made);
  EXPECT_EQ(ScanModuleCreate(*state, kScanKindExt), nullptr);  // one module a kind
  for (int32_t kind : {kScanKindNtfs, -1, kScanKindCount}) EXPECT_EQ(ScanModuleCreate(*state, kind), nullptr) << kind;
}

TEST_F(ScanModuleMakersTest, SectionsNameTheirKind) {
  EXPECT_EQ(ScanModuleKindForSection("[extfsscan]"), kScanKindExt);
  EXPECT_EQ(ScanModuleKindForSection("[fatscan]"), -1);
  EXPECT_EQ(ScanModuleKindForSection(nullptr), -1);
}

}  // namespace
}  // namespace zova

#include "scan/scan_results_bridge.h"

#include <gtest/gtest.h>

#include "scan/scan_coverage.h"
#include "scan/scan_disk_test_support.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// The volumes ask the real scan state: nothing before a scan, the part read
// while it runs, everything once it is done.
TEST(ScanResultsBridgeTest, TheVolumesSeeTheDevicesScan) {
  InstallDeviceScanResults();
  test::TempFolder folder;
  folder.WriteBytes("d.img", std::vector<uint8_t>(1024 * 512, 7));
  test::ScanDisk disk(folder / "d.img", folder);
  DeviceObject* device = disk.device();
  ASSERT_NE(device, nullptr);
  const DeviceScanResults& scan = ScanResults();
  constexpr uint32_t kFat = 1u << kFsKindB;
  EXPECT_FALSE(scan.HasScanState(device));
  EXPECT_FALSE(scan.Summary(device).present);
  EXPECT_FALSE(scan.RangeCovered(device, kFat, 0, 4096));
  DeviceScanState* s = test::StartScan(device, {0, -1, 64, 0, 0, true});
  ProbeScanModule* probe = test::AddActiveProbe(*s, kFsKindB);
  for (int i = 0; i < 4; ++i) FullScanStep(*s);  // the first 256 sectors
  EXPECT_TRUE(scan.HasScanState(device));
  ScanSummary sum = scan.Summary(device);
  EXPECT_TRUE(sum.present && sum.running && !sum.complete);
  EXPECT_EQ(sum.moduleMask, kFat);
  EXPECT_EQ(sum.processedBlocks, 4);
  EXPECT_EQ(sum.currentPosition, 256 * 512);
  EXPECT_EQ(scan.FindModule(device, kFsKindB), probe);
  EXPECT_EQ(scan.FindModule(device, kFsKindA), nullptr);
  EXPECT_TRUE(scan.RangeCovered(device, kFat, 0, 256 * 512));
  EXPECT_FALSE(scan.RangeCovered(device, kFat, 0, 257 * 512));
  EXPECT_EQ(scan.RangeClass(device, kFat, 0, 512 * 512), kCoveragePartial);
  EXPECT_EQ(scan.RangeClass(device, kFat, 600 * 512, 700 * 512), kScanRangeNotScanned);
  EXPECT_FALSE(scan.RangeCovered(device, kFat, 512, 0));  // reversed: never covered
  EXPECT_FALSE(scan.RangeCovered(device, 1u << kFsKindA, 0, 4096));  // not selected
  bool whole = true;
  EXPECT_TRUE(scan.ModuleRangeState(device, kFsKindB, whole, 0, 100 * 512));
  EXPECT_FALSE(whole);
  EXPECT_FALSE(scan.ModuleRangeState(device, kFsKindB, whole, 700 * 512, 800 * 512));
  ASSERT_TRUE(test::RunToStop(*s));
  s->run.runState = ScanRunState::kIdle;
  sum = scan.Summary(device);
  EXPECT_TRUE(sum.complete && !sum.running);
  EXPECT_EQ(scan.RangeClass(device, kFat, 0, 1024 * 512), kScanRangeFullyScanned);
  EXPECT_TRUE(scan.ModuleRangeState(device, kFsKindB, whole, 0, 100 * 512));
  EXPECT_TRUE(whole);
  RemoveDeviceScanResults();
  EXPECT_FALSE(ScanResults().HasScanState(device));
}

}  // namespace
}  // namespace zova

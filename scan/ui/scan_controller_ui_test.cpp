#include "scan/ui/scan_controller_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/format_settings.h"
#include "base/console_events.h"
#include "base/msgtext.h"
#include "device/device.h"
#include "raid/set.h"
#include "scan/scan_test_support.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

constexpr int64_t kSectors = 1'000'000;

const void* Texts(uint32_t, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return "?";
}

// The Scan Parameters answered as an unattended run answers it: Scan.
class ScanParamsRunTest : public DialogRunTest {
 protected:
  ScanParamsRunTest() {
    SetMessageTextCallback(Texts);
    SetKilobyteSetting(1000);
    UnattendedHook = [](Dialog&) {};
    state = DeviceScanStateCreate(device.get());
    request.firstSector = 0;
    request.lastSector = kSectors - 1;
    request.selectedModules = 1u | (1u << kScanKindNtfs) | (1u << kScanKindFat);
    request.moduleFlags.fill(kModuleFlagsDefault);
    request.moduleFlags[kScanKindFat] = kModuleFlagsDefault | kModuleCalcRawSignatures;
  }
  ~ScanParamsRunTest() override {
    UnattendedHook = nullptr;
    ScanParamsDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  std::unique_ptr<DeviceObject> device = BareDevice(kSectors, 512);
  DeviceScanState* state = nullptr;  // the device's
  FullScanRequest request;
};

// What the dialog was shown comes back: the range, the kinds, jumping, the
// option words (a bit the kinds differ in stays each kind's), and the
// autosave interval of the frequency the old interval stood for.
TEST_F(ScanParamsRunTest, TheAcceptedRequestIsWhatTheDialogShowed) {
  const char16_t path[] = u"T:\\auto.log";
  std::copy(std::begin(path), std::end(path), state->autoSavePath);
  state->autoSaveInterval = 100 * 512;  // 0.1% of the range
  state->autoSaveKeepPrevious = true;
  ASSERT_TRUE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_FALSE(request.logLoaded);
  EXPECT_EQ(request.firstSector, 0);
  EXPECT_EQ(request.lastSector, kSectors - 1);
  EXPECT_EQ(request.selectedModules, 1u | (1u << kScanKindNtfs) | (1u << kScanKindFat));
  EXPECT_EQ(request.scanFlags, 0u);  // jumping
  EXPECT_EQ(request.moduleFlags[kScanKindNtfs], kModuleFlagsDefault);
  EXPECT_EQ(request.moduleFlags[kScanKindFat], kModuleFlagsDefault | kModuleCalcRawSignatures);
  EXPECT_EQ(std::u16string(request.autoSavePath), u"T:\\auto.log");
  EXPECT_EQ(request.autoSaveInterval, (kSectors - 1) / 1000 * 512);
  EXPECT_TRUE(request.autoSaveKeepPrevious);
  EXPECT_FALSE(request.newScan);
  EXPECT_FALSE(request.clearResults);
}

TEST_F(ScanParamsRunTest, WithoutAutosaveThePathStaysEmptyAndALinearRequestStaysLinear) {
  request.scanFlags = kScanFlagLinear;
  ASSERT_TRUE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_EQ(request.autoSavePath[0], 0);
  EXPECT_EQ(request.scanFlags, kScanFlagLinear);
}


// A calculation view without its parameters gets them from the RAID
// Calculation dialog before the Scan Parameters; cancelled there, nothing
// more is asked and the view stays without them.
class ScanParamsRaidTest : public DialogRunTest {
 protected:
  ScanParamsRaidTest() {
    SetMessageTextCallback(Texts);
    RaidSetInit(device->raidSet);
    device->raidSet.type = RaidType::Stripe;
    device->raidSet.flags = kRaidCalculated;
    for (int i = 0; i < 2; ++i) {
      DeviceListEntry e;
      e.descriptor.geometry.bytesPerSector = 512;
      e.descriptor.geometry.totalSectors = 1000;
      e.size = 1000;
      device->raidSet.members.push_back(e);
    }
    state = DeviceScanStateCreate(device.get());
    request.firstSector = 0;
    request.lastSector = 1999;
    request.selectedModules = kScanSelectRaidCalc;
  }
  ~ScanParamsRaidTest() override {
    ScanParamsDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  std::unique_ptr<DeviceObject> device = BareDevice(2000, 512);
  DeviceScanState* state = nullptr;
  FullScanRequest request;
};

TEST_F(ScanParamsRaidTest, AViewWithoutParametersAsksForThemFirst) {
  if (!IsCompositeDevice(*device)) GTEST_SKIP() << "no composite device without a set";
  PostKey(kKeyEsc);  // the RAID Calculation dialog
  EXPECT_FALSE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  EXPECT_FALSE(device->raidSet.calcParams);
  EXPECT_EQ(EventQueueCount(), 0);

  PostKey(kKeyEnter);  // its defaults taken
  PostKey(kKeyEsc);    // the Scan Parameters cancelled
  EXPECT_FALSE(ScanParamsDialogRun(nullptr, *state, nullptr, request));
  ASSERT_TRUE(device->raidSet.calcParams);
  EXPECT_EQ(device->raidSet.calcParams->disks, 2);
}

}  // namespace
}  // namespace zova

#include "scan/ui/scan_controller_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/format_settings.h"
#include "base/msgtext.h"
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

}  // namespace
}  // namespace zova

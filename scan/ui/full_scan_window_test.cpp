#include "scan/ui/full_scan_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/message_ids.h"
#include "base/msgtext.h"
#include "scan/scan_test_support.h"

namespace zova {
namespace {

const void* Texts(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgScanLbaLine: return "Scan LBA: %~I - %~I (%IV)";
    case kMsgScanningStatus: return "Scanning...";
    case kMsgScannedStatus: return "Scanned:";
    case kMsgScanChanged: return "!!Changed:";
    default: return "";
  }
}

class FullScanTextsTest : public ::testing::Test {
 protected:
  FullScanTextsTest() {
    SetMessageTextCallback(Texts);
    state->rangeFirstSector = 0;
    state->rangeEndSector = 1000;
    state->blockSectors = 8;
  }
  ~FullScanTextsTest() override { SetMessageTextCallback(nullptr); }
  std::u16string Info() {
    char16_t text[kFullScanTextUnits] = {};
    FullScanInfoText(*state, text, kFullScanTextUnits);
    return text;
  }
  std::u16string Status() {
    char16_t text[kFullScanTextUnits] = {};
    FullScanStatusText(*state, text, kFullScanTextUnits);
    return text;
  }
  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreateUnlinked()};

 private:
  DeviceScanState* DeviceScanStateCreateUnlinked() {
    DeviceScanState* s = DeviceScanStateCreate(nullptr);
    s->scanDevice = device.get();
    s->deviceBytes = 1000 * 512;
    return s;
  }
};

TEST_F(FullScanTextsTest, TheInfoNamesTheScannersTheGridAndAPartialRange) {
  ProbeScanModule* probe = AddProbe(*state, kScanKindFat);
  probe->active = true;
  EXPECT_EQ(Info().rfind(u"Probe (J) - ", 0), 0u);  // the whole device: no range, then its name
  state->scanFlags = kScanFlagLinear;
  state->rangeFirstSector = 100;
  // "~" keeps the line together.
  EXPECT_EQ(Info().rfind(u"Probe Scan LBA: 100 - 999 (461\u00A0kB)\u00A0- ", 0), 0u);
  state->pendingTrackFlags = 0x10;  // another device
  EXPECT_EQ(Info().rfind(u"Probe !!Changed:\u00A0Scan LBA: 100", 0), 0u);
}

// 100 % only once the scan is complete; the running scan says so.
TEST_F(FullScanTextsTest, TheStatusShowsTheScannedShare) {
  state->scannedSectors = 500;
  state->scannedBytes = 500 * 512;
  EXPECT_EQ(FullScanPercent(*state), 50);
  EXPECT_EQ(Status(), u"Scanned:\u00A0" u"500 (50%)");
  state->scannedSectors = 1000;
  state->scannedBytes = 1000 * 512;
  state->runState = ScanRunState::kRunning;
  EXPECT_EQ(FullScanPercent(*state), 99);
  EXPECT_EQ(Status(), u"Scanning...\u00A0" u"1\u00A0" u"000 (99%)");
  state->runState = ScanRunState::kIdle;
  state->scanPosition = 1000;
  state->scanFlags = kScanFlagLinear;
  EXPECT_EQ(FullScanPercent(*state), 100);
}

}  // namespace
}  // namespace zova

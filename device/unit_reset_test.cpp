// The error dialog's "ATA Reset": the unit is reset before the retry, and a
// unit that does not come back answers "drive not ready".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ata_regs.h"
#include "device/enumerate.h"
#include "device/error_questions.h"
#include "device/hardware_test_machine.h"
#include "device/io_hooks.h"
#include "device/run_guarded.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;
constexpr int64_t kBadSector = 5;
constexpr DevStatus kDriveNotReady = 0xAA;
// Ports no emulated hardware decodes: a control register the test watches,
// and a command block where nothing answers (it floats busy).
constexpr uint16_t kWatchedControlPort = 0x3E6;
constexpr uint16_t kEmptyCommandBlock = 0x1E8;

struct Watch {
  int resets = 0;                 // SRST pulses on the watched control port
  std::vector<int> resetsAtAsk;   // the count each time the dialog asks
  uint16_t firstAnswer = kActionAtaReset;
};
Watch* g_watch = nullptr;

// The dialog answers "ATA Reset" first, as its button does, then Ignore.
const DevIoHooks kDialog = {
    [] { return true; },
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&) {},
    [](DeviceObject&, bool) {},
    [](DeviceObject& d, bool) {
      Watch& w = *g_watch;
      w.resetsAtAsk.push_back(w.resets);
      if (w.resetsAtAsk.size() == 1 && w.firstAnswer == kActionAtaReset) {
        d.progress.resetRequested = 1;
        DevSetPendingAction(d, kActionRetry, false, true);
      } else {
        DevSetPendingAction(d, kActionIgnore, false, true);
      }
    },
};

class UnitResetTest : public ::testing::Test {
 protected:
  UnitResetTest() {
    folder.Write("disk.img", std::string(100 * kSs, '\x5A'));
    folder.Write("faults.txt", std::to_string(kBadSector) + " 1 unc\n");
    machine = std::make_unique<test::HardwareMachine>(std::vector<std::string>{
        "--disk", (folder / "disk.img").string() + ",faults=" + (folder / "faults.txt").string()});
    machine->machine().ports().map(
        kWatchedControlPort, 1, [](uint16_t, int) { return 0u; },
        [this](uint16_t, uint32_t value, int) {
          if (value & kAtaControlSrst) ++watch.resets;
        });
    g_watch = &watch;
    SetDevIoHooks(&kDialog);
  }
  ~UnitResetTest() override {
    SetDevIoHooks(nullptr);
    g_watch = nullptr;
  }

  // The first ATA unit (PIO), its control register watched.
  test::DevicePtr OpenUnit(uint16_t commandBase = 0) {
    DeviceDescriptor d;
    EXPECT_TRUE(DevDescribeUnit(d, DevInterface::Ata, 0, 0, kDevFlagDefaults));
    d.options &= uint16_t(~kDevOptionDma);
    d.identification.channel.controlPort = kWatchedControlPort;
    if (commandBase) d.identification.channel.commandBase = commandBase;
    return test::DevicePtr(DevOpen(d));
  }
  DevStatus ReadSector(DeviceObject& dev, int64_t sector) {
    std::vector<uint8_t> buf(kSs);
    DevOpBegin(dev);
    const DevStatus s = DevReadWriteSectors(dev, buf.data(), kSs, sector, nullptr, nullptr, kIoNone, 0);
    DevOpEnd(dev);
    return s;
  }

  test::TempFolder folder;
  std::unique_ptr<test::HardwareMachine> machine;
  Watch watch;
};

TEST_F(UnitResetTest, TheUnitIsResetBeforeTheRetry) {
  test::DevicePtr dev = OpenUnit();
  ASSERT_TRUE(dev);
  const DevStatus s = ReadSector(*dev, kBadSector);
  EXPECT_GT(s, 0);
  EXPECT_NE(s, kDriveNotReady);
  // Asked once before the reset, and again after the retry that followed it.
  ASSERT_EQ(watch.resetsAtAsk.size(), 2u);
  EXPECT_EQ(watch.resetsAtAsk[0], 0);
  EXPECT_EQ(watch.resetsAtAsk[1], 1);
  EXPECT_EQ(dev->progress.resetRequested, 0);
  // Without the answer nothing resets the unit.
  watch = {};
  watch.firstAnswer = kActionRetry;
  dev->badRun.length = 0;
  ReadSector(*dev, kBadSector);
  EXPECT_EQ(watch.resets, 0);
}

TEST_F(UnitResetTest, AUnitThatDoesNotComeBackIsNotReadyUntilAResetSucceeds) {
  test::DevicePtr dev = OpenUnit(kEmptyCommandBlock);
  ASSERT_TRUE(dev);
  watch.firstAnswer = kActionIgnore;
  dev->progress.resetRequested = 1;
  EXPECT_EQ(ReadSector(*dev, 0), kDriveNotReady);
  EXPECT_EQ(watch.resets, 1);
  EXPECT_EQ(dev->progress.resetRequested, 1);
  EXPECT_NE(std::u16string(dev->reportText).find(u"LBA: 0"), std::u16string::npos);
  EXPECT_EQ(ReadSector(*dev, 0), kDriveNotReady);
  EXPECT_EQ(watch.resets, 2);
}

}  // namespace
}  // namespace zova

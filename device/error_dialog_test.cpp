#include "device/error_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/conv_buffers.h"
#include "device/error_questions.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

using test::DevicePtr;

constexpr uint32_t kSs = 512;
constexpr int64_t kBadSectors[] = {5, 7};
constexpr uint8_t kBadCrc = 0x10;
constexpr uint16_t kKeyR = 0x1300;
constexpr uint16_t kKeyA = 0x1E00;
constexpr uint16_t kKeySpaceBar = 0x3900;

// A BIOS disk of 100 zero sectors whose bad sectors always fail, under the
// headless screen.
class ErrorDialogTest : public UiTest {
 protected:
  ErrorDialogTest() {
    ConvBuffersCreate();
    Machine& machine = m.machine();
    machine.setInterruptService(0x13, [this, &machine](RealModeRegs& r) {
      r.setCarry(false);
      r.setAh(0);
      const uint32_t dap = LinearOf(r.ds, r.si());
      const int64_t lba = machine.memory().read32(dap + 8);
      const uint16_t count = machine.memory().read16(dap + 2);
      for (int64_t bad : kBadSectors) {
        if (bad >= lba && bad < lba + count) {
          if (count == 1 && lba == kBadSectors[0]) ++triesOfBad;
          r.setCarry(true);
          r.setAh(kBadCrc);
        }
      }
    });
    DeviceDescriptor d;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = 0x80;
    d.isPhysicalDevice = 1;
    d.geometry.bytesPerSector = kSs;
    d.geometry.totalSectors = 100;
    dev.reset(DevOpen(d));
  }
  ~ErrorDialogTest() override {
    dev.reset();
    ConvBuffersFree();
  }

  // Reads sectors 0 to 9 with the keys waiting for the dialog.
  DevStatus ReadWithKeys(std::initializer_list<std::pair<uint16_t, uint16_t>> keys, DevIoFlags flags = 0) {
    for (const auto& [key, ch] : keys) PostKey(key, ch);
    std::vector<uint8_t> buf(10 * kSs);
    return DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, flags, 0);
  }
  int KeysLeft() {
    int n = 0;
    for (int i = 0; i < EventQueueCount(); ++i)
      if (EventQueueSlot(i)->kind == kEventKeyDown) ++n;
    return n;
  }

  DevicePtr dev;
  int triesOfBad = 0;  // single-sector reads of the first bad sector
};

TEST_F(ErrorDialogTest, IgnoreAndRetry) {
  ASSERT_TRUE(dev);
  // Ignore (the default button) once for each bad sector.
  EXPECT_EQ(ReadWithKeys({{kKeyEnter, 0}, {kKeyEnter, 0}}), kBadCrc);
  EXPECT_EQ(KeysLeft(), 0);
  EXPECT_NE(dev->errorDialog, nullptr);
  EXPECT_EQ(dev->dialogShown, 0);  // closed with its request
  const int ignored = triesOfBad;
  // Retry first: the failing sector is tried once more before Ignore.
  triesOfBad = 0;
  dev->badRun.length = 0;
  EXPECT_EQ(ReadWithKeys({{kKeyR, 'r'}, {kKeyEnter, 0}, {kKeyEnter, 0}}), kBadCrc);
  EXPECT_EQ(KeysLeft(), 0);
  EXPECT_EQ(triesOfBad, ignored + 1);
  // The report names the sector and the error.
  const std::u16string report(dev->reportText);
  EXPECT_NE(report.find(u"LBA: 7"), std::u16string::npos);
  EXPECT_NE(report.find(u"Bad CRC"), std::u16string::npos);
}

TEST_F(ErrorDialogTest, IgnoreAllLastsUntilTheOperationEnds) {
  ASSERT_TRUE(dev);
  struct Context {
    ErrorDialogTest* test;
    DevStatus status;
  } context{this, kDevOk};
  // Tab moves from Ignore to Ignore all; Space presses it when it comes up.
  // The second bad sector is not asked about.
  PostKey(kKeyTab);
  PostKey(kKeySpaceBar, ' ');
  EventPost(KeyEvent(kKeySpaceBar, ' ', kEventKeyUp));
  DevRunGuarded(
      *dev,
      [](DeviceObject& device, void* c) -> int32_t {
        std::vector<uint8_t> buf(10 * kSs);
        static_cast<Context*>(c)->status =
            DevReadWriteSectors(device, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, 0, 0);
        return 1;
      },
      &context);
  EXPECT_EQ(context.status, kBadCrc);
  EXPECT_EQ(KeysLeft(), 0);
  // Outside the operation the question is on again.
  EXPECT_EQ(DevGetIgnoreAll(*dev), 0u);
  dev->badRun.length = 0;
  EXPECT_EQ(ReadWithKeys({{kKeyEnter, 0}, {kKeyEnter, 0}}), kBadCrc);
  EXPECT_EQ(KeysLeft(), 0);
}

TEST_F(ErrorDialogTest, AbortEndsTheTransferWithTheUserAbortStatus) {
  ASSERT_TRUE(dev);
  EXPECT_EQ(ReadWithKeys({{kKeyA, 'a'}, {kKeyEnter, 0}}, kIoPollAbort), kDevErrAborted);
  EXPECT_EQ(KeysLeft(), 1);  // the transfer ended at the first question
  // Without an abortable request Abort is no answer: Ignore goes on.
  UiEvent left;
  while (KeysLeft() > 0) UiGetEvent(left, false);
  dev->badRun.length = 0;
  EXPECT_EQ(ReadWithKeys({{kKeyA, 'a'}, {kKeyEnter, 0}, {kKeyEnter, 0}}), kBadCrc);
  EXPECT_EQ(KeysLeft(), 0);
}

TEST_F(ErrorDialogTest, NoDialogWhenTheQuestionsAreOff) {
  ASSERT_TRUE(dev);
  dev->descriptor.ioParams.queryIoErrorsCfg = 0;
  dev->descriptor.ioParams.queryIoErrors = 0;
  PostKey(kKeyEnter);
  EXPECT_EQ(ReadWithKeys({}), kBadCrc);
  EXPECT_EQ(KeysLeft(), 1);
  EXPECT_EQ(dev->errorDialog, nullptr);
  EXPECT_NE(std::u16string(dev->reportText).find(u"Bad CRC"), std::u16string::npos);
}

}  // namespace
}  // namespace zova

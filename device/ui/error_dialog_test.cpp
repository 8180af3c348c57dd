#include "device/ui/error_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/error_questions.h"
#include "device/run_guarded.h"
#include "device/ui/faulty_disk_test_support.h"

namespace zova {
namespace {

constexpr uint32_t kSs = test::kFaultySectorSize;
constexpr uint8_t kBadCrc = test::kFaultyBadCrc;
constexpr uint16_t kKeyR = 0x1300;
constexpr uint16_t kKeyA = 0x1E00;
constexpr uint16_t kKeySpaceBar = 0x3900;

using ErrorDialogTest = test::FaultyDiskTest;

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
    DevStatus status;
  } context{kDevOk};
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
            DevReadWriteSectors(device, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, kIoNone, 0);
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

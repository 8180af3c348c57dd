#include "recovery/ui/recover_dialog.h"

#include <gtest/gtest.h>

#include "recovery/recovery_front.h"
#include "recovery/recovery_test_support.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr uint16_t kKeyCtrlS = 0x1F04;
constexpr uint16_t kMsgInvalidInput = 1470;
constexpr uint16_t kMsgNoFilesToRecover = 1686;
constexpr uint16_t kMsgSkipCheckQuestion = 1695;

const void* AnyText(uint32_t, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return "Text";
}

// A run over a single 10-byte file: its count is its size, nothing is
// walked.
class RecoverDialogTest : public DialogRunTest {
 protected:
  RecoverDialogTest() {
    SetMessageTextCallback(AnyText);
    o.sourceSet = 1;
    o.selection = 0x01;
    o.present = 0x0F;
    o.sourceEntry.attributes = 0x20;
    o.sourceEntry.size = 10;
    o.calcInAdvance = 1;
    run.options = &o;
  }
  ~RecoverDialogTest() override { SetMessageTextCallback(nullptr); }

  RecoveryOptions o;
  RecoveryRun run;
  test::ScriptedAsker asker;
};

TEST_F(RecoverDialogTest, RecoverTakesTheChoicesAndCtrlSSkipsTheCheck) {
  std::u16string destination = u"U:\\out";
  PostKey(kKeyCtrlS, 0x13);
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_EQ(asker.Count(kMsgSkipCheckQuestion), 1);
  EXPECT_EQ(o.skipDestinationCheck, 1);
  EXPECT_EQ(destination, u"U:\\out");
  EXPECT_EQ(o.selection & 0x0F, 0x01u);
  EXPECT_EQ(run.precount.files, 1) << "a single file counts itself";
  EXPECT_EQ(run.precount.totalBytes, 10);
}

TEST_F(RecoverDialogTest, NoCategoryKeepsTheDialogOpen) {
  std::u16string destination = u"U:\\";
  o.sourceEntry.attributes = 0x10;  // a folder with no category chosen
  o.directoryWalk = 1;
  o.selection = 0;
  PostKey(kKeyEnter);
  PostKey(kKeyEsc);
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_EQ(asker.Count(kMsgNoFilesToRecover), 1);
}

TEST_F(RecoverDialogTest, ASizeRangeWhoseMaximumIsBelowItsMinimumIsRefused) {
  std::u16string destination = u"U:\\";
  o.sourceEntry.attributes = 0x10;
  o.directoryWalk = 1;
  o.sizeFilterOn = 1;
  o.minSize = 100;
  o.maxSize = 50;
  run.precount.valid = 1;  // counted already
  run.precount.files = 1;
  PostKey(kKeyEnter);
  PostKey(kKeyEsc);  // the dialog came back
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogCancel);
  EXPECT_EQ(asker.Count(kMsgInvalidInput), 1);
  Drain();
  o.maxSize = 0;  // no upper bound
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoverDialogRun(run, destination), kRecoverDialogRecover);
  EXPECT_EQ(o.sizeFilterOn, 1);
  EXPECT_EQ(o.minSize, 100);
  EXPECT_EQ(asker.Count(kMsgInvalidInput), 1);
}

}  // namespace
}  // namespace zova

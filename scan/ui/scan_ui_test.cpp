/*
 * Drives the installed asker through real dialogs. Each key is posted before the question is
 * asked, since the call returns only once the box is closed, and Drain separates one question from
 * the next.
 */
#include "scan/ui/scan_ui.h"

#include <gtest/gtest.h>

#include "base/msgtext.h"
#include "scan/scan_hooks.h"
#include "scan/scan_state.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

// Sets the UTF-8 flag because the text is a narrow string, and leaves the other flag bits alone.
const void* AnyText(uint32_t, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return "Text";
}

class ScanUiTest : public DialogRunTest {
 protected:
  ScanUiTest() {
    SetMessageTextCallback(AnyText);
    InstallScanUi();
  }
  ~ScanUiTest() override {
    RemoveScanUi();
    SetMessageTextCallback(nullptr);
  }
};

// The word carries the preset in and the answer out: Enter adds kNewScanStart, and
// kNewScanClearResults only if the box is checked.
TEST_F(ScanUiTest, StartNewScanQuestion) {
  uint32_t word = kNewScanClearPreset;
  PostKey(kKeyEnter);
  EXPECT_TRUE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, kNewScanClearPreset | kNewScanStart | kNewScanClearResults);
  Drain();

  word = 0;  // the box preset unchecked stays so
  PostKey(kKeyEnter);
  EXPECT_TRUE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, kNewScanStart);
  Drain();

  word = 0;
  PostKey(kKeyEsc);
  EXPECT_FALSE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(word, 0u);
}

TEST_F(ScanUiTest, CalculationOptionsBox) {
  ScanAsker* asker = ScanAskerInstalled();
  ASSERT_NE(asker, nullptr);
  uint32_t checked = 1;
  PostKey(kKeyEnter);
  // Offers mask 5, bits 0 and 2, with bit 0 preset; Enter must return the preset unchanged.
  EXPECT_TRUE(asker->CalcOptions(nullptr, 1 | 4, checked));
  EXPECT_EQ(checked, 1u);
  Drain();
  PostKey(kKeyEsc);
  EXPECT_FALSE(asker->CalcOptions(nullptr, 1 | 4, checked));
}

TEST_F(ScanUiTest, ScanLogQuestions) {
  ScanAsker* asker = ScanAskerInstalled();
  bool keep = true;
  PostKey(kKeyEnter);
  EXPECT_TRUE(asker->AutoSaveContinue(nullptr, keep));
  EXPECT_TRUE(keep);  // the box preset checked stays so
  Drain();
  PostKey(kKeyEsc);
  EXPECT_FALSE(asker->AutoSaveContinue(nullptr, keep));
  Drain();
  PostKey(kKeyEnter);
  EXPECT_EQ(asker->SaveLog(nullptr, true), ScanAsker::SaveAnswer::kYes);
  Drain();
  PostKey(kKeyEsc);
  EXPECT_EQ(asker->SaveLog(nullptr, true), ScanAsker::SaveAnswer::kCancel);
}

// The fixture's destructor removes the asker a second time, which just stores null again.
TEST_F(ScanUiTest, RemovedUiAsksNothing) {
  RemoveScanUi();
  uint32_t word = 0;
  EXPECT_FALSE(AskStartNewScan(nullptr, &word));
  EXPECT_EQ(ScanAskerInstalled(), nullptr);
}

}  // namespace
}  // namespace zova

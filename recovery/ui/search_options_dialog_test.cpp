#include "recovery/ui/search_options_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "base/strings.h"
#include "recovery/recovery_options.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

std::u16string Masks(const RecoveryOptions& o) { return std::u16string(o.nameMasks); }

class SearchOptionsDialogTest : public DialogRunTest {};

// The text item edits the caller's mask buffer through the record.
TEST_F(SearchOptionsDialogTest, OkKeepsTheGivenChoices) {
  RecoveryOptions o;
  WStrLCopy(o.nameMasks, u"*.TXT", kRecoveryNameMaskUnits - 1);
  o.nameFilter = o.nameMasks;
  o.listOnPanel = 1;
  PostKey(kKeyEnter);
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"*.TXT");
  EXPECT_EQ(o.nameFilter, o.nameMasks);
  EXPECT_TRUE(o.listOnPanel);
}

TEST_F(SearchOptionsDialogTest, CancelChangesNothing) {
  RecoveryOptions o;
  WStrLCopy(o.nameMasks, u"A*", kRecoveryNameMaskUnits - 1);
  PostKey(kKeyEsc);
  EXPECT_FALSE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"A*");
  EXPECT_EQ(o.nameFilter, nullptr);
}

TEST_F(SearchOptionsDialogTest, TypedMasksReachTheOptions) {
  RecoveryOptions o;
  WStrLCopy(o.nameMasks, u"*.*;", kRecoveryNameMaskUnits - 1);
  for (int i = 0; i < 4; ++i) PostKey(kKeyTab);  // from OK past Cancel and two choices to the masks
  PostText("deep*");
  PostKey(kKeyEnter);
  ASSERT_TRUE(RecoverOptionsDialogRun(nullptr, TextPtr("Search"), o));
  EXPECT_EQ(Masks(o), u"deep*") << "the focused line is replaced by typing";
}

}  // namespace
}  // namespace zova

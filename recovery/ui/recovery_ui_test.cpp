#include "recovery/ui/recovery_ui.h"

#include <gtest/gtest.h>

#include "recovery/recovery_asker.h"
#include "recovery/recovery_messages.h"
#include "recovery/ui/event_handler_dialog.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyEnd = 0x4F00;

// Every message has a text (the language table is the shell's).
const void* AnyText(uint32_t, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return "Text";
}

class RecoveryUiTest : public DialogRunTest {
 protected:
  RecoveryUiTest() {
    SetMessageTextCallback(AnyText);
    InstallRecoveryUi();
  }
  ~RecoveryUiTest() override {
    RemoveRecoveryUi();
    SetMessageTextCallback(nullptr);
  }
};

TEST_F(RecoveryUiTest, AChoiceBoxEndsWithALineOrGoesToTheActions) {
  const uint16_t lines[] = {kMsgRetry, kMsgSkip, kMsgSkipAll};
  RecoveryChoiceBox box;
  box.message = kMsgErrorOpening;
  box.detail = u"dir\\file";
  box.lines = lines;
  box.count = 3;
  box.enabled = 0x7;
  box.chosen = 1;
  box.actionButton = true;
  PostKey(0x0300, '2');  // the number of the third line
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoveryChoose(box), RecoveryBoxEnd::kOk);
  EXPECT_EQ(box.chosen, 2);
  Drain();
  PostKey(kKeyEsc);
  EXPECT_EQ(RecoveryChoose(box), RecoveryBoxEnd::kOther);
}

TEST_F(RecoveryUiTest, TheRenameDialogEditsTheProposedName) {
  char16_t name[260] = u"a(1).txt";
  PostKey(kKeyEnd);
  for (int i = 0; i < 4; ++i) PostKey(kKeyBackspace);
  PostText(".bin");
  PostKey(kKeyEnter);
  EXPECT_TRUE(RecoveryRenameDialog(kMsgRenameFile, u"a.txt", name, 260));
  EXPECT_EQ(std::u16string(name), u"a(1).bin");
  Drain();
  PostKey(kKeyEsc);
  EXPECT_FALSE(RecoveryRenameDialog(kMsgRenameFile, u"a.txt", name, 260));
}

TEST_F(RecoveryUiTest, TheEventHandlerChangesThePolicyOnlyWithOk) {
  RecoveryEventPolicy policy;
  RecoveryEventPolicyReset(policy);
  for (int k = 0; k < 3; ++k) PostKey(kKeyTab);
  PostKey(kKeyDown);  // "Fail to open file:" becomes Skip
  PostKey(kKeyEsc);
  EventHandlerDialogRun(nullptr, policy);
  EXPECT_EQ(policy[kPolicyOpenError], -1);
  EXPECT_EQ(policy[kPolicyFirstEvent], kPolicyEventUnset);
  Drain();
  for (int k = 0; k < 3; ++k) PostKey(kKeyTab);  // past OK, Cancel and the tab bar
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  EventHandlerDialogRun(nullptr, policy);
  EXPECT_EQ(policy[kPolicyOpenError], 1);
  EXPECT_EQ(policy[kPolicyFirstEvent], -1);  // Request written as -1
  EXPECT_EQ(policy[kPolicyDirRenameLimit], kDefaultRenameLimit);
}

}  // namespace
}  // namespace zova

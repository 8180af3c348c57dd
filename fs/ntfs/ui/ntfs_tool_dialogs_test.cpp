// The tools' boxes run headless with queued keys: the name dialog gives back
// what was typed, the questions their answers.
#include "fs/ntfs/ui/ntfs_tool_dialogs.h"

#include <gtest/gtest.h>

#include "ui/dialog_test_support.h"

namespace zova {
namespace {

class NtfsToolDialogsTest : public DialogRunTest {
 protected:
  NtfsToolQuestionsUi questions;
};

TEST_F(NtfsToolDialogsTest, TheNameDialogGivesBackTheNameTyped) {
  NtfsNameRequest request{1786, 1789, 1790, u"T:\\SOURCE.BIN", u"\\docs", u""};
  PostText("copy.bin");
  PostKey(kKeyEnter);
  EXPECT_TRUE(questions.NameDialog(request));
  EXPECT_EQ(request.name, u"copy.bin");
  Drain();
  NtfsNameRequest cancelled{1809, 1808, 1790, u"", u"\\", u"kept"};
  PostText("other");
  PostKey(kKeyEsc);
  EXPECT_FALSE(questions.NameDialog(cancelled));
  EXPECT_EQ(cancelled.name, u"kept");
}

TEST_F(NtfsToolDialogsTest, QuestionsAnswerYesOrOk) {
  const struct {
    uint16_t key;
    bool okCancel;
    bool answer;
  } cases[] = {{kKeyEnter, false, true}, {kKeyEsc, false, false}, {kKeyEnter, true, true}, {kKeyEsc, true, false}};
  for (const auto& c : cases) {
    PostKey(c.key);
    EXPECT_EQ(questions.Ask(NtfsToolText{1822, 2, 0x8005, u"a line"}, c.okCancel), c.answer);
    Drain();
  }
}

}  // namespace
}  // namespace zova

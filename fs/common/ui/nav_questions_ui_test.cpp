// The "Goto Inode Entry" box run headless: it names the volume's inode
// range, gives back the number typed, and nothing when cancelled.
#include "fs/common/ui/nav_questions_ui.h"

#include <gtest/gtest.h>

#include <map>

#include "base/msgtext.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

// The map is static, so the returned text outlives the call. Ids other than these two give null,
// and the flag marks the text as UTF-8.
const void* Lookup(uint32_t id, uint16_t* flags) {
  static const std::map<uint32_t, const char*> texts = {{2113, "Goto Inode Entry"}, {2114, "Inode [1..%l]"}};
  const auto it = texts.find(id);
  if (it == texts.end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

class ExtNavQuestionsTest : public DialogRunTest {
 protected:
  ExtNavQuestionsTest() { SetMessageTextCallback(Lookup); }
  ~ExtNavQuestionsTest() override { SetMessageTextCallback(nullptr); }
  ExtBtrfsNavQuestionsUi questions;
};

TEST_F(ExtNavQuestionsTest, AsksForAnInodeOfTheVolume) {
  bool shown = false;
  // Runs while the box is open: it reads the screen once, unhooks itself and queues the Enter that
  // closes the box.
  app.onIdle = [&](View*) {
    const std::vector<std::string> rows = Screen();
    shown = FindRow(rows, "Goto Inode Entry") >= 0 && FindRow(rows, "Inode [1..2048]") >= 0;
    app.onIdle = nullptr;
    PostKey(kKeyEnter);
  };
  // Queued beforehand, because InodeNumber returns only once the box has closed.
  PostText("12");
  int64_t value = 0;
  ASSERT_TRUE(questions.InodeNumber(nullptr, 2113, 2114, 2048, value));
  EXPECT_TRUE(shown);
  EXPECT_EQ(value, 12);

  PostKey(kKeyEsc);
  // A value other than the 12 typed before shows that cancelling leaves the caller's variable
  // alone.
  value = 7;
  EXPECT_FALSE(questions.InodeNumber(nullptr, 2113, 2114, 2048, value));
  EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace zova

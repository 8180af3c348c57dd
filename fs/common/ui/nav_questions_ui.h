#pragma once
// The box through which the ext and Btrfs record navigation asks for an
// inode number.
#include "fs/common/nav_questions.h"

namespace zova {

class ExtBtrfsNavQuestionsUi : public ExtBtrfsNavQuestions {
 public:
  bool InodeNumber(View* owner, TextArg title, TextArg prompt, int64_t shownLast, int64_t& value) override;
};

}  // namespace zova

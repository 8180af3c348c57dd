#pragma once
// What the ext and Btrfs record navigation asks the user: the number of an
// inode to go to. The UI installs its box; without it nothing is asked.
#include <cstdint>

#include "base/msgtext.h"

namespace zova {

class View;

class ExtBtrfsNavQuestions {
 public:
  virtual ~ExtBtrfsNavQuestions() = default;
  // A number starting at value, in a box of the title and prompt; the
  // prompt's argument is shownLast (0 where there is no bound to show).
  virtual bool InodeNumber(View* owner, TextArg title, TextArg prompt, int64_t shownLast, int64_t& value);
};
ExtBtrfsNavQuestions& ExtBtrfsNavAsk();
void SetExtBtrfsNavQuestions(ExtBtrfsNavQuestions* questions);

}  // namespace zova

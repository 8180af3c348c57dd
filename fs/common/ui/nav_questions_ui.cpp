/*
 * Passes the inode question straight to the general record number box and returns its answer and
 * value as they come.
 */
#include "fs/common/ui/nav_questions_ui.h"

#include "volume/ui/record_number_box.h"

namespace zova {

bool ExtBtrfsNavQuestionsUi::InodeNumber(View* owner, TextArg title, TextArg prompt, int64_t shownLast,
                                         int64_t& value) {
  return AskRecordNumber(owner, title, prompt, shownLast, value);
}

}  // namespace zova

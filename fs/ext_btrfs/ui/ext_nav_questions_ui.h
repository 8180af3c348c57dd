#pragma once
// The box through which the ext record navigation asks for an inode number.
#include "fs/ext_btrfs/ext_nav.h"

namespace zova {

class ExtNavQuestionsUi : public ExtNavQuestions {
 public:
  bool InodeNumber(void* owner, int64_t count, int64_t& value) override;
};

}  // namespace zova

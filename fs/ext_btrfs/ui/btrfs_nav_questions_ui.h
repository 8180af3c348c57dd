#pragma once
// The box through which the Btrfs record navigation asks for an inode.
#include "fs/ext_btrfs/btrfs_nav.h"

namespace zova {

class BtrfsNavQuestionsUi : public BtrfsNavQuestions {
 public:
  bool FileRecordNumber(void* owner, uint64_t& value) override;
};

}  // namespace zova

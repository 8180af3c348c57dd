#include "fs/ext_btrfs/ui/btrfs_nav_questions_ui.h"

#include <algorithm>

#include "volume/ui/record_number_box.h"

namespace zova {
namespace {

constexpr uint16_t kMsgFileRecordPrompt = 2111;  // "File record [0..%l]:"
constexpr uint16_t kMsgGotoFileRecord = 2112;

}  // namespace

bool BtrfsNavQuestionsUi::FileRecordNumber(void* owner, uint64_t& value) {
  // Inode numbers have no upper bound to show.
  int64_t number = int64_t(std::min<uint64_t>(value, INT64_MAX));
  if (!AskRecordNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, 0, number)) return false;
  value = uint64_t(number);
  return true;
}

}  // namespace zova

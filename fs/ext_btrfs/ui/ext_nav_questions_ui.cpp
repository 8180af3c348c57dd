#include "fs/ext_btrfs/ui/ext_nav_questions_ui.h"

#include "volume/ui/record_number_box.h"

namespace zova {
namespace {

constexpr uint16_t kMsgGotoInode = 2113;    // "Goto Inode Entry"
constexpr uint16_t kMsgInodePrompt = 2114;  // "Inode [1..%l]"

}  // namespace

bool ExtNavQuestionsUi::InodeNumber(void* owner, int64_t count, int64_t& value) {
  return AskRecordNumber(owner, kMsgGotoInode, kMsgInodePrompt, count, value);
}

}  // namespace zova

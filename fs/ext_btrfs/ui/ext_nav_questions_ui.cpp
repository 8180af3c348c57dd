#include "fs/ext_btrfs/ui/ext_nav_questions_ui.h"

#include <algorithm>

#include "base/format.h"
#include "ui/input_box.h"

namespace zova {
namespace {

constexpr uint16_t kMsgGotoInode = 2113;    // "Goto Inode Entry"
constexpr uint16_t kMsgInodePrompt = 2114;  // "Inode [1..%l]"

}  // namespace

bool ExtNavQuestionsUi::InodeNumber(void* owner, int64_t count, int64_t& value) {
  ArgRecord args;
  args.i32(int32_t(std::min<int64_t>(count, INT32_MAX)));
  uint64_t number = uint64_t(std::max<int64_t>(value, 0));
  if (!InputNumberDialog(static_cast<View*>(owner), kMsgGotoInode, kMsgInodePrompt, &number, args)) return false;
  value = int64_t(std::min<uint64_t>(number, INT64_MAX));
  return true;
}

}  // namespace zova

#include "volume/ui/record_number_box.h"

#include <algorithm>

#include "base/format.h"
#include "ui/input_box.h"

namespace zova {

bool AskRecordNumber(void* owner, TextArg title, TextArg prompt, int64_t shownLast, int64_t& value) {
  ArgRecord args;
  args.i32(int32_t(std::clamp<int64_t>(shownLast, 0, INT32_MAX)));
  uint64_t number = uint64_t(std::max<int64_t>(value, 0));
  if (!InputNumberDialog(static_cast<View*>(owner), title, prompt, &number, args)) return false;
  value = int64_t(std::min<uint64_t>(number, INT64_MAX));
  return true;
}

}  // namespace zova

#pragma once
// A list of texts (message ids or pointers) as the list controls take one:
// the list mark first, a null last.
#include <cstdint>
#include <vector>

#include "base/msgtext.h"

namespace zova {

class TextIdList {
 public:
  explicit TextIdList(const std::vector<TextArg>& ids) {
    slots_.push_back(reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)));
    for (TextArg id : ids) slots_.push_back(reinterpret_cast<const void*>(id));
    slots_.push_back(nullptr);
  }
  TextArg Arg() const { return TextPtr(slots_.data()); }

 private:
  std::vector<const void*> slots_;
};

}  // namespace zova

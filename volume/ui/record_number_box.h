#pragma once
// The box in which the file systems' record navigation asks for a record
// or inode number.
#include <cstdint>

#include "base/msgtext.h"

namespace zova {

// A number starting at value; the prompt's argument is shownLast (0 where
// there is no bound to show). False for Cancel.
bool AskRecordNumber(void* owner, TextArg title, TextArg prompt, int64_t shownLast, int64_t& value);

}  // namespace zova

#pragma once
// The messages of dump files: each names the file on a line of its own.
#include <cstdint>

#include "base/message_ids.h"
#include "base/msgtext.h"

namespace zova {

// A notice with a Close button.
void DumpNotice(TextArg message, const char16_t* path, int64_t sector = -1);
// Yes/No; true for Yes.
bool DumpAskYes(TextArg message, TextArg reason, const char16_t* path);

}  // namespace zova

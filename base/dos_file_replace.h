#pragma once
// A file's contents replaced whole, for logs that a crash must never leave
// half written (host/file_replace.h): the names are UTF-16 DOS paths in one
// folder, resolved here on the program's thread; the replacement's Write
// and Commit may then run on another.
#include <string>
#include <vector>

#include "host/file_replace.h"

namespace zova {

// False when DOS would not let the program change one of the names (or one
// does not convert to the code page).
bool PrepareFileReplaceWide(const char16_t* target, const std::vector<std::u16string>& temporaries,
                            const char16_t* backup, FileReplace& out);

}  // namespace zova

#pragma once
// The name of a file the recovery saves (report, file list, sector list):
// the "..." beside its line and the save-file dialog behind it. Whether an
// existing file is replaced is asked when the file is created.
#include <cstdint>

#include "base/msgtext.h"
#include "ui/item_dialog.h"

namespace zova {

constexpr int32_t kListPathUnits = 259;

// The line of the file's path (a char16_t* of kListPathUnits units).
ItemRecord ListFilePathLine(TextArg label);
// The "..." button of an item dialog at item index `index`: it ends the
// run with ListFileBrowseCommand(index), and the caller shows the dialog
// again after ListFileChoose.
ItemRecord ListFileBrowseButton(int32_t index);
constexpr int32_t ListFileBrowseCommand(int32_t index) { return kItemCommandBase + index; }
// The save-file dialog on path (units without the NUL); false for Cancel.
bool ListFileChoose(char16_t* path, int32_t units, TextArg title);

}  // namespace zova

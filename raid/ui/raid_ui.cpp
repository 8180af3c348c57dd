#include "raid/ui/raid_ui.h"

#include "base/message_ids.h"
#include "raid/range_dump.h"
#include "ui/folder_dialog.h"

namespace zova {
namespace {

// The folder of a range dump; the dialog leaves it with its separator.
bool ChooseDumpFolder(TextArg title, char16_t* folder, int) {
  return SelectDirectoryDialog(nullptr, folder, title, kMsgSelectPrompt, 0);
}

}  // namespace

void InstallRaidUi() { SetDumpFolderHook(ChooseDumpFolder); }

}  // namespace zova

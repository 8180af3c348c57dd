#include "recovery/ui/list_file_name.h"

#include "ui/file_dialog.h"

namespace zova {
namespace {

constexpr char kListMask[] = "*.txt";

}  // namespace

ItemRecord ListFileBrowseButton(int32_t index) {
  ItemRecord r;
  r.text = kItemContinuesRow;
  r.type = kItemButton;
  r.texts = TextPtr("...");
  r.command = uint16_t(ListFileBrowseCommand(index));
  return r;
}

bool ListFileChoose(char16_t* path, int32_t units, TextArg title) {
  return FileDialog(nullptr, path, kListMask, title, kFileDlgSave | kFileDlgNoOverwriteQuestion, units);
}

}  // namespace zova

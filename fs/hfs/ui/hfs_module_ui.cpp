#include "fs/hfs/ui/hfs_module_ui.h"

#include <vector>

#include "base/message_ids.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/params_boxes.h"
#include "volume/ui/params_dialog_items.h"

namespace zova {
namespace {

// "Size/Blocks Num:" and eight "Block/Count:" rows of one fork.
void ForkItems(std::vector<ItemRecord>& items, const char* page) {
  items.push_back(ParamsPage(page));
  items.push_back(ParamsNumber(TextPtr("Size/Blocks Num:"), "%I", sizeof(int64_t)));
  items.push_back(ParamsNumber(kItemContinuesRow, "%u", sizeof(uint32_t)));
  for (int i = 0; i < kHfsForkExtentCount; ++i) {
    items.push_back(ParamsNumber(TextPtr("Block/Count:"), "%u", sizeof(uint32_t)));
    items.push_back(ParamsNumber(kItemContinuesRow, "%u", sizeof(uint32_t)));
  }
}

void PutFork(ItemDialogRecord& r, const HfsForkDialogData& f) {
  r.Put(f.logicalSize);
  r.Put(f.totalBlocks);
  for (const auto& e : f.extents) {
    r.Put(e[0]);
    r.Put(e[1]);
  }
}

void GetFork(ItemDialogRecord& r, HfsForkDialogData& f) {
  r.Get(f.logicalSize);
  r.Get(f.totalBlocks);
  for (auto& e : f.extents) {
    r.Get(e[0]);
    r.Get(e[1]);
  }
}

HfsParamsQuestionsUi g_questions;

}  // namespace

bool HfsParamsQuestionsUi::HfsDialog(View* owner, HfsParamsDialogData& d) {
  const ParamsDialogTitle title("HFS - ");
  std::vector<ItemRecord> items = {
      title.Header(),
      ParamsPage("HFS Main Params"),
      ParamsNumber(TextPtr("Start Offset:"), "%I", sizeof d.startOffset),
      ParamsNumber(TextPtr("Blocks Number:"), "%I", sizeof d.blockCount),
      ParamsNumber(TextPtr("Block Size:"), "%l", sizeof d.blockSize),
      ParamsNumber(TextPtr("FS Version:"), "%l", sizeof d.version),
  };
  ForkItems(items, "Extents File");
  ForkItems(items, "Catalog File");
  ItemDialogRecord r;
  r.Put(d.startOffset);
  r.Put(d.blockCount);
  r.Put(d.blockSize);
  r.Put(d.version);
  PutFork(r, d.extents);
  PutFork(r, d.catalog);
  if (ItemDialogRun(owner, items.data(), int32_t(items.size()), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.startOffset);
  r.Get(d.blockCount);
  r.Get(d.blockSize);
  r.Get(d.version);
  GetFork(r, d.extents);
  GetFork(r, d.catalog);
  return true;
}

bool HfsModuleUi::EditParamsDialog(View* owner, bool showDialog, DeviceObject& device, HfsParams* r, ParamsEdit& edit) {
  return r && HfsParamsEdit(owner, showDialog, device, *this, *r, edit);
}

std::unique_ptr<FsModule> MakeHfsModuleUi() {
  SetHfsParamsQuestions(&g_questions);
  InstallParamsCheckUi();
  return std::make_unique<HfsModuleUi>();
}

}  // namespace zova

// The "ExtFS - Open Volume" and "Btrfs - Open Volume" dialogs.
#include <iterator>
#include <vector>

#include "base/message_ids.h"
#include "fs/common/ui/nav_questions_ui.h"
#include "fs/common/ui/params_questions_ui.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/params_boxes.h"
#include "volume/ui/params_dialog_items.h"

namespace zova {
namespace {

// Each chunk takes five values, so the rows are spread over pages: the full 21 rows make five
// pages, the last with a single chunk.
constexpr int kRowsPerPage = 5;

}  // namespace

// The dialog sees only a flat record of values, so three sequences must agree: the items that take
// a value, the Put calls and the Get calls. A new field goes into all three at the same place;
// otherwise every value after it lands in the wrong field.
bool ParamsQuestionsUi::ExtDialog(View* owner, ExtParamsDialogData& d) {
  const ParamsDialogTitle title("ExtFS - ");
  ItemRecord items[] = {
      title.Header(),
      ParamsPage("Main Params"),
      ParamsNumber(TextPtr("Start Offset:"), "%I", sizeof d.startOffset),
      ParamsNumber(TextPtr("Blocks Number:"), "%I", sizeof d.blockCount),
      ParamsNumber(TextPtr("Block Size:"), "%l", sizeof d.blockSize),
      ParamsNumber(TextPtr("Blocks per Group:"), "%l", sizeof d.blocksPerGroup),
      ParamsNumber(TextPtr("Inodes per Group:"), "%l", sizeof d.inodesPerGroup),
      ParamsNumber(TextPtr("Inodes Number:"), "%l", sizeof d.inodeCount),
      ParamsPage("More Params"),
      ParamsNumber(TextPtr("Inode Size:"), "%l", sizeof d.inodeSize),
      ParamsCheckBox("64-bit\0"),
      ParamsNumber(TextPtr("Group Descriptor Size:"), "%l", sizeof d.descriptorSize),
      ParamsNumber(TextPtr("Group Descriptor Block:"), "%l", sizeof d.descriptorTableBlock),
      ParamsNumber(TextPtr("Groups per Flex:"), "%l", sizeof d.groupsPerFlex),
      ParamsCheckBox("meta_bg\0"),
      ParamsNumber(TextPtr("First Meta BGroup:"), "%l", sizeof d.firstMetaGroup),
  };
  ItemDialogRecord r;
  r.Put(d.startOffset);
  r.Put(d.blockCount);
  r.Put(d.blockSize);
  r.Put(d.blocksPerGroup);
  r.Put(d.inodesPerGroup);
  r.Put(d.inodeCount);
  r.Put(d.inodeSize);
  // The check boxes travel as whole 32-bit fields in their place among the numbers.
  r.Put(d.is64Bit);
  r.Put(d.descriptorSize);
  r.Put(d.descriptorTableBlock);
  r.Put(d.groupsPerFlex);
  r.Put(d.metaBg);
  r.Put(d.firstMetaGroup);
  // Leaving before the first Get keeps the caller's data untouched on any answer but OK, even if
  // values were edited in the dialog.
  if (ItemDialogRun(owner, items, int32_t(std::size(items)), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.startOffset);
  r.Get(d.blockCount);
  r.Get(d.blockSize);
  r.Get(d.blocksPerGroup);
  r.Get(d.inodesPerGroup);
  r.Get(d.inodeCount);
  r.Get(d.inodeSize);
  r.Get(d.is64Bit);
  r.Get(d.descriptorSize);
  r.Get(d.descriptorTableBlock);
  r.Get(d.groupsPerFlex);
  r.Get(d.metaBg);
  r.Get(d.firstMetaGroup);
  return true;
}

// Works like ExtDialog, but the items are in a vector because the number of chunk pages depends on
// rowCount. Items and values of a chunk are added in the same loop pass, which keeps them in step.
bool ParamsQuestionsUi::BtrfsDialog(View* owner, BtrfsParamsDialogData& d) {
  const ParamsDialogTitle title("Btrfs - ");
  // An item with kItemContinuesRow has no label of its own; the label before it names both values,
  // as in "Node, Leaf Size". It still takes its own value in the record.
  std::vector<ItemRecord> items = {
      title.Header(),
      ParamsPage("Main Params"),
      ParamsNumber(TextPtr("Node, Leaf Size"), "%l", sizeof d.nodeSize),
      ParamsNumber(kItemContinuesRow, "%l", sizeof d.leafSize),
      ParamsNumber(TextPtr("Stripe Size"), "%l", sizeof d.stripeSize),
      ParamsSpacer(),
      ParamsNumber(TextPtr("Chunk Tree Addr 0x, Level"), "%IX", sizeof d.chunkTree),
      ParamsNumber(kItemContinuesRow, "%l", sizeof d.chunkLevel),
      ParamsNumber(TextPtr("Root Tree Addr 0x, Level"), "%IX", sizeof d.rootTree),
      ParamsNumber(kItemContinuesRow, "%l", sizeof d.rootLevel),
      ParamsNumber(TextPtr("FS Tree Addr 0x, Level"), "%IX", sizeof d.fsTree),
      ParamsNumber(kItemContinuesRow, "%l", sizeof d.fsLevel),
      ParamsNumber(TextPtr("Total Size"), "%I", sizeof d.totalSize),
      ParamsNumber(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      ParamsUnits(),
  };
  ItemDialogRecord r;
  r.Put(d.nodeSize);
  r.Put(d.leafSize);
  r.Put(d.stripeSize);
  r.Put(d.chunkTree);
  r.Put(d.chunkLevel);
  r.Put(d.rootTree);
  r.Put(d.rootLevel);
  r.Put(d.fsTree);
  r.Put(d.fsLevel);
  r.Put(d.totalSize);
  r.Put(d.startOffset);
  // The value of the ParamsUnits item, last of the main page, so it has to precede the chunk
  // values.
  r.Put(d.startUnit);
  // The second bound keeps a rowCount above 21 from running past the array; with 0 rows no chunk
  // page is added.
  for (int i = 0; i < d.rowCount && i < kBtrfsDialogChunkRows; ++i) {
    // Opens a page before rows 0, 5, 10 and so on: 7 rows give one page with rows 0 to 4 and one
    // with 5 and 6.
    if (i % kRowsPerPage == 0) items.push_back(ParamsPage("Sys Chunks"));
    BtrfsChunkRowData& row = d.rows[i];
    items.push_back(ParamsNumber(TextPtr("Chunk Addr, Size 0x"), "%IX", sizeof row.logical));
    items.push_back(ParamsNumber(kItemContinuesRow, "%IX", sizeof row.length));
    items.push_back(ParamsNumber(TextPtr("Chunk Type 0x"), "%IX", sizeof row.type));
    items.push_back(ParamsSpacer());
    items.push_back(ParamsNumber(TextPtr("Chunk Offset1, Offset2"), "%IX", sizeof row.copy1));
    items.push_back(ParamsNumber(kItemContinuesRow, "%IX", sizeof row.copy2));
    r.Put(row.logical);
    r.Put(row.length);
    r.Put(row.type);
    r.Put(row.copy1);
    r.Put(row.copy2);
  }
  // The item pointer is taken only now that the vector is complete, since an earlier push_back
  // could have moved its storage.
  if (ItemDialogRun(owner, items.data(), int32_t(items.size()), r.data(), r.size()) != kCmdOk) return false;
  r.Get(d.nodeSize);
  r.Get(d.leafSize);
  r.Get(d.stripeSize);
  r.Get(d.chunkTree);
  r.Get(d.chunkLevel);
  r.Get(d.rootTree);
  r.Get(d.rootLevel);
  r.Get(d.fsTree);
  r.Get(d.fsLevel);
  r.Get(d.totalSize);
  r.Get(d.startOffset);
  r.Get(d.startUnit);
  // Needs the same bounds as the loop that put the rows. The row count is not part of the record,
  // so the dialog cannot change it.
  for (int i = 0; i < d.rowCount && i < kBtrfsDialogChunkRows; ++i) {
    BtrfsChunkRowData& row = d.rows[i];
    r.Get(row.logical);
    r.Get(row.length);
    r.Get(row.type);
    r.Get(row.copy1);
    r.Get(row.copy2);
  }
  return true;
}

// The setters are given plain pointers, so the objects are static and stay valid after this
// returns. The boxes of the general parameters check are installed here as well, so one call at
// start-up covers all three.
void ExtBtrfsUiInstall() {
  static ParamsQuestionsUi questions;
  SetParamsQuestions(&questions);
  InstallParamsCheckUi();
  static ExtBtrfsNavQuestionsUi nav;
  SetExtBtrfsNavQuestions(&nav);
}

}  // namespace zova

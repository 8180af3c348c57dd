// The "ExtFS - Open Volume" and "Btrfs - Open Volume" dialogs.
#include <iterator>
#include <vector>

#include "base/message_ids.h"
#include "fs/ext_btrfs/ui/nav_questions_ui.h"
#include "fs/ext_btrfs/ui/params_questions_ui.h"
#include "ui/item_dialog.h"
#include "ui/item_dialog_record.h"
#include "volume/ui/params_boxes.h"

namespace zova {
namespace {

constexpr int kTitleUnits = 127;
constexpr int kRowsPerPage = 5;

// The dialog's header: the file system's prefix and "Open Volume".
struct Title {
  // The prefix takes n units and the message gets the rest, so both fit the buffer with its
  // terminator: "ExtFS - " uses 8 of the 127 and leaves 119.
  explicit Title(const char* prefix) {
    const int n = TextCopyWide(text, TextPtr(prefix), kTitleUnits);
    TextCopyWide(text + n, kMsgOpenVolume, kTitleUnits - n);
  }
  // The record points into text and owns no copy, so the Title must outlive the dialog run. Both
  // dialogs keep it in a local that lasts until they return.
  ItemRecord Header() const {
    ItemRecord r;
    r.type = kItemHeader;
    r.text = TextPtr(text);
    r.textWide = true;
    r.flags = kDlgDefaultFlags;
    return r;
  }
  char16_t text[kTitleUnits + 1];
};

ItemRecord Page(const char* text) {
  ItemRecord r;
  r.type = kItemPage;
  r.text = TextPtr(text);
  return r;
}

// A number field has no type constant: the address of its format string goes into type, so the
// format has to stay valid while the dialog runs, as a literal does. dataSize must equal the size
// of the value that is Put for this item.
ItemRecord Number(TextArg label, const char* format, int32_t dataSize) {
  ItemRecord r;
  r.text = label;
  r.type = reinterpret_cast<intptr_t>(format);
  r.dataSize = dataSize;
  return r;
}

ItemRecord Check(const char* caption) {
  ItemRecord r;
  r.type = kItemCluster;
  r.text = kItemNoLabel;
  r.texts = TextPtr(caption);
  r.entryCount = 1;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

ItemRecord Spacer() {
  ItemRecord r;
  r.type = kItemSpacer;
  return r;
}

// The order of the strings carries the meaning: 0 is LBA and 1 is bytes, matching
// kParamsStartInBlocks and kParamsStartInBytes. The item continues the row of the one before it,
// which is Start Offset.
ItemRecord Units() {
  ItemRecord r;
  r.text = kItemContinuesRow;
  r.type = kItemComboSimple;
  r.dataSize = sizeof(uint32_t);
  r.texts = TextPtr("LBA\0bytes\0");
  return r;
}

}  // namespace

bool ParamsQuestionsUi::ExtDialog(View* owner, ExtParamsDialogData& d) {
  const Title title("ExtFS - ");
  ItemRecord items[] = {
      title.Header(),
      Page("Main Params"),
      Number(TextPtr("Start Offset:"), "%I", sizeof d.startOffset),
      Number(TextPtr("Blocks Number:"), "%I", sizeof d.blockCount),
      Number(TextPtr("Block Size:"), "%l", sizeof d.blockSize),
      Number(TextPtr("Blocks per Group:"), "%l", sizeof d.blocksPerGroup),
      Number(TextPtr("Inodes per Group:"), "%l", sizeof d.inodesPerGroup),
      Number(TextPtr("Inodes Number:"), "%l", sizeof d.inodeCount),
      Page("More Params"),
      Number(TextPtr("Inode Size:"), "%l", sizeof d.inodeSize),
      Check("64-bit\0"),
      Number(TextPtr("Group Descriptor Size:"), "%l", sizeof d.descriptorSize),
      Number(TextPtr("Group Descriptor Block:"), "%l", sizeof d.descriptorTableBlock),
      Number(TextPtr("Groups per Flex:"), "%l", sizeof d.groupsPerFlex),
      Check("meta_bg\0"),
      Number(TextPtr("First Meta BGroup:"), "%l", sizeof d.firstMetaGroup),
  };
  // The values go in by item order; the header and the pages hold no data and have no Put. A field
  // added to the dialog needs its item, its Put and its Get at the same place in all three lists,
  // or the values after it shift. The sizes here add up to 60 bytes: two of 8 and eleven of 4.
  ItemDialogRecord r;
  r.Put(d.startOffset);
  r.Put(d.blockCount);
  r.Put(d.blockSize);
  r.Put(d.blocksPerGroup);
  r.Put(d.inodesPerGroup);
  r.Put(d.inodeCount);
  r.Put(d.inodeSize);
  r.Put(d.is64Bit);
  r.Put(d.descriptorSize);
  r.Put(d.descriptorTableBlock);
  r.Put(d.groupsPerFlex);
  r.Put(d.metaBg);
  r.Put(d.firstMetaGroup);
  // Any other answer returns before the first Get, so d keeps the values the caller passed.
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

bool ParamsQuestionsUi::BtrfsDialog(View* owner, BtrfsParamsDialogData& d) {
  const Title title("Btrfs - ");
  std::vector<ItemRecord> items = {
      title.Header(),
      Page("Main Params"),
      Number(TextPtr("Node, Leaf Size"), "%l", sizeof d.nodeSize),
      Number(kItemContinuesRow, "%l", sizeof d.leafSize),
      Number(TextPtr("Stripe Size"), "%l", sizeof d.stripeSize),
      Spacer(),
      Number(TextPtr("Chunk Tree Addr 0x, Level"), "%IX", sizeof d.chunkTree),
      Number(kItemContinuesRow, "%l", sizeof d.chunkLevel),
      Number(TextPtr("Root Tree Addr 0x, Level"), "%IX", sizeof d.rootTree),
      Number(kItemContinuesRow, "%l", sizeof d.rootLevel),
      Number(TextPtr("FS Tree Addr 0x, Level"), "%IX", sizeof d.fsTree),
      Number(kItemContinuesRow, "%l", sizeof d.fsLevel),
      Number(TextPtr("Total Size"), "%I", sizeof d.totalSize),
      Number(TextPtr("Start Offset"), "%I", sizeof d.startOffset),
      Units(),
  };
  // The fixed part is 68 bytes and each chunk row adds 40, so 6 rows make 308. Spacers, like
  // pages, take no bytes.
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
  r.Put(d.startUnit);
  for (int i = 0; i < d.rowCount && i < kBtrfsDialogChunkRows; ++i) {
    // A new page starts at rows 0, 5, 10 and so on: 6 rows give two pages, the second with one
    // row, and the full 21 rows give five.
    if (i % kRowsPerPage == 0) items.push_back(Page("Sys Chunks"));
    BtrfsChunkRowData& row = d.rows[i];
    items.push_back(Number(TextPtr("Chunk Addr, Size 0x"), "%IX", sizeof row.logical));
    items.push_back(Number(kItemContinuesRow, "%IX", sizeof row.length));
    items.push_back(Number(TextPtr("Chunk Type 0x"), "%IX", sizeof row.type));
    items.push_back(Spacer());
    items.push_back(Number(TextPtr("Chunk Offset1, Offset2"), "%IX", sizeof row.copy1));
    items.push_back(Number(kItemContinuesRow, "%IX", sizeof row.copy2));
    r.Put(row.logical);
    r.Put(row.length);
    r.Put(row.type);
    r.Put(row.copy1);
    r.Put(row.copy2);
  }
  // The address of the items is taken only after the last push_back, since a growing vector moves
  // its elements.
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
  // The bounds repeat those of the Put loop. No item edits rowCount, so the same rows are read
  // back.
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

void ExtBtrfsUiInstall() {
  // The engine is handed pointers, so both question objects are static and outlive this call.
  // Calling it again, as the two module makers do, installs the same objects.
  static ParamsQuestionsUi questions;
  SetParamsQuestions(&questions);
  InstallParamsCheckUi();
  static ExtBtrfsNavQuestionsUi nav;
  SetExtBtrfsNavQuestions(&nav);
}

}  // namespace zova

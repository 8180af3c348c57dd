// The "FAT Tables Use Settings" dialog: the test results of each FAT copy,
// the choice of the copy to use (or none) and the bad-sector check.
#include <string>

#include "base/format.h"
#include "base/message_ids.h"
#include "fs/fat/ui/fat_questions_ui.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

constexpr int kRowBytes = 255;
// A mask naming no item of the check box: all disabled.
constexpr uint32_t kNoItemEnabled = 0x80000000;

int32_t Percent(uint64_t part, uint64_t total) {
  if (total == 0) return 100;
  return int32_t((part * 100 + total / 2) / total);
}

std::string TextOf(TextArg id) {
  char buffer[kRowBytes + 1];
  const void* t = TextGetAs(id, buffer, kRowBytes, false, false);
  return t ? static_cast<const char*>(t) : "";
}

// "FAT%l: %l-%l: %l%% OK; %l%% OK, %l%% bad, %l%% empty, %l%% unknown"
std::string TableRow(uint32_t table, const FatTableTestStats& s, uint32_t tableBytes) {
  const uint32_t run = s.bestRunEnd - s.bestRunStart;
  const uint64_t known = uint64_t(s.goodBytes) + s.badBytes + s.emptyBytes;
  const uint64_t unknown = tableBytes > known ? tableBytes - known : 0;
  ArgRecord args;
  args.i32(int32_t(table + 1)).i32(int32_t(s.bestRunStart)).i32(int32_t(s.bestRunEnd));
  args.i32(run ? Percent(run - std::min(run, s.badInBestRun), run) : 0);
  args.i32(Percent(s.goodBytes, tableBytes)).i32(Percent(s.badBytes, tableBytes));
  args.i32(Percent(s.emptyBytes, tableBytes)).i32(Percent(unknown, tableBytes));
  char row[kRowBytes + 1];
  FormatNarrow(row, TextOf(kMsgTableRow).c_str(), args, kRowBytes);
  return row;
}

}  // namespace

bool FatQuestionsUi::TablesDialog(View* owner, FatTablesChoice& c) {
  ArgRecord size;
  size.i32(int32_t(c.tableBytes));
  // The rows as one multi-string: each ends with a NUL, an empty one ends them.
  std::string rows;
  for (uint32_t t = 0; t < c.tableCount; ++t) rows += TableRow(t, c.stats[t], c.tableBytes) + '\0';
  rows += TextOf(kMsgNoTables) + '\0';
  ItemRecord items[4];
  items[0].type = kItemHeader;
  items[0].text = kMsgFatTablesDialogTitle;
  items[0].flags = kDlgDefaultFlags;
  items[0].index = 2;  // the focus on the choice of the copy
  items[1].text = kMsgTableSize;
  items[1].args = &size;
  items[2].text = kItemNoLabel;
  items[2].type = kItemCluster;
  items[2].texts = TextPtr(rows.c_str());
  items[2].dataSize = sizeof(uint32_t);
  items[3].text = kItemNoLabel;
  items[3].type = kItemCluster;
  items[3].texts = kMsgCheck;
  items[3].entryCount = 1;
  items[3].flags = kItemFlagCheckBoxes;
  items[3].dataSize = sizeof(uint32_t);
  if (!c.checkEnabled) items[3].enabledMask = kNoItemEnabled;
  uint32_t record[2] = {c.selected, c.check ? 1u : 0u};
  if (ItemDialogRun(owner, items, 4, record, sizeof record) != kCmdOk) return false;
  c.selected = record[0];
  c.check = record[1] & 1;
  return true;
}

}  // namespace zova

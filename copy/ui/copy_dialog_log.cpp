#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/strings.h"
#include "copy/copy_export.h"
#include "copy/copy_resolve.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "ui/control_wrappers.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kErrorLine = 0x20002 | kDlgArgumentWide;
constexpr int kRowUnits = 63;

struct LogExport {
  uint16_t command;
  const char* title;
  const char16_t* name;
  CopyExportFormat format;
};
constexpr LogExport kExports[] = {
    {kCmdCopyExportMap, "Export log to ddrescue mapfile...", u"mapfile", CopyExportFormat::kMapfile},
    {kCmdCopyExportSorted, "Export to new sorted log...", u"cranges.log", CopyExportFormat::kSortedLog},
    {kCmdCopyExportBad, "Export bad and skipped ranges from log...", u"cranges.txt", CopyExportFormat::kBadRanges},
};

void RowText(char16_t* out, int64_t bytes, int64_t unit) {
  ArgRecord args;
  args.u64(uint64_t(unit > 1 ? FloorDiv(bytes, unit) : bytes)).u64(uint64_t(bytes));
  FormatWide(out, "%~I (%IV)", args, kRowUnits);
}

}  // namespace

void CopyLogStatisticsShow(View* owner, CopyParams& p) {
  const int64_t unit = p.srcinsectors && p.srcdev ? p.srcdev->blockSize : 1;
  const int64_t bytes[4] = {p.srcsize, p.logranges.copiedTotal, p.logranges.errorTotal,
                            p.srcsize - p.logranges.copiedTotal - p.logranges.errorTotal};
  const char* labels[4] = {"Source size:", "Successfully read:", "Read errors:", "Left:"};
  char16_t rows[4][kRowUnits + 1];
  ItemRecord items[5];
  items[0].type = kItemHeader;
  items[0].text = TextPtr("Log Statistics");
  items[0].flags = kDlgOk;
  for (int i = 0; i < 4; ++i) {
    RowText(rows[i], bytes[i], unit);
    items[i + 1].type = kItemStaticText;
    items[i + 1].text = TextPtr(labels[i]);
    items[i + 1].texts = TextPtr(rows[i]);
    items[i + 1].flags = kItemFlagCheckBoxes;
    items[i + 1].width = 40;
  }
  ItemDialogRunEx(owner, kDlgOk, items, 5, nullptr, 0);
}

void CopySectorsDialog::Menu() {
  zova::Menu* menu = MenuNew();
  MenuAddItem(menu, TextPtr("&Load..."), int16_t(kCmdCopyParamsLoad));
  MenuAddItem(menu, TextPtr("&Save..."), int16_t(kCmdCopyParamsSave));
  MenuAddItem(menu, TextPtr("Log statistics..."), int16_t(kCmdCopyLogStatistics));
  for (const LogExport& e : kExports) MenuAddItem(menu, TextPtr(e.title), int16_t(e.command));
  Point at;
  ControlBottomLeft(this, nullptr, at);
  const int16_t chosen = PopupMenuRunAt(this, at, menu);
  MenuFree(menu);
  if (chosen > 0) OnCommand(uint16_t(chosen));
}

void CopySectorsDialog::LogStatistics() {
  if (!CopyDialogValidateSource() || !CopyDialogUseLog(false)) return;
  CopyLogStatisticsShow(this, *record);
}

void CopySectorsDialog::Export(uint16_t command) {
  CopyParams& p = *record;
  const LogExport* e = &kExports[0];
  for (const LogExport& x : kExports)
    if (x.command == command) e = &x;
  if (!CopyDialogValidateSource()) return;
  char16_t source[kCopyTextUnits] = {};
  if (!CopySourceRangeText(p, source, kCopyTextUnits - 1)) {
    MsgBoxId(this, TextPtr("Make sure the source is properly selected"), kDlgOk | 0x2);
    ShowPage(kCopyPageSides);
    return;
  }
  if (!p.copylog[0]) {
    ShowPage(kCopyPageParameters);
    MsgBoxIdArg(this, TextPtr("Could not open"), TextPtr("Log File:"), 0x20002);
    return;
  }
  char16_t path[kCopyPathUnits] = {};
  WStrLCopy(path, e->name, kCopyPathUnits - 1);
  for (;;) {
    if (!FileDialogRun(this, path, "*.*", TextPtr(e->title), kFileDlgSave)) return;
    const int handle = DosCreateWide(path, 0);
    if (handle < 0) {
      MsgBoxIdArg(this, TextPtr("Could not create"), TextPtr(path), kErrorLine);
      continue;
    }
    if (!CopyLogLoad(this, p, false)) {
      DosCloseHandle(uint16_t(handle));
      continue;
    }
    std::unique_ptr<CopyProgress> progress = CopyProgressOpen(this, 0);
    const CopyExportSource from{p.srcofs, p.srcsize, p.srcdev ? p.srcdev->blockSize : 0, p.logunit};
    const bool ok = CopyLogExportWrite(e->format, from, p.logranges, p.logsummary,
                                       [handle](std::string_view t) {
                                         uint32_t n = 0;
                                         return DosWriteHandle(uint16_t(handle), t.data(), uint32_t(t.size()), &n) &&
                                                n == t.size();
                                       },
                                       progress.get());
    progress.reset();
    const bool closed = DosCloseHandle(uint16_t(handle));
    if (ok && closed)
      MsgBoxId(this, TextPtr("Completed"), kDlgOk);
    else
      MsgBoxIdArg(this, TextPtr("Could not write to"), TextPtr(path), kErrorLine);
    return;
  }
}

}  // namespace zova

/*
 * Runs the log commands of the copy dialog: a popup menu, a statistics box and three exports that
 * share one routine. The menu only picks a command number and hands it to OnCommand. Statistics
 * and exports both work on the dialog's record and validate the source before they touch the log.
 * An export then names and creates its file, loads the log into the record, writes the ranges
 * through a callback on the open handle and reports the result.
 */
#include <algorithm>
#include <vector>

#include "base/dos_file.h"
#include "base/default_dir.h"
#include "base/dos_wide.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/utf.h"
#include "copy/copy_export.h"
#include "copy/copy_resolve.h"
#include "copy/ui/copy_dialog.h"
#include "copy/ui/copy_ui.h"
#include "ui/control_wrappers.h"
#include "ui/item_dialog.h"
#include "ui/menu.h"
#include "ui/menu_view.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kErrorLine = 0x20002 | kDlgArgumentWide;
constexpr int kRowUnits = 63;

// Ties a menu command to its title, the file name it proposes and the format it writes. Menu and
// Export both read this table, so a new row gives a menu line and its handling together.
struct LogExport {
  uint16_t command;
  const char* title;
  const char* name;
  CopyExportFormat format;
};
// In the order of the dialog's menu.
constexpr LogExport kExports[] = {
    {kCmdCopyExportSorted, "Export to new sorted log...", "cranges.log", CopyExportFormat::kSortedLog},
    {kCmdCopyExportBad, "Export bad and skipped ranges from log...", "cranges.txt", CopyExportFormat::kBadRanges},
    {kCmdCopyExportMap, "Export log to ddrescue mapfile...", "mapfile", CopyExportFormat::kMapfile},
};

constexpr int32_t kExportTextColumns = 40;

// The export's own dialog: what is exported from which log, and the new file
// under the export's name, which the dialog creates (asking before it
// replaces one). Each label has a row of its own, so that the longest
// export's name leaves its values room on an 80-column screen. False after
// Cancel; handle -1 when no file was named.
bool ExportDialog(View* owner, const LogExport& e, const char16_t* source, const char16_t* log, char16_t* path,
                  int& handle) {
  ItemRecord items[5];
  items[0].type = kItemHeader;
  items[0].flags = 0xc01 | kDlgLabelsOwnRow;
  items[1].type = kItemLabel;
  items[1].text = TextPtr("Make sure the source is properly selected");
  const char* labels[2] = {"Source", "Log File:"};
  const char16_t* values[2] = {source, log};
  for (int i = 0; i < 2; ++i) {
    ItemRecord& row = items[2 + i];
    row.type = kItemStaticText;
    row.text = TextPtr(labels[i]);
    row.texts = TextPtr(values[i]);
    row.flags = kItemFlagCheckBoxes;
    row.width = kExportTextColumns;
  }
  // The dialog edits path in place through name and leaves the created file's handle in this
  // record. The length limit of kCopyPathUnits - 1 keeps a unit for the terminating zero, so path
  // must hold kCopyPathUnits.
  ItemRecord& file = items[4];
  file.type = kItemCreateFile;
  file.text = TextPtr(e.title);
  file.dataSize = sizeof(char16_t*);
  file.maxLength = kCopyPathUnits - 1;
  file.texts = TextPtr("*.*");
  char16_t* name = path;
  if (ItemDialogRunEx(owner, items[0].flags, items, 5, &name, sizeof name) != kCmdOk) return false;
  handle = file.fileHandle;
  return true;
}

// An export is proposed beside the log it is made from; a log named without
// a folder leaves it to the default directory.
void ProposeExportPath(const char16_t* log, const char* name, char16_t* path, int units) {
  // Length of the folder part with its separator: "T:\LOGS\copy.log" gives 8, and "mapfile" then
  // makes "T:\LOGS\mapfile". Zero means a bare name.
  const int folder = int(WPathFileName(log) - log);
  if (folder <= 0 || folder >= units) {
    DefaultDirPlace(name, path, units);
    return;
  }
  std::copy(log, log + folder, path);
  // A failed conversion counts as zero units, which leaves just the folder. The terminator can
  // land on path[units], so the caller passes one less than the buffer's size.
  const int n = std::max(Utf8ToWideN(name, path + folder, -1, units - folder), 0);
  path[folder + n] = 0;
}

// Writes the amount in units, then in bytes: 51200 bytes with a unit of 512 give 100 and 51200. A
// unit of 1 or less skips the division, so a block size of zero does no harm. out needs kRowUnits
// + 1 units.
void RowText(char16_t* out, int64_t bytes, int64_t unit) {
  ArgRecord args;
  args.u64(uint64_t(unit > 1 ? FloorDiv(bytes, unit) : bytes)).u64(uint64_t(bytes));
  FormatWide(out, "%~I (%IV)", args, kRowUnits);
}

}  // namespace

void CopyLogStatisticsShow(View* owner, CopyParams& p) {
  const int64_t unit = p.srcinsectors && p.srcdev ? p.srcdev->blockSize : 1;
  // What is left is derived, not stored: of 4194304 bytes with 51200 read and 4096 in error,
  // 4139008 remain.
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
  // A result of zero or less means that nothing was chosen. The menu is already freed here, as the
  // command may open dialogs of its own.
  if (chosen > 0) OnCommand(uint16_t(chosen));
}

void CopySectorsDialog::LogStatistics() {
  // The totals come from the record's logranges, so nothing is shown unless the source is valid
  // and the log could be used.
  if (!CopyDialogValidateSource() || !CopyDialogUseLog(false)) return;
  CopyLogStatisticsShow(this, *record);
}

void CopySectorsDialog::Export(uint16_t command) {
  CopyParams& p = *record;
  // A command that matches no row falls back to the first export.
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
  ProposeExportPath(p.copylog, e->name, path, kCopyPathUnits - 1);
  // Each failure to create the file or load the log returns to the dialog, with path still holding
  // the last name entered. Cancel or a finished write ends the loop.
  for (;;) {
    int handle = -1;
    if (!ExportDialog(this, *e, source, p.copylog, path, handle)) return;
    DefaultDirRemember(path);
    if (handle < 0) {
      MsgBoxIdArg(this, TextPtr("Could not create"), TextPtr(path), kErrorLine);
      continue;
    }
    // Fills the logranges and logsummary written below. The handle is already open by now, so a
    // failure has to close it before the next round creates another.
    if (!CopyLogLoad(this, p, false)) {
      DosCloseHandle(uint16_t(handle));
      continue;
    }
    std::unique_ptr<CopyProgress> progress = CopyProgressOpen(this, 0);
    const CopyExportSource from{p.srcofs, p.srcsize, p.srcdev ? p.srcdev->blockSize : 0, p.logunit};
    const bool ok = CopyLogExportWrite(e->format, from, p.logranges, p.logsummary,
                                       [handle](std::string_view t) {
                                         uint32_t n = 0;
                                         // A write can succeed and still store fewer bytes than
                                         // asked, as on a full disk, so the count is compared too.
                                         return DosWriteHandle(uint16_t(handle), t.data(), uint32_t(t.size()), &n) &&
                                                n == t.size();
                                       },
                                       progress.get());
    progress.reset();
    // Closed whether or not the write succeeded. A failed close also counts as a failed export.
    const bool closed = DosCloseHandle(uint16_t(handle));
    if (ok && closed)
      MsgBoxId(this, TextPtr("Completed"), kDlgOk);
    else
      MsgBoxIdArg(this, TextPtr("Could not write to"), TextPtr(path), kErrorLine);
    return;
  }
}

}  // namespace zova

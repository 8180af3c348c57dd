/*
 * Implements the hooks through which a recovery run shows its dialogs, its summary and its
 * progress window. The dialogs follow one pattern: the caller's values are copied into local
 * buffers, described by item records, and copied back only after the user confirms. RunGuarded is
 * the exception, as it wraps a piece of work in a progress window and lends that window to the run
 * while the work lasts. All calls go to one shared object without fields of its own.
 */
#include "recovery/ui/recovery_front_ui.h"

#include <vector>

#include "base/message_ids.h"
#include "base/strings.h"
#include "device/ui/run_guarded_window.h"
#include "recovery/recovery_actions.h"
#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_run.h"
#include "recovery/ui/list_file_name.h"
#include "recovery/ui/recover_dialog.h"
#include "recovery/ui/recovery_texts.h"
#include "recovery/ui/recovery_ui.h"
#include "recovery/ui/sector_list_dialog.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int32_t kValueWidth = 24;
constexpr uint32_t kWarningKind = 1;
constexpr uint32_t kInformationKind = 4;

// The values index the items array, and kReportBrowse also identifies the browse button and the
// command it ends the dialog with. kReportItems is the array's size, so it has to stay last.
enum ReportItem : int32_t { kReportHeader, kReportPath, kReportBrowse, kReportLog, kReportDigests, kReportItems };

// The data block of the report dialog. Its members stand in the order of the items that use them:
// path line, log boxes, digest boxes.
struct ReportValues {
  char16_t* path = nullptr;
  uint32_t log = 0;      // CSV, directories, actions, error positions
  uint32_t digests = 0;  // CRC-32, MD5, SHA-1, SHA-256
};

// The first flag lands in bit 0: {true, false, true, false} gives 1 + 4 = 5.
uint32_t Bits(std::initializer_list<bool> flags) {
  uint32_t bits = 0, bit = 1;
  for (const bool f : flags) {
    if (f) bits |= bit;
    bit <<= 1;
  }
  return bits;
}

// The group's state is one 32-bit word, matching the log and digests members of ReportValues.
ItemRecord Checks(TextArg texts, int32_t count) {
  ItemRecord r;
  r.text = kItemNoLabel;
  r.type = kItemCluster;
  r.texts = texts;
  r.entryCount = count;
  r.flags = kItemFlagCheckBoxes;
  r.dataSize = sizeof(uint32_t);
  return r;
}

// The context is the address of the caller's std::function, which RunGuarded passes in; it is
// called here, not copied.
int32_t GuardedWork(DeviceObject&, void* context) { return (*static_cast<const std::function<int32_t()>*>(context))(); }

// The progress window's Action... button: the run's action menu, which
// tells whether the run is to stop.
bool ActionMenu(uintptr_t run) { return RecoverAbortConfirm(*reinterpret_cast<RecoveryRun*>(run)); }

class FrontUi : public RecoveryFrontHooks {
 public:
  int32_t RecoverDialog(RecoveryRun& run, std::u16string& destination) override {
    return RecoverDialogRun(run, destination);
  }

  bool ReportParamsDialog(RecoveryReportParams& p) override {
    char16_t path[kListPathUnits + 1] = {};
    WStrLCopy(path, p.path.c_str(), kListPathUnits);
    ReportValues v;
    v.path = path;
    v.log = Bits({p.csv, p.logDirectories, p.logActions, p.errorPositions});
    v.digests = Bits({p.crc32, p.md5, p.sha1, p.sha256});
    // Kept in a local that outlives the loop, because the items hold only a pointer into it. The
    // order of the ids must match the order given to Bits and the masks read back below.
    const std::string log = RecoveryMultiText({kMsgCsvFile, kMsgLogDirectories, kMsgLogActions, kMsgErrorPositions});
    int32_t end = 0;
    // The browse button ends the dialog, so the loop lets the user choose a file and opens it
    // again. The path and the values live outside the loop and carry over, while the items are
    // built anew.
    do {
      ItemRecord items[kReportItems];
      items[kReportHeader].type = kItemHeader;
      items[kReportHeader].text = kMsgReportParams;
      items[kReportHeader].flags = kDlgOk | kDlgCancel;
      items[kReportPath] = ListFilePathLine(kMsgWriteReportTo);
      items[kReportBrowse] = ListFileBrowseButton(kReportBrowse);
      items[kReportLog] = Checks(TextPtr(log.c_str()), 4);
      items[kReportDigests] = Checks(TextPtr("C&RC-32\0&MD5\0&SHA-1\0&SHA-256\0"), 4);
      end = ItemDialogRun(nullptr, items, kReportItems, &v, sizeof v);
      if (end == ListFileBrowseCommand(kReportBrowse)) ListFileChoose(path, kListPathUnits, kMsgReportParams);
    } while (end == ListFileBrowseCommand(kReportBrowse));
    // Any end but OK leaves the caller's parameters untouched.
    if (end != kCmdOk) return false;
    p.path = path;
    p.csv = v.log & 1;
    p.logDirectories = v.log & 2;
    p.logActions = v.log & 4;
    p.errorPositions = v.log & 8;
    p.crc32 = v.digests & 1;
    p.md5 = v.digests & 2;
    p.sha1 = v.digests & 4;
    p.sha256 = v.digests & 8;
    return true;
  }

  bool SectorListDialog(std::u16string& path, SectorListOptions& options) override {
    return SectorListDialogRun(path, options);
  }

  bool SaveListDialog(TextArg title, std::u16string& path) override {
    // One unit more than the copy limit, filled with zeros, so the text stays terminated at full
    // length.
    std::vector<char16_t> buffer(kFilePathMax + 1, 0);
    WStrLCopy(buffer.data(), path.c_str(), kFilePathMax);
    if (!ListFileChoose(buffer.data(), kFilePathMax, title)) return false;
    path = buffer.data();
    return true;
  }

  void SummaryBox(const RecoverySummary& s) override {
    std::vector<ItemRecord> items(1);
    items[0].type = kItemHeader;
    items[0].text = s.status ? s.status : TextArg(kMsgRecovery);
    items[0].flags = kDlgOk | (s.warning ? kWarningKind : kInformationKind);
    // Holds pointers into the strings of s.rows, which the caller keeps alive during the box. The
    // header has no value, so values[i] belongs to items[i + 1].
    std::vector<const char16_t*> values;
    for (const RecoverySummaryRow& row : s.rows) {
      ItemRecord r;
      r.text = row.label ? row.label : kItemBlankLabel;
      r.type = kItemTextWide;
      r.width = kValueWidth;
      r.maxLength = int32_t(row.value.size());
      r.flags = kItemFlagReadOnly;
      r.dataSize = sizeof(char16_t*);
      items.push_back(r);
      values.push_back(row.value.c_str());
    }
    ItemDialogRun(nullptr, items.data(), int32_t(items.size()), values.data(),
                  uint32_t(values.size() * sizeof(char16_t*)));
  }

  int32_t RunGuarded(DeviceObject& device, RecoveryRun& run, const std::function<int32_t()>& work) override {
    Progress* window = ProgressOpen(kMsgRecovery, nullptr);
    // The action button appears only in a run that neither counts nor is in list mode; the others
    // pass no caption. The run's address travels as an integer and ActionMenu casts it back.
    ProgressSetAbortMode(window, ActionMenu, reinterpret_cast<uintptr_t>(&run),
                         run.counting || run.listMode ? TextArg(0) : TextArg(kMsgActionButton), true);
    RecoveryProgressWindow progress(window);
    // The adapter is a local, so the run may use it only until the work returns; the pointer is
    // cleared below before the window closes.
    run.progress = &progress;
    const int32_t result =
        DevRunGuarded(device, GuardedWork, const_cast<std::function<int32_t()>*>(&work), &window, kGuardAttachProgress);
    run.progress = nullptr;
    ProgressClose(window);
    return result;
  }
};

}  // namespace

RecoveryFrontHooks& RecoveryFrontUi() {
  static FrontUi ui;
  return ui;
}

}  // namespace zova

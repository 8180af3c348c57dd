#include "scan/raw/ui/file_types_dialog.h"

#include <algorithm>
#include <string>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/raw/raw_sig_store.h"
#include "scan/raw/ui/signature_editor.h"
#include "scan/raw/ui/test_file_signatures.h"
#include "scan/scan_hooks.h"
#include "scan/scan_request.h"
#include "scan/scan_state.h"
#include "scan/ui/scan_controller_ui.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 78;
constexpr int32_t kHeight = 22;
constexpr uint16_t kHelpContext = 12832;
constexpr int32_t kTypeCells = 48;
constexpr int32_t kFlagsCells = 8;
constexpr int32_t kButtonCells = 13;
constexpr int32_t kButtonRows = 2;
constexpr int32_t kPathUnits = 260;
constexpr uint32_t kErrorBox = kDlgOk | 0x2;
constexpr uint32_t kAnswerRawChanged = 0x08;
constexpr char16_t kDefaultFile[] = u"rawsign.ini";

struct SideButton {
  TextArg text;
  uint16_t command;
};
constexpr SideButton kSideButtons[] = {
    {kMsgTestButton, kCmdRawTypesTest}, {kMsgAddButton, kCmdRawTypeAdd},      {kMsgDeleteButton, kCmdRawTypeDelete},
    {kMsgEditButton, kCmdRawTypeEdit},  {kMsgLoadEllipsis, kCmdRawTypesLoad}, {kMsgSaveEllipsis, kCmdRawTypesSave},
};

int32_t CopyOut(const std::u16string& text, char16_t* buffer, int32_t max) {
  if (!buffer || max <= 0) return 0;
  const int32_t n = std::min(int32_t(text.size()), max - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

}  // namespace

FileTypesList::FileTypesList(View* owner, const Rect& bounds, FileTypesRows& r)
    : ListView(owner, bounds, kListVBar | kListMarkClick), rows(r) {}

void FileTypesList::Setup() {
  ListView::Setup();
  ListColumn type;
  type.width = kTypeCells;
  type.title = TextPtr("Type");
  type.leftAligned = 1;
  ListSetColumn(this, 0, type, false);
  ListColumn flags;
  flags.id = 1;
  flags.width = kFlagsCells;
  flags.title = TextPtr("Flags");
  flags.leftAligned = 1;
  ListSetColumn(this, 1, flags, false);
  ListSetItemCount(this, rows.Count());
}

int32_t FileTypesList::GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) {
  return CopyOut(column == 0 ? rows.TypeText(item, std::min(max - 1, kTypeCells)) : rows.FlagsText(item), buffer, max);
}

void FileTypesList::SetItemMark(int32_t item, int mode) {
  const int32_t header = rows.HeaderAbove(item);
  const int32_t editor = rows.SetMark(item, MarkChange(std::clamp(mode, 0, int(MarkChange::kToggle))));
  if (editor >= 0) {
    ViewPostCommandToOwner(this, kCmdRawTypeEditRow, uintptr_t(editor));
    return;
  }
  ListRedrawItems(this, std::max(header, 0), rows.Count());
}

int32_t FileTypesList::GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) {
  if (max <= 0) return 0;
  const RowMark m = rows.Mark(item);
  buffer[0] = m == RowMark::kOn ? '+' : m == RowMark::kPartly ? '~' : ' ';
  return 1;
}

uint32_t FileTypesList::GetItemState(int32_t item) { return rows.Mark(item) == RowMark::kOn ? kItemMarked : 0; }

bool FileTypesList::ItemActivated(bool, bool, bool) {
  ViewPostCommandToOwner(this, kCmdRawTypeEdit, 0);
  return true;
}

FileTypesDialog::FileTypesDialog() : Dialog(MakeRect(0, 0, kWidth, kHeight), kMsgFileTypesTitle, 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  helpId = kHelpContext;
  const int32_t w = kWidth - 2, h = kHeight - 2;
  const int32_t right = w - 3 - kButtonCells;
  list = static_cast<FileTypesList*>(
      DialogInsertControl(this, new FileTypesList(this, MakeRect(3, 1, right - 2, h - 3), rows)));
  int32_t y = 1;
  for (const SideButton& b : kSideButtons) {
    DlgAddButton(this, MakeRect(right, y, right + kButtonCells, y + kButtonRows), b.text, 0, b.command);
    y += kButtonRows;
  }
  DlgAddButtonDefault(this, MakeRect(right, h - 4, right + kButtonCells, h - 4 + kButtonRows), kMsgOk, kCmdOk);
  DlgAddButton(this, MakeRect(right, h - 2, right + kButtonCells, h), kMsgCancel, 0, kCmdCancel);
}

void FileTypesDialog::BindData(void* record, uint32_t size) {
  Dialog::BindData(record, size);
  working.table = RawTypeTable();
  working.table.typeCount = kRawFirstType;
  working.list = RawTypeList();
  working.list.table = &working.table;
  if (source) RawTypeListPrepare(working.list, *source, false, true);
  ListSetItemCount(list, rows.Count());
}

void FileTypesDialog::EndModal(uint16_t command) {
  if (command == kCmdOk && source && RawTypeListNeedsRescan(*source, working.list)) {
    if (!AskStartNewScan(this, flags)) return;
    if (flags) *flags |= kAnswerRawChanged;
  }
  confirmed = command == kCmdOk;
  Dialog::EndModal(command);
}

void FileTypesDialog::Unbind() {
  if (confirmed && source) RawTypeListPrepare(*source, working.list, true, true);
  source = nullptr;
  flags = nullptr;
  Dialog::Unbind();
}

void FileTypesDialog::RowsChanged(int32_t focus) {
  ListSetItemCount(list, rows.Count());
  if (focus >= 0 && focus < rows.Count()) ListSetFocused(list, focus, true);
  ListRedrawItems(list, 0, rows.Count());
}

void FileTypesDialog::Delete() {
  const int32_t row = list->focused;
  if (row < 0 || row >= rows.Count()) return;
  const DeleteOutcome done = rows.Delete(row, [this](int32_t type) {
    const std::string& name = working.table.types[size_t(type)].name;
    return MsgBoxIdArg(this, kMsgRemoveFoundResults, TextPtr(name.c_str()), kDlgYes | kDlgNo) == kCmdYes;
  });
  if (done != DeleteOutcome::kNothing && done != DeleteOutcome::kCancelled)
    RowsChanged(std::min(row, rows.Count() - 1));
}

void FileTypesDialog::Load() {
  char16_t path[kPathUnits] = {};
  if (!FileDialogRun(this, path, "*.ini;*.log", kMsgLoadSignatures, 0)) return;
  RawTypeSet base;
  base.table.typeCount = kRawFirstType;
  if (source) RawTypeListPrepare(base.list, *source, false, true);
  if (!RawSignaturesLoad(working.list, base.list, path)) {
    MsgBoxIdArg(this, kMsgErrorReadingFile, TextPtr(path), kErrorBox | kDlgArgumentWide);
    return;
  }
  RowsChanged(0);
}

void FileTypesDialog::Save() {
  char16_t path[kPathUnits] = {};
  std::copy(std::begin(kDefaultFile), std::end(kDefaultFile), path);
  if (!FileDialogRun(this, path, "*.ini", kMsgSaveSignatures, kFileDlgSave)) return;
  switch (RawSignaturesSave(working.list, path)) {
    case RawSigSaveResult::kCreateFailed:
      MsgBoxIdArg(this, kMsgCouldNotCreate, TextPtr(path), kErrorBox | kDlgArgumentWide);
      break;
    case RawSigSaveResult::kWriteFailed:
      MsgBoxIdArg(this, kMsgCouldNotWriteTo, TextPtr(path), kErrorBox | kDlgArgumentWide);
      break;
    case RawSigSaveResult::kSaved:
      break;
  }
}

void FileTypesDialog::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    switch (event.code()) {
      case kCmdRawTypeDelete:
        UiEventClear(event, this);
        Delete();
        return;
      case kCmdRawTypesLoad:
        UiEventClear(event, this);
        Load();
        return;
      case kCmdRawTypesSave:
        UiEventClear(event, this);
        Save();
        return;
      case kCmdRawTypeAdd:
        UiEventClear(event, this);
        SignatureEditor(*this, -1, list->focused);
        return;
      case kCmdRawTypeEdit:
        UiEventClear(event, this);
        SignatureEditor(*this, list->focused, -1);
        return;
      case kCmdRawTypeEditRow: {
        const auto row = int32_t(event.info());
        UiEventClear(event, this);
        SignatureEditor(*this, row, -1);
        return;
      }
      case kCmdRawTypesTest:
        UiEventClear(event, this);
        TestFileSignatures(this, working.list);
        return;
      default:
        break;
    }
  }
  Dialog::OnEvent(event);
}

bool FileTypesDialogRun(View* owner, RawTypeList& typeList, uint32_t* flags) {
  auto* dialog = new FileTypesDialog();
  dialog->source = &typeList;
  dialog->flags = flags;
  const int32_t result = DialogExecute(owner, dialog, nullptr, 0);
  const bool confirmed = dialog->confirmed && result == kCmdOk;
  delete dialog;
  return confirmed;
}

bool SelectRawSignatureSet(View* owner, DeviceScanState& state, std::unique_ptr<RawTypeSet>& set, uint32_t* flags) {
  const bool made = !set;
  if (made) {
    set = std::make_unique<RawTypeSet>();
    set->table.typeCount = kRawFirstType;
    RawTypeListPrepare(set->list, RawSearchOf(state).list, false, true);
  }
  if (FileTypesDialogRun(owner, set->list, flags)) return true;
  if (made) set.reset();
  return false;
}

void InstallRawSignatureUi() {
  SetRawSignatureSelector([](View* owner, DeviceScanState& state, FullScanRequest& request, uint32_t& answer) {
    std::unique_ptr<ScanParamBlock>& slot = request.paramBlocks[size_t(kScanKindRaw)];
    auto* block = dynamic_cast<RawTypesBlock*>(slot.get());
    std::unique_ptr<RawTypeSet> set = block ? std::move(block->set) : nullptr;
    uint32_t word = 0;
    const bool chosen = SelectRawSignatureSet(owner, state, set, &word);
    if (set) {
      if (!block) {
        slot = std::make_unique<RawTypesBlock>();
        block = static_cast<RawTypesBlock*>(slot.get());
      }
      block->set = std::move(set);
    }
    answer = word;
    return chosen;
  });
}

}  // namespace zova

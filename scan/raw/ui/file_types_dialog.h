#pragma once
// The "File Types & Signatures" dialog: the raw file types in their display
// order under their category headers, with check marks for the types the
// raw scan searches, and the buttons that test, add, delete, edit, load and
// save signatures. It works on a private copy of the bound type list and
// copies it back only on OK.
#include <cstdint>
#include <memory>

#include "scan/raw/raw_type_rows.h"
#include "scan/raw/raw_types.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class DeviceScanState;

class FileTypesList : public ListView {
 public:
  FileTypesList(View* owner, const Rect& bounds, FileTypesRows& rows);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  void SetItemMark(int32_t item, int mode) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  uint32_t GetItemState(int32_t item) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;

  FileTypesRows& rows;
};

class FileTypesDialog : public Dialog {
 public:
  FileTypesDialog();

  void OnEvent(UiEvent& event) override;
  void EndModal(uint16_t command) override;
  void BindData(void* record, uint32_t size) override;
  void Unbind() override;

  // Redraws the list after the rows changed; focuses the row when given.
  void RowsChanged(int32_t focus);

  RawTypeList* source = nullptr;
  uint32_t* flags = nullptr;  // the caller's new-scan answer word
  RawTypeSet working;
  FileTypesRows rows{working.list};
  FileTypesList* list = nullptr;
  bool confirmed = false;

 private:
  void Delete();
  void Load();
  void Save();
};

// Runs the dialog over the list; true when it ended with OK (the list then
// holds the edited types).
bool FileTypesDialogRun(View* owner, RawTypeList& list, uint32_t* flags);

// The file-type choice for a caller that keeps a detached set: a new set is
// made from the state's types when the caller has none; true when the user
// confirmed (the set then holds the choice).
bool SelectRawSignatureSet(View* owner, DeviceScanState& state, std::unique_ptr<RawTypeSet>& set, uint32_t* flags);

// The selection installed for the Scan Parameters' raw-types button.
void InstallRawSignatureUi();

}  // namespace zova

#pragma once
// The FAT directory view: one 32-byte entry per row, decoded into its
// columns, suspicious values marked, attribute bits and long-name states
// toggled with single keys, and Enter that hands the entry (with its long
// name) to the volume's record navigation.
#include <cstdint>

#include "base/command_ids.h"
#include "editor/ui/editor_view.h"
#include "fs/fat/editor/fat_dir_entry.h"

namespace zova {

class FatDirView : public EditorView {
 public:
  FatDirView(FileRef* ref, FileRef* target);

  void OnEvent(UiEvent& event) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  RowField FindField(int32_t offset) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void PlaceCursor() override;
  int32_t UnitsInBlock(const EditorBlock& block) override;
  int32_t FieldCount(const EditorBlock& block, int32_t row) override;
  bool LoadEditValue(bool fromData) override;
  void UpdateEditState() override;
  bool GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t row, int32_t field,
                     const EditorField& desc, int32_t* colorIndex, uint8_t* value) override;
  bool SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                     const uint8_t* value) override;
  bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
  uint32_t StatusHint() override;

  bool openable = false;
  uint8_t current[kFatEntryBytes] = {};
};

FatDirView* FatDirViewNew(FileRef* ref, FileRef* target);
void FatDirViewRefreshCurrent(FatDirView* view);
// Enter: true when the entry was handed to the navigation.
bool FatDirViewOpen(FatDirView* view, View* window);
// The keys of edit mode on the attribute letters and the sequence byte.
bool FatDirViewKey(FatDirView* view, const UiEvent& event);

}  // namespace zova

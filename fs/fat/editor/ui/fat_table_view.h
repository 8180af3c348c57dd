#pragma once
// The FAT table view: a block of a file allocation table as rows of entry
// values, chain links and end marks shown as marks, keys that write
// end-of-chain, bad, reserved and next-cluster values, and Enter that hands
// the cursor entry's cluster to the volume's record navigation.
#include <cstdint>

#include "base/command_ids.h"
#include "editor/ui/editor_view.h"
#include "fs/fat/editor/fat_table.h"

namespace zova {

class FatTableView : public EditorView {
 public:
  FatTableView(FileRef* ref, FileRef* target);

  void SetBounds(const Rect& bounds) override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnEvent(UiEvent& event) override;
  int32_t BlockLength(ReadOptions flags, int64_t block) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  RowField FindField(int32_t offset) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void PlaceCursor() override;
  int32_t UnitsInBlock(const EditorBlock& block) override;
  bool GetFieldValue(const uint8_t* data, const EditorBlock& block, int32_t row, int32_t field,
                     const EditorField& desc, int32_t* colorIndex, uint8_t* value) override;
  bool SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                     const uint8_t* value) override;
  bool GetFieldDesc(int32_t row, const EditorBlock& block, int32_t field, EditorField& out) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawFieldValue(const EditorBlock& block, int32_t row, int32_t field, const EditorField& desc, uint8_t attr,
                      const uint8_t* value, Cell* cells) override;

  FatWidth Width() const { return FatWidthOfMode(viewMode); }
  // The entry index of a field in the current block.
  int64_t EntryOf(int32_t row, int32_t field) const { return int64_t(row) * cellsPerRow + field; }

  int64_t currentCluster = -1;
};

FatTableView* FatTableViewNew(FileRef* ref, FileRef* target);
void FatTableViewLayout(FatTableView* view);
// The keys "=", "E", "R" and "B" in edit mode; true when consumed.
bool FatTableKey(FatTableView* view, const UiEvent& event);

}  // namespace zova

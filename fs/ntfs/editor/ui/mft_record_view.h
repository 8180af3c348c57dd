#pragma once
// The MFT record view: one FILE record per block as a header line and one
// line per attribute. Space expands the element under the cursor into its
// details (one element at a time, remembered with its record); Enter hands
// the element's link to the volume's record navigation.
#include <cstdint>

#include "editor/ui/editor_view.h"
#include "fs/ntfs/editor/mft_record.h"

namespace zova {

class MftRecordView : public EditorView {
 public:
  MftRecordView(FileRef* ref, FileRef* target);

  void OnEvent(UiEvent& event) override;
  int32_t BlockLength(ReadOptions flags, int64_t block) override;
  int64_t NextBlock(int64_t block) override;
  int64_t PreviousBlock(int64_t block) override;
  int32_t ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void SettingsChanged() override;
  void BlockLoaded(bool edited) override;
  void PlaceCursor() override;
  bool BlocksArePages() override { return true; }
  int32_t UnitsInBlock(const EditorBlock& block) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
  uint32_t StatusHint() override;

  MftExpansion expansion;
  bool expandable = false;
  bool onAttribute = false;
  int32_t cursorAttribute = -1;  // 1 = the first attribute
  MftKind cursorKind = MftKind::kNone;
  int32_t cursorAttrId = -1;
};

MftRecordView* MftRecordViewNew(FileRef* ref, FileRef* target);
// Space: expands or collapses the element under the cursor; false when the
// key is not used.
bool MftToggleExpansion(MftRecordView* view);

}  // namespace zova

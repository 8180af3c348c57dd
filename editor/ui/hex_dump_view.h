#pragma once
// The default view of every object: rows of hexadecimal byte pairs with a
// text column (hex mode), or rows of text only (text mode). Typing changes
// the bytes directly; each typed nibble or character becomes a pending
// change at once.
#include <cstdint>
#include <functional>

#include "base/command_ids.h"
#include "editor/hex_layout.h"
#include "editor/ui/editor_view.h"

namespace zova {

class HexDumpView : public EditorView {
 public:
  HexDumpView(FileRef* ref, FileRef* target);

  void SetBounds(const Rect& bounds) override;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;
  void OnEvent(UiEvent& event) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  RowField FindField(int32_t offset) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void SettingsChanged() override;
  void PlaceCursor() override;
  int32_t FieldAtColumn(int32_t row, int32_t column) override;
  int32_t UnitsInBlock(const EditorBlock& block) override;
  bool BeginFieldEdit() override;
  void UpdateEditState() override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
  uint32_t StatusHint() override;

  bool TextMode() const { return viewMode == kViewText; }
  // The bytes of one unit of the cursor, selection and rows.
  int32_t UnitBytes() const { return TextMode() ? 1 << unitShift : 1; }
  int32_t BytesPerRow() const { return layout.bytesPerRow; }

  HexLayout layout;
  bool activeHex = true;  // the cursor is in the hex area (hex mode only)
  int32_t textCodepage = -1;
  bool unicodeText = false;
  uint8_t unitShift = 0;
  // The object's last unit was typed: more typing is refused until the
  // cursor is placed again, so that it never overwrites that unit.
  bool typedToEnd = false;

 private:
  static constexpr int32_t kViewText = 4;
  // The pairs of the hex area; paint(cell, byte, cursor) colours a cell.
  void DrawHexArea(const EditorBlock& block, int32_t row, Cell* cells, int32_t limit, int32_t selFrom, int32_t selTo,
                   int32_t cursorByte, const std::function<void(int32_t, int32_t, bool)>& paint);
};

HexDumpView* HexDumpViewNew(FileRef* ref, FileRef* target);
void HexDumpViewLayout(HexDumpView* view);
// The unit under a screen column of a row; in edit mode it also picks the area.
int32_t HexDumpViewColumnAt(HexDumpView* view, int32_t row, int32_t column);
void HexDumpViewSetCursor(HexDumpView* view);
void HexDumpViewTypeChar(HexDumpView* view, const UiEvent& event);
void HexDumpViewRestoreUnit(HexDumpView* view);

}  // namespace zova

#pragma once
// The NTFS directory view: one index node per block (an INDX record of
// $INDEX_ALLOCATION, or a directory's resident $INDEX_ROOT) as a header
// line and one line per index entry under a column header. Enter opens the
// entry's file or directory or goes up; Ctrl+Enter opens the records.
#include <cstdint>

#include "editor/ui/editor_view.h"

namespace zova {

// The most of an index entry the view keeps for the record navigation.
constexpr int32_t kNtfsEntryCopyMax = 594;

class NtfsDirView : public EditorView {
 public:
  NtfsDirView(FileRef* ref, FileRef* target);

  int32_t BlockLength(ReadOptions flags, int64_t block) override;
  int64_t NextBlock(int64_t block) override;
  int64_t PreviousBlock(int64_t block) override;
  int32_t ReadBlock(EditorBlock& block, ReadOptions flags, int32_t readOffset) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  bool EnterOnField(View* window, bool ctrl) override;
  void PlaceCursor() override;
  bool BlocksArePages() override { return true; }
  int32_t UnitsInBlock(const EditorBlock& block) override;
  int32_t TitleText(char16_t* buffer, int32_t capacity) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
  uint32_t StatusHint() override;

  // The block holds a resident index root rather than an INDX record.
  bool Resident(const EditorBlock& block) const;

  uint8_t entryCopy[kNtfsEntryCopyMax] = {};
  bool entryValid = false;
};

NtfsDirView* NtfsDirViewNew(FileRef* ref, FileRef* target);

}  // namespace zova

#pragma once
// The attribute-list view: the entries of an $ATTRIBUTE_LIST, one line
// each; Enter opens the attribute an entry names through the record
// navigation. Read through the file system the whole list is one block.
#include <cstdint>

#include "editor/ui/editor_view.h"

namespace zova {

class NtfsListView : public EditorView {
 public:
  NtfsListView(FileRef* ref, FileRef* target);

  int64_t BlockCount() override;
  int32_t BlockLength(ReadOptions flags, int64_t block) override;
  int32_t FieldExtent(const EditorBlock& block, int32_t row, int32_t field, int32_t* length) override;
  bool EnterOnField(View* window, bool ctrl) override;
  bool BlocksArePages() override { return true; }
  int32_t UnitsInBlock(const EditorBlock& block) override;
  void DrawRow(const EditorBlock& block, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells,
               int32_t width) override;
};

NtfsListView* NtfsListViewNew(FileRef* ref, FileRef* target);

}  // namespace zova

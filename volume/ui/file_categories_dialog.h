#pragma once
// "Choose File Categories": the detailed choice behind a file-state filter,
// one check row per state (or per verification sub-state) and per kind of
// file found by signatures, grouped under headings.
#include <cstdint>
#include <vector>

#include "base/command_ids.h"
#include "ui/dialog.h"
#include "ui/list_view.h"
#include "volume/file_categories.h"

namespace zova {

class FileStateFilter;

// The category rows with their selection word; Space or a click on a row's
// mark cells toggles the row, or a heading's whole group.
class CategoryList : public ListView {
 public:
  CategoryList(View* owner, const Rect& bounds, const std::vector<CategoryRow>& rows, uint32_t& selection);
  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  bool MarkCellsClicked(int32_t item) override;
  bool MarkKey(int32_t item, uint16_t key) override;

  const std::vector<CategoryRow>& rows;
  uint32_t& selection;
};

class CategoryDialog : public Dialog {
 public:
  // seventh: the text of the button that ends with command 7, or 0 for none.
  CategoryDialog(const std::vector<CategoryRow>& rows, uint32_t& selection, TextArg seventh);

  CategoryList* list = nullptr;
};

// The detailed dialog on the filter's states, until it is closed; the
// choice becomes the filter's states.
void FileCategoriesChoose(View* owner, FileStateFilter& filter);

}  // namespace zova

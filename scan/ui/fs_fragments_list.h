#pragma once
// The list of the "FS Fragments" dialog: the rows of its copy of an
// FsFragmentSelection, with the user's marks, sorting by a column and
// marking by bounds; and the rules by which the dialog's class boxes change
// the classes shown and marked.
#include <cstdint>

#include "scan/fs_fragment_selection.h"
#include "ui/list_view.h"

namespace zova {

constexpr int32_t kFsClassBoxes = 7;
// The class of each box, in the boxes' order.
constexpr uint32_t kFsClassOfBox[kFsClassBoxes] = {kFsClassBest,       kFsClassCorrect,  kFsClassRelated, kFsClassUnknown,
                                                   kFsClassExtraneous, kFsClassDisabled, kFsClassSmall};
// Three-state box values.
constexpr uint32_t kFsBoxMarked = 1;
constexpr uint32_t kFsBoxShown = 0x10001;
constexpr uint32_t kFsBoxShownFlag = 0x10000;

// The box of a class: marked (shown too), shown only, or hidden.
uint32_t FsFragmentsDialogClassState(const FsFragmentCriteria& criteria, uint32_t classBit);

// A class box changed to value: the criteria follow. The classes whose rows
// are to lose their marks, and whether the rebuild resets the marks.
struct FsClassBoxChange {
  uint32_t unmark = 0;
  bool reset = false;
};
FsClassBoxChange FsFragmentClassBoxChanged(FsFragmentCriteria& criteria, uint32_t classBit, uint32_t value,
                                           bool& hideUnmarked);

class FsFragmentList : public ListView {
 public:
  FsFragmentList(View* owner, const Rect& bounds);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  void SetItemMark(int32_t item, int mode) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  uint32_t GetItemState(int32_t item) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  int32_t DataColumn(int32_t display) const;
  int32_t DisplayColumn(int32_t data) const;
  // Collects the rows anew from the copy's criteria.
  void Rebuild(bool resetMarks, uint32_t unmarkClasses);
  // A new column ascending, the same again descending, a third time unsorted.
  void SortBy(int32_t dataColumn);
  // Marks (or unmarks) every row whose record meets the bounds, which are
  // inclusive as the filter's; the rows changed.
  int32_t MarkSpecified(const FsFragmentCriteria& bounds, bool mark);
  // Marks or unmarks every row.
  void MarkAll(bool mark);
  FsFragmentItem Item(int32_t row) const;

  ScanFragmentSelection selection;  // the dialog's copy
  int32_t firstGeneric = 1;         // display column of "LBA"
  bool hideUnmarked = false;
  bool markRemoved = false;         // a hand edit lowered the marked count since the last rebuild
  bool ntfsColumns = false;         // the scanner's FILE# flag
};

}  // namespace zova

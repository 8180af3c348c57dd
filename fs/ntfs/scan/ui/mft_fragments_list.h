#pragma once
// The list of the "MFT Fragments" window: the fragments of an NTFS scan
// state's table (and its pseudo fragments) in the order of the table's
// filter, with their status against the window's candidate, hand marks,
// header sorting and the refreshes the window's commands ask for.
#include <cstdint>
#include <functional>

#include "fs/ntfs/scan/ntfs_mft_cells.h"
#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_runs.h"
#include "ui/list_view.h"

namespace zova {

struct DeviceObject;
struct NtfsScanState;

class MftFragmentList : public ListView {
 public:
  MftFragmentList(View* owner, const Rect& bounds);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  void SetItemMark(int32_t item, int mode) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  uint32_t GetItemState(int32_t item) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  // The index-list entry the row shows (the filter's reverse byte turns
  // the order round).
  int32_t RefAt(int32_t row) const;
  // reclassify: every fragment classified again (resetMarks: the marks
  // follow the classes); else resort: the listed fragments in the
  // filter's order.
  void Refresh(bool reclassify, bool resetMarks, bool resort);
  // The list anew from the marks (hideUnmarked) or from the classes.
  void Classify(bool fromClasses);
  void SetSortMark();
  // The marks changed by hand or by a command.
  void MarksChanged();
  MftFragListView CellView() const;

  uint32_t bytesPerSector = 512;
  DeviceObject* device = nullptr;
  NtfsScanState* state = nullptr;
  MftFragTable* table = nullptr;
  FragIndexList list;
  MftFragSummary summary;
  // The status line from the last classification; it holds while neither
  // the filter's bounds nor the marks decide what is counted.
  MftFragStats stats;
  bool statsValid = false;
  NtfsVolCandidate* candidate = nullptr;
  const MftMapView* volume = nullptr;  // the opened volume's MFT
  bool hideUnmarked = false;
  bool expert = false;
  std::function<void()> marksChanged;
};

}  // namespace zova

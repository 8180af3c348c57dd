#pragma once
// The list of the Full Scan window: one row per row of the merged results
// (scan/merged_results.h). Group headers are drawn across the whole row
// with a collapse mark, results with their size, files, quality, checks,
// start and end sector and the columns their scanner fills. It also builds
// the window's context menu and turns Enter, double-clicks and header
// clicks into the window's commands. It never owns the state or its rows.
#include <cstdint>

#include "base/command_ids.h"
#include "base/command_payload.h"
#include "scan/merged_results.h"
#include "ui/list_view.h"

namespace zova {

struct Menu;

// The list asks its window for the context menu at a point.
template <>
struct CommandPayload<kCmdScanResultsMenu> { using Type = const ListContextRequest; };

// The logical columns; outside the detailed view End LBA and the columns
// behind Indicators are not shown.
enum ScanResultColumn : int32_t {
  kScanColName = 0,
  kScanColSize = 1,
  kScanColFiles = 2,
  kScanColQuality1 = 3,
  kScanColChecks = 4,
  kScanColQuality3 = 5,
  kScanColStart = 6,
  kScanColEnd = 7,
  kScanColIndicators = 8,
  kScanColFileSystem = 9,
  kScanColFileRecords = 10,  // "master=" only
  kScanColIndexRecords = 11,  // "master=" only
};
constexpr int32_t kScanLogicalColumns = 12;
// Header clicks on these first columns sort by the mode of the same number.
constexpr int32_t kScanSortableColumns = 8;

// The window asks for the compact form.
constexpr uint16_t kScanListCompact = 0x4000;

class ScanResultsList : public ListView {
 public:
  ScanResultsList(View* owner, const Rect& bounds, bool compact);

  // Shows the state's rows (null: none) with its device's sector size.
  void Bind(DeviceScanState* state);

  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  int32_t GetMarkChars(int32_t item, uint8_t* buffer, int32_t max) override;
  void DrawCell(Canvas& canvas, const Rect& clip, int32_t column, int32_t item, const Rect& rect) override;
  void FocusChanged() override;
  bool EnterItem() override;
  bool ItemDoubleClicked(bool byMouse, bool ctrl, bool shift) override;
  bool IsExpandable(int32_t item) override;
  int32_t ParentItem(int32_t item) override;
  bool ExpandItem(int32_t item, int mode) override;
  bool ContextMenu(const ListContextRequest& request) override;
  void HeaderClicked(int32_t column) override;

  uint32_t sectorBytes = kScanDefaultSectorBytes;
  DeviceScanState* scanState = nullptr;  // not owned
  int32_t busy = 0;                      // raised while the item count changes
  bool programmaticFocus = false;        // focus moves of the program are not reported

 private:
  void DrawHeaderRow(Canvas& canvas, int32_t item, const Rect& rect);
};

// The columns from the current column count on; Rebuild sets them up anew
// (after the detailed view or the bound state changed).
void ScanResultsSetupColumns(ScanResultsList& list);
void ScanResultsRebuildColumns(ScanResultsList& list);
// The logical column a shown column stands for; -1 outside.
int32_t ScanResultsLogicalColumn(const ScanResultsList& list, int32_t shown);

// The text of one cell of a row, by logical column.
int32_t ScanResultCellText(const ScanResultsList& list, int32_t row, int32_t column, char16_t* buffer,
                           int32_t capacity);

// Rebuilds the merged rows and brings the view up to date; redrawChanged
// repaints the rows whose records changed, redrawAll the whole list.
bool ScanRowsRefresh(ScanResultsList& list, bool full, bool redrawAll, bool redrawChanged);
// The sort command (modes 0-7) with the sort mark in the header.
void ScanRowsSetSort(ScanResultsList& list, int32_t mode);
void ScanRowsShowSortColumn(ScanResultsList& list);
// Opens, closes or toggles a group and refreshes the list.
bool ScanGroupSetOpen(ScanResultsList& list, ScanResultItem& header, bool force, ScanGroupMode mode);
bool ScanRowSetGroupOpen(ScanResultsList& list, int32_t row, ScanGroupMode mode);
// Repaints the header rows of the modules whose kind is in kindMask and of
// the pages in pageMask (an empty mask matches all).
void ScanRowsRedrawHeaders(ScanResultsList& list, uint32_t kindMask, uint32_t pageMask);

// The context menu of the window, built fresh; fromList: asked by the list,
// so the focused result's entries are offered. Null when out of memory.
Menu* ScanResultsMenu(const ScanResultsList& list, bool fromList);

}  // namespace zova

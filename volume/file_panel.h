#pragma once
// A file panel as the volume core sees it: one of the windows that show a
// volume (its directory tree, a folder's file list, or search results). The
// panel windows of volume/ui derive from it; the volume reads and sets these
// fields and asks the panel through these operations, and never touches the
// window itself.
#include <cstdint>
#include <functional>
#include <memory>

#include "volume/listing_cursor.h"
#include "volume/vfs_types.h"

namespace zova {

class VolumePanel;
struct RecoveryOptions;

// Panel kinds.
constexpr int32_t kPanelKindDirTree = 4896;
constexpr int32_t kPanelKindFileList = 4897;
constexpr int32_t kPanelKindSearchResults = 14354;

// List states (the panel's current row).
constexpr int32_t kPanelNothingCurrent = 0;
constexpr int32_t kPanelItemCurrent = 1;
constexpr int32_t kPanelUpRowCurrent = 2;

// Mark summaries of delivered search results.
constexpr int32_t kMarkSummaryNone = 0;
constexpr int32_t kMarkSummaryAll = 1;
constexpr int32_t kMarkSummarySome = 2;

// PanelItemKind of a row that holds no item.
constexpr int32_t kPanelNoItem = -2;

constexpr VfsItemId kNoItem{0, -1};

class FilePanel {
 public:
  virtual ~FilePanel() = default;

  VolumePanel* volume = nullptr;
  int32_t kind = kPanelKindFileList;
  bool isTree = false;
  bool searchMode = false;  // shows search results
  bool searchRunning = false;
  bool kindChanged = false;
  int32_t currentState = kPanelNothingCurrent;
  VfsItemId currentItem = kNoItem;
  int32_t foundMarkSummary = kMarkSummaryNone;
  int32_t fileMarkSummary = kMarkSummaryNone;
  bool allResultsFiles = false;
  // The panel's own listing cursor (none for tree panels).
  std::unique_ptr<ListingCursor> listingCursor;
  bool cursorPositioned = false;

  // The multi-panel window the panel lives in (opaque to the volume).
  virtual void* HostWindow() const = 0;
  // The listed folder.
  virtual int32_t PanelCurrentItem() const = 0;
  // Shows search results, or has a current item.
  virtual bool PanelHasCurrentItem() const = 0;
  // The mark kind of a row's item; kPanelNoItem for none.
  virtual int32_t PanelItemKind(int32_t row) = 0;
  // Lists the item's folder and focuses it; false when refused.
  virtual bool PanelItemRef(bool ask, VfsItemId item) = 0;
  // Expands the path to a node and focuses it.
  virtual void PanelGotoItem(VfsItemId item) = 0;
  // Every item of the rows until visit answers false; false for a tree.
  virtual bool PanelForEachItem(const std::function<bool(VfsItemId)>& visit) = 0;
  // Adds a search result; false when refused.
  virtual bool PanelFindNode(VfsItemId item) = 0;
  virtual void PanelShowSearchResults(int32_t node, RecoveryOptions& options) = 0;
  // Takes the search's progress; true while the search is active.
  virtual bool PanelRefreshAfterScan(bool active) = 0;
  // Leaves search-result mode; false when the panel stays in it.
  virtual bool PanelCloseSearch(bool ask) = 0;
  virtual void Raise() = 0;
};

// Positions (on) or releases (off) the panel's cursor on its current
// folder; true at once for a tree panel.
bool PanelSyncSelection(FilePanel& panel, bool on);
// The panel's cursor refreshed for its folder, null when not positioned.
ListingCursor* PanelRefreshCurrentNode(FilePanel& panel);

}  // namespace zova

#pragma once
// The cluster map window: an editor window holding a cluster map view, with
// a one-line status bar under it that names the file at the cursor. The
// editor opens it in place of an editor window for a history entry of view
// mode 21.
#include <cstdint>

#include "base/command_ids.h"
#include "editor/ui/cluster_map_view.h"
#include "editor/ui/editor_window.h"

namespace zova {

class StatusBar;

constexpr uint32_t kPanelKindClusterMap = 5147;
constexpr int32_t kClusterMapInfoUnits = 1024;

// The cluster to go to, and the variable the cursor's cluster is written to.
template <>
struct CommandPayload<kCmdClusterMapGoto> { using Type = const int64_t; };
template <>
struct CommandPayload<kCmdClusterMapCursor> { using Type = int64_t; };

class ClusterMapWindow : public EditorWindow {
 public:
  ClusterMapWindow(MultiPanelWindow* host, NavigationHistory* history, ClusterMapView* view);

  intptr_t HandleCommand(uint16_t command, uintptr_t info) override;  // ClusterMapWindowCommand
  void Setup() override;                                                // ClusterMapWindowSetup
  void PanelMenuState(Menu* menu, bool flag) override;                  // ClusterMapWindowEnable
  uint32_t GetHintMask() override;                                      // ClusterMapWindowHint
  void ContentShown() override;
  void SaveEntry(NavHistoryEntry& entry) override;

  ClusterMapView* mapView;
  StatusBar* statusBar = nullptr;
  char16_t infoText[kClusterMapInfoUnits] = {};
};

// A cluster map window over the history's current place and the reader,
// in host; null when the history has no current place.
ClusterMapWindow* OpenClusterMap(MultiPanelWindow* host, NavigationHistory* history, FsReader* reader);
// Rewrites the status bar's line: the cursor, the total, the file there.
void ClusterMapInfoLine(ClusterMapWindow* window);

}  // namespace zova

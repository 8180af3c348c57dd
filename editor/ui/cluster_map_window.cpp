/*
 * Hosts a cluster map view in an editor window with a one-row status bar below it. Commands and
 * cursor notes arrive in HandleCommand, which recounts the map where needed, moves the cursor and
 * has ClusterMapInfoLine rewrite the text. The bar is given the address of infoText when
 * ContentShown first creates it, so later changes to the text need just a redraw.
 */
#include "editor/ui/cluster_map_window.h"

#include <algorithm>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "ui/menu.h"
#include "ui/status_bar.h"
#include "ui/view_draw.h"
#include "volume/cluster_map.h"
#include "volume/interval_list.h"

namespace zova {
namespace {

constexpr int32_t kInfoNameMax = 38;

// After a switch the cursor goes to the cell of its cluster (cluster mode)
// or of its fragment (compact mode).
void SwitchMode(ClusterMapView* view) {
  view->clusterMode = !view->clusterMode;
  // Read before the recount, so the target is the cursor as the old mode left it. A negative value
  // stands for no such cell and falls back to 0.
  const int64_t target = view->clusterMode ? view->cursorCluster : view->cursorFragment;
  ClusterMapRecount(view, false);
  ClusterMapSetPosition(view, target < 0 ? 0 : target);
}

// Appends the file's name at n and returns the new length. The name gets at most 38 units, less
// near the end of the buffer: at n = 1000 there is room for 1023 - 1000 = 23. With no room, n
// comes back unchanged.
int32_t AppendName(const ClusterMapView* view, char16_t* text, int32_t n) {
  const int32_t room = std::min(kInfoNameMax, kClusterMapInfoUnits - 1 - n);
  if (room <= 0) return n;
  if (view->fileName[0]) return n + WStrLCopy(text + n, view->fileName, room);
  char16_t name[kInfoNameMax + 1];
  const int32_t got = FileRefGetName(view->fileRecord, name, kInfoNameMax + 1, true, false);
  // Cuts the name to the room left. A negative result is clamped to 0 and leaves an empty name.
  name[std::clamp(got, 0, room)] = 0;
  return n + WStrLCopy(text + n, name, room);
}

}  // namespace

ClusterMapWindow::ClusterMapWindow(MultiPanelWindow* host, NavigationHistory* h, ClusterMapView* view)
    : EditorWindow(host, kMsgClusterMap, view->dataRef->device, h, kPanelKindClusterMap), mapView(view) {
  // Takes the first slot when it is free, so the editor's slot stays.
  prefersFirstSlot = true;
  view->targetObject = &target;
  SetView(view);
}

void ClusterMapWindow::Setup() {
  prefersFirstSlot = true;
  ViewPanelSetContentEx(this, view);
  EditorWindow::Setup();
}

void ClusterMapWindow::ContentShown() {
  // The bar is created once; later calls just lay it out again.
  if (!statusBar) {
    statusBar = new StatusBar(Rect{}, TextPtr(infoText));
    statusBar->leftWide = true;
    GroupAdd(this, statusBar);
  }
  Rect client;
  GroupClientRect(this, DockCut::kNone, client);
  statusBar->SetBounds(MakeRect(client.a.x, client.b.y - 1, client.b.x, client.b.y));
  // The view gets the rows above the bar. The max keeps its height from going negative when the
  // client area has no rows.
  if (view) view->SetBounds(MakeRect(client.a.x, client.a.y, client.b.x, std::max(client.a.y, client.b.y - 1)));
}

void ClusterMapWindow::SaveEntry(NavHistoryEntry& entry) {
  // An entry other than the one the view is working on is left alone, so its saved position is not
  // overwritten with this cursor.
  if (view && &entry.place == view->positionRef) EditorViewSavePosition(view);
}

void ClusterMapWindow::PanelMenuState(Menu* menu, bool flag) {
  EditorWindow::PanelMenuState(menu, flag);
  MenuEnableCommand(menu, int16_t(kCmdClusterMapCompact), true);
  MenuCheckCommandDeep(menu, int16_t(kCmdClusterMapCompact), !mapView->clusterMode);
}

uint32_t ClusterMapWindow::GetHintMask() { return mapView->StatusHint() | EditorWindow::GetHintMask(); }

intptr_t ClusterMapWindow::HandleCommand(uint16_t command, uintptr_t info) {
  // Without a view the map's own commands still return 1 but leave the map and the caller's
  // variable untouched.
  ClusterMapView* v = view ? mapView : nullptr;
  switch (command) {
    case kCmdClusterMapCompact:
      if (v) SwitchMode(v);
      return 1;
    case kCmdClusterMapGoto:
      if (v && info) {
        ClusterMapRecount(v, true);
        ClusterMapGotoCluster(v, *PayloadOf<kCmdClusterMapGoto>(info));
      }
      return 1;
    case kCmdClusterMapCursor:
      if (v && info) *PayloadOf<kCmdClusterMapCursor>(info) = v->cursorCluster;
      return 1;
    case kCmdPlaceCursor:
      if (!v) return 1;
      ClusterMapRecount(v, true);
      // Restores a saved position, kept as record number and cell within the record: record 1,
      // field 5 is cell kClusterMapRecordCells + 5.
      if (info == 1)
        ClusterMapSetPosition(v, v->positionRef->editorPosition * kClusterMapRecordCells + v->positionRef->editorField);
      ClusterMapInfoLine(this);
      return 1;
    case kCmdClusterMapChanged:
      if (v) {
        ClusterMapRecount(v, true);
        EditorViewRefreshAtCursor(v, false);
      }
      ClusterMapInfoLine(this);
      return 1;
    case kNoteCursorMoved: ClusterMapInfoLine(this); return 1;
    default: return EditorWindow::HandleCommand(command, info);
  }
}

void ClusterMapInfoLine(ClusterMapWindow* window) {
  char16_t* text = window->infoText;
  text[0] = 0;
  const ClusterMapView* v = window->view ? window->mapView : nullptr;
  if (v) {
    constexpr int32_t kMax = kClusterMapInfoUnits - 1;
    // Clusters count from 0, so the total is the last one plus 1: cursor 10 on a volume ending at
    // 99 gives "[10/100] ".
    ArgRecord where;
    where.u64(uint64_t(v->cursorCluster)).u64(uint64_t(v->lastCluster + 1));
    int32_t n = FormatWide(text, "[%I/%I] ", where, kMax);
    if (v->fileOpen) {
      n = AppendName(v, text, n);
      if (v->cursorVcn >= 0) {
        ArgRecord vcn;
        vcn.u64(uint64_t(v->cursorVcn));
        n += FormatWide(text + n, " vcn: %I", vcn, kMax - n);
        if (!v->clusterMode) {
          ArgRecord extent;
          // For a fragment at 52 to 55 whose successor starts at 80, fragmentEnd is 56, so this
          // shows len 4 and gap 24.
          extent.u64(uint64_t(v->fragmentEnd - v->fragmentStart)).u64(uint64_t(v->nextFragmentStart - v->fragmentEnd));
          FormatWide(text + n, " len: %I gap: %I", extent, kMax - n);
        }
      }
    }
  }
  // The text can be written before ContentShown has made the bar; it then appears once the bar
  // exists.
  if (window->statusBar) ViewRedraw(window->statusBar);
}

ClusterMapWindow* OpenClusterMap(MultiPanelWindow* host, NavigationHistory* history, FsReader* reader) {
  FileRef* place = NavHistoryCurrent(*history);
  if (!place) return nullptr;
  ClusterMapView* view = ClusterMapViewNew(place, nullptr, reader);
  return new ClusterMapWindow(host, history, view);
}

}  // namespace zova

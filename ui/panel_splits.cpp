/*
 * Moves the splits between panels and lays the panels out again. A relayout turns window->layout
 * into window->splitState, cuts that into rectangles and locates the panels. A dragged edge or an
 * arrow key goes the other way: it changes a copy of splitState, which is held to the panels'
 * minimums, written back to the record and then laid out. relayoutBusy keeps bounds changes made
 * by a running relayout from being taken for user moves.
 */
#include <algorithm>

#include "ui/desktop.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

// The low byte of a key holds the modifiers, the high byte the scan code: 0x4D04 is Ctrl with the
// right arrow.
constexpr uint16_t kModifierMask = 0x00FF;
constexpr uint16_t kModCtrl = 0x04;
constexpr uint16_t kModAlt = 0x08;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanDown = 0x50;

Rect PanelRect(MultiPanelWindow* window, const SplitState& state, int slot) {
  LayoutPlan plan;
  LayoutPrepare(plan, state.record.preset, window, true);
  Rect rects[kPanelSlots];
  LayoutCutRects(state.area, plan, state, rects);
  return rects[slot];
}

// Moves the split at oldEdge to newEdge; false when none lies there.
bool MoveSplit(const LayoutPlan& plan, SplitState& state, bool isX, int32_t oldEdge, int32_t newEdge, int& moved) {
  const int i = LayoutSplitAt(plan, state, isX, oldEdge);
  if (i < 0) return false;
  // Edges are absolute while position counts from the area, so the difference is added: in an area
  // starting at 5, a split at 20 has its edge at 25, and moving that to 28 gives 23.
  state.entries[i].position += newEdge - oldEdge;
  if (moved < 0) moved = i;
  return true;
}

// Matches the edges of wanted that differ from the panel's layout rect to
// splits of state and moves them there.
bool MultiPanelMatchEdges(MultiPanelWindow* window, PanelWindow* panel, const Rect& wanted, SplitState& state,
                          int& moved) {
  moved = -1;
  if (!LayoutHasPreset(*window->layout) || MultiPanelIsSingle(window)) return false;
  const int slot = MultiPanelSlotOf(window, panel);
  if (slot < 0) return false;
  LayoutPlan plan;
  LayoutPrepare(plan, state.record.preset, window, true);
  // Compared with the rectangle the splits give, since the panel itself already has the new bounds
  // when MultiPanelAdoptBounds calls.
  const Rect old = PanelRect(window, state, slot);
  bool matched = false;
  // One edge counts per axis: if top and bottom both differ, the top wins. The y axis goes first,
  // so moved names the y split when both axes match.
  if (wanted.a.y != old.a.y)
    matched |= MoveSplit(plan, state, false, old.a.y, wanted.a.y, moved);
  else if (wanted.b.y != old.b.y)
    matched |= MoveSplit(plan, state, false, old.b.y, wanted.b.y, moved);
  if (wanted.a.x != old.a.x)
    matched |= MoveSplit(plan, state, true, old.a.x, wanted.a.x, moved);
  else if (wanted.b.x != old.b.x)
    matched |= MoveSplit(plan, state, true, old.b.x, wanted.b.x, moved);
  return matched;
}

bool SamePositions(const SplitState& a, const SplitState& b) {
  if (a.entryCount != b.entryCount) return false;
  for (int i = 0; i < a.entryCount; ++i)
    if (a.entries[i].position != b.entries[i].position) return false;
  return true;
}

// The record follows the splits that moved.
void WriteBack(MultiPanelWindow* window, const SplitState& next) {
  // What moved is found by comparing with the old splitState, so this must run before the new
  // state is stored.
  const SplitState& now = window->splitState;
  const int count = std::min(next.entryCount, now.entryCount);
  for (int i = 0; i < count; ++i) {
    const SplitEntry& e = next.entries[i];
    if (e.isX != now.entries[i].isX) break;
    // An untouched split keeps its stored value, as a round trip through whole cells would shift
    // it: 341 of 1024 is 26.6 of 80 cells, and 26 would be stored as 332.
    if (e.mode == kLayoutRest || e.position == now.entries[i].position) continue;
    const int32_t extent = e.isX ? RectWidth(next.area) : RectHeight(next.area);
    int32_t& value = LayoutRecordValue(*window->layout, e.isX, e.param);
    // The sign keeps its meaning: a fraction stays a fraction (40 of 80 cells gives 512) and a
    // cell count stays a count.
    if (value >= 0) {
      if (extent > 0) value = int32_t(int64_t(e.position) * kSplitUnit / extent);
    } else {
      // Right and bottom counts run from the far edge: position 23 of 25 gives -2. At least one
      // cell is stored, since 0 would read as a fraction.
      value = -std::max(1, LayoutModeIsLeading(e.mode) ? e.position : extent - e.position);
    }
  }
}

}  // namespace

// The splits are computed for the whole window even when onlyPanel is given; it just limits which
// panel is located.
void MultiPanelRelayoutEx(MultiPanelWindow* window, bool force, PanelWindow* onlyPanel) {
  if (window->relayoutBusy) return;
  PanelLayoutRecord& record = *window->layout;
  LayoutPlan plan;
  LayoutPrepare(plan, record.preset, window, true);
  if (plan.occupiedCount == 0) return;
  Rect area;
  MultiPanelClientArea(window, &record, area);
  LayoutComputeSplits(area, record, plan, window->splitState, force);
  if (plan.occupiedCount >= 2) {
    bool adjusted;
    LayoutEnforceMinimum(window, -1, window->splitState, adjusted);
  }
  Rect rects[kPanelSlots];
  LayoutCutRects(area, plan, window->splitState, rects);
  window->relayoutBusy = true;
  const bool preset = LayoutHasPreset(record);
  for (int slot = 0; slot < kPanelSlots; ++slot) {
    PanelWindow* panel = window->slots[slot];
    if (!panel || (onlyPanel && panel != onlyPanel)) continue;
    panel->options = uint16_t((panel->options & ~kOptOpenTop) | (window->options & kOptOpenTop));
    if (!preset) continue;
    panel->options2 &= ~kOpt2Selectable;
    // While this is set, PanelWindow::SetBounds does not notify the owner; restoring the old value
    // keeps an outer caller's setting.
    const bool applying = window->applyingBounds;
    window->applyingBounds = true;
    ViewLocate(panel, rects[slot]);
    window->applyingBounds = applying;
  }
  window->relayoutBusy = false;
  if (MultiPanelIsActive(window)) CurrentDesktop()->layoutChanged = true;
}

void MultiPanelSetLayout(MultiPanelWindow* window, PanelLayoutRecord* record) {
  if (!record || record == window->layout) return;
  window->layout = record;
  window->userChanged = false;
  MultiPanelRelayout(window, false);
}

bool MultiPanelClientArea(MultiPanelWindow* window, const PanelLayoutRecord* record, Rect& rect) {
  GroupClientRect(window, DockCut::kNone, rect);
  LayoutPlan plan;
  LayoutPrepare(plan, record ? record->preset : 0, window, true);
  const Point total = LayoutMinimumTotal(window, record ? *record : *window->layout, plan);
  // The area grows past the client rectangle when the minimums need more room.
  rect.b.x = std::max(rect.b.x, rect.a.x + total.x);
  rect.b.y = std::max(rect.b.y, rect.a.y + total.y);
  return true;
}

bool MultiPanelRequestBounds(MultiPanelWindow* window, PanelWindow* panel, Rect& rect) {
  const int slot = MultiPanelSlotOf(window, panel);
  if (slot < 0) return false;
  if (!LayoutHasPreset(*window->layout)) return true;
  SplitState copy = window->splitState;
  int moved;
  if (!MultiPanelMatchEdges(window, panel, rect, copy, moved)) return false;
  window->userChanged = true;
  bool adjusted;
  LayoutEnforceMinimum(window, moved, copy, adjusted);
  rect = PanelRect(window, copy, slot);
  return true;
}

void MultiPanelAdoptBounds(MultiPanelWindow* window, PanelWindow* panel) {
  if (window->relayoutBusy) return;
  SplitState copy = window->splitState;
  int moved;
  if (MultiPanelMatchEdges(window, panel, ViewBounds(panel), copy, moved))
    MultiPanelApplySplits(window, moved, copy, false, true);
}

void MultiPanelApplySplits(MultiPanelWindow* window, int32_t movedIndex, SplitState newState, bool skipWhenSame,
                           bool relayout) {
  window->pendingChange = false;
  LayoutPlan plan;
  LayoutPrepare(plan, window->layout->preset, window, true);
  if (!LayoutHasPreset(*window->layout) || plan.occupiedCount < 2) return;
  window->userChanged = true;
  bool adjusted;
  if (!LayoutEnforceMinimum(window, movedIndex, newState, adjusted)) return;
  WriteBack(window, newState);
  // MultiPanelAdoptBounds passes skipWhenSame as false: a panel dragged below its minimum already
  // has those bounds, so even unchanged splits need a relayout to put it back.
  if (SamePositions(newState, window->splitState) && (skipWhenSame || !adjusted)) return;
  Rect area;
  MultiPanelClientArea(window, window->layout, area);
  // The area is taken after WriteBack because the minimum total depends on the record. Positions
  // worked out for a different area are parked, and splitState stays as it was.
  if (area != newState.area) {
    window->pendingChange = true;
    window->pendingIndex = movedIndex;
    window->pendingState = newState;
    return;
  }
  newState.record = *window->layout;
  window->splitState = newState;
  if (!relayout && !adjusted) return;
  window->writingBack = true;
  MultiPanelRelayoutEx(window, false, nullptr);
  window->writingBack = false;
}

bool MultiPanelSplitKey(MultiPanelWindow* window, uint16_t key) {
  const uint16_t mods = key & kModifierMask;
  if (mods != kModCtrl && mods != kModAlt) return false;
  const uint8_t scan = uint8_t(key >> 8);
  if (scan != kScanUp && scan != kScanDown && scan != kScanLeft && scan != kScanRight) return false;
  PanelWindow* panel = window->currentPanel;
  const int slot = MultiPanelSlotOf(window, panel);
  if (slot < 0 || !LayoutHasPreset(*window->layout)) return false;
  const bool isX = scan == kScanLeft || scan == kScanRight;
  const int32_t delta = scan == kScanLeft || scan == kScanUp ? -1 : 1;
  LayoutPlan plan;
  LayoutPrepare(plan, window->layout->preset, window, true);
  SplitState copy = window->splitState;
  const Rect r = PanelRect(window, copy, slot);
  // The right or bottom edge is tried first; a panel at the area's far side has no split there, so
  // its left or top edge moves instead.
  int i = LayoutSplitAt(plan, copy, isX, isX ? r.b.x : r.b.y);
  if (i < 0) i = LayoutSplitAt(plan, copy, isX, isX ? r.a.x : r.a.y);
  if (i < 0) return false;
  copy.entries[i].position += delta;
  MultiPanelApplySplits(window, i, copy, true, true);
  return true;
}

}  // namespace zova

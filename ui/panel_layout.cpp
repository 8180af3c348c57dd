/*
 * Divides a window's area among its panels. LayoutPrepare turns a preset and the occupied slots
 * into a plan, an ordered list of cuts; LayoutComputeSplits turns the record's values into cell
 * positions kept in a SplitState; LayoutEnforceMinimum shifts those positions until the panels
 * have room; LayoutCutRects then makes the rectangles. The functions rely on that order, because
 * positions in the state count only where they match the plan's entry by axis and parameter. The
 * record holds what should survive a resize, the state what holds for the current area.
 */
#include "ui/panel_layout.h"

#include <algorithm>

#include "ui/multi_panel.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

constexpr int32_t kPresetCount = 5;

bool IsX(int32_t mode) { return LayoutModeIsX(mode); }
bool IsLeading(int32_t mode) { return LayoutModeIsLeading(mode); }
bool IsSplit(int32_t mode) { return mode != kLayoutRest; }

// Out-of-range parameters fall on the nearest valid split instead of reading past the record's
// arrays.
int SplitSlot(bool isX, int32_t param) { return std::clamp(param, 0, (isX ? kXSplits : kYSplits) - 1); }

// The split position a record value gives in an extent of size cells.
int32_t PositionFromRecord(int32_t value, int32_t size, int32_t mode) {
  // A share of kSplitUnit, rounded up, so in a non-empty extent any value above 0 gives at least
  // one cell. The product is formed in 64 bits to avoid overflow.
  if (value >= 0) return int32_t((int64_t(value) * size + kSplitUnit - 1) / kSplitUnit);
  // A negative value counts cells from the entry's own edge: -15 in a width of 80 gives 15 for a
  // left panel and 65 for a right one.
  return IsLeading(mode) ? -value : size + value;
}

bool EntryMatches(const SplitState& state, const LayoutPlan& plan, int i) {
  const LayoutEntry& e = plan.entries[i];
  // Entries at or past entryCount may be left over from an earlier layout. Left and right are not
  // told apart here, only the axis and the parameter.
  return i < state.entryCount && state.entries[i].isX == IsX(e.mode) && state.entries[i].param == e.param;
}

// The minimum size of one entry: its panel's, with a fixed entry's extent
// along its axis taken from the record.
Point EntryMinimum(const MultiPanelWindow* window, const PanelLayoutRecord& record, const LayoutEntry& entry) {
  // A slot that is merely shown has no panel to ask and starts from zero.
  Point m{0, 0};
  if (PanelWindow* panel = window->slots[entry.slot]) {
    int32_t preferred;
    PanelWindowMinSize(panel, false, m.x, m.y, preferred);
  }
  if (entry.fixed && IsSplit(entry.mode)) {
    const int32_t v = LayoutRecordValue(record, IsX(entry.mode), entry.param);
    (IsX(entry.mode) ? m.x : m.y) = v < 0 ? -v : 1;
  }
  return m;
}

// What the occupied entries from index k on need together.
Point MinimumFrom(const MultiPanelWindow* window, const PanelLayoutRecord& record, const LayoutPlan& plan, int k) {
  Point total{0, 0};
  // Works backwards, since each split stands beside everything after it: sizes add up along its
  // axis and the larger one counts across it. With a tree of 10x5, files of 20x6 and an editor of
  // 30x4 side by side, the total goes from 30x4 to 50x6 to 60x6.
  for (int i = plan.lastOccupied; i >= k; --i) {
    if (!plan.occupied[i]) continue;
    const LayoutEntry& e = plan.entries[i];
    const Point m = EntryMinimum(window, record, e);
    // The last occupied entry takes what is left, so its own split mode does not matter.
    if (i == plan.lastOccupied || !IsSplit(e.mode))
      total = {std::max(total.x, m.x), std::max(total.y, m.y)};
    else if (IsX(e.mode))
      total = {m.x + total.x, std::max(m.y, total.y)};
    else
      total = {std::max(m.x, total.x), m.y + total.y};
  }
  return total;
}

// A split that is cut (occupied, a split, not the last occupied entry).
bool IsCutSplit(const LayoutPlan& plan, const SplitState& state, int i) {
  return plan.occupied[i] && i != plan.lastOccupied && IsSplit(plan.entries[i].mode) && EntryMatches(state, plan, i);
}

struct Bounds {
  int32_t low = 0;
  int32_t high = 0;
};

// Keeps the column that holds the tree wide enough. In preset 5 the first x split belongs to the
// editor on the right, but it also bounds the tree's column. Preset 2 stacks its panels and has no
// x split.
void RaiseFirstXSplit(MultiPanelWindow* window, const LayoutPlan& plan, SplitState& state, int32_t width,
                      bool& adjusted) {
  PanelWindow* tree = window->slots[kSlotTree];
  const int32_t preset = state.record.preset;
  if (!tree || preset == 2) return;
  for (int i = 0; i < kLayoutEntries; ++i) {
    if (!IsCutSplit(plan, state, i) || !IsX(plan.entries[i].mode)) continue;
    int32_t minimum, preferredMinimum, h, p;
    PanelWindowMinSize(tree, false, minimum, h, p);
    PanelWindowMinSize(tree, true, preferredMinimum, h, p);
    int32_t& position = state.entries[i].position;
    // Once the column reaches the preferred width, the user's narrower choice is forgotten. With a
    // minimum of 10 and a preferred 20, a split at 15 stays while userChanged is set and is raised
    // to 20 otherwise.
    if (position >= preferredMinimum) window->userChanged = false;
    const int32_t need = std::min(window->userChanged ? minimum : preferredMinimum, width);
    if (position < need) {
      position = need;
      adjusted = true;
    }
    // Only the first x split concerns the tree.
    return;
  }
}

}  // namespace

// Finds the split lying on an edge given in the area's own coordinates: with the area starting at
// 5, a position of 40 matches edge 45. Fixed entries are passed over, so they cannot be found for
// moving.
int LayoutSplitAt(const LayoutPlan& plan, const SplitState& state, bool isX, int32_t edge) {
  const int32_t origin = isX ? state.area.a.x : state.area.a.y;
  for (int i = 0; i < kLayoutEntries; ++i) {
    if (!IsCutSplit(plan, state, i) || plan.entries[i].fixed || state.entries[i].isX != isX) continue;
    if (origin + state.entries[i].position == edge) return i;
  }
  return -1;
}

Point LayoutMinimumTotal(const MultiPanelWindow* window, const PanelLayoutRecord& record, const LayoutPlan& plan) {
  return MinimumFrom(window, record, plan, 0);
}

// Returns a reference into the record, so a caller can store a moved split through it.
int32_t& LayoutRecordValue(PanelLayoutRecord& record, bool isX, int32_t param) {
  return isX ? record.xSplit[SplitSlot(true, param)] : record.ySplit[SplitSlot(false, param)];
}

int32_t LayoutRecordValue(const PanelLayoutRecord& record, bool isX, int32_t param) {
  return isX ? record.xSplit[SplitSlot(true, param)] : record.ySplit[SplitSlot(false, param)];
}

// One record for the whole process: a change made through the reference is seen by every later
// caller.
PanelLayoutRecord& MainLayoutRecord() {
  static PanelLayoutRecord record = kMainLayoutDefaults;
  return record;
}

PanelLayoutRecord& PartitionLayoutRecord() {
  static PanelLayoutRecord record = kPartitionLayoutDefaults;
  return record;
}

bool LayoutHasPreset(const PanelLayoutRecord& record) { return record.preset >= 1 && record.preset <= kPresetCount; }

// The order is part of the layout, because each entry is cut from what the earlier ones left: the
// button bar takes the bottom, the strip sits above it, and the rest is shared out. Presets that
// use the same axis and parameter share one record value, such as the tree's width in presets 1, 3
// and 4.
void LayoutPreset(int32_t preset, LayoutEntry out[kLayoutEntries]) {
  out[0] = {kSlotButtonBar, kLayoutBottom, true, 2};
  out[1] = {kSlotStrip, kLayoutBottom, true, 3};
  switch (preset) {
    case 1:
      out[2] = {kSlotTree, kLayoutLeft, false, 0};
      out[3] = {kSlotFiles, kLayoutLeft, false, 1};
      out[4] = {kSlotEditor, kLayoutRest, false, 0};
      break;
    case 2:
      out[2] = {kSlotTree, kLayoutTop, false, 0};
      out[3] = {kSlotFiles, kLayoutTop, false, 1};
      out[4] = {kSlotEditor, kLayoutRest, false, 0};
      break;
    case 3:
      out[2] = {kSlotTree, kLayoutLeft, false, 0};
      out[3] = {kSlotFiles, kLayoutTop, false, 1};
      out[4] = {kSlotEditor, kLayoutRest, false, 0};
      break;
    case 4:
      out[2] = {kSlotEditor, kLayoutBottom, false, 1};
      out[3] = {kSlotTree, kLayoutLeft, false, 0};
      out[4] = {kSlotFiles, kLayoutRest, false, 0};
      break;
    case 5:
      out[2] = {kSlotEditor, kLayoutRight, false, 1};
      out[3] = {kSlotTree, kLayoutTop, false, 1};
      out[4] = {kSlotFiles, kLayoutRest, false, 0};
      break;
    default:
      // Without a preset nothing is cut, so these panels all get the same remaining area.
      out[2] = {kSlotTree, kLayoutRest, false, 0};
      out[3] = {kSlotFiles, kLayoutRest, false, 0};
      out[4] = {kSlotEditor, kLayoutRest, false, 0};
      break;
  }
}

// With includeShown, a slot marked as shown reserves its place even while empty. If nothing is
// occupied, lastOccupied stays -1.
void LayoutPrepare(LayoutPlan& plan, int32_t preset, const MultiPanelWindow* window, bool includeShown) {
  LayoutPreset(preset, plan.entries);
  plan.lastOccupied = -1;
  plan.occupiedCount = 0;
  for (int i = 0; i < kLayoutEntries; ++i) {
    const int slot = plan.entries[i].slot;
    plan.occupied[i] = window->slots[slot] || (includeShown && window->shown[slot]);
    if (!plan.occupied[i]) continue;
    plan.lastOccupied = i;
    ++plan.occupiedCount;
  }
}

bool LayoutStateMatches(const SplitState& state, const LayoutPlan& plan) {
  if (state.entryCount != plan.lastOccupied + 1) return false;
  for (int i = 0; i < kLayoutEntries; ++i)
    if (plan.occupied[i] && IsSplit(plan.entries[i].mode) && !EntryMatches(state, plan, i)) return false;
  return true;
}

void LayoutComputeSplits(const Rect& area, const PanelLayoutRecord& record, const LayoutPlan& plan,
                         SplitState& state, bool force) {
  // Saved by axis and parameter before the state is overwritten, so a split can keep its position
  // when its entry moves to another index.
  int32_t remembered[2][kYSplits] = {};
  bool known[2][kYSplits] = {};
  for (int i = 0; i < state.entryCount && i < kLayoutEntries; ++i) {
    const SplitEntry& e = state.entries[i];
    if (!state.occupied[i] || e.fixed || !IsSplit(e.mode) || e.param < 0 || e.param >= kYSplits) continue;
    remembered[e.isX][e.param] = e.position;
    known[e.isX][e.param] = true;
  }
  const int32_t width = RectWidth(area);
  const int32_t height = RectHeight(area);
  // Read before state.area is replaced and before force can be raised below. A force from the
  // caller thus counts as a size change and takes positions from the record, while a changed plan
  // alone keeps the remembered ones.
  const bool widthChanged = force || width != RectWidth(state.area);
  const bool heightChanged = force || height != RectHeight(state.area);
  if (!force) {
    force = state.record.preset != record.preset || state.occupiedCount != plan.occupiedCount ||
            !std::equal(plan.occupied, plan.occupied + kLayoutEntries, state.occupied) ||
            !LayoutStateMatches(state, plan);
  }
  state.record = record;
  state.area = area;
  std::copy(plan.occupied, plan.occupied + kLayoutEntries, state.occupied);
  state.occupiedCount = plan.occupiedCount;
  for (int i = 0; i < kLayoutEntries; ++i) {
    const LayoutEntry& entry = plan.entries[i];
    SplitEntry& s = state.entries[i];
    const bool isX = IsX(entry.mode);
    int32_t position = s.position;
    if (!plan.occupied[i] || !IsSplit(entry.mode)) {
      position = 0;
    } else if (const bool sizeChanged = isX ? widthChanged : heightChanged; sizeChanged || force) {
      // In an unchanged extent a split moved to 40 stays there when another panel comes or goes.
      // Fixed entries and splits not seen before are worked out from the record.
      if (!sizeChanged && !entry.fixed && known[isX][entry.param])
        position = remembered[isX][entry.param];
      else
        position = PositionFromRecord(LayoutRecordValue(record, isX, entry.param), isX ? width : height, entry.mode);
    }
    s = {isX, entry.fixed, entry.mode, position, 0, entry.param};
  }
  state.entryCount = plan.lastOccupied + 1;
}

// Cuts each panel off the remaining rectangle r; slots outside the plan get an empty one. In a
// width of 80 with preset 1 and splits at 20 and 55, the tree gets 0 to 20, the files 20 to 55 and
// the editor 55 to 80.
void LayoutCutRects(const Rect& area, const LayoutPlan& plan, const SplitState& state, Rect rects[kPanelSlots]) {
  for (int i = 0; i < kPanelSlots; ++i) rects[i] = Rect{};
  Rect r = area;
  for (int i = 0; i < kLayoutEntries; ++i) {
    if (!plan.occupied[i]) continue;
    const LayoutEntry& e = plan.entries[i];
    Rect& panel = rects[e.slot];
    panel = r;
    if (i == plan.lastOccupied) return;
    if (!IsSplit(e.mode) || !EntryMatches(state, plan, i)) continue;
    // Positions count from the whole area's origin, not from the remainder; the clamps below keep
    // a cut inside what is left.
    const int32_t origin = IsX(e.mode) ? area.a.x : area.a.y;
    const int32_t p = origin + state.entries[i].position;
    switch (e.mode) {
      case kLayoutLeft: r.a.x = panel.b.x = std::clamp(p, r.a.x, r.b.x); break;
      case kLayoutTop: r.a.y = panel.b.y = std::clamp(p, r.a.y, r.b.y); break;
      case kLayoutRight: r.b.x = panel.a.x = std::clamp(p, r.a.x, r.b.x); break;
      case kLayoutBottom: r.b.y = panel.a.y = std::clamp(p, r.a.y, r.b.y); break;
      default: break;
    }
  }
}

// Returns false when there is no preset or fewer than two occupied entries; adjusted reports
// separately whether a position changed.
bool LayoutEnforceMinimum(MultiPanelWindow* window, int32_t movedIndex, SplitState& state, bool& adjusted) {
  adjusted = false;
  const PanelLayoutRecord& record = state.record;
  LayoutPlan plan;
  LayoutPrepare(plan, record.preset, window, true);
  if (!LayoutHasPreset(record) || plan.occupiedCount < 2) return false;
  const Point total = MinimumFrom(window, record, plan, 0);
  // In an area smaller than the total minimum, the limits are worked out as if it were large
  // enough, so positions may lie outside it until LayoutCutRects clamps them.
  int32_t width = std::max(RectWidth(state.area), total.x);
  const int32_t height = std::max(RectHeight(state.area), total.y);
  RaiseFirstXSplit(window, plan, state, width, adjusted);
  width = std::max(width, total.x);
  Bounds bounds[kLayoutEntries];
  int32_t leadingSum[2] = {};
  int32_t trailingSum[2] = {};
  int previous[2][2] = {{-1, -1}, {-1, -1}};  // [axis][leading]
  for (int i = 0; i < kLayoutEntries; ++i) {
    if (!IsCutSplit(plan, state, i)) continue;
    const LayoutEntry& e = plan.entries[i];
    const bool isX = IsX(e.mode);
    const bool leading = IsLeading(e.mode);
    const Point own = EntryMinimum(window, record, e);
    const Point after = MinimumFrom(window, record, plan, i + 1);
    const int32_t self = isX ? own.x : own.y;
    const int32_t rest = isX ? after.x : after.y;
    const int32_t extent = isX ? width : height;
    Bounds& b = bounds[i];
    // The limits leave room for the panels on both sides. In a width of 80 with minimums of 10, 20
    // and 30 from left to right, the first split may lie from 10 to 30 and the second from 30 to
    // 50.
    b.low = leadingSum[isX] + (leading ? self : rest);
    // Never below low, which std::clamp requires.
    b.high = std::max(b.low, extent - trailingSum[isX] - (leading ? rest : self));
    int32_t& position = state.entries[i].position;
    const int32_t clamped = std::clamp(position, b.low, b.high);
    if (clamped != position) {
      position = clamped;
      adjusted = true;
    }
    // Compares with the previous split of the same axis and side, since the panel between the two
    // needs its own minimum.
    if (const int j = previous[isX][leading]; j >= 0) {
      int32_t& other = state.entries[j].position;
      const int32_t room = leading ? position - other : other - position;
      if (room < self) {
        adjusted = true;
        if (i == movedIndex)
          other = leading ? std::max(bounds[j].low, position - self) : std::min(bounds[j].high, position + self);
        const int32_t limit = leading ? other + self : other - self;
        if ((leading ? position - other : other - position) < self) position = limit;
      }
    }
    (leading ? leadingSum : trailingSum)[isX] += self;
    previous[isX][leading] = i;
  }
  return true;
}

}  // namespace zova

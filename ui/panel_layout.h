#pragma once
// The layout engine of the multi-panel windows: a shared record picks one of
// five presets and holds the split positions (fractions of 1024, or cell
// counts when negative); the engine turns them into panel rectangles, keeps
// every panel at its minimum size and writes splits the user moves back into
// the record, so every window using the record follows.
#include <cstdint>

#include "ui/rect.h"

namespace zova {

class MultiPanelWindow;
class PanelWindow;

constexpr int kPanelSlots = 5;
constexpr int kLayoutEntries = 5;
constexpr int32_t kSplitUnit = 1024;

constexpr int kXSplits = 2;
constexpr int kYSplits = 4;

struct PanelLayoutRecord {
  uint32_t set = 0;  // the user chose the preset
  int32_t preset = 0;
  int32_t xSplit[kXSplits] = {};
  int32_t ySplit[kYSplits] = {};
  bool operator==(const PanelLayoutRecord&) const = default;
};

constexpr PanelLayoutRecord kMainLayoutDefaults{0, 3, {341, 682}, {341, 682, -1, -1}};
constexpr PanelLayoutRecord kPartitionLayoutDefaults{0, 2, {682, 1024}, {512, 1024, -2, -1}};
PanelLayoutRecord& MainLayoutRecord();
PanelLayoutRecord& PartitionLayoutRecord();
bool LayoutHasPreset(const PanelLayoutRecord& record);

enum LayoutMode : int32_t {
  kLayoutRest = 0,
  kLayoutLeft = 1,
  kLayoutTop = 2,
  kLayoutRight = 3,
  kLayoutBottom = 4,
};

constexpr bool LayoutModeIsX(int32_t mode) { return mode == kLayoutLeft || mode == kLayoutRight; }
constexpr bool LayoutModeIsLeading(int32_t mode) { return mode == kLayoutLeft || mode == kLayoutTop; }
// The split value a param names; an out-of-range param names the nearest.
int32_t& LayoutRecordValue(PanelLayoutRecord& record, bool isX, int32_t param);
int32_t LayoutRecordValue(const PanelLayoutRecord& record, bool isX, int32_t param);

struct LayoutEntry {
  int32_t slot;
  int32_t mode;
  bool fixed;
  int32_t param;  // index into xSplit (left, right) or ySplit (top, bottom)
};
void LayoutPreset(int32_t preset, LayoutEntry out[kLayoutEntries]);

struct LayoutPlan {
  LayoutEntry entries[kLayoutEntries];
  bool occupied[kLayoutEntries];
  int32_t lastOccupied;
  int32_t occupiedCount;
};
void LayoutPrepare(LayoutPlan& plan, int32_t preset, const MultiPanelWindow* window, bool includeShown);

struct SplitEntry {
  bool isX = false;
  bool fixed = false;
  int32_t mode = kLayoutRest;
  int32_t position = 0;  // from the area's left or top edge
  int32_t gap = 0;       // always 0: neighbouring panels touch
  int32_t param = 0;
  bool operator==(const SplitEntry&) const = default;
};

struct SplitState {
  PanelLayoutRecord record;
  Rect area;
  bool occupied[kLayoutEntries] = {};
  int32_t occupiedCount = 0;
  int32_t entryCount = 0;
  SplitEntry entries[kLayoutEntries];
  bool operator==(const SplitState&) const = default;
};

bool LayoutStateMatches(const SplitState& state, const LayoutPlan& plan);
void LayoutComputeSplits(const Rect& area, const PanelLayoutRecord& record, const LayoutPlan& plan,
                         SplitState& state, bool force);
// What all occupied entries need together.
Point LayoutMinimumTotal(const MultiPanelWindow* window, const PanelLayoutRecord& record, const LayoutPlan& plan);
// The movable split (cut, not fixed) whose absolute position is edge, or -1.
int LayoutSplitAt(const LayoutPlan& plan, const SplitState& state, bool isX, int32_t edge);
// Rectangles per slot, empty for a slot that gets none.
void LayoutCutRects(const Rect& area, const LayoutPlan& plan, const SplitState& state, Rect rects[kPanelSlots]);
// False when nothing is enforced (no preset or fewer than two entries).
bool LayoutEnforceMinimum(MultiPanelWindow* window, int32_t movedIndex, SplitState& state, bool& adjusted);

void MultiPanelRelayoutEx(MultiPanelWindow* window, bool force, PanelWindow* onlyPanel);
inline void MultiPanelRelayout(MultiPanelWindow* window, bool force) { MultiPanelRelayoutEx(window, force, nullptr); }
void MultiPanelSetLayout(MultiPanelWindow* window, PanelLayoutRecord* record);
bool MultiPanelClientArea(MultiPanelWindow* window, const PanelLayoutRecord* record, Rect& rect);
bool MultiPanelRequestBounds(MultiPanelWindow* window, PanelWindow* panel, Rect& rect);
void MultiPanelAdoptBounds(MultiPanelWindow* window, PanelWindow* panel);
void MultiPanelApplySplits(MultiPanelWindow* window, int32_t movedIndex, SplitState newState, bool skipWhenSame,
                           bool relayout);
// Ctrl or Alt with an arrow nudges a split by one cell; false when the key
// moves nothing.
bool MultiPanelSplitKey(MultiPanelWindow* window, uint16_t key);

}  // namespace zova

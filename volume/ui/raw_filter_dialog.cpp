/*
 * Runs the raw results filter dialog on a copy of the caller's record and keeps its mode choice
 * and custom page in step. Choosing one of the first two modes loads that mode's values into the
 * custom controls, while editing one of those controls switches the mode to custom. Both
 * directions pass through FilterEvent, which finds its state through the header's hook data. The
 * caller's record changes only after OK.
 */
#include "volume/ui/raw_filter_dialog.h"

#include <array>

#include "base/command_ids.h"
#include "base/message_ids.h"
#include "ui/cluster.h"
#include "ui/events.h"
#include "ui/item_dialog.h"
#include "volume/ui/text_id_list.h"

namespace zova {
namespace {

constexpr uint16_t kHelpId = kCmdFilterRawResults;
// The items, in the order of the dialog's record after the layout items.
enum Item : int32_t {
  // The items from kAligned to kTruncate must stay together: FilterEvent walks that range to
  // recognise an edit of a custom value.
  kHeader,
  kMainPage,
  kTitle,
  kMode,
  kMapNote,
  kCustomPage,
  kAligned,
  kMinCluster,
  kMaxCluster,
  kExclude,
  kTruncate,
  kItemCount,
};
// One bit for each mode: 0x3 enables the first two, 0x7 the custom mode as well.
constexpr uint32_t kFirstTwoModes = 0x3;
constexpr uint32_t kAllModes = 0x7;

struct HookState {
  RawFilterRecord defaults;
  bool loading = false;  // the hook itself is setting the controls
};

// The cast is unchecked, so `i` must name a cluster item; the result is null while the item has no
// control.
Cluster* ClusterAt(ItemRecord* items, int32_t i) { return static_cast<Cluster*>(items[i].control); }

void SetBox(ItemRecord* items, int32_t i, int32_t on) {
  if (Cluster* c = ClusterAt(items, i)) ClusterSetValue(c, on ? 1 : 0);
}

// Passes the address of a 64-bit value, matching the dataSize of 8 the two cluster size rows are
// given.
void SetNumber(ItemRecord* items, int32_t i, int64_t value) {
  if (items[i].control) items[i].control->SetData(&value);
}

// The truncate box follows the exclude box: enabled only while it is on.
void FollowExclude(ItemRecord* items, bool clearTruncate) {
  Cluster* exclude = ClusterAt(items, kExclude);
  Cluster* truncate = ClusterAt(items, kTruncate);
  if (!exclude || !truncate) return;
  const bool on = ClusterGetValue(exclude) & 1;
  // Clears only when the user switched exclude off; after a load the truncate box is disabled but
  // keeps its value.
  if (!on && clearTruncate) ClusterSetValue(truncate, 0);
  ClusterSetEnabledItems(truncate, on ? 1 : 0);
}

void LoadControls(HookState& s, ItemRecord* items, const RawFilterRecord& r) {
  // Makes FilterEvent ignore changes caused by the setters below, which would otherwise pass for
  // user edits and turn the mode just chosen into custom.
  s.loading = true;
  SetBox(items, kAligned, r.clusterAligned);
  SetNumber(items, kMinCluster, r.minCluster);
  SetNumber(items, kMaxCluster, r.maxCluster);
  SetBox(items, kExclude, r.exclude);
  SetBox(items, kTruncate, r.truncate);
  FollowExclude(items, false);
  s.loading = false;
}

void FilterEvent(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  // Points at a local of RunRawFilterDialog, valid only while the dialog runs.
  auto* s = reinterpret_cast<HookState*>(static_cast<ItemDialog*>(dialog)->hookData);
  if (!s || s->loading || event.kind != kEventCommand) return;
  const uint16_t code = event.code();
  Cluster* mode = ClusterAt(items, kMode);
  if (!mode) return;
  // The controls now hold the record's values; only the enabling of the truncate box is left to
  // bring in line.
  if (code == kCmdDataLoaded) {
    FollowExclude(items, false);
    return;
  }
  if (code != kCmdValueChanged && code != kCmdTextChanged) return;
  const auto sender = reinterpret_cast<View*>(event.info());
  if (sender == mode) {
    const uint32_t chosen = ClusterGetValue(mode);
    // Custom has no values of its own to load, so the controls stay as they are.
    if (chosen == uint32_t(RawFilterMode::kCustom)) return;
    // The minimum mode takes the caller's defaults, the other one a default-constructed record.
    LoadControls(*s, items, chosen == uint32_t(RawFilterMode::kMinimum) ? s->defaults : RawFilterRecord());
    // With preset values loaded, custom cannot be picked again until a control is edited.
    ClusterSetEnabledItems(mode, kFirstTwoModes);
    return;
  }
  bool ours = false;
  for (int32_t i = kAligned; i <= kTruncate; ++i) ours |= sender == items[i].control;
  if (!ours) return;
  if (sender == items[kExclude].control) FollowExclude(items, true);
  s->loading = true;
  // Custom is enabled before it is selected, as the mask may still cover only the first two modes.
  ClusterSetEnabledItems(mode, kAllModes);
  ClusterSetValue(mode, uint32_t(RawFilterMode::kCustom));
  s->loading = false;
}

ItemRecord& Add(std::array<ItemRecord, kItemCount>& items, int32_t i, TextArg text, intptr_t type) {
  items[size_t(i)].text = text;
  items[size_t(i)].type = type;
  return items[size_t(i)];
}

ItemRecord& Box(std::array<ItemRecord, kItemCount>& items, int32_t i, const TextIdList& text) {
  ItemRecord& box = Add(items, i, kItemNoLabel, kItemCluster);
  box.texts = text.Arg();
  box.entryCount = 1;
  box.flags = kItemFlagCheckBoxes;
  box.dataSize = 4;
  return box;
}

}  // namespace

bool RunRawFilterDialog(View* owner, RawFilterRecord& record, const RawFilterRecord& defaults) {
  HookState state{defaults};
  const TextIdList modes({kMsgRawShowAll, kMsgRawMinimum, kMsgRawCustom});
  const TextIdList aligned({kMsgRawClusterAligned});
  const TextIdList exclude({kMsgRawExcludeUsed});
  const TextIdList truncate({kMsgRawTruncateAtUsed});
  std::array<ItemRecord, kItemCount> items;
  ItemRecord& header = Add(items, kHeader, kMsgFilterRawResults, kItemHeader);
  header.flags = kDlgDefaultFlags;
  header.command = kHelpId;
  header.hook = FilterEvent;
  header.hookData = reinterpret_cast<uintptr_t>(&state);
  Add(items, kMainPage, kMsgMain, kItemPage);
  Add(items, kTitle, kMsgFilterRawByFs, kItemLabel);
  ItemRecord& mode = Add(items, kMode, kItemNoLabel, kItemCluster);
  mode.texts = modes.Arg();
  mode.entryCount = 3;
  mode.dataSize = 4;
  // A record saved in custom mode opens with that mode selectable; otherwise the first edit
  // enables it.
  mode.enabledMask = record.mode == int32_t(RawFilterMode::kCustom) ? kAllModes : kFirstTwoModes;
  Add(items, kMapNote, kMsgRawMapUsed, kItemStaticText);
  Add(items, kCustomPage, kMsgRawCustom, kItemPage);
  Box(items, kAligned, aligned);
  Add(items, kMinCluster, kMsgRawMinCluster, kItemNumber).dataSize = 8;
  Add(items, kMaxCluster, kMsgRawMaxCluster, kItemNumber).dataSize = 8;
  Box(items, kExclude, exclude);
  Box(items, kTruncate, truncate);
  // The dialog gets this copy as raw bytes, so the rows' data sizes must agree with the record:
  // mode 4, aligned 4, the cluster sizes 8 each, exclude and truncate 4 each, 32 in all.
  RawFilterRecord edited = record;
  if (ItemDialogRun(owner, items.data(), kItemCount, &edited, sizeof edited) != kCmdOk) return false;
  // A truncate value loaded with exclude off is merely disabled in the dialog, so it is dropped
  // here before the record is stored.
  if (!edited.exclude) edited.truncate = 0;
  record = edited;
  return true;
}

}  // namespace zova

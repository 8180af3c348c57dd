/*
 * Steps a set of fragment classes down and up a five-rung ladder and shows on a segment bar how
 * much the set takes in. FsFragmentClassControlsEvent is the entry: it finds the state through the
 * dialog's hook data, builds the bar and buttons on the layout request, and turns button presses
 * and mode changes into changes of that state. After a change that leaves the dialog open,
 * FsFragmentClassGauge recomputes the percentages and step flags, and then FsFragmentsDialogSync
 * copies them to the controls. The step and gauge functions touch no control, so they also work on
 * a bare state.
 */
#include "volume/ui/fragment_class_controls.h"

#include "base/command_ids.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/control_wrappers.h"
#include "ui/events.h"
#include "ui/segment_bar.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr uint32_t kBest = 0x200, kCorrect = 0x08, kRelated = 0x20, kUnknown = 0x04, kExtraneous = 0x02;
constexpr uint32_t kLadderAll = 0x22E;
constexpr uint32_t kAllClasses = 0xFFFF;
constexpr int32_t kButtonsWidth = 18;  // the bar leaves room for both buttons
constexpr int32_t kButtonWidth = 6;
constexpr uint8_t kSecondColour = 14, kThirdColour = 3, kFirstColour = 12;
const char kDownCaption[] = "--";
const char kUpCaption[] = "++";

struct ClassWeights {
  uint32_t cls;
  int32_t w1, w2, w3;
};
// Each row keeps w2 <= w3 <= w1, so the weighted sums rise in that order whichever classes are
// chosen. The five w1 values add up to 92.
constexpr ClassWeights kWeights[] = {
    {kBest, 20, 8, 18}, {kCorrect, 20, 6, 16}, {kRelated, 10, 4, 8}, {kUnknown, 20, 4, 10}, {kExtraneous, 22, 0, 0},
};

uint32_t Available(const FsFragmentClassState& s) {
  const uint32_t a = s.use ? s.use->available : 0;
  return a ? a : kAllClasses;
}

bool QuickEnabled(const FsFragmentClassState& s) { return s.enabledModes & (1u << kClassModeQuick); }

void EnableCustom(FsFragmentClassState& s, bool on) {
  if (on)
    s.enabledModes |= 1u << kClassModeCustom;
  else
    s.enabledModes &= ~(1u << kClassModeCustom);
}

FsFragmentClassState* StateOf(Dialog* dialog) {
  return reinterpret_cast<FsFragmentClassState*>(static_cast<ItemDialog*>(dialog)->hookData);
}

View* ItemControl(const FsFragmentClassState& s, int32_t item) {
  return s.items && item >= 0 ? s.items[item].control : nullptr;
}

}  // namespace

void FsFragmentClassGauge(FsFragmentClassState& s) {
  s.canStepDown = s.canStepUp = false;
  const uint32_t available = Available(s);
  if (s.use && s.use->hasResults) {
    s.canStepDown = s.chosen != 0;
    // With no availability given, the top is the exact set 0x22E. Comparing with the substituted
    // 0xFFFF would leave a step up open for ever, as the ladder sets no other bits.
    s.canStepUp = s.use->available == 0 ? s.chosen != kLadderAll : (s.chosen & available) != available;
  }
  int32_t total = 0;
  int32_t v[3] = {};
  for (const ClassWeights& w : kWeights) {
    if (!(available & w.cls)) continue;
    total += w.w1;
    if (!(s.chosen & w.cls)) continue;
    v[0] += w.w1;
    v[1] += w.w2;
    v[2] += w.w3;
  }
  for (int32_t i = 0; i < 3; ++i) s.gauge[i] = total > 0 ? v[i] * 100 / total : v[i];
  // The end stops override the weights: full when only a step down is left, empty when neither
  // step is possible. The quick mode then maps 0-100 to 50-100, so 76 shows as 88 and an empty
  // gauge as 50.
  if (!s.canStepUp) s.gauge[0] = s.canStepDown ? 100 : 0;
  if (QuickEnabled(s))
    for (int32_t& g : s.gauge) g = g / 2 + 50;
}

void FsFragmentClassStepDown(FsFragmentClassState& s) {
  const uint32_t a = Available(s);
  const uint32_t old = s.chosen;
  uint32_t c = s.chosen;
  // Leaving a rung also drops the rungs after it, so 0x22C becomes 0x228. A chosen class that is
  // not available is passed over.
  if ((c & kExtraneous) && (a & kExtraneous))
    c &= ~kExtraneous;
  else if ((c & kUnknown) && (a & kUnknown))
    c &= ~(kUnknown | kExtraneous);
  else if ((c & kRelated) && (a & kRelated))
    c &= ~(kRelated | kUnknown | kExtraneous);
  else if ((c & kCorrect) && (a & kCorrect))
    c &= ~(kCorrect | kRelated | kUnknown | kExtraneous);
  else if ((c & kBest) && (a & kBest))
    c &= ~kLadderAll;
  else
    c = 0;
  // What remains may hold only classes the volume lacks: with 0x20 available, 0x228 becomes 0x208,
  // which takes in nothing and counts as empty.
  if ((c & a) == 0) c = 0;
  if (c == 0) {
    if (!QuickEnabled(s)) {
      s.chosen = old;  // nothing below the last class without the quick mode
      return;
    }
    s.mode = kClassModeQuick;
    EnableCustom(s, false);
  } else {
    s.mode = kClassModeCustom;
    EnableCustom(s, true);
  }
  s.chosen = c;
  s.changed = true;
}

void FsFragmentClassStepUp(FsFragmentClassState& s) {
  const uint32_t a = Available(s);
  uint32_t& c = s.chosen;
  // A step up fills the earlier rungs too, available or not: with 0x20A available, 0x208 goes
  // straight to 0x22E. At the top the function returns before it touches mode or changed.
  if (c == 0 && (a & kBest))
    c |= kBest;
  else if (!(c & kCorrect) && (a & kCorrect))
    c |= kBest | kCorrect;
  else if (!(c & kRelated) && (a & kRelated))
    c |= kBest | kCorrect | kRelated;
  else if (!(c & kUnknown) && (a & kUnknown))
    c |= kBest | kCorrect | kRelated | kUnknown;
  else if (!(c & kExtraneous) && (a & kExtraneous))
    c |= kLadderAll;
  else
    return;
  s.mode = kClassModeCustom;
  EnableCustom(s, true);
  s.changed = true;
}

bool FsFragmentClassModeChosen(FsFragmentClassState& s, int32_t v) {
  // Custom and scan leave the chosen classes alone; the two modes here replace them and withdraw
  // the custom mode until a step enables it again.
  if (v == kClassModeQuick || v == kClassModeDefault) {
    s.chosen = v == kClassModeQuick ? 0 : s.defaultClasses;
    EnableCustom(s, false);
  }
  s.mode = v;
  return v == kClassModeScan;
}

void FsFragmentClassControlsCreate(Dialog* dialog, FsFragmentClassState& s, const UiEvent& event) {
  if (event.kind != kEventCommand || event.code() != kCmdLayoutCustomArea) return;
  if (s.gaugeItem <= 0 || event.info() != uintptr_t(s.gaugeItem) || !s.items) return;
  ItemRecord& item = s.items[s.gaugeItem];
  Rect r = item.placement;
  r.b.y = r.a.y + 1;
  r.b.x -= kButtonsWidth;
  auto* owner = dynamic_cast<Dialog*>(ItemControl(s, s.gaugeOwnerItem));
  if (!owner) owner = dialog;
  s.bar = DlgAddSegmentBar(owner, r);
  item.control = s.bar;
  // The buttons take cells 1-6 and 8-13 to the right of the bar, within the 18 cut from its width.
  const int32_t x = r.b.x + 1;
  s.down = DlgAddButton(owner, MakeRect(x, r.a.y, x + kButtonWidth, r.b.y), TextPtr(kDownCaption), 0,
                        kCmdClassStepDown);
  s.up = DlgAddButton(owner, MakeRect(x + kButtonWidth + 1, r.a.y, x + 2 * kButtonWidth + 1, r.b.y),
                      TextPtr(kUpCaption), 0, kCmdClassStepUp);
}

void FsFragmentsDialogSync(Dialog*, FsFragmentClassState& s) {
  if (auto* modes = dynamic_cast<Cluster*>(ItemControl(s, s.modeItem))) {
    if (int32_t(ClusterGetValue(modes)) != s.mode) {
      ClusterSetValue(modes, uint32_t(s.mode));
      // Without this bit, a step into the custom mode would select an item that the mask below
      // disables.
      s.enabledModes |= 1u << s.mode;
    }
    ClusterSetEnabledItems(modes, s.enabledModes);
  }
  if (s.gaugeItem <= 0 || !s.use) return;
  if (s.down) ControlSetEnabled(s.canStepDown, s.down);
  if (s.up) ControlSetEnabled(s.canStepUp, s.up);
  if (!s.bar) return;
  s.bar->segments[0] = {kSecondColour, s.gauge[1]};
  s.bar->segments[1] = {kThirdColour, s.gauge[2]};
  s.bar->segments[2] = {kFirstColour, s.gauge[0]};
  s.bar->count = 3;
  ViewRedraw(s.bar);
}

void FsFragmentClassControlsEvent(Dialog* dialog, UiEvent& event, ItemRecord* items) {
  FsFragmentClassState* s = StateOf(dialog);
  if (!s) return;
  // Stored first, since both the creation and the sync look controls up through it.
  s->items = items;
  FsFragmentClassControlsCreate(dialog, *s, event);
  if (s->chained) {
    auto* d = static_cast<ItemDialog*>(dialog);
    const uintptr_t own = d->hookData;
    // The chained hook has its own data word, so hookData is swapped for the call. It must be put
    // back, or the next StateOf would take foreign data for the state.
    d->hookData = s->chainedData;
    s->chained(dialog, event, items);
    d->hookData = own;
    if (event.kind == kEventNone) return;
  }
  if (event.kind != kEventCommand) return;
  const uint16_t code = event.code();
  View* modes = ItemControl(*s, s->modeItem);
  bool step = false;
  if (code == kCmdClassStepDown || code == kCmdClassStepUp) {
    UiEventClear(event, dialog);
    if (code == kCmdClassStepDown)
      FsFragmentClassStepDown(*s);
    else
      FsFragmentClassStepUp(*s);
    step = true;
  } else if ((code == kCmdValueChanged && modes && event.info() == uintptr_t(modes)) || code == kCmdDataLoaded) {
    // Loading the data takes the same path as a pick, so a dialog opened in the default mode
    // starts with defaultClasses, whatever was chosen before.
    auto* cluster = dynamic_cast<Cluster*>(modes);
    // The scan mode ends the question when the user picks it, not when the
    // dialog opens with it.
    if (cluster && FsFragmentClassModeChosen(*s, int32_t(ClusterGetValue(cluster))) && code == kCmdValueChanged) {
      UiEventClear(event, dialog);
      dialog->EndModal(kCmdOk);
      return;
    }
    step = true;
  }
  if (!step) return;
  if (s->gaugeItem > 0 && s->use) FsFragmentClassGauge(*s);
  FsFragmentsDialogSync(dialog, *s);
}

}  // namespace zova

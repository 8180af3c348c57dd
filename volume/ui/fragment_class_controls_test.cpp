/*
 * Checks the class ladder, the gauge arithmetic and the wiring of the controls into a dialog. The
 * first two tests call the step, gauge and mode functions on a bare state made by State(), without
 * a dialog. The last one runs a three-item dialog twice, acts from the idle callback while it is
 * open, and compares the record and the state after it closes.
 */
#include "volume/ui/fragment_class_controls.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/command_ids.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/segment_bar.h"
#include "ui/view_state.h"

namespace zova {
namespace {

constexpr uint32_t kQuick = 1u << kClassModeQuick, kDefault = 1u << kClassModeDefault;

// The state keeps only the address of use, so the caller's object has to outlive it. The mode
// starts as default, which tells a refused step from one into quick or custom.
FsFragmentClassState State(const FsFragmentUse& use, uint32_t chosen, uint32_t modes) {
  FsFragmentClassState s;
  s.use = &use;
  s.chosen = chosen;
  s.enabledModes = modes;
  s.mode = kClassModeDefault;
  s.gaugeItem = 1;
  return s;
}

TEST(FsFragmentClassControls, TheLadderStepsDownAndUp) {
  const FsFragmentUse all{true, 0};
  struct Case {
    uint32_t chosen, modes, available;
    bool up;
    uint32_t after;
    int32_t mode;
    bool changed;
  } cases[] = {
      {0x22C, kQuick | kDefault, 0, false, 0x228, kClassModeCustom, true},
      {0x22E, kQuick, 0, false, 0x22C, kClassModeCustom, true},
      {0x200, kQuick, 0, false, 0, kClassModeQuick, true},       // the best alone: the quick mode
      {0x200, kDefault, 0, false, 0x200, kClassModeDefault, false},  // without it nothing changes
      {0x208, kQuick, 0x208, false, 0x200, kClassModeCustom, true},
      {0, kQuick, 0, true, 0x200, kClassModeCustom, true},
      {0x200, kQuick, 0, true, 0x208, kClassModeCustom, true},
      {0x22C, kQuick, 0, true, 0x22E, kClassModeCustom, true},
      {0x22E, kQuick, 0, true, 0x22E, kClassModeDefault, false},  // everything chosen
      {0x208, kQuick, 0x20A, true, 0x22E, kClassModeCustom, true},  // only what is available counts
  };
  for (const Case& c : cases) {
    const FsFragmentUse use{true, c.available};
    // Both operands are const lvalues, so no temporary is made and State() gets the address of use
    // or all itself.
    FsFragmentClassState s = State(c.available ? use : all, c.chosen, c.modes);
    if (c.up)
      FsFragmentClassStepUp(s);
    else
      FsFragmentClassStepDown(s);
    EXPECT_EQ(s.chosen, c.after) << c.chosen << (c.up ? " up" : " down");
    EXPECT_EQ(s.mode, c.mode) << c.chosen << (c.up ? " up" : " down");
    EXPECT_EQ(s.changed, c.changed) << c.chosen << (c.up ? " up" : " down");
    // A step into the quick mode must leave the custom bit clear; another successful step must set
    // it.
    if (c.changed) {
      EXPECT_EQ(bool(s.enabledModes & (1u << kClassModeCustom)), c.mode == kClassModeCustom);
    }
  }
}

TEST(FsFragmentClassControls, TheGaugeWeighsTheChosenClasses) {
  const FsFragmentUse all{true, 0};
  FsFragmentClassState s = State(all, 0x22C, kDefault);
  FsFragmentClassGauge(s);
  EXPECT_EQ(s.gauge[0], 76);  // 70 of 92
  // 22 * 100 / 92, and 52 * 100 / 92 on the next line, both cut down by the integer division.
  EXPECT_EQ(s.gauge[1], 23);
  EXPECT_EQ(s.gauge[2], 56);
  EXPECT_TRUE(s.canStepDown);
  EXPECT_TRUE(s.canStepUp);
  // 76 / 2 + 50 gives the 88 below, while a full 100 maps to itself.
  s.enabledModes |= kQuick;  // the quick mode takes the lower half
  FsFragmentClassGauge(s);
  EXPECT_EQ(s.gauge[0], 88);
  s.chosen = 0x22E;  // all: the first value is full
  FsFragmentClassGauge(s);
  EXPECT_FALSE(s.canStepUp);
  EXPECT_EQ(s.gauge[0], 100);
  // No fragment results: both steps off and the first value empty.
  const FsFragmentUse none{false, 0};
  // Quick is not enabled here; with it, the empty first value would read 50 instead of 0.
  FsFragmentClassState n = State(none, 0x22C, kDefault);
  FsFragmentClassGauge(n);
  EXPECT_FALSE(n.canStepDown);
  EXPECT_FALSE(n.canStepUp);
  EXPECT_EQ(n.gauge[0], 0);
  // Choosing a mode.
  FsFragmentClassState m = State(all, 0x20, kDefault | (1u << kClassModeCustom));
  // The 0x20 chosen before must give way to this set.
  m.defaultClasses = 0x22C;
  EXPECT_FALSE(FsFragmentClassModeChosen(m, kClassModeDefault));
  EXPECT_EQ(m.chosen, 0x22Cu);
  EXPECT_FALSE(m.enabledModes & (1u << kClassModeCustom));
  EXPECT_TRUE(FsFragmentClassModeChosen(m, kClassModeScan));
}

class FsFragmentClassDialogTest : public DialogRunTest {};

TEST_F(FsFragmentClassDialogTest, StepButtonsDriveTheModeAndTheGauge) {
  static const char kModes[] = "Quick\0Default\0Custom\0Scan\0";
  const uint32_t enabled = kQuick | kDefault | (1u << kClassModeScan);
  auto make = [&](FsFragmentClassState& state) {
    std::vector<ItemRecord> items(3);
    items[0].type = kItemHeader;
    items[0].text = TextPtr("Mode");
    items[0].flags = kDlgOk | kDlgCancel;
    items[0].hook = FsFragmentClassControlsEvent;
    // The hook gets the state by address, so the state must stay in place until the run ends.
    items[0].hookData = reinterpret_cast<uintptr_t>(&state);
    items[1].text = kItemNoLabel;
    items[1].type = kItemCluster;
    items[1].texts = TextPtr(kModes);
    items[1].entryCount = 4;
    items[1].enabledMask = enabled;
    // This is the one item given a data size, so the record of the run is just the four-byte mode.
    items[1].dataSize = 4;
    items[2].text = kItemNoLabel;
    items[2].type = kItemCustomArea;
    items[2].width = 40;
    items[2].rows = 1;
    state.modeItem = 1;
    state.gaugeItem = 2;
    return items;
  };
  const FsFragmentUse use{true, 0};
  FsFragmentClassState s = State(use, 0x22C, enabled);
  std::vector<ItemRecord> items = make(s);
  int32_t mode = kClassModeDefault;
  uint32_t barEnd = 0;
  bool downEnabled = false;
  app.onIdle = [&](View*) {
    ASSERT_TRUE(s.bar && s.down && s.up);
    downEnabled = ViewIsEnabled(s.down);
    ViewSendCommand(s.down->owner, kCmdClassStepDown, 0);
    // Read while the dialog is open, as the bar belongs to it. 0x228 weighs 50 of 92, which is 54,
    // and the enabled quick mode turns that into 77.
    barEnd = uint32_t(s.bar->segments[2].end);
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items.data(), int32_t(items.size()), &mode, sizeof mode), kCmdOk);
  EXPECT_TRUE(downEnabled);
  EXPECT_EQ(s.chosen, 0x228u);
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(mode, kClassModeCustom);  // the step chose and enabled the custom mode
  EXPECT_EQ(barEnd, uint32_t(s.gauge[0]));

  // Picking the scan mode ends the question at once.
  FsFragmentClassState t = State(use, 0x22C, enabled);
  items = make(t);
  // The first run left the custom mode here, which is not in the enabled set of the new items.
  mode = kClassModeDefault;
  app.onIdle = [&](View*) {
    auto* cluster = static_cast<Cluster*>(items[1].control);
    // The value is set before the notice because the hook reads the mode back from the cluster.
    // The hook also compares the event's info word with the cluster's address, so the notice has
    // to name this cluster.
    ClusterSetValue(cluster, kClassModeScan);
    ViewNotifyOwner(cluster, kCmdValueChanged);
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items.data(), int32_t(items.size()), &mode, sizeof mode), kCmdOk);
  EXPECT_EQ(mode, kClassModeScan);
}

}  // namespace
}  // namespace zova

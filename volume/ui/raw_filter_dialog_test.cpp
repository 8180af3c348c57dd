#include "volume/ui/raw_filter_dialog.h"

#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

class RawFilterDialogTest : public DialogRunTest {
 protected:
  static Cluster* ClusterAt(View* waiting, int32_t n) {
    auto* d = dynamic_cast<ItemDialog*>(waiting);
    if (!d) return nullptr;
    for (int32_t i = 0; i < d->itemCount; ++i)
      if (d->items[i].type == kItemCluster && n-- == 0) return static_cast<Cluster*>(d->items[i].control);
    return nullptr;
  }
  static void Choose(Cluster* c, uint32_t value) {
    ClusterSetValue(c, value);
    ViewNotifyOwner(c, kCmdValueChanged);
  }
  RawFilterRecord defaults{1, 1, 5, 900, 1, 1};
};

TEST_F(RawFilterDialogTest, TheModesLoadTheirValuesAndEditsMakeCustom) {
  // The second mode loads the defaults.
  RawFilterRecord record;
  app.onIdle = [](View* w) {
    Choose(ClusterAt(w, 0), 1);
    ViewPostCommand(w, kCmdOk, 0);
  };
  ASSERT_TRUE(RunRawFilterDialog(nullptr, record, defaults));
  EXPECT_EQ(record, defaults);
  Drain();

  // The first mode clears everything.
  app.onIdle = [](View* w) {
    Choose(ClusterAt(w, 0), 0);
    ViewPostCommand(w, kCmdOk, 0);
  };
  ASSERT_TRUE(RunRawFilterDialog(nullptr, record, defaults));
  EXPECT_EQ(record, RawFilterRecord());
  Drain();

  // Any other change selects "Custom parameters"; switching the exclude box
  // off switches truncate off and disables it.
  record = defaults;
  bool truncateEnabled = true;
  app.onIdle = [&](View* w) {
    Choose(ClusterAt(w, 2), 0);  // mode, aligned, exclude, truncate
    truncateEnabled = ClusterAt(w, 3)->ItemEnabled(0);
    ViewPostCommand(w, kCmdOk, 0);
  };
  ASSERT_TRUE(RunRawFilterDialog(nullptr, record, defaults));
  EXPECT_EQ(record.mode, int32_t(RawFilterMode::kCustom));
  EXPECT_EQ(record.exclude, 0);
  EXPECT_EQ(record.truncate, 0);
  EXPECT_FALSE(truncateEnabled);
  EXPECT_EQ(record.minCluster, 5);
  Drain();

  // Cancel leaves the record as it was.
  app.onIdle = [](View* w) { ViewPostCommand(w, kCmdCancel, 0); };
  const RawFilterRecord before = record;
  EXPECT_FALSE(RunRawFilterDialog(nullptr, record, defaults));
  EXPECT_EQ(record, before);
}

}  // namespace
}  // namespace zova

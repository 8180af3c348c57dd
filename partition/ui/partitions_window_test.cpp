/*
 * Checks which byte range and usability a row of the partitions window stands for, and which
 * commands its list sends to its owner. The selection tests read the tables of a fixture disk into
 * a model, build the display rows and call PartRowSelection, reusing one selection between calls
 * because the changed flag depends on what it already holds. The list test puts a list view into a
 * recording owner and looks at the messages that arrive.
 */
#include "partition/ui/partitions_window.h"

#include <gtest/gtest.h>

#include "partition/display_rows.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "ui/events.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

using test::MemoryDisk;

class PartRowSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk = std::make_unique<MemoryDisk>(test::LoadXzFixture("local/mbr-disk.img.xz"));
    list = DevEnsurePartList(*disk);
    ASSERT_TRUE(list);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    // The rows come from the tables just read, so this must follow PartListRebuild.
    PartBuildDisplayRows(list->model);
    whole = disk->TotalSectors() * 512;
  }
  // The row of the first partition (starts at LBA 2048).
  int32_t FirstPartitionRow() {
    const PartitionModel& m = list->model;
    // Each row's record serves as an index into work before it is compared with 0, so the
    // fixture's rows must all hold a valid index.
    for (size_t r = 0; r < m.rows.size(); ++r)
      if (m.work[size_t(m.rows[r].record)].start == 2048 * 512 && m.rows[r].record != 0) return int32_t(r);
    return -1;
  }

  std::unique_ptr<MemoryDisk> disk;
  PartitionList* list = nullptr;
  int64_t whole = 0;
};

TEST_F(PartRowSelectionTest, NoRowSelectsTheWholeDeviceOnce) {
  PartSelection sel{5, 1, 2, 77, 88};
  bool changed = false, usable = true;
  // Both ends are tried: one before the first row and one past the last.
  for (int32_t row : {-1, int32_t(list->model.rows.size())}) {
    // Values unlike the whole device's, so that the first call has something to change.
    sel = PartSelection{5, 1, 2, 77, 88};
    PartRowSelection(*disk, &list->model, row, sel, changed, usable);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(usable);
    EXPECT_EQ(sel.record, -1);
    EXPECT_EQ(sel.volume, -1);
    EXPECT_EQ(sel.start, 0);
    EXPECT_EQ(sel.length, whole);
    // Already the whole device: no change, nothing written.
    PartRowSelection(*disk, &list->model, row, sel, changed, usable);
    EXPECT_FALSE(changed);
  }
  PartRowSelection(*disk, nullptr, 0, sel, changed, usable);
  EXPECT_FALSE(changed);
}

TEST_F(PartRowSelectionTest, ARowGivesItsRecordsRangeAndTheBackupRule) {
  const int32_t row = FirstPartitionRow();
  ASSERT_GT(row, 0);
  PartSelection sel;
  bool changed = false, usable = false;
  PartRowSelection(*disk, &list->model, row, sel, changed, usable);
  EXPECT_TRUE(changed);
  EXPECT_EQ(sel.start, 2048 * 512);
  EXPECT_EQ(sel.length, 16384 * 512);
  PartRowSelection(*disk, &list->model, row, sel, changed, usable);
  EXPECT_FALSE(changed);

  // A boot-copy line needs a usable backup even with a usable module; a
  // boot line a primary that is not invalid.
  PartitionModel& m = list->model;
  PartitionDisplayRow& line = m.rows[size_t(row)];
  PartitionRecord& r = m.work[size_t(line.record)];
  line.moduleUsable = 1;
  struct Case {
    uint8_t sub;
    CopyState primary, backup;
    bool usable;
  };
  // The module is usable in all cases, so the states alone decide: a copy line with a valid
  // primary but no backup is refused, while the same states pass once kLineBoot is set too. The
  // row is already selected by now, so usable has to be worked out even for an unchanged
  // selection.
  const Case cases[] = {
      {kLineCopy, kCopyValid, kCopyAbsent, false},  {kLineCopy, kCopyValid, kCopyInvalid, false},
      {kLineCopy, kCopyInvalid, kCopyValid, true},   {kLineBoot | kLineCopy, kCopyValid, kCopyAbsent, true},
      {kLineBoot, kCopyInvalid, kCopyValid, false},  {kLineMain, kCopyInvalid, kCopyInvalid, true},
  };
  for (const Case& c : cases) {
    line.lineFlags = c.sub;
    r.volume.match.primary = c.primary;
    r.volume.match.backup = c.backup;
    PartRowSelection(*disk, &m, row, sel, changed, usable);
    EXPECT_EQ(usable, c.usable) << int(c.sub) << " " << int(c.primary) << " " << int(c.backup);
  }
}

class PartitionsListViewTest : public UiTest {};

struct Message {
  uint16_t code = 0;
  uintptr_t info = 0;
};

// An owner that records the messages the list sends.
class RecordingOwner : public View {
 public:
  RecordingOwner() : View(MakeRect(0, 0, 80, 25)) { eventMask |= kEventCommand; }
  void OnEvent(UiEvent& event) override {
    if (event.kind != kEventCommand) return;
    // Code and info are taken before the event is cleared, and word4 is set after it, so the 1 is
    // still there when the handler returns.
    seen.push_back({event.code(), event.info()});
    UiEventClear(event, this);
    event.word4 = 1;
  }
  std::vector<Message> seen;
};

TEST_F(PartitionsListViewTest, EnterReportsOnlyAFocusedRowAndTheMenuAlways) {
  auto* holder = new RecordingOwner;
  GroupAdd(ScreenRoot(), holder);
  auto* list = new PartitionsListView(holder, MakeRect(0, 0, 78, 10), false);
  GroupAdd(holder, list);
  RecordingOwner& owner = *holder;
  PartitionsListView& view = *list;
  EXPECT_EQ(view.columnCount, kPartColumns);
  EXPECT_EQ(view.headerRows, 1);
  view.count = 3;
  view.focused = -1;
  EXPECT_FALSE(view.EnterKey(0));
  EXPECT_TRUE(owner.seen.empty());
  view.focused = 2;
  EXPECT_TRUE(view.EnterKey(0));
  ASSERT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(owner.seen[0].code, kCmdPartActivate);
  EXPECT_EQ(owner.seen[0].info, 2u);
  ListContextRequest below;
  below.byMouse = 1;
  below.y = 9;
  EXPECT_TRUE(view.ContextMenu(below));
  EXPECT_EQ(owner.seen.back().code, kCmdPartRowMenu);
  // Without a model every cell is empty.
  char16_t text[8] = {u'x'};
  EXPECT_EQ(view.GetCellText(0, 0, text, 8), 0);
  view.doubleHeader = true;
  view.SetupColumns();
  EXPECT_EQ(view.headerRows, 2);
}

}  // namespace
}  // namespace zova

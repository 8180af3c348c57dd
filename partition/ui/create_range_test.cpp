// Create Raw Partition through the real boxes: the range proposed for a gap
// is changed in the Select sectors dialog, so that a gap holds more than one
// partition; the standard tools check the table written.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "device/change_questions.h"
#include "device/conv_buffers.h"
#include "device/test_open_device.h"
#include "device/ui/device_ui.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"
#include "partition/device_part.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/edit_test_support.h"
#include "partition/rebuild.h"
#include "partition/ui/partition_ui.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

// An empty MBR on 64 MiB, made by sfdisk before the machine reads it.
struct EmptyMbrFolder {
  test::TempFolder folder{"zova-create"};
  std::string image = Make();
  std::string Make() {
    const std::string p = (folder / "disk.img").string();
    test::RunTool("truncate -s 64M '" + p + "' && printf 'label: dos\\n' | sfdisk -q '" + p + "'");
    return p;
  }
};

class CreateRangeTest : protected EmptyMbrFolder, public DialogRunTest {
 protected:
  CreateRangeTest() : DialogRunTest({"--disk", image + ",rw"}) {
    std::string error;
    EXPECT_TRUE(m.machine().attachDisks(error)) << error;
    InstallDeviceUi();
    InstallPartitionUi();
    SetDevAskHook(test::WriteAnswer::Ask);
    ConvBuffersCreate();
    before = test::ReadBytes(image);
    dev = test::OpenBiosDisk(0x80, test::kWriteAllowed);
    if (!dev) return;
    dev->descriptor.fixedMedia = 1;
    part = std::make_unique<DeviceObjectPart>(*dev);
    list = DevEnsurePartList(*part);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
  }
  ~CreateRangeTest() override {
    part.reset();
    dev.reset();
    ConvBuffersFree();
    SetDevAskHook(nullptr);
    RemovePartitionUi();
    RemoveDeviceUi();
  }

  // The free-space record that starts at or after a sector, or -1.
  int32_t GapFrom(int64_t sector) const {
    const PartitionModel& model = list->model;
    for (int32_t i = 0; i < model.RecordCount(); ++i)
      if (model.records[i].kind == kKindGap && model.records[i].start >= sector * int64_t(model.sectorSize)) return i;
    return -1;
  }
  // Create in a gap: the kind box takes its default, then the range dialog
  // gets the keys given; the change is applied.
  bool Create(int32_t gap, std::deque<InputStep> range) {
    range.push_front({nullptr, {kKeyEnter}, nullptr});
    Steps(std::move(range), kKeyEsc);
    return PartEditRun(*list, kActionCreate, gap) && PartApplyChanges(*list, false);
  }
  std::string Tool(const std::string& command) const { return test::RunTool(command + " '" + image + "'"); }

  test::DevicePtr dev;
  std::unique_ptr<DeviceObjectPart> part;
  PartitionList* list = nullptr;
  std::vector<uint8_t> before;
};

TEST_F(CreateRangeTest, AGapTakesAPartitionOfAChosenSizeAndThenAnotherInTheRest) {
  ASSERT_TRUE(list);
  const int32_t gap = GapFrom(0);
  ASSERT_GE(gap, 0);
  // The number of sectors is the third field: 20 MiB.
  ASSERT_TRUE(Create(gap, {{nullptr, {kKeyTab, kKeyTab, kKeyTab}, "40960"}, {nullptr, {kKeyEnter}, nullptr}}));
  std::string dump = Tool("sfdisk -d");
  EXPECT_NE(dump.find("start=         128, size=       40960, type=6"), std::string::npos) << dump;

  const int32_t rest = GapFrom(128 + 40960);
  ASSERT_GE(rest, 0);
  ASSERT_TRUE(Create(rest, {{nullptr, {kKeyEnter}, nullptr}}));
  dump = Tool("sfdisk -d");
  EXPECT_NE(dump.find("start=         128, size=       40960, type=6"), std::string::npos) << dump;
  EXPECT_NE(dump.find("start=       41088, size=       89984, type=6"), std::string::npos) << dump;
  const std::string verify = Tool("sfdisk --verify");
  EXPECT_NE(verify.find("No errors detected"), std::string::npos) << verify;
  // Only the MBR changed.
  const std::vector<uint8_t> now = test::ReadBytes(image);
  ASSERT_EQ(now.size(), before.size());
  EXPECT_FALSE(std::equal(now.begin(), now.begin() + 512, before.begin()));
  EXPECT_TRUE(std::equal(now.begin() + 512, now.end(), before.begin() + 512));
}

// The kind box shows the MBR limits below its items, whole and with fixed
// blanks for "~".
TEST_F(CreateRangeTest, TheKindBoxShowsTheMbrLimitsWhole) {
  ASSERT_TRUE(list);
  std::string shown;
  app.onIdle = [&](View*) {
    for (const std::string& row : Screen()) shown += row + "\n";
    PostKey(kKeyEsc);
  };
  EXPECT_FALSE(PartEditRun(*list, kActionCreate, GapFrom(0)));
  EXPECT_NE(shown.find("Create unformatted (Raw) partition."), std::string::npos) << shown;
  EXPECT_NE(shown.find("primary partitions or"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extended partition containing logical disks."), std::string::npos) << shown;
  EXPECT_EQ(shown.find('~'), std::string::npos) << shown;
  EXPECT_EQ(test::ReadBytes(image), before);
}

}  // namespace
}  // namespace zova

// The bytes the partitions window puts into screen cells: its texts go
// through the text layout like every other text, so a no-break space (the
// one between a size and its unit) shows as a blank, never as the byte A0h
// ("á" in the PC font).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "partition/test_disk.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

constexpr uint8_t kNoBreakSpaceByte = 0xA0;

class PartitionsWindowCellsTest : public DialogRunTest {
 protected:
  PartitionsWindowCellsTest() { test::InstallPartitionMessages(); }
  ~PartitionsWindowCellsTest() override {
    PartDialogsFree();
    SetMessageTextCallback(nullptr);
  }
  std::unique_ptr<test::MemoryDisk> disk;
};

TEST_F(PartitionsWindowCellsTest, ASizeShowsABlankBetweenNumberAndUnit) {
  disk = std::make_unique<test::MemoryDisk>(test::LoadXzFixture("local/mbr-disk.img.xz"));
  ASSERT_GT(disk->TotalSectors(), 0);
  std::vector<std::string> shown;
  app.onIdle = [&](View*) {
    shown = Screen();
    PostKey(kKeyEsc, 0x1B);
  };
  PartDialogRequest request;
  request.device = disk.get();
  PartDialogRun(nullptr, true, request);
  ASSERT_FALSE(shown.empty());

  // The first partition: 16384 sectors from LBA 2048.
  char16_t size[32];
  ArgRecord args;
  args.u64(uint64_t(16384) * 512);
  const int n = FormatWide(size, "%IV", args, 31);
  std::string expected;
  for (int i = 0; i < n; ++i) expected += size[i] == 0x00A0 ? ' ' : char(size[i]);
  ASSERT_NE(expected.find(' '), std::string::npos);  // the format has its no-break space
  const int row = FindRow(shown, "18431");
  ASSERT_GE(row, 0);
  EXPECT_NE(shown[size_t(row)].find(expected), std::string::npos) << shown[size_t(row)];
  for (const std::string& line : shown) EXPECT_EQ(line.find(char(kNoBreakSpaceByte)), std::string::npos) << line;
}

}  // namespace
}  // namespace zova

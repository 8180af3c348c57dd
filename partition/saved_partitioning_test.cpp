// Saved partitioning on real images: the listed tables saved as rollback
// data, loaded back as held partition edits, and refused rather than saved
// incomplete.
#include "partition/saved_partitioning.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <vector>

#include "device/device_settings.h"
#include "device/dump_file.h"
#include "device/dump_write.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/edit_test_support.h"

namespace zova {
namespace {

using test::EditAnswers;
using test::EditDisk;

constexpr const char* kMbrDisk = "local/mbr-disk.img.xz";
constexpr const char* kGptDisk = "local/gpt-disk.img.xz";
constexpr uint32_t kSs = 512;

// The copy leaves out the string's terminator, so the zero is written by hand after the eleven
// characters.
bool PathTo(const DumpPathRequest&, char16_t* path) {
  const std::u16string p = u"T:\\PART.DAT";
  std::copy(p.begin(), p.end(), path);
  path[p.size()] = 0;
  return true;
}

// The records of a dump file as {first sector, sector count}.
std::vector<std::pair<int64_t, int64_t>> DumpRuns(const std::vector<uint8_t>& file) {
  std::vector<std::pair<int64_t, int64_t>> runs;
  // A missing or shortened file gives an empty list, which then fails the comparison with the
  // expected runs instead of reading past the buffer.
  if (file.size() < kDumpHeaderBytes) return runs;
  const DumpFileHeader h = DumpHeaderParse(std::span<const uint8_t>(file.data(), kDumpHeaderBytes));
  size_t at = kDumpHeaderBytes;
  // Two limits hold here: the header's record count, and the bytes left for one more record
  // header, so a truncated file ends the walk.
  for (uint32_t i = 0; i < h.recordCount && at + kDumpRecordHeaderBytes <= file.size(); ++i) {
    const DumpRecordHeader r =
        DumpRecordParse(std::span<const uint8_t, kDumpRecordHeaderBytes>(file.data() + at, kDumpRecordHeaderBytes));
    const int64_t first = r.position / kSs, count = r.length / kSs;
    // A record that starts where the last run ends extends it, so the result doesn't depend on how
    // the save split its data: {0, 1} followed by {1, 33} becomes {0, 34}.
    if (!runs.empty() && runs.back().first + runs.back().second == first)
      runs.back().second += count;
    else
      runs.emplace_back(first, count);
    // The record's data follows its header directly, so both lengths are skipped to reach the next
    // header.
    at += kDumpRecordHeaderBytes + r.length;
  }
  return runs;
}

class SavedPartitioning : public ::testing::Test {
 protected:
  void SetUp() override { SetDumpPathHook(PathTo); }
  // The hook and the settings are global state; both are put back so that one test's small overlay
  // limit can't reach the next test.
  void TearDown() override {
    SetDumpPathHook(nullptr);
    DevSettings() = DeviceSettings{};
  }
  std::vector<uint8_t> Saved() const { return test::ReadBytes(out_ / "PART.DAT"); }
  test::TempFolder out_{"zova-saved"};
};

TEST_F(SavedPartitioning, ExtentsCoverTheTableSectorsAndTheGptArrays) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  int64_t start = 0, length = 0;
  const int32_t gpt = d.RecordAt(kKindGpt, 1);
  ASSERT_GE(gpt, 0);
  ASSERT_TRUE(PartTableExtent(d.model(), gpt, start, length));
  EXPECT_EQ(start, 1 * kSs);
  // One header sector plus 32 sectors of entries, the protective sector 0 not included.
  EXPECT_EQ(length, 33 * kSs);
  ASSERT_TRUE(PartTableExtent(d.model(), 0, start, length)) << "the device root is always listed";
  EXPECT_EQ(start, 0);
  EXPECT_EQ(length, kSs);
  EXPECT_FALSE(PartTableExtent(d.model(), d.RecordAt(kKindGptEntry, 18432), start, length)) << "not a table";
  // A refusal also overwrites start, so the 0 from the call before does not survive it.
  EXPECT_EQ(start, -1);
}

// Saved, damaged by an applied removal, loaded back and applied: the disk
// is as it was (for a GPT, both arrays), and only table sectors were saved.
TEST_F(SavedPartitioning, ALoadedSaveUndoesAnAppliedRemoval) {
  struct Case {
    const char* image;
    int32_t kind;
    int64_t sector;
    std::vector<std::pair<int64_t, int64_t>> saved;
  };
  // The logical partition lies 2048 sectors after the table at 34816. On the GPT disk, sector 0
  // and the 33 sectors after it merge into {0, 34}, and the second run ends at sector 65535.
  const Case cases[] = {{kMbrDisk, kKindLogical, 36864, {{0, 1}, {34816, 1}, {53248, 1}}},
                        {kGptDisk, kKindGptEntry, 18432, {{0, 34}, {65503, 33}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    EditDisk d(c.image, ",rw", true, out_.path().string());
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(PartSaveToFile(*d.list));
    EXPECT_EQ(DumpRuns(Saved()), c.saved);
    // Saving fills the overlay and the rollback file but must leave the image itself untouched.
    EXPECT_EQ(d.Bytes(), d.before);

    EditAnswers::answers = {kPartAnswerYes};
    ASSERT_TRUE(PartEditRun(*d.list, kActionRemove, d.RecordAt(c.kind, c.sector)));
    EXPECT_FALSE(PartLoadSaved(*d.list)) << "refused while other changes are pending";
    ASSERT_TRUE(PartApplyChanges(*d.list, false));
    d.Close();
    ASSERT_NE(d.Bytes(), d.before);

    // The original bytes are kept in a local, so the last comparison does not depend on what
    // reopening does to d.before.
    const std::vector<uint8_t> before = d.before;
    d.Open(",rw", true, out_.path().string());
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(PartLoadSaved(*d.list));
    EXPECT_TRUE(PartHasPartitioningChanges(*d.list->device));
    EXPECT_TRUE(PartEditIsCurrent(*d.list->device));
    ASSERT_TRUE(PartApplyChanges(*d.list, false));
    d.Close();
    EXPECT_EQ(d.Bytes(), before);
  }
}

TEST_F(SavedPartitioning, AFullOverlayRefusesTheSaveInsteadOfSavingPart) {
  // Eight sectors are fewer than the 34 at the start of the GPT disk, so the overlay fills up
  // while the tables are being read.
  DevSettings().maxModBytes = 8 * kSs;
  EditDisk d(kGptDisk, ",rw", true, out_.path().string());
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(PartSaveToFile(*d.list));
  EXPECT_TRUE(EditAnswers::Asked("Buffer is full."));
  EXPECT_TRUE(EditAnswers::Asked("The partitioning was not saved: a partition table could not be read."));
  // The refusal must leave no partial file behind, not just return false.
  EXPECT_TRUE(Saved().empty());
}

TEST_F(SavedPartitioning, DumpToVirtualRaidGoesThroughTheInstalledDump) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(PartDumpToVirtualRaid(*d.list)) << "nothing installed";
  // A lambda converts to the plain function pointer of the hook only without captures, so the
  // values come out through statics.
  static int32_t maxSeen = 0, minSeen = 0;
  SetPartRaidDumpHook([](DeviceObject&, TextArg, int32_t maxSet, int32_t minSet, bool unconfirmed) {
    maxSeen = maxSet;
    minSeen = minSet;
    // Returning the negated flag makes the expected true below also prove that unconfirmed changes
    // were not asked for.
    return !unconfirmed;
  });
  EXPECT_TRUE(PartDumpToVirtualRaid(*d.list));
  SetPartRaidDumpHook(nullptr);
  EXPECT_EQ(maxSeen, 767);
  EXPECT_EQ(minSeen, 512);
}

}  // namespace
}  // namespace zova

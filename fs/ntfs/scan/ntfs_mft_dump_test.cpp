#include "fs/ntfs/scan/ntfs_mft_dump.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/text_reader.h"
#include "device/enumerate.h"
#include "device/run_guarded.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "raid/definition.h"
#include "raid/layer.h"

namespace zova {
namespace {

constexpr uint32_t kFile = 1024;
constexpr uint32_t kClus = 4096;
constexpr int64_t kKiB = 1024;

TEST(MftSyntheticRecordTest, FieldsOfNumberedAndUnnumberedRecords) {
  std::vector<uint8_t> r(kFile, 0);
  MftSyntheticFileRecord(r, kFile, 5, 5);
  EXPECT_EQ(std::memcmp(r.data(), "FILE", 4), 0);
  EXPECT_EQ(LoadLe16(r.data() + 4), 0x30);
  EXPECT_EQ(LoadLe16(r.data() + 6), 3);
  EXPECT_EQ(LoadLe16(r.data() + 0x10), 5);
  EXPECT_EQ(LoadLe16(r.data() + 0x14), 0x38);
  EXPECT_EQ(LoadLe32(r.data() + 0x18), 0x40u);
  EXPECT_EQ(LoadLe32(r.data() + 0x1C), kFile);
  EXPECT_EQ(LoadLe32(r.data() + 0x2C), 5u);
  EXPECT_EQ(LoadLe16(r.data() + 0x30), 1);
  EXPECT_EQ(LoadLe32(r.data() + 0x38), kNtfsAttrData);
  EXPECT_EQ(LoadLe32(r.data() + 0x58), 0xFFFFFFFFu);
  EXPECT_EQ(LoadLe16(r.data() + 510), 0);  // no fixup applied
  std::vector<uint8_t> u(kFile, 0);
  MftSyntheticFileRecord(u, kFile, -1, 15);
  EXPECT_EQ(LoadLe16(u.data() + 4), 0x2A);
  EXPECT_EQ(LoadLe16(u.data() + 0x2A), 1);
  EXPECT_EQ(LoadLe16(u.data() + 0x14), 0x30);
  EXPECT_EQ(LoadLe32(u.data() + 0x2C), 0u);
  EXPECT_EQ(LoadLe16(u.data() + 0x10), 15);
}

MftFragment Frag(int64_t position, int32_t first, int32_t count, uint32_t file = kFile) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = file;
  f.checked = true;
  return f;
}

struct Rebuilt {
  std::vector<NtfsRun> runs;
  int64_t highest = 0, size = 0;
  uint32_t length = 0;
};

Rebuilt Decode(const MftRebuildOutcome& o) {
  Rebuilt r;
  r.length = LoadLe32(o.attr.data() + 4);
  r.highest = int64_t(LoadLe64(o.attr.data() + kNtfsAttrHighestVcnAt));
  r.size = int64_t(LoadLe64(o.attr.data() + kNtfsAttrDataSizeAt));
  r.runs = NtfsDecodeRunList(NtfsAttrRuns(o.attr), 0, r.highest).runs;
  return r;
}

struct F {
  int64_t position;
  int32_t first;
  int32_t count;
  uint32_t file = kFile;
};

MftRebuildOutcome Rebuild(std::vector<F> frags, uint32_t clus, MftRebuildAsk ask = nullptr) {
  MftFragTable t;
  FragTableInit(t);
  FragIndexList list;
  for (const F& f : frags) {
    list.refs.push_back(t.Count());
    t.frags.push_back(Frag(f.position, f.first, f.count, f.file));
  }
  NtfsVolCandidate c;
  c.fileSize = kFile;
  c.clusterSize = clus;
  c.start = 0;
  return MftRebuildDataRuns(c, t, list, 0, ask);
}

TEST(MftRebuildDataRunsTest, RunsFromFragments) {
  // Records 0-99 at cluster 3, then 100-149 right behind them.
  const Rebuilt a = Decode(Rebuild({F{0x3000, 0, 100}, F{0x3000 + 100 * kKiB, 100, 50}}, kClus));
  ASSERT_EQ(a.runs.size(), 2u);
  EXPECT_EQ(a.runs[0].lcn, 3);
  EXPECT_EQ(a.runs[0].length, 25);
  EXPECT_EQ(a.runs[1].lcn, 28);
  EXPECT_EQ(a.runs[1].length, 13);
  EXPECT_EQ(a.size, 152 * kKiB);  // the records of whole clusters
  EXPECT_EQ(a.length % 8, 0u);
  // A fragment from record 16 (records 0-15 lost) is taken back to record 0.
  const Rebuilt b = Decode(Rebuild({F{0x4000 + 16 * kKiB, 16, 84}}, kClus));
  ASSERT_EQ(b.runs.size(), 1u);
  EXPECT_EQ(b.runs[0].lcn, 4);
  EXPECT_EQ(b.runs[0].length, 25);
  EXPECT_EQ(b.size, 100 * kKiB);
  // Clusters smaller than records: one record missing before the next
  // fragment makes the first run a cluster longer and the second start a
  // cluster earlier.
  const Rebuilt c = Decode(Rebuild({F{0x10000, 0, 10}, F{0x40000, 11, 10}}, 512));
  ASSERT_EQ(c.runs.size(), 2u);
  EXPECT_EQ(c.runs[0].length, 21);
  EXPECT_EQ(c.runs[1].lcn, 0x40000 / 512 - 1);
  EXPECT_EQ(c.runs[1].length, 21);
  EXPECT_EQ(c.size, 21 * kKiB);
}

// A gap between fragments is a sparse run that keeps the later records at
// their VCNs; the gap is reported.
TEST(MftRebuildDataRunsTest, AGapIsASparseRun) {
  const MftRebuildOutcome o = Rebuild({F{0x3000, 0, 100}, F{0x100000, 200, 40}}, kClus);
  const Rebuilt r = Decode(o);
  ASSERT_EQ(r.runs.size(), 3u);
  EXPECT_EQ(r.runs[1].lcn, kNtfsLcnSparse);
  EXPECT_EQ(r.runs[1].vcn, 25);
  EXPECT_EQ(r.runs[1].length, 25);
  EXPECT_EQ(r.runs[2].vcn, 50);
  EXPECT_EQ(r.runs[2].lcn, 0x100000 / kClus);
  EXPECT_EQ(r.size, 240 * kKiB);
  ASSERT_EQ(o.gaps.size(), 1u);
  EXPECT_EQ(o.gaps[0].first, 100);
  EXPECT_EQ(o.gaps[0].count, 100);
  EXPECT_FALSE(o.truncated);
}

TEST(MftRebuildDataRunsTest, QuestionsAndTheirAnswers) {
  int asked = 0;
  const auto ok = [&](MftRebuildQuestion, int64_t, int64_t) {
    ++asked;
    return MftRebuildAnswer::kOk;
  };
  // 0x3400 with first record 0 is no whole record of its cluster's start.
  const MftRebuildOutcome bad = Rebuild({F{0x3400, 0, 10}, F{0x8000, 0, 8}}, kClus, ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Decode(bad).runs.size(), 1u);
  // A fragment of another record size is no part of this MFT.
  asked = 0;
  EXPECT_EQ(Decode(Rebuild({F{0x8000, 0, 8}, F{0x10000, 8, 8, 4096}}, kClus, ok)).runs.size(), 1u);
  EXPECT_EQ(asked, 1);
  // An intersection is fixed: the second run begins behind the first.
  asked = 0;
  const Rebuilt x = Decode(Rebuild({F{0x8000, 0, 16}, F{0x20000, 8, 16}}, kClus, ok));
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(x.runs.size(), 2u);
  EXPECT_EQ(x.runs[1].lcn, 0x20000 / kClus + 2);
  EXPECT_EQ(x.size, 24 * kKiB);
  // "Confirm always" silences both questions; Cancel writes nothing.
  asked = 0;
  const auto always = [&](MftRebuildQuestion, int64_t, int64_t) {
    ++asked;
    return MftRebuildAnswer::kOkAlways;
  };
  Rebuild({F{0x3400, 0, 10}, F{0x8000, 0, 16}, F{0x20000, 8, 16}}, kClus, always);
  EXPECT_EQ(asked, 1);
  const auto cancel = [](MftRebuildQuestion, int64_t, int64_t) { return MftRebuildAnswer::kCancel; };
  EXPECT_TRUE(Rebuild({F{0x3400, 0, 10}}, kClus, cancel).cancelled);
  // Nothing usable: no run, last VCN -1, sizes 0, the 72-byte record.
  const Rebuilt none = Decode(Rebuild({}, kClus));
  EXPECT_TRUE(none.runs.empty());
  EXPECT_EQ(none.highest, -1);
  EXPECT_EQ(none.size, 0);
  EXPECT_EQ(none.length, 72u);
}

// A dump over the ntfs fixture as its source, into drive T:.
class MftDump : public ::testing::Test {
 protected:
  void SetUp() override {
    RaidLayerInit();  // composite devices open
    image_ = folder_.Unpack("local/ntfs.img.xz", "source.img");
    ASSERT_FALSE(image_.empty());
    source_ = test::ReadBytes(image_);
    std::filesystem::create_directory(folder_ / "out");
    machine_ = std::make_unique<test::ImageMachine>(std::vector<std::string>{image_.string()}, folder_.path().string());
    ASSERT_TRUE(machine_->ok());
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Bios, 1, 0x80, kDevFlagDefaults));
    device_.reset(DevOpen(d));
    ASSERT_TRUE(device_);
    DevOpBegin(*device_);
    FragTableInit(table_);
  }
  void TearDown() override {
    if (device_) DevOpEnd(*device_);
  }

  void Add(MftFragment f) {
    list_.refs.push_back(table_.Count());
    table_.frags.push_back(std::move(f));
  }

  MftDumpOutcome Dump(bool pseudo, bool byNumbers) {
    return MftDumpToVirtualRaid(device_.get(), table_, list_, pseudo, byNumbers, u"T:\\out");
  }

  std::vector<uint8_t> Reopen(const char* file) {
    const std::vector<uint8_t> bytes = test::ReadBytes(folder_ / "out" / file);
    std::string text(bytes.begin(), bytes.end());
    TextReader reader;
    char line[1025] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data()));
    RaidReadOptions o;
    o.baseFile = u"T:\\out\\raidnull.ini";
    o.section = "[RAID]";
    test::DevicePtr dev(DevOpenRaidFile(reader, line, o));
    TextReaderClose(&reader);
    EXPECT_TRUE(dev) << text;

    if (!dev) return {};
    DevStatus first = kDevOk;
    return test::ReadWholeDevice(*dev, size_t(DevSizeBytes(*dev)), 1 << 20, first);
  }

  std::vector<uint8_t> Source(int64_t at, int64_t n) const {
    return std::vector<uint8_t>(source_.begin() + at, source_.begin() + at + n);
  }

  test::TempFolder folder_{"zova-mftdump"};
  std::filesystem::path image_;
  std::vector<uint8_t> source_;
  std::unique_ptr<test::ImageMachine> machine_;
  test::DevicePtr device_;
  MftFragTable table_;
  FragIndexList list_;
};

// Two fragments that do not touch: each at its own place, NULL members
// around them up to the device's end; raiddev.ini is the device itself.
TEST_F(MftDump, ByPositionReopensToTheFragmentsBytes) {
  Add(Frag(0x4000, 0, 16));
  Add(Frag(0x200000, 40, 8));
  const MftDumpOutcome o = Dump(false, false);
  EXPECT_EQ(o.result, MftDumpResult::kDone);
  std::vector<uint8_t> want(source_.size(), 0);
  std::copy_n(source_.begin() + 0x4000, 16 * kKiB, want.begin() + 0x4000);
  std::copy_n(source_.begin() + 0x200000, 8 * kKiB, want.begin() + 0x200000);
  EXPECT_TRUE(Reopen("raidnull.ini") == want);
  EXPECT_TRUE(Reopen("raiddev.ini") == source_);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "dump.bin"), uint64_t(24 * kKiB));
}

// Overlapping fragments, one inside another and fragments of mixed record
// sizes: every byte still comes from its own place, none written twice.
TEST_F(MftDump, OverlapsAndMixedSizesAreCutNotRefused) {
  Add(Frag(0x4000, 0, 16));        // 0x4000-0x8000
  Add(Frag(0x5000, 4, 2));         // inside it
  Add(Frag(0x7200, -1, 4, 512));   // 512-byte records inside it
  Add(Frag(0x7800, 60, 4));        // across the 512-byte ones and past the end
  Add(Frag(0x8400, 90, 2, 4096));  // a larger record size, from inside the last
  const MftDumpOutcome o = Dump(false, false);
  EXPECT_EQ(o.result, MftDumpResult::kDone);
  std::vector<uint8_t> want(source_.size(), 0);
  std::copy_n(source_.begin() + 0x4000, 0xA400 - 0x4000, want.begin() + 0x4000);
  EXPECT_TRUE(Reopen("raidnull.ini") == want);
  // The dump holds each sector of the union once.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "dump.bin"), uint64_t(0xA400 - 0x4000));
}

// By numbers: each fragment where its records go in the $MFT; one below
// the numbers already placed and one of another record size are left out.
TEST_F(MftDump, ByNumbersPlacesRecordsByNumber) {
  Add(Frag(0x4000, 0, 16));
  Add(Frag(0x100000, 10, 20));  // 10 is below 16
  Add(Frag(0x200000, 32, 8));
  Add(Frag(0x300000, 50, 2, 4096));
  const MftDumpOutcome o = Dump(false, true);
  EXPECT_EQ(o.result, MftDumpResult::kDone);
  EXPECT_EQ(o.skipped, 2);
  const std::vector<uint8_t> got = Reopen("raidnull.ini");
  ASSERT_EQ(got.size(), size_t(40 * kKiB));
  EXPECT_TRUE(std::vector<uint8_t>(got.begin(), got.begin() + 16 * kKiB) == Source(0x4000, 16 * kKiB));
  EXPECT_TRUE(std::all_of(got.begin() + 16 * kKiB, got.begin() + 32 * kKiB, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::vector<uint8_t>(got.begin() + 32 * kKiB, got.end()) == Source(0x200000, 8 * kKiB));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out" / "raiddev.ini"));
}

// Placeholders numbered from each fragment's first record; a stretch that
// is no whole number of records keeps the dump in step with the set.
TEST_F(MftDump, PseudoRecordsAreNumberedAndKeepTheLayout) {
  Add(Frag(0x4000, 7, 3));
  Add(Frag(0x10000, -1, 2));
  EXPECT_EQ(Dump(true, false).result, MftDumpResult::kDone);
  const std::vector<uint8_t> got = Reopen("raidnull.ini");
  ASSERT_EQ(got.size(), source_.size());
  for (int k = 0; k < 3; ++k) {
    const uint8_t* r = got.data() + 0x4000 + k * kKiB;
    EXPECT_EQ(std::memcmp(r, "FILE", 4), 0);
    EXPECT_EQ(LoadLe32(r + 0x2C), uint32_t(7 + k));
    EXPECT_EQ(LoadLe16(r + 0x10), uint16_t((7 + k) & 15));
  }
  EXPECT_EQ(LoadLe16(got.data() + 0x10000 + 4), 0x2A);  // no number
  EXPECT_EQ(LoadLe16(got.data() + 0x10000 + 0x10), 15);
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "dump.bin"), uint64_t(5 * kKiB));
}

// A folder that fills up: the failure is reported and neither a
// half-written definition nor a temporary file stays behind.
TEST_F(MftDump, AFullFolderLeavesNoHalfDefinition) {
  Add(Frag(0x4000, 0, 16));
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  const MftDumpOutcome o = Dump(false, false);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(o.result, MftDumpResult::kFailed);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out" / "raidnull.ini"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out" / "raiddev.ini"));
  for (const auto& e : std::filesystem::directory_iterator(folder_ / "out"))
    EXPECT_EQ(e.path().filename(), "dump.bin") << "left behind";
  // A definition that cannot take its name is reported, with its path.
  std::filesystem::remove_all(folder_ / "out");
  std::filesystem::create_directories(folder_ / "out" / "raidnull.ini");
  const MftDumpOutcome named = Dump(false, false);
  EXPECT_EQ(named.result, MftDumpResult::kDefinitionsFailed);
  EXPECT_NE(named.failedPath.find(u"raidnull.ini"), std::u16string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "out" / "raiddev.ini"));
}

}  // namespace
}  // namespace zova

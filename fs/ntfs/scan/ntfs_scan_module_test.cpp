#include "fs/ntfs/scan/ntfs_scan_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "fs/ntfs/scan/ntfs_scan_runs.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "fs/ntfs/scan/ntfs_trace_progress.h"

namespace zova {
namespace {

#define REQUIRE_NTFS_TOOLS() \
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed"

// The candidate of the module at a start, or null.
const NtfsVolCandidate* VolumeAt(const NtfsScanModule& m, int64_t start) {
  for (const NtfsVolCandidate& c : m.State()->volumes.vols)
    if (c.start == start) return &c;
  return nullptr;
}

int64_t FsstatNumber(const std::string& text, const std::string& label) {
  std::smatch m;
  const std::regex re(label + "\\s*:?\\s*([0-9]+)");
  return std::regex_search(text, m, re) ? std::stoll(m[1]) : -1;
}

// A volume at an odd sector of a disk without partition table is found at
// its start with its cluster and record size, for the cluster sizes that
// mkntfs makes; The Sleuth Kit reads the same geometry there.
TEST(NtfsScanModuleTest, FindsAVolumeAtAnOddSectorOfADiskWithoutTable) {
  REQUIRE_NTFS_TOOLS();
  for (const uint32_t cluster : {512u, 4096u, 16384u}) {
    test::TempFolder folder("ntfsscan");
    test::MadeNtfs made;
    made.cluster = cluster;
    ASSERT_TRUE(test::MakeNtfsDisk(folder, made)) << cluster;
    const int64_t start = made.offsetSectors * 512;
    const std::string fsstat = test::RunIn(folder, "fsstat -o " + std::to_string(made.offsetSectors) + " disk.img");
    if (!fsstat.empty()) {
      EXPECT_EQ(FsstatNumber(fsstat, "Cluster Size"), int64_t(cluster));
    }
    test::ScanDisk disk(folder / "disk.img", folder);
    ASSERT_NE(disk.device(), nullptr);
    NtfsScanModule* m = test::ScanWithNtfs(disk.device());
    ASSERT_NE(m, nullptr);
    const NtfsVolCandidate* v = VolumeAt(*m, start);
    ASSERT_NE(v, nullptr) << "cluster " << cluster;
    EXPECT_EQ(v->clusterSize, cluster);
    EXPECT_EQ(v->fileSize, 1024u);
    EXPECT_EQ(std::max(v->size, v->bootSize), made.volumeMiB << 20) << "cluster " << cluster;
    // The result row carries the same.
    bool listed = false;
    for (int32_t i = 0; i < m->resultCount; ++i) {
      const ScanResultItem& r = m->resultItems[i];
      if (r.start != start) continue;
      listed = true;
      EXPECT_EQ(LoadLe32(r.data.data()), cluster);
      EXPECT_EQ(LoadLe32(r.data.data() + 4), 1024u);
      EXPECT_EQ(r.size, made.volumeMiB << 20);
      EXPECT_EQ(r.page, 0);
    }
    EXPECT_TRUE(listed) << cluster;
  }
}

// The hook takes the block's first sector and the record's byte position
// in that order: a record deep in a block is traced at its byte position.
TEST(NtfsScanModuleTest, TheHookTakesTheBlockSectorThenTheBytePosition) {
  REQUIRE_NTFS_TOOLS();
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  // Where mkntfs put $MFT: the boot sector says.
  std::vector<uint8_t> boot(512);
  uint32_t done = 0;
  DevReadWrite(*disk.device(), boot.data(), 512, made.offsetSectors * 512, &done, kIoNone, 0);
  const int64_t mft = made.offsetSectors * 512 + int64_t(LoadLe64(boot.data() + 48)) * made.cluster;
  const int64_t record = mft + 5 * 1024;  // the root directory
  std::vector<uint8_t> bytes(1024);
  DevReadWrite(*disk.device(), bytes.data(), 1024, record, &done, kIoNone, 0);
  auto state = NtfsScanStateCreate();
  state->device = disk.device();
  state->deviceBytes = DevSizeBytes(*disk.device());
  state->rangeEndByte = state->deviceBytes;
  const int64_t blockSector = (record - 8 * 1024) / 512;
  ASSERT_TRUE(NtfsScanProcessRecord(*state, bytes.data(), 1024, blockSector, record));
  ASSERT_GE(state->table.Count(), 1);
  // Eight records lie in the block before it: not walked back over.
  EXPECT_EQ(state->table.frags[0].position, mft);
  EXPECT_EQ(state->table.frags[0].first, 0);
  EXPECT_EQ(MftFragFindAt(state->table, 1024, record), 0);
  // A record marked BAAD is taken as a FILE record.
  auto again = NtfsScanStateCreate();
  again->device = disk.device();
  again->deviceBytes = state->deviceBytes;
  again->rangeEndByte = state->deviceBytes;
  std::memcpy(bytes.data(), "BAAD", 4);
  ASSERT_TRUE(NtfsScanProcessRecord(*again, bytes.data(), 1024, blockSector, record));
  ASSERT_GE(again->table.Count(), 1);
  EXPECT_EQ(again->table.frags[0].position, mft);
  // A damaged update sequence offset is no record.
  auto third = NtfsScanStateCreate();
  third->device = disk.device();
  third->deviceBytes = state->deviceBytes;
  StoreLe16(bytes.data() + 4, 1000);
  EXPECT_FALSE(NtfsScanProcessRecord(*third, bytes.data(), 1024, blockSector, record));
  EXPECT_EQ(third->table.Count(), 0);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Reads the boot sector of the made volume: where its MFT and mirror are.
struct MadeLayout {
  int64_t start = 0;
  int64_t mft = 0;
  int64_t mirr = 0;
};
MadeLayout LayoutOf(DeviceObject* device, const test::MadeNtfs& made) {
  std::vector<uint8_t> boot(512);
  uint32_t done = 0;
  MadeLayout l;
  l.start = made.offsetSectors * 512;
  DevReadWrite(*device, boot.data(), 512, l.start, &done, kIoNone, 0);
  l.mft = l.start + int64_t(LoadLe64(boot.data() + 48)) * made.cluster;
  l.mirr = l.start + int64_t(LoadLe64(boot.data() + 56)) * made.cluster;
  return l;
}

// The boot sector and records 0-15 of the MFT zeroed: the start comes from
// $MFTMirr, the volume's geometry from the records that remain.
TEST(NtfsScanModuleTest, ADeadBootSectorAndMftStartAreRebuiltFromTheMirror) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  MadeLayout layout;
  {
    test::ScanDisk probe(folder / "disk.img", folder);
    ASSERT_NE(probe.device(), nullptr);
    layout = LayoutOf(probe.device(), made);
  }
  test::ZeroBytes(folder, layout.start, 512);
  test::ZeroBytes(folder, layout.mft, 16 * 1024);
  // TSK refuses it now.
  EXPECT_EQ(test::RunIn(folder, "fsstat -o " + std::to_string(made.offsetSectors) + " disk.img").find("NTFS"),
            std::string::npos);
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  const NtfsVolCandidate* v = VolumeAt(*m, layout.start);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->clusterSize, made.cluster);
  EXPECT_EQ(v->fileSize, 1024u);
  EXPECT_GT(v->quality, 0);
  // The records past 16 are a fragment of the volume.
  bool tail = false;
  for (const MftFragment& f : m->State()->table.frags) tail |= f.position > layout.mft && f.first >= 16 && f.count >= 20;
  EXPECT_TRUE(tail);
}

// With the backup boot sector and $MFTMirr gone as well nothing tells the
// start: the candidate keeps its record and cluster size and an unknown
// start rather than an invented one.
TEST(NtfsScanModuleTest, NothingLeftToTellTheStartGivesAnUnknownStart) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  MadeLayout layout;
  {
    test::ScanDisk probe(folder / "disk.img", folder);
    layout = LayoutOf(probe.device(), made);
  }
  test::ZeroBytes(folder, layout.start, 512);
  test::ZeroBytes(folder, layout.start + (made.volumeMiB << 20) - 512, 512);
  test::ZeroBytes(folder, layout.mft, 16 * 1024);
  test::ZeroBytes(folder, layout.mirr, 4 * 1024);
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  const NtfsVolCandidate* unknown = VolumeAt(*m, -1);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->fileSize, 1024u);
  EXPECT_EQ(unknown->clusterSize, made.cluster);
  for (const NtfsVolCandidate& c : m->State()->volumes.vols) EXPECT_NE(c.start, layout.start);
  // Its row is no main result.
  for (int32_t i = 0; i < m->resultCount; ++i) {
    if (m->resultItems[i].start == -1) {
      EXPECT_NE(m->resultItems[i].page, 0);
    }
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Never-used MFT records are all zeros on volumes Windows made: a stretch
// of them inside the MFT is free records of the fragment, not damage. The
// same stretch overwritten with other bytes is one gap of the fragment.
TEST(NtfsScanModuleTest, ZeroRecordsInsideTheMftAreFreeDamagedOnesAGap) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "zeros");
    test::TempFolder folder("ntfsscan");
    test::MadeNtfs made;
    made.files = 40;
    ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
    MadeLayout layout;
    {
      test::ScanDisk probe(folder / "disk.img", folder);
      layout = LayoutOf(probe.device(), made);
    }
    // Records 40-49 lie between $Extend's children and the files.
    const int64_t at = layout.mft + 40 * 1024;
    if (damaged)
      test::RunIn(folder, "head -c 10240 /dev/zero | tr '\\0' '\\377' | dd of=disk.img bs=1 seek=" + std::to_string(at) +
                              " conv=notrunc status=none");
    else
      test::ZeroBytes(folder, at, 10 * 1024);
    test::ScanDisk disk(folder / "disk.img", folder);
    NtfsScanModule* m = test::ScanWithNtfs(disk.device());
    ASSERT_NE(m, nullptr);
    const int32_t f = MftFragFindAt(m->State()->table, 1024, layout.mft + 64 * 1024);
    ASSERT_GE(f, 0);
    const MftFragment& frag = m->State()->table.frags[size_t(f)];
    EXPECT_LE(frag.first, 30);
    EXPECT_GE(frag.first + frag.count, 64 + made.files);
    EXPECT_EQ(frag.gapRecords, damaged ? 10 : 0);
    ASSERT_EQ(frag.gaps.size(), damaged ? 1u : 0u);
    if (damaged) {
      EXPECT_EQ(frag.first + frag.gaps[0].index, 40);
      EXPECT_EQ(frag.gaps[0].length, 10);
    }
    ASSERT_NE(VolumeAt(*m, layout.start), nullptr);
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// $MFT's runs over the fragments found: record 0 of the volume is the one
// whose first run points at its own fragment (the mirror's copy describes
// the same runs), and a record confirmed by two fragments counts once.
TEST(NtfsScanModuleTest, RecordZeroIsTheOneItsRunsPointAt) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  made.files = 30;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  const MadeLayout layout = LayoutOf(disk.device(), made);
  const NtfsVolCandidate* v = VolumeAt(*m, layout.start);
  ASSERT_NE(v, nullptr);
  NtfsScanState& s = *m->State();
  const RecordZeroChoice choice = MftFragCheckRecord(s, *v);
  ASSERT_GE(choice.best, 0);
  EXPECT_EQ(s.table.frags[size_t(choice.best)].position, layout.mft);
  ASSERT_GE(choice.runnerUp, 0);
  EXPECT_EQ(s.table.frags[size_t(choice.runnerUp)].position, layout.mirr);
  int64_t records = 0;
  for (const MftFragment& f : s.table.frags)
    if (f.position >= layout.mft && f.position < layout.mirr) records += f.count;
  EXPECT_EQ(choice.bestCount, records);
  // A second fragment over records 8-15 of the first one confirms nothing
  // more.
  MftFragment twin;
  twin.position = layout.mft + 8 * 1024;
  twin.first = 8;
  twin.count = 8;
  twin.fileSize = 1024;
  twin.clusterSize = made.cluster;
  s.table.frags.push_back(std::move(twin));
  MftFragRebuildPosIndex(s.table);
  EXPECT_EQ(MftFragCheckRecord(s, *v).bestCount, records);
  // Without a start nothing is read.
  NtfsVolCandidate unknown = *v;
  unknown.start = -1;
  EXPECT_EQ(MftFragCheckRecord(s, unknown).best, -1);
  // Unmark base MFT: what $MFT's runs cover loses its mark, the mirror
  // (outside them) keeps it; by numbers the mirror's records 0-3 go too.
  std::vector<uint8_t> record(1024);
  ASSERT_EQ(NtfsScanRead(s, record.data(), 1024, layout.mft), 1024u);
  ASSERT_TRUE(NtfsRecordCheckFile(record, 1024));
  const std::span<const uint8_t> data = NtfsFindRunAttr(record, 1024, false);
  ASSERT_FALSE(data.empty());
  const NtfsRunList runs = NtfsDecodeRunList(NtfsAttrRuns(data), NtfsAttrLowestVcn(data), NtfsAttrHighestVcn(data));
  const MftMapView view{layout.start, made.cluster, 1024, 4096, int64_t(LoadLe64(data.data() + 48)) / 1024, &runs};
  for (const bool byNumbers : {false, true}) {
    for (MftFragment& f : s.table.frags) f.checked = true;
    MftFragBuildRuns(s.table, view, byNumbers, nullptr, 0, 0);
    for (const MftFragment& f : s.table.frags) {
      if (f.position == layout.mirr) {
        EXPECT_EQ(f.checked, !byNumbers);
      } else if (f.position >= layout.mft && f.position < layout.mirr) {
        EXPECT_FALSE(f.checked) << f.position;
      }
    }
  }
}

// The tracer tells how far it got while it reads a fragment, and the
// outermost trace closes what it opened; a lent progress only loses its
// text.
struct TraceTexts {
  static std::vector<std::string> shown;
  static int32_t opened, closedOwned, closedLent;
  static void Show(Progress*& progress, const char* format, const ArgRecord&, int32_t) {
    if (!progress) {
      progress = reinterpret_cast<Progress*>(&opened);  // a stand-in, never dereferenced
      ++opened;
    }
    shown.emplace_back(format);
  }
  static void Close(Progress*& progress, bool owned) {
    if (owned) {
      ++closedOwned;
      progress = nullptr;
    } else {
      ++closedLent;
    }
  }
};
std::vector<std::string> TraceTexts::shown;
int32_t TraceTexts::opened = 0, TraceTexts::closedOwned = 0, TraceTexts::closedLent = 0;

TEST(NtfsScanModuleTest, TheTracerTellsHowFarItGot) {
  REQUIRE_NTFS_TOOLS();
  test::TempFolder folder("ntfsscan");
  test::MadeNtfs made;
  made.files = 30;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  static constexpr NtfsTraceProgressHooks kHooks = {TraceTexts::Show, TraceTexts::Close};
  SetNtfsTraceProgressHooks(&kHooks);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  SetNtfsTraceProgressHooks(nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(std::count(TraceTexts::shown.begin(), TraceTexts::shown.end(), "Reading MFT fragment #%l: %l"), 0);
  EXPECT_GT(TraceTexts::opened, 0);
  EXPECT_EQ(TraceTexts::closedOwned, TraceTexts::opened);  // each window the trace opened is closed
  EXPECT_EQ(m->State()->trace.depth, 0);
  EXPECT_FALSE(m->State()->trace.shown);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The MFT of a made volume known only by its first four records, with a
// wrong start voted above the right one: the walk of the $MFT runs takes
// every sure start in turn, and only the right one finds the rest of the
// MFT behind those records.
class MftRunsWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
    ASSERT_TRUE(test::MakeNtfsDisk(folder_, made_));
    disk_ = std::make_unique<test::ScanDisk>(folder_ / "disk.img", folder_);
    module_ = test::ScanWithNtfs(disk_->device());
    ASSERT_NE(module_, nullptr);
    layout_ = LayoutOf(disk_->device(), made_);
    NtfsScanState& s = *module_->State();
    MftFragTable& t = s.table;
    const auto mft = std::find_if(t.frags.begin(), t.frags.end(),
                                  [&](const MftFragment& f) { return f.position == layout_.mft && f.first == 0; });
    ASSERT_NE(mft, t.frags.end());
    MftFragment head = std::move(*mft);
    ASSERT_GT(head.count, kKnownRecords);
    head.count = kKnownRecords;
    head.gaps.clear();
    head.runsWalked = false;
    head.starts = StartVoteTableCreate(kFragStartRows);
    StartVoteAdd(head.starts.get(), 0, 5, 0, 0, layout_.start - kWrongBy);
    StartVoteAdd(head.starts.get(), 0, 3, 0, 0, layout_.start);
    t.frags.clear();
    t.frags.push_back(std::move(head));
    t.pseudo.clear();
    MftFragRebuildPosIndex(t);
  }
  bool RestOfTheMftTraced() const {
    for (const MftFragment& f : module_->State()->table.frags)
      if (f.position == layout_.mft + kKnownRecords * 1024) return true;
    return false;
  }
  static constexpr int32_t kKnownRecords = 4;
  static constexpr int64_t kWrongBy = int64_t(1) << 20;
  test::TempFolder folder_{"ntfsscan"};
  test::MadeNtfs made_;
  std::unique_ptr<test::ScanDisk> disk_;
  NtfsScanModule* module_ = nullptr;
  MadeLayout layout_;
};

TEST_F(MftRunsWalk, EverySureStartRowIsWalked) {
  NtfsScanState& s = *module_->State();
  EXPECT_TRUE(NtfsScanCheckFragmentRecords(s, 0));
  EXPECT_TRUE(RestOfTheMftTraced());
  EXPECT_TRUE(s.table.frags[0].runsWalked);
  // Walked once: a second call reads nothing.
  EXPECT_FALSE(NtfsScanCheckFragmentRecords(s, 0));
}

// The same through a structure group of the fragment, whose volume starts
// are the ones walked; a group without starts walks nothing.
TEST_F(MftRunsWalk, AStructureGroupWalksItsFragmentWithItsStarts) {
  NtfsScanState& s = *module_->State();
  s.table.frags[0].starts.reset();
  FsFragmentAlternative alternatives[2];
  alternatives[0].start = layout_.start - kWrongBy;
  alternatives[0].totalVotes = 9;
  alternatives[1].start = layout_.start;
  alternatives[1].totalVotes = 2;
  ScanGroup groups[2];
  groups[0].firstRecord = 0;
  groups[1].firstRecord = 0;
  groups[1].alternatives = {alternatives, 2, 2};
  ScanTable& table = *s.structures;
  ScanGroup* const own = table.groups;
  const int32_t ownCount = table.groupCount;
  table.groups = groups;
  table.groupCount = 2;
  const bool empty = NtfsScanCheckFragmentRecords(s, -1, 0);
  const bool walked = NtfsScanCheckFragmentRecords(s, -1, 1);
  groups[1].alternatives = {};
  table.groups = own;
  table.groupCount = ownCount;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(walked);
  EXPECT_TRUE(RestOfTheMftTraced());
}

// A data block checks the structure groups' $MFT runs once the calculation
// went on; the groups' alternatives are found structures.
TEST_F(MftRunsWalk, ADataBlockWalksTheGroupsAndTheirAlternativesCount) {
  NtfsScanState& s = *module_->State();
  s.table.frags[0].starts.reset();
  const int64_t found = module_->FoundCount();
  FsFragmentAlternative alternatives[1];
  alternatives[0].start = layout_.start;
  alternatives[0].totalVotes = 2;
  ScanGroup groups[1];
  groups[0].firstRecord = 0;
  groups[0].alternatives = {alternatives, 1, 1};
  ScanTable& table = *s.structures;
  const int64_t ownBlocks = ScanTableBlockCount(table);
  ScanGroup* const own = table.groups;
  const int32_t ownCount = table.groupCount;
  table.groups = groups;
  table.groupCount = 1;
  const int64_t counted = module_->FoundCount();
  module_->calculatedBytes = module_->calcPosSeen + 1;
  module_->ProcessBlock(ScanBufferBlock(*module_->ownerState, 1, 0, 0, 0));
  groups[0].alternatives = {};
  table.groups = own;
  table.groupCount = ownCount;
  EXPECT_EQ(counted, found - ownBlocks + 1);
  EXPECT_TRUE(RestOfTheMftTraced());
  EXPECT_EQ(module_->calcGroupsSeen, 1);
}

// The scan loop's slots: a jump forgets the record search's carried state,
// a new range asks the next idle call for an evaluation, a forced refresh
// publishes every volume again.
TEST_F(MftRunsWalk, TheScanLoopsSlots) {
  NtfsScanState& s = *module_->State();
  s.currentFragment = 0;
  s.lastIndxSize = 4096;
  s.lastIndxPosition = 8192;
  module_->PositionJumped();
  EXPECT_EQ(s.currentFragment, -1);
  EXPECT_EQ(s.lastIndxSize, 0u);
  EXPECT_EQ(s.lastIndxPosition, 0);
  s.evaluationPending = false;
  module_->BeginRange();
  EXPECT_TRUE(s.evaluationPending);
  ASSERT_GT(s.volumes.Count(), 0);
  s.volumes.published = 0;
  s.listChanged = true;
  EXPECT_EQ(module_->Refresh(false, false, 7), 7);
  EXPECT_EQ(s.volumes.published, 0);
  EXPECT_EQ(module_->Refresh(true, false, 7), 7);
  EXPECT_EQ(s.volumes.published, s.volumes.Count());
}

}  // namespace
}  // namespace zova

// The NTFS start guess through a module that records what it is asked:
// the series of candidate starts and parameter sets, the stop at the first
// usable volume, the snap to a known volume, and the single add when none
// verifies.
#include "fs/ntfs/ntfs_start_guess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/ntfs/ntfs_facts.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr int64_t kSs = 512;
constexpr int64_t kGiven = 1000000;  // sectors; on no cylinder or alignment boundary
// The cylinder boundary below kGiven when a cylinder has 255 * 63 = 16065 sectors: 1000000 / 16065
// gives 62 whole cylinders, so sector 996030.
constexpr int64_t kCyl255 = 62 * 16065;
// The same for 16 * 63 = 1008 sectors: 992 whole cylinders end at 999936. One track of 63 more
// gives 999999, still just before kGiven.
constexpr int64_t kCyl16 = 992 * 1008;
// 488 whole units of 2048 sectors, the granule that Open sets, end at sector 999424.
constexpr int64_t kAligned = 488 * 2048;
constexpr int64_t kLarge = 10000000;  // sectors: about 5 GB
constexpr int64_t kSmall = 100000;

// The module's parameter block. GuessParamsFromBoot copies it out with memcpy, so it has to stay
// trivially copyable.
struct GuessRecord {
  int64_t start = 0;
  int64_t total = 0;
  int64_t mftCluster = -1;  // -1: the boot sector's
  uint32_t bytesPerSector = 0;
};

// Leaves a mark in the parameters that Run's add function reads back: an mftCluster still at -1
// means GuessSetGeometry never touched the set.
class GuessModule : public PartFsModule {
 public:
  GuessModule() { paramsSize = sizeof(GuessRecord); }
  bool GuessParamsFromBoot(const uint8_t* boot, uint32_t count, CopyState, CopyState, int64_t, int64_t start,
                           void* params) override {
    if (count < 512) return false;
    GuessRecord r;
    r.start = start;
    r.total = int64_t(LoadLe64(boot + 0x28));
    std::memcpy(params, &r, sizeof r);
    return true;
  }
  int64_t GuessTotalSectors(const void* params) override { return static_cast<const GuessRecord*>(params)->total; }
  void GuessSetGeometry(void* params, const GuessGeometry& g) override {
    auto* r = static_cast<GuessRecord*>(params);
    r->mftCluster = g.mftCluster;
    r->bytesPerSector = g.bytesPerSector;
  }
  // Sets agree when their sector counts are equal. The start is ignored, so parameters read at
  // another start can still match a known volume.
  bool MergeParams(const void* a, const void* b, bool) override {
    return static_cast<const GuessRecord*>(a)->total == static_cast<const GuessRecord*>(b)->total;
  }
};

struct Try {
  int64_t startSector;
  char mode;  // 'b' boot sector, 'L' large defaults, 'S' small defaults
  bool operator==(const Try&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Try& t) { return o << t.startSector << t.mode; }

class StartGuess : public ::testing::Test {
 protected:
  // in_.boot points into boot_, so boot_ must not be reallocated between this call and the guess.
  // Calling Open again refreshes both.
  void Open(uint16_t heads, uint16_t sectors, int64_t volumeSectors) {
    disk_.Geometry().heads = heads;
    disk_.Geometry().sectorsPerTrack = sectors;
    list_ = DevEnsurePartList(disk_);
    uint8_t abort = 0;
    PartListRebuild(*list_, false, abort);
    list_->model.granule = 2048 * kSs;
    boot_.assign(512, 0);
    StoreLe64(boot_.data() + 0x28, uint64_t(volumeSectors));
    StoreLe16(boot_.data() + 11, uint16_t(kSs));
    in_.boot = boot_.data();
    in_.bootBytes = uint32_t(boot_.size());
    in_.start = kGiven * kSs;
    in_.size = volumeSectors * kSs;
    in_.primary = kCopyValid;
  }
  // Runs the guess; usableAt: the try whose volume verifies (-1 none).
  int32_t Run(int usableAt = -1) {
    // defaultSectors is not cleared here; a test that runs the guess more than once and reads it
    // has to clear it.
    tries.clear();
    finalAdds = 0;
    uint8_t abort = 0;
    const auto add = [&](const VolumeProbe& p, const void* params, uint32_t size, bool onlyWhenUsable) {
      EXPECT_EQ(size, sizeof(GuessRecord));
      const auto* r = static_cast<const GuessRecord*>(params);
      EXPECT_EQ(r->start, p.start);
      const bool known = p.start == knownStart;
      // An add that does not insist on a usable volume is the closing one, made after the series
      // failed. It is counted apart from the tries and enters an unverified volume, so the guess
      // still gets a record index.
      if (!onlyWhenUsable && !known) {
        ++finalAdds;
        return StartGuessAdded{AddVolume(p.start, kCopyAbsent), false};
      }
      // The default sets are told apart by their MFT cluster: 4 is recorded as the small set, any
      // other non-negative cluster as the large one.
      const char mode = r->mftCluster < 0 ? 'b' : r->mftCluster == 4 ? 'S' : 'L';
      tries.push_back({p.start / kSs, mode});
      if (mode != 'b') defaultSectors.push_back(r->bytesPerSector);
      if (known) return StartGuessAdded{knownRecord, true};
      // The try is already in the list, so its index is size - 1: Run(3) lets the fourth try
      // succeed. With -1 no try matches, and each returns -1 as its record.
      return StartGuessAdded{int(tries.size()) - 1 == usableAt ? AddVolume(p.start, kCopyValid) : -1, false};
    };
    return NtfsVolumeStartGuess(*list_, in_, add, abort);
  }
  // Adds a volume and a record that refers to it by index, and returns the record's index. The two
  // tables are numbered separately, so that index is not one into volumes.
  int32_t AddVolume(int64_t start, CopyState verified) {
    PartitionModel& m = list_->model;
    VolumeEntry e;
    e.match.fsType = kFsNtfs;
    e.match.start = start;
    e.verified1 = verified;
    m.volumes.push_back(e);
    PartitionRecord r;
    r.kind = kKindOther;
    r.start = start;
    r.volume.volumeIndex = int32_t(m.volumes.size()) - 1;
    m.records.push_back(r);
    return m.RecordCount() - 1;
  }

  GuessModule module_;
  // Holds a pointer to module_, so module_ must stay declared before it; members are destroyed in
  // reverse order, which ends the registration while the module still exists.
  test::ScopedFsModule registered_{kFsNtfs, &module_};
  test::MemoryDisk disk_{std::vector<uint8_t>(size_t(1) << 20)};
  PartitionList* list_ = nullptr;
  std::vector<uint8_t> boot_;
  StartGuessInput in_;
  std::vector<Try> tries;
  int finalAdds = 0;
  std::vector<uint32_t> defaultSectors;  // bytes per sector of the default sets tried
  int64_t knownStart = -1;  // the start of a volume the model knows
  int32_t knownRecord = -1;
};

TEST_F(StartGuess, TheSeriesOfCandidates) {
  struct Case {
    const char* what;
    uint16_t heads, sectors;
    int64_t volume;
    bool fixed;
    std::vector<Try> want;
  };
  // The boot sector's parameters are tried at every start before any default set. kLarge is
  // 5120000000 bytes, above 3 GiB, and gets the large set and then the small one; kSmall is
  // 51200000 bytes and gets the small set alone. The default sets begin at the aligned start
  // instead of the estimate, unless the start is fixed.
  const Case cases[] = {
      {"255 x 63, a large volume", 255, 63, kLarge, false,
       {{kGiven, 'b'}, {kCyl255, 'b'}, {kCyl255 + 63, 'b'},
        {kAligned, 'L'}, {kCyl255, 'L'}, {kCyl255 + 63, 'L'},
        {kAligned, 'S'}, {kCyl255, 'S'}, {kCyl255 + 63, 'S'}}},
      {"255 x 63, a volume of 3 GiB or less: mode 1 becomes mode 2", 255, 63, kSmall, false,
       {{kGiven, 'b'}, {kCyl255, 'b'}, {kCyl255 + 63, 'b'},
        {kAligned, 'S'}, {kCyl255, 'S'}, {kCyl255 + 63, 'S'}}},
      {"16 x 63: its cylinders, then 255 x 63's", 16, 63, kSmall, false,
       {{kGiven, 'b'}, {kCyl16, 'b'}, {kCyl16 + 63, 'b'}, {kCyl255, 'b'}, {kCyl255 + 63, 'b'},
        {kAligned, 'S'}, {kCyl16, 'S'}, {kCyl16 + 63, 'S'}, {kCyl255, 'S'}, {kCyl255 + 63, 'S'}}},
      {"a fixed start: the boot sector's and both default sets", 255, 63, kLarge, true,
       {{kGiven, 'b'}, {kGiven, 'L'}, {kGiven, 'S'}}},
      {"no device geometry: 255 x 63", 0, 0, kSmall, false,
       {{kGiven, 'b'}, {kCyl255, 'b'}, {kCyl255 + 63, 'b'},
        {kAligned, 'S'}, {kCyl255, 'S'}, {kCyl255 + 63, 'S'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.heads, c.sectors, c.volume);
    in_.fixedStart = c.fixed;
    const int32_t r = Run();
    EXPECT_EQ(tries, c.want);
    // Nothing verified: one volume, at the estimate, as the search found it.
    EXPECT_EQ(finalAdds, 1);
    ASSERT_GE(r, 0);
    EXPECT_EQ(list_->model.records[size_t(r)].start, kGiven * kSs);
    PartListFree(disk_);
  }
}

// The default sets take the list's sector size when it is a power of two.
TEST_F(StartGuess, DefaultSetsUse512ByteSectorsForAnOddSectorSize) {
  for (const uint32_t size : {520u, 4096u}) {
    SCOPED_TRACE(size);
    Open(255, 63, kSmall);
    // A fixed start leaves one candidate per parameter set, and kSmall leaves one default set, so
    // each run records exactly one sector size: 512 for 520, which is no power of two, and 4096
    // for 4096.
    in_.fixedStart = true;
    list_->model.sectorSize = size;
    defaultSectors.clear();
    Run();
    EXPECT_EQ(defaultSectors, std::vector<uint32_t>(1, size == 520 ? 512 : 4096));
    PartListFree(disk_);
  }
}

TEST_F(StartGuess, StopsAtTheFirstUsableVolumeAndAddsNothingElse) {
  Open(255, 63, kLarge);
  // Tries 0 to 2 use the boot sector's parameters; try 3 is the first with the large defaults, at
  // the aligned start.
  const int32_t r = Run(3);
  EXPECT_EQ(tries.size(), 4u);
  EXPECT_EQ(finalAdds, 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(list_->model.records[size_t(r)].start, kAligned * kSs);
  EXPECT_EQ(list_->model.volumes.size(), 1u);
}

TEST_F(StartGuess, ACandidateSnapsToAKnownVolumeUpTo1MiBBeforeAndMergesThere) {
  Open(255, 63, kLarge);
  // A usable volume of the same size 100 sectors before the estimate.
  knownStart = (kGiven - 100) * kSs;
  knownRecord = AddVolume(knownStart, kCopyValid);
  // Static because the model keeps a bare pointer to it; it is reset on the next line since a
  // static outlives a single run of the test.
  static GuessRecord held;
  held = GuessRecord{};
  held.total = kLarge;
  list_->model.volumes.back().params = &held;
  list_->model.volumes.back().paramsSize = sizeof held;
  EXPECT_EQ(Run(), knownRecord);
  // The recorded start is the known volume's, not the estimate: the candidate was moved before the
  // add function saw it.
  EXPECT_EQ(tries, (std::vector<Try>{{kGiven - 100, 'b'}}));
  EXPECT_EQ(finalAdds, 0);
  std::vector<uint8_t> scratch;
  const int32_t volume = list_->model.records[size_t(knownRecord)].volume.volumeIndex;
  EXPECT_EQ(FindNtfsVolumeNear(list_->model, in_, scratch, kGiven * kSs), volume);
  // The distance is 1048577 bytes, one more than the 1 MiB allowed.
  EXPECT_EQ(FindNtfsVolumeNear(list_->model, in_, scratch, knownStart + (1 << 20) + 1), -1) << "too far";
  held.total = kLarge + 1;
  EXPECT_EQ(FindNtfsVolumeNear(list_->model, in_, scratch, kGiven * kSs), -1) << "another volume";
  // The model holds one volume, so front() is the entry filled above. Its pointer to the static is
  // dropped before the fixture goes.
  list_->model.volumes.front().params = nullptr;
}

}  // namespace
}  // namespace zova

#pragma once
// The HFS+ and HFSX scanner of the full scan (kind 5). In every block it
// looks for B-tree nodes, around which it builds runs of nodes (their leaf
// records name the files whose first blocks the volume calculation puts on
// raw-found files), and probes every 512-byte unit for a primary and an
// alternate volume header: a header whose catalog header node can be read
// becomes a candidate volume at once. The calculation turns the runs into
// further candidates or confirms header candidates. Candidates are the
// results ("HFS" and the number) on the three result pages; the HFS+ module
// reads them through HfsFoundVolumes when a result is opened. The
// collection travels in the "[hfsscan]" section of a scan log.
#include <cstdint>
#include <utility>
#include <vector>

#include "fs/hfs/hfs_found_volumes.h"
#include "fs/hfs/scan/hfs_scan_runs.h"
#include "partition/copy_state.h"
#include "scan/fs_fragment_analysis.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"
#include "scan/scan_window_link.h"

namespace zova {

constexpr int32_t kHfsScanCandidateStep = 512;
constexpr int32_t kHfsScanMaxCandidates = 0x100000;  // numbers 0 .. 0xFFFFF
// A run number of a log beyond this is refused: no scan finds so many.
constexpr int32_t kHfsScanMaxRuns = 0x100000;
constexpr uint32_t kHfsScanSectionVersion = 0x10001;  // 1.1
constexpr char kHfsScanHeader[] = "[hfsscan]";
// Work units of the calculation per idle call.
constexpr int64_t kHfsScanCalcSlice = 64;

// Item fields of a run (ItemField codes).
constexpr int32_t kHfsFieldHighestBlock = 7;
constexpr int32_t kHfsFieldReferences = 8;
constexpr int32_t kHfsFieldNodeSize = 13;

// What the volume calculation found for a candidate, from the summary of
// the fragment candidate that produced or confirmed it: the runs whose files'
// first blocks lie on raw-found files at this start.
struct HfsScanSummary {
  int32_t linkCount = 0;    // references confirmed by the best run
  int32_t groupCount = 0;   // runs counted as best members
  int32_t objectCount = 0;  // their file records
  int32_t references = 0;   // the best run's references
  uint16_t hitRatio = kScanQualityNone;       // per mille; 1001 none
  uint16_t combinedRatio = 0;                 // of the primary votes
  int64_t reach = 0;        // the highest block the runs refer to
  bool operator==(const HfsScanSummary&) const = default;
};

// The key of a candidate; forks as stored on disk.
struct HfsScanVolumeKey {
  int64_t volumeStart = 0;
  uint32_t blockSize = 0;
  uint32_t nodeSize = 0;     // catalog node size; 0 unknown
  uint32_t totalBlocks = 0;  // 0: known from a fragment only
  uint32_t version = 0;      // 4 "H+", 5 "HX", 0 unknown
  HfsForkBytes extentsFork{};
  HfsForkBytes catalogFork{};
  bool operator==(const HfsScanVolumeKey&) const = default;
};
static_assert(sizeof(HfsScanVolumeKey) == 184);

struct HfsScanVolume {
  HfsScanVolumeKey key;
  CopyState primary = kCopyAbsent;
  CopyState alternate = kCopyAbsent;
  CopyState catalog = kCopyAbsent;  // of the last header merged
  HfsScanSummary summary;
  int32_t fragment = 0;  // 1 + the scan table's candidate key; 0 none
  bool changed = false;
};

// The flags of a result's extra data (and, shifted by 8, of a log line).
constexpr uint32_t kHfsResultPrimary = 0x01;
constexpr uint32_t kHfsResultPrimaryFixed = 0x02;
constexpr uint32_t kHfsResultAlternate = 0x04;
constexpr uint32_t kHfsResultAlternateFixed = 0x08;
constexpr uint32_t kHfsResultCatalog = 0x10;
constexpr uint32_t kHfsResultCatalogFixed = 0x20;
uint32_t HfsScanVolumeFlags(const HfsScanVolume& v);

// What a calculation keeps between its steps.
struct HfsScanCalc {
  FsFragmentAnalysisParams params;
  FsFragmentAnalysisPtr analysis{nullptr, FsFragmentContextDelete};
  int32_t run = -1;  // of the analysis under way
  uint32_t fixedBlockSize = 0;
  uint32_t fixedNodeSize = 0;
  std::vector<std::pair<int32_t, int32_t>> work;  // {rank, entry}: entry -(group) - 1 or a run
  size_t position = 0;
  int32_t steps = 0;
  bool taken = false;  // an entry was taken in this pass
};

class HfsScanModule : public ScanModuleBase, public HfsFoundVolumes {
 public:
  explicit HfsScanModule(DeviceScanState& state);
  ~HfsScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  bool HandleCommand(int32_t context, int32_t command, bool flag) override;
  bool ProcessBlock(const ScanBlock& block) override;
  // A calculation step reads the device; a progress tick goes to the window.
  BlockExamination NextBlockExamination() const override {
    return busy_ || ScanProgressShown(*ownerState) ? BlockExamination::kLoopThread : BlockExamination::kSideBySide;
  }
  // A run of nodes or a header found beside the other scanners is followed
  // here: that reads the device around it.
  void FinishBlockExamination() override;
  void EnsureCalculated(bool flag, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  // The first candidate starting at key (a volume start), or -1.
  int32_t FindItemByKey(int64_t key) override;
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) override;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  using ScanModuleBase::ItemField;
  bool FoundVolume(int32_t n, HfsFoundVolume& out) const override;
  int32_t FoundRunCount() const override { return runs.Count(); }
  bool FoundRun(int32_t n, HfsFoundRun& out) const override;

  // The candidate for a parameter record: its start, equal block and node
  // sizes; -1 none.
  int32_t FindVolume(const HfsParams& record) const;
  // Probes the units of a block (data from device position on).
  void ProbeHeaders(const uint8_t* data, uint32_t units, int64_t position);
  // A header whose catalog checks out, merged into the candidates; its
  // number, or -1 when it left no trace.
  int32_t MergeHeader(const uint8_t* header, bool primary, int64_t start, int64_t alternatePosition);
  int32_t VolumeLowerBound(int64_t start) const;
  int32_t VolumeInsert(int32_t slot, const HfsScanVolumeKey& key);
  void SetResultItem(int32_t n);

  bool StartCalculation(int32_t mode, bool incremental, uint32_t options, int32_t candidate);
  // True while the calculation goes on.
  bool CalcStep();
  void EndCalculation(bool finish);
  // The fragment candidate (a key of the scan table) applied to the
  // candidates; the first candidate that took it.
  int32_t VolumeFromFragment(int32_t key);

  bool Busy() const { return busy_; }
  int32_t RunCount() const { return runs.Count(); }
  int32_t VolumeCount() const { return int32_t(volumes.size()); }

  std::vector<HfsScanVolume> volumes;
  std::vector<int32_t> volumeIndex;  // candidate numbers by volume start
  HfsScanRunSet runs;
  ScanTable table;
  int32_t published = 0;
  bool volumesChanged = false;
  int32_t runsAtLastStart = 0;
  HfsScanCalc calc;

 private:
  uint32_t ReadDevice(int64_t position, uint8_t* buffer, uint32_t count, bool sectorwise);
  void FreeCollection();
  void ReserveVolumes(size_t count);
  void RebuildVolumeIndex();
  bool TakeWork();
  bool Qualifies(const HfsScanRun& run) const;
  void BuildWorkList(bool incremental, int32_t firstNew);
  void TakeSummary(int32_t n, int32_t key);
  bool LoadVolumeLine(char* line, const char* text, int32_t n);

  bool busy_ = false;
  HfsRunBuilder builder_;
  // What a side-by-side examination left: the node search from offset on,
  // then the header probes.
  struct HeldBlock {
    HeldScanBlock block;
    int64_t stretch = 0;
    uint32_t offset = 0;
    bool left = false;
  };
  HeldBlock held_;
};

// The maker of the scanner table and the section test.
ScanModuleBase* MakeHfsScanModule(DeviceScanState& state);
bool IsHfsScanSection(const char* line);

}  // namespace zova

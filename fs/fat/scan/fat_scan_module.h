#pragma once
// The FAT scanner of the full scan (kind 2). It hands the sectors the scan
// reads to the device's FAT search (directory runs and boot sectors), looks
// the most promising candidates up on disk a few at a time, turns every
// candidate into a result row and keeps the search in the "[fatscan]"
// section of the scan log.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_state.h"
#include "scan/scan_module.h"

namespace zova {

constexpr int32_t kFatScanFsType = 1;
constexpr int32_t kFatCalcJobCapacity = 6;
constexpr uint32_t kFatCalcOptAnyHits = 0x20;

// Indicator flags of a result's inline data.
constexpr uint32_t kFatIndBoot = 0x01;
constexpr uint32_t kFatIndBackupBoot = 0x02;
constexpr uint32_t kFatIndFat = 0x04;
constexpr uint32_t kFatIndBothFats = 0x08;
constexpr uint32_t kFatIndRoot = 0x10;
constexpr uint32_t kFatIndChecked = 0x100;

// A result's inline data.
struct FatResultData {
  uint32_t clusterSectors = 0;
  FatScanType type = FatScanType::kUnknown;
  uint32_t flags = 0;
  uint32_t bootDistance = 0;
  uint32_t fatDistance = 0;
  uint32_t rootSize = 0;
};
FatResultData FatResultDataOf(const FatScanCandidate& c);
// What the FAT module rebuilds a found volume's parameters from.
FatFoundVolume FatFoundVolumeOf(const FatScanCandidate& c);
// The page of a candidate's row among count candidates; whole: rebuilt
// without a boot sector, it fills its partition as a format leaves it.
int32_t FatResultPage(const FatScanCandidate& c, int32_t count, bool whole);

// The candidates looked up by one calculation.
struct FatCalcJob {
  std::vector<int32_t> list;
  int32_t position = 0;
  bool running = false;
  bool stop = false;
};

class FatScanModule : public ScanModuleBase, public FatFoundVolumes {
 public:
  explicit FatScanModule(DeviceScanState& state);
  ~FatScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  // A result whose cluster size was not resolved has no size: its cell says
  // so rather than staying blank like a row with nothing to tell.
  bool FormatsZeroSize() const override { return true; }
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  bool OpenResult(int32_t item, bool header, bool& handled) override;
  void CalculateResults() override;
  int32_t InitResults() override;
  void ClearChanged() override;
  int64_t Refresh(bool force1, bool force2, int64_t argument) override;
  void PositionJumped() override;
  bool ProcessBlock(const ScanBlock& block) override;
  // Beside other scanners it only steps over sectors that cannot be a
  // folder or a boot sector; the first that might waits for the loop
  // thread, which may read the device for it.
  BlockExamination NextBlockExamination() const override {
    return fatState && !calcJob.running ? BlockExamination::kSideBySide : BlockExamination::kLoopThread;
  }
  void FinishBlockExamination() override;
  void EnsureCalculated(bool complete, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  bool FoundVolume(int32_t n, FatFoundVolume& out) override;

  FatScanState* fatState = nullptr;
  uint32_t bytesPerSector = 0;
  FatCalcJob calcJob;

 private:
  void Attach();
  void EnsureState();
  void ProcessSectors(const ScanBlock& block, bool aside);
  void StartJob(int32_t mode, uint32_t options);
  bool JobStep();
  void EndJob();
  void Publish(int32_t n);

  std::unique_ptr<FatScanState> ownState_;  // a scan without a device
  int64_t nextSector_ = -1;                 // where the last block ended
  // The sectors of the block a side-by-side examination left, from next on.
  struct LeftSectors {
    FatScanBlock block;
    int64_t low = 0;
    int64_t next = 0;
  };
  LeftSectors left_;
};

ScanModuleBase* MakeFatScanModule(DeviceScanState& state);

}  // namespace zova

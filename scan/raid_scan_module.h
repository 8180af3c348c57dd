#pragma once
// The scanner of kind 6: the RAID calculation. It lives on the scan state of
// a calculation view (a RAID-0 of the member disks with flag
// kRaidCalculated and the set's RaidCalcParams), scores every candidate
// configuration on the blocks the full scan reads, ranks them as its result
// items ("RAID Configurations") and turns a chosen one into a virtual RAID.
// Its log section is "[raidscan]".
#include <cstdint>
#include <memory>

#include "device/raid_calc_params.h"
#include "device/raid_set.h"
#include "scan/raid_calc_rank.h"
#include "scan/scan_module.h"

namespace zova {

constexpr uint32_t kRaidScanSectionVersion = 0x10000;

// A work copy of the parameters, as the Scan Parameters dialog hands it on.
class RaidCalcParamBlock : public ScanParamBlock {
 public:
  RaidCalcParams params;
};

class RaidScanModule : public ScanModuleBase {
 public:
  explicit RaidScanModule(DeviceScanState& state);

  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatItemName(int32_t item, char16_t* buffer, bool withName, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  bool TakeParams(bool apply, std::unique_ptr<ScanParamBlock>& block) override;
  int32_t InitResults() override;
  bool ProcessBlock(const ScanBlock& block) override;
  void EnsureCalculated(bool flag, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;

  // The item's configuration; null for an item out of range.
  const RaidCalcConfig* ItemConfig(int32_t item) const;
  // Builds the space now (InitResults and the first block do it too).
  bool Prepare();

  RaidCalc calc;
  std::unique_ptr<RaidCalcLoaded> pending;  // a loaded section's records, merged by the next preparation
};

// Makes the module in the state's next slot; null when it cannot be made.
ScanModuleBase* MakeRaidScanModule(DeviceScanState& state);
// True when the line begins with "[raidscan]".
bool IsRaidScanSection(const char* line);

// The parameter record of a calculation view; null for any other device.
RaidCalcParams* RaidCalcParamsOf(DeviceObject* device);
// The set's sector size and its stripe for the calculation (composite
// devices with parameters only).
void RaidCalcRefreshViewStripe(DeviceObject& device);
// The full scan's block for a calculation view: the largest number of whole
// rows within the double buffer, at least one row; 0 for other devices.
int64_t RaidCalcViewBlockSectors(const DeviceObject& device);

// The virtual RAID of result item; false (out empty) for an undefined
// record, a member too short or misaligned for the offset, or an empty set.
bool RaidScanBuildConfigDevice(const RaidScanModule& module, int32_t item, RaidSet& out);

}  // namespace zova

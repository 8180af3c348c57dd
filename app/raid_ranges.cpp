/*
 * Adapts the shell's generic dialogs to the two hook signatures the RAID dialog calls, one for a
 * member's sector range and one for its size. The partition picker is handed on as a callback
 * inside the range request. Nothing here takes effect until the installer registers the table.
 */
#include "app/raid_ranges.h"

#include "copy/ui/sector_ranges_dialog.h"
#include "device/ui/select_sectors.h"
#include "partition/device_part.h"
#include "partition/ui/partitions_dialog.h"
#include "raid/ui/construct_dialog.h"

namespace zova {
namespace {

constexpr char kApplyToAll[] = "Apply to all disks\0";
constexpr int32_t kPreferBlocks = 1;

bool PickPartition(View*, DeviceObject& device, int64_t& start, int64_t& length) {
  DeviceObjectPart part(device);
  return PartSelectRange(start, part, nullptr, length);
}

bool SelectMemberSectors(View* owner, DeviceObject& device, int64_t& first, int64_t& number, int32_t& allDisks) {
  SelectSectorsRequest r;
  r.device = &device;
  r.picker = PickPartition;
  r.extraValue = &allDisks;
  r.extraText = TextPtr(kApplyToAll);
  return SelectSectorsDialog(owner, first, number, r);
}

bool ChooseMemberSize(View* owner, int64_t& bytes, uint32_t blockSize, int32_t& allDisks) {
  return ChooseSizeUnit(owner, TextPtr("Set Disk Size"), TextPtr("Disk Size:"), &allDisks, bytes, kPreferBlocks,
                        blockSize, TextPtr(kApplyToAll));
}

// Filled by position, so the order must match the fields of RaidRangeHooks. Static storage keeps
// the registered pointer valid after the installer returns.
const RaidRangeHooks kHooks = {SelectMemberSectors, ChooseMemberSize};

}  // namespace

void InstallRaidRangeHooks() { SetRaidRangeHooks(&kHooks); }

}  // namespace zova

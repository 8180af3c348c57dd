/*
 * Supplies the recovery with two callbacks: one finds a volume by start and size in its device's
 * partitions list and returns the row text, the other is the sector-range dialog; removal sets
 * both back to null.
 */
#include "app/recovery_hooks.h"

#include <algorithm>

#include "app/device_release.h"
#include "copy/ui/sector_ranges_dialog.h"
#include "partition/row_text.h"
#include "recovery/recovery_partition_row.h"
#include "recovery/ui/sector_list_dialog.h"

namespace zova {
namespace {

constexpr int kRowUnits = 511;

// Only a listed partition names the volume; the device itself (record 0)
// and free space do not.
bool PartitionRowOf(DeviceObject& device, int64_t start, int64_t size, std::u16string& row) {
  ShellDevice* shell = ShellDeviceFind(&device);
  if (!shell || !shell->part.partitionList) return false;
  const PartitionModel& m = shell->part.partitionList->model;
  const int32_t record = PartRecordAt(shell->part, start, size);
  // The bounds are tested before the record is used as an index.
  if (record <= 0 || record >= m.RecordCount() || !PartIsListed(m.records[record])) return false;
  char16_t text[kRowUnits + 1] = {};
  const int n = PartFormatRow(m, nullptr, record, true, kRowUnits, text);
  // A negative count cast to size_t would become a huge length, so it is clamped to 0; the row is
  // then empty and the result false.
  row.assign(text, size_t(std::max(n, 0)));
  return !row.empty();
}

}  // namespace

void InstallRecoveryAppHooks() {
  SetRecoveryPartitionRowHook(PartitionRowOf);
  SetSectorRangesEditor(EditSectorRangesDialog);
}

void RemoveRecoveryAppHooks() {
  SetRecoveryPartitionRowHook(nullptr);
  SetSectorRangesEditor(nullptr);
}

}  // namespace zova

/*
 * Forwards each row query to one function pointer; until a hook is set the answer is false and row
 * stays unchanged.
 */
#include "recovery/recovery_partition_row.h"

namespace zova {
namespace {

RecoveryPartitionRowHook g_hook = nullptr;

}  // namespace

void SetRecoveryPartitionRowHook(RecoveryPartitionRowHook hook) { g_hook = hook; }

bool RecoveryPartitionRow(DeviceObject& device, int64_t start, int64_t size, std::u16string& row) {
  return g_hook && g_hook(device, start, size, row);
}

}  // namespace zova

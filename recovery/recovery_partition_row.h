#pragma once
// The report's source-volume line names the volume's partition as the
// partitions list shows it; the program installs the look-up, since the
// list lives above recovery.
#include <cstdint>
#include <string>

namespace zova {

struct DeviceObject;

// True with the partition's row when the bytes [start, start + size) of
// the device are one of its listed partitions.
using RecoveryPartitionRowHook = bool (*)(DeviceObject& device, int64_t start, int64_t size, std::u16string& row);

void SetRecoveryPartitionRowHook(RecoveryPartitionRowHook hook);
bool RecoveryPartitionRow(DeviceObject& device, int64_t start, int64_t size, std::u16string& row);

}  // namespace zova

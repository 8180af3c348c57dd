#pragma once
// What the partitions' user interface installs at start: the progress
// window of the partition code's long work on a device.
namespace zova {

void InstallPartitionUi();
void RemovePartitionUi();

}  // namespace zova

#pragma once
// The progress window of the partition code's long work on an open device
// (reading the tables, the search), which the partitions' user interface
// installs at start: it runs the work as the device's guarded operation
// with a window whose Abort reaches the reads, shows the search's position
// and tells when the user confirmed an abort. Without it the work runs
// without a window and only its reads can end it.
#include <cstdint>

#include "device/device.h"
#include "device/run_guarded.h"

namespace zova {

struct PartProgressHooks {
  int32_t (*runGuarded)(DeviceObject& device, DevGuardedCallback callback, void* context);
  // "Partition searching...~ #%l~ LBA: %~I" (FormatSearchProgress).
  void (*show)(int32_t volumeEntries, int64_t lba);
  // Polls the window; true when the user confirmed an abort.
  bool (*abortConfirmed)();
};

// The hooks stay the caller's; null removes them.
void SetPartProgressHooks(const PartProgressHooks* hooks);
const PartProgressHooks* PartProgress();

}  // namespace zova

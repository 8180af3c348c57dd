#include "partition/device_part.h"

#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "device/write_paths.h"
#include "partition/model.h"
#include "partition/part_progress.h"

namespace zova {

DeviceObjectPart::~DeviceObjectPart() { PartListFree(*this); }

DevStatus DeviceObjectPart::ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags,
                                      int32_t changeSetId, uint32_t* bytesDone) {
  return DevReadWrite(device_, static_cast<uint8_t*>(buffer), count, position, bytesDone, flags,
                      changeSetId);
}

DevStatus DeviceObjectPart::WriteVirtual(int64_t position, const uint8_t* data, uint32_t count, uint16_t tag,
                                        int32_t setId) {
  return DevWriteVirtual(device_, data, count, tag, setId, position);
}

bool DeviceObjectPart::HasPendingChanges() const { return zova::HasPendingChanges(device_); }

uint32_t DeviceObjectPart::TransferChunkBytes(uint32_t unitBytes) { return DevTransferChunkBytes(device_, unitBytes); }

bool DeviceObjectPart::ProgressPoll() {
  const PartProgressHooks* hooks = PartProgress();
  return hooks && hooks->abortConfirmed();
}

void DeviceObjectPart::SearchProgressShow(int32_t volumeEntries, int64_t lba) {
  if (const PartProgressHooks* hooks = PartProgress()) hooks->show(volumeEntries, lba);
}

void DeviceObjectPart::RunGuarded(const std::function<void()>& body) {
  const DevGuardedCallback run = [](DeviceObject&, void* context) {
    (*static_cast<const std::function<void()>*>(context))();
    return int32_t(1);
  };
  void* context = const_cast<std::function<void()>*>(&body);
  if (const PartProgressHooks* hooks = PartProgress()) {
    hooks->runGuarded(device_, run, context);
  } else {
    DevRunGuarded(device_, run, context);
  }
}

}  // namespace zova

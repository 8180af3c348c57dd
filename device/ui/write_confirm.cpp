#include "device/ui/write_confirm.h"

#include "base/message_ids.h"
#include "device/device_settings.h"
#include "device/storage_source.h"
#include "device/write_paths.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kFlagsError = 0x2;
constexpr uint32_t kFlagsYesNo = 0x300;

bool Writable(const DeviceObject* device, const DeviceDescriptor* descriptor) {
  return descriptor ? DescWriteCapable(*descriptor) : DevCanWrite(device);
}

bool AttachedReadOnly(const DeviceObject* device, const DeviceDescriptor* descriptor) {
  if (descriptor) return DescAttachedReadOnly(*descriptor);
  return device && DevAttachedReadOnly(*device);
}

}  // namespace

bool DevConfirmWriteAllowed(View* owner, const DeviceObject* device, const DeviceDescriptor* descriptor) {
  if (!Writable(device, descriptor)) {
    const bool composite = !descriptor && device && IsCompositeDevice(*device);
    MsgBoxId(owner, composite ? kMsgRaidNoWrite : kMsgDeviceNoWrite, kFlagsError);
    return false;
  }
  if (AttachedReadOnly(device, descriptor)) {
    MsgBoxId(owner, kMsgAttachedReadOnly, kFlagsError);
    return false;
  }
  if (DevSettings().readOnly) {
    MsgBoxId(owner, kMsgReadOnlyMode, kFlagsError);
    return false;
  }
  MsgBoxRequest request;
  request.message = kMsgDirectWrite;
  request.flags = kFlagsYesNo;
  request.choiceFlags = kItemFlagCheckBoxes;
  request.choices = kMsgUnderstandRisks;
  request.choiceCount = 1;
  request.description = kMsgDataLossNote;
  int32_t ticked = 0;
  // Yes without the tick is no consent.
  return MsgBoxRun(owner, request, &ticked) == kCmdYes && (ticked & 1);
}

}  // namespace zova

#include "device/ui/write_confirm.h"

#include "device/device_settings.h"
#include "device/write_paths.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr TextArg kMsgRaidNotWritable = 1552;
constexpr TextArg kMsgDeviceNotWritable = 3230;
constexpr TextArg kMsgGlobalReadOnly = 2680;
constexpr TextArg kMsgDirectWrite = 2685;
constexpr TextArg kMsgUnderstandRisks = 2686;
constexpr TextArg kMsgDataLossNote = 2687;
constexpr uint32_t kFlagsError = 0x2;
constexpr uint32_t kFlagsYesNo = 0x300;

bool Writable(const DeviceObject* device, const DeviceDescriptor* descriptor) {
  return descriptor ? DescWriteCapable(*descriptor) : DevCanWrite(device);
}

}  // namespace

bool DevConfirmWriteAllowed(View* owner, const DeviceObject* device, const DeviceDescriptor* descriptor) {
  if (!Writable(device, descriptor)) {
    const bool composite = !descriptor && device && IsCompositeDevice(*device);
    MsgBoxId(owner, composite ? kMsgRaidNotWritable : kMsgDeviceNotWritable, kFlagsError);
    return false;
  }
  if (DevSettings().readOnly) {
    MsgBoxId(owner, kMsgGlobalReadOnly, kFlagsError);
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

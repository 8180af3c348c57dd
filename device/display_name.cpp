#include "device/display_name.h"

#include "base/format.h"
#include "base/paths.h"
#include "device/device_names.h"
#include "device/name_text.h"

namespace zova {
namespace {

constexpr int kMinRoomForMore = 10;
constexpr const char* kDetailsLead = "\\$ - ";

void AppendDetails(NameText& t, const DeviceDescriptor& d) {
  t.Append(kDetailsLead);
  if (t.room() > 0) t.Grow(DevDetailsText(d, t.end(), t.room() + 1));
}

const char16_t* ShownPath(const DeviceDescriptor& d, bool fileNameOnly) {
  return fileNameOnly ? WPathFileName(d.widePath) : d.widePath;
}

void ImageName(NameText& t, const DeviceDescriptor& d, bool pending, bool detailed, bool withSize,
               bool fileNameOnly) {
  if (withSize) t.Append(fileNameOnly ? "Img" : "Image");
  if (pending) t.Append("*");
  // The pending mark alone names nothing: without the prefix the path follows.
  if (withSize && !(detailed && t.room() >= kMinRoomForMore)) return;
  if (withSize) {
    t.Separator();
    ArgRecord args;
    args.u64(uint64_t(d.capacity.sizeBytes));
    t.Append("%IV\\$ - ", args);
  }
  t.AppendWide(ShownPath(d, fileNameOnly));
}

void UnitName(NameText& t, const DeviceDescriptor& d, bool pending, bool detailed, bool withSize,
              bool fileNameOnly) {
  if (d.interface == DevInterface::Image) {
    t.AppendWide(ShownPath(d, fileNameOnly));
  } else if (t.room() > 0) {
    t.Grow(DevUnitName(int32_t(d.interface), d.unit, t.end(), t.room() + 1, detailed));
  }
  if (detailed && pending) t.Append("*");
  if (detailed && withSize && t.room() >= kMinRoomForMore) AppendDetails(t, d);
}

}  // namespace

int DevFormatName(const DeviceObject* device, const DeviceDescriptor* descriptor, char16_t* out, int size,
                  bool detailed, bool withSize, bool fileNameOnly) {
  NameText t(out, size);
  const DeviceDescriptor* d = device != nullptr ? &device->descriptor : descriptor;
  if (d == nullptr) return 0;
  const bool pending = device != nullptr && HasPendingChanges(*device);
  if (d->isNullMember) {
    t.Append(pending ? "NULL*" : "NULL");
  } else if (DescIsImageFile(*d)) {
    ImageName(t, *d, pending, detailed, withSize, fileNameOnly);
  } else {
    UnitName(t, *d, pending, detailed, withSize, fileNameOnly);
  }
  return t.length();
}

int DevDisplayName(const DeviceObject* device, const DeviceDescriptor* descriptor, char16_t* out, int size,
                   bool detailed, bool fileNameOnly) {
  return DevFormatName(device, descriptor, out, size, detailed, true, fileNameOnly);
}

}  // namespace zova

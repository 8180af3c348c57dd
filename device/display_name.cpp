/*
 * Builds the text that names a device. DevFormatName chooses between a composite set, a null
 * member, an image file and a unit, and lets one NameText over the caller's buffer collect the
 * parts. The short name goes in first; details, size and path follow only if the form asks for
 * them, and mostly only if enough room is left, so a small buffer gives a shorter name.
 * DevRaidSizeText is separate and writes only the rotation, stripe and delay of a set.
 */
#include "device/display_name.h"

#include "base/format.h"
#include "base/paths.h"
#include "device/device_names.h"
#include "device/name_text.h"

namespace zova {
namespace {

constexpr int kMinRoomForMore = 10;
constexpr const char* kDetailsLead = "\\$ - ";
// The blank and the two brackets take three characters, so 5 leaves at least two for the path.
constexpr int kMinRoomForPath = 5;
constexpr int kMinRaidSizeText = 8;
constexpr const char* kCalculationName = "RAID - Calculation";

void AppendDetails(NameText& t, const DeviceDescriptor& d) {
  t.Append(kDetailsLead);
  // room() does not count the terminator but the size passed on does, hence the + 1. The text is
  // written straight behind the name, and Grow then adds its length.
  if (t.room() > 0) t.Grow(DevDetailsText(d, t.end(), t.room() + 1));
}

const char16_t* ShownPath(const DeviceDescriptor& d, bool fileNameOnly) {
  return fileNameOnly ? WPathFileName(d.widePath) : d.widePath;
}

// Without the size this is only the path, with "*" in front if changes are pending; detailed then
// makes no difference. With the size, "Image" or "Img" comes first, and size and path follow only
// in the detailed form with 10 characters left.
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
  // The short form of a unit carries no pending mark, unlike that of an image file.
  if (detailed && pending) t.Append("*");
  if (detailed && withSize && t.room() >= kMinRoomForMore) AppendDetails(t, d);
}

// JBOD and DIFF chains keep their own name in the short form, so they are handled before the
// common "RAID". In the detailed form, whatever is not listed and not RAID-6 is shown as RAID-5.
const char* SetTypeName(const RaidSet& set, bool detailed) {
  switch (set.type) {
    case RaidType::Jbod: return "JBOD";
    case RaidType::DiffChain: return detailed ? "DIFF-VHD" : "DVHD";
    default: break;
  }
  if (!detailed) return "RAID";
  switch (set.type) {
    case RaidType::Stripe: return "RAID-0";
    case RaidType::Mirror: return "RAID-1";
    case RaidType::Raid4: return "RAID-4";
    case RaidType::Custom: return "RAID";
    default: return RaidIsRaid6Type(set.type) ? "RAID-6" : "RAID-5";
  }
}

void SetName(NameText& t, const DeviceObject& device, bool detailed, bool fileNameOnly) {
  const RaidSet& set = device.raidSet;
  const bool calculation = (set.flags & kRaidCalculated) != 0;
  if (detailed && calculation && set.type == RaidType::Stripe)
    t.Append(kCalculationName);
  else
    t.Append(SetTypeName(set, detailed));
  if (!detailed) return;
  // The configuration is stored from 1 and shown from 0: a stored 3 appears as 2, and 0 adds
  // nothing.
  if (!calculation && set.configuration >= 1) {
    ArgRecord args;
    args.i32(set.configuration - 1);
    t.Append("~-~Conf~%l", args);
  }
  if (set.path[0] != 0 && t.room() >= kMinRoomForPath) {
    t.Append(" (");
    t.AppendWide(fileNameOnly ? WPathFileName(set.path) : set.path);
    t.Append(")");
  }
  if (HasPendingChanges(device)) t.Append("*");
}

// "~b/64K/2": the rotation, the stripe, and a parity delay above 1.
const char* RotationCode(RaidType t) {
  switch (t) {
    case RaidType::Raid5Forward:
    case RaidType::Raid6Forward: return "f";
    case RaidType::Raid5Backward:
    case RaidType::Raid6Backward: return "b";
    case RaidType::Raid5BackwardDynamic:
    case RaidType::Raid6BackwardDynamic: return "bd";
    case RaidType::Raid5ForwardDynamic:
    case RaidType::Raid6ForwardDynamic: return "fd";
    default: return nullptr;
  }
}

}  // namespace

int DevRaidSizeText(const DeviceObject& device, bool showCalculationHint, char16_t* out, int size) {
  // Done before the early returns, so the caller finds an empty string when there is nothing to
  // show.
  if (size > 0) out[0] = 0;
  if (!IsCompositeDevice(device) || size < kMinRaidSizeText) return 0;
  NameText t(out, size);
  const RaidSet& set = device.raidSet;
  if (set.flags & kRaidCalculated) {
    if (showCalculationHint) t.Append("~\\$ [Enter]...");
    return t.length();
  }
  const char* code = RotationCode(set.type);
  // Only a plain stripe set may go on without a rotation code; its text then starts with the
  // slash.
  if (!code && set.type != RaidType::Stripe) return 0;
  if (code) {
    ArgRecord args;
    args.ptr(code);
    t.Append("~%s", args);
  }
  // Widened before multiplying, so a large stripe cannot overflow 32 bits. 512 bytes by 128
  // sectors is 65536 and gives "/64K"; 512 by 1 stays "/512".
  const int64_t bytes = int64_t(set.bytesPerSector) * set.stripe;
  ArgRecord stripe;
  if (bytes < 1024) {
    stripe.i32(int32_t(bytes));
    t.Append("/%l", stripe);
  } else {
    stripe.u64(uint64_t(bytes / 1024));
    t.Append("/%IK", stripe);
  }
  if (code && set.delay > 1) {
    ArgRecord delay;
    delay.i32(set.delay);
    t.Append("/%l", delay);
  }
  return t.length();
}

int DevFormatName(const DeviceObject* device, const DeviceDescriptor* descriptor, char16_t* out, int size,
                  bool detailed, bool withSize, bool fileNameOnly) {
  NameText t(out, size);
  if (device != nullptr && IsCompositeDevice(*device)) {
    SetName(t, *device, detailed, fileNameOnly);
    return t.length();
  }
  const DeviceDescriptor* d = device != nullptr ? &device->descriptor : descriptor;
  if (d == nullptr) return 0;
  const bool pending = device != nullptr && HasPendingChanges(*device);
  // Asked before the image test, so a null member shows as NULL whatever path it holds.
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

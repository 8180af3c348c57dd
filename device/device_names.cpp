/*
 * Builds user texts from a device descriptor in a buffer of fixed size, and formats and generates
 * GUIDs. A list row is the unit name followed by the details, both written into one buffer with
 * the remaining length handed on. Longer detail parts are dropped when little room is left. The
 * only state kept between calls is the installed ATA namer, which must be set before ATA units can
 * be named.
 */
#include "device/device_names.h"

#include <random>

#include "base/endian.h"
#include "base/format.h"
#include "device/name_text.h"

namespace zova {
namespace {

constexpr int kMinRoomForPath = 10;
constexpr int kMinRoomForIdentity = 8;

AtaUnitNamer g_ataNamer = nullptr;

struct Profile {
  uint16_t code;
  const char* name;
};

// Gaps such as 0x19 fall through to "Unknown Media". The search is linear, so the order of the
// rows does not matter.
constexpr Profile kProfiles[] = {
    {0x00, "NO MEDIA"},
    {0x08, "CD-ROM"},
    {0x09, "CD-R"},
    {0x0A, "CD-RW"},
    {0x10, "DVD-ROM"},
    {0x11, "DVD-R Sequential"},
    {0x12, "DVD-RAM"},
    {0x13, "DVD-RW Restricted"},
    {0x14, "DVD-RW Sequential"},
    {0x15, "DVD-R Dual Layer Sequential"},
    {0x16, "DVD-R Dual Layer Jump"},
    {0x17, "DVD-RW Dual Layer"},
    {0x18, "DVD-Download"},
    {0x1A, "DVD+RW"},
    {0x1B, "DVD+R"},
    {0x40, "BD-ROM"},
    {0x41, "BD-R Sequential"},
    {0x42, "BD-R"},
    {0x43, "BD-RE"},
    {0x50, "HD DVD-ROM"},
    {0x51, "HD DVD-R"},
    {0x52, "HD DVD-RAM"},
    {0x53, "HD DVD-RW"},
    {0x58, "HD DVD-R Dual Layer"},
    {0x5A, "HD DVD-RW Dual Layer"},
};

// The first source with usable numbers wins: identification, then capacity, then geometry. With
// only a geometry of 512 bytes by 2048 sectors the result is 1048576; 0 means the size is unknown.
int64_t DetailsSize(const DeviceDescriptor& d) {
  const DeviceIdentity& id = d.identification;
  if (id.bytesPerSector != 0 && id.totalSectors != 0) return int64_t(id.bytesPerSector) * id.totalSectors;
  if (d.capacity.sizeBytes != 0) return d.capacity.sizeBytes;
  if (d.capacity.bytesPerSector != 0 && d.capacity.totalSectors != 0)
    return int64_t(d.capacity.bytesPerSector) * d.capacity.totalSectors;
  return int64_t(d.geometry.bytesPerSector) * d.geometry.totalSectors;
}

}  // namespace

void SetAtaUnitNamer(AtaUnitNamer namer) { g_ataNamer = namer; }

// A negative unit is named as an image whatever the interface says. "~" in the formats comes out
// as a no-break space, so a name does not wrap.
int DevUnitName(int32_t interface, int32_t unit, char16_t* out, int size, bool longForm) {
  NameText t(out, size);
  ArgRecord args;
  if (interface == int32_t(DevInterface::Image) || unit < 0) {
    t.Append(longForm ? "Image" : "img");
  } else if (interface == int32_t(DevInterface::Ata)) {
    return g_ataNamer != nullptr && size > 0 ? g_ataNamer(unit, out, size, longForm) : 0;
  } else if (interface == int32_t(DevInterface::Bios)) {
    args.i32(unit);
    const bool floppy = unit < kFirstHardDiskDrive;
    t.Append(floppy ? (longForm ? "Floppy~0x%02X" : "fd%02x") : (longForm ? "Drive~0x%02X" : "hdd%02x"), args);
  } else if (interface == int32_t(DevInterface::Dos)) {
    // Units past 25 wrap round: 2 gives C, 26 gives A again.
    const char letter = char('A' + unit % 26);
    args.bytes(&letter, 1);
    t.Append(longForm ? "Logical~disk~%c:" : "vol%c", args);
  } else if (interface == int32_t(DevInterface::Aspi)) {
    args.i32(unit);
    t.Append(longForm ? "SCSI~dev~%d:" : "sc%d", args);
  } else {
    t.Append(longForm ? "Unknown~device" : "dev");
  }
  return t.length();
}

const char* MediaProfileName(uint16_t code) {
  for (const Profile& p : kProfiles)
    if (p.code == code) return p.name;
  return "Unknown Media";
}

int DevDetailsText(const DeviceDescriptor& d, char16_t* out, int size) {
  NameText t(out, size);
  const DeviceIdentity& id = d.identification;
  // Code 0 is a real profile ("NO MEDIA"), so a separate flag tells whether one is known.
  if (id.profileKnown) {
    ArgRecord args;
    args.ptr(MediaProfileName(id.currentProfile));
    t.Append("%s8", args);
  }
  if (const int64_t bytes = DetailsSize(d); bytes > 0) {
    t.Separator();
    ArgRecord args;
    args.u64(uint64_t(bytes));
    t.Append("%IV", args);
  }
  const bool hasModel = id.model[0] != 0, hasRevision = id.revision[0] != 0, hasSerial = id.serial[0] != 0;
  // The path stands in for a missing identity; a revision alone does not suppress it.
  if (t.room() >= kMinRoomForPath && !hasModel && !hasSerial && d.widePath[0] != 0) {
    t.Separator();
    ArgRecord args;
    args.ptr(d.widePath);
    t.Append("%W", args);
  }
  if (t.room() >= kMinRoomForIdentity && hasModel) {
    t.Separator();
    ArgRecord args;
    args.ptr(id.model);
    t.Append("%s8", args);
  }
  // Room is tested once for both texts. A serial alone follows the colon directly, ":WD-123";
  // after a revision it gets its own colon and a space.
  if (t.room() >= kMinRoomForIdentity && (hasRevision || hasSerial)) {
    t.Append("~:\\$");
    if (hasRevision) {
      ArgRecord args;
      args.ptr(id.revision);
      t.Append(" %s8", args);
    }
    if (hasSerial) {
      ArgRecord args;
      args.ptr(id.serial);
      t.Append(hasRevision ? "~:\\$ %s8" : "%s8", args);
    }
  }
  return t.length();
}

int DevDetailsTextOpt(int32_t, int32_t, const DeviceDescriptor* d, char16_t* out, int size) {
  if (d == nullptr) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  return DevDetailsText(*d, out, size);
}

int DevDescribeLine(int32_t interface, int32_t unit, const DeviceDescriptor* d, char16_t* out, int size) {
  if (size > 0) out[0] = 0;
  if (unit < 0 || size <= 0) return 0;
  int n = DevUnitName(interface, unit, out, size, true);
  // With size 12, "Drive 0x80" takes 10 characters and leaves 1, below the 10 required, so the row
  // ends after the name.
  if (d != nullptr && size - 1 - n >= kMinRoomForPath) {
    // The limit here leaves out the terminator, while DevDetailsText takes a size that includes
    // it.
    n += FormatWide(out + n, "\\$ - ", ArgRecord{}, size - 1 - n);
    n += DevDetailsText(*d, out + n, size - n);
  }
  return n;
}

int FormatGuid(const uint8_t guid[16], char* out) {
  ArgRecord args;
  args.u32(LoadLe32(guid)).u16(LoadLe16(guid + 4)).u16(LoadLe16(guid + 6));
  args.bytes(guid + 8, 2).bytes(guid + 10, 6);
  return FormatNarrow(out, "%08X-%04hX-%04hX-%.2cX-%.6cX", args, kGuidTextChars);
}

void NewRandomGuid(uint8_t guid[16]) {
  // Straight from the system's generator: GUIDs of two runs must never repeat.
  std::random_device source;
  for (int i = 0; i < 16; i += 4) StoreLe32(guid + i, source());
  // The top two bits become 10, the RFC 4122 variant: 0xFF turns into 0xBF. Both stamps must
  // follow the random fill, which would overwrite them.
  guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);
  // The version sits in the high half of byte 7, which is bits 12-15 of this little-endian field.
  StoreLe16(guid + 6, uint16_t((LoadLe16(guid + 6) & 0x0FFF) | 0x4000));
}

}  // namespace zova

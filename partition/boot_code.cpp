#include "partition/boot_code.h"

#include <cstring>
#include <string>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/endian.h"
#include "partition/edit_ask.h"
#include "partition/edit_rules.h"
#include "partition/fat_boot_geometry.h"
#include "partition/fs_facts.h"
#include "partition/mbr.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

constexpr const char* kFatRequired = "Standard FAT/FAT32 partition is required";
constexpr uint32_t kImageBytes = 512;
constexpr uint32_t kMinMbrCode = 256;
constexpr uint32_t kMbrCodeBytes = 440;  // the disk signature follows
constexpr uint16_t kDosReadMode = 0;
constexpr uint8_t kActive = 0x80;
constexpr uint8_t kDriveHardDisk = 0x80;
constexpr uint8_t kMediaFloppy144 = 0xF0;
constexpr uint8_t kMediaFloppy = 0xF9;
constexpr uint16_t kFloppySectors = 1440;
constexpr size_t kHiddenSectors = 28;
constexpr const char* kImageNames[] = {"FAT12BS.BIN", "FAT16BS.BIN", "FAT32BS.BIN"};

struct Span {
  size_t from, to;  // inclusive
};
constexpr Span kFat16Fields[] = {{11, 35}, {39, 61}};
constexpr size_t kFat16Drive = 36;
constexpr Span kFat32Fields[] = {{11, 63}, {67, 89}};
constexpr size_t kFat32Drive = 64;

bool Qualifies(const PartitionList& list, int32_t i) {
  const PartitionModel& m = list.model;
  if (i < 0 || i >= m.RecordCount() || m.sectorSize != kMbrSectorBytes) return false;
  const PartitionRecord& r = m.records[i];
  const FsFacts* f = PartHasVolume(r) ? FsFactsOf(PartFsType(m, r)) : nullptr;
  if (!f || !f->takesBootCode || !CopyStateStrict(r.volume.match.primary)) return false;
  if (m.style == kStyleNone) return r.start == 0;
  return PartIsValidEntry(r) && r.kind == kKindPrimary && PartIsMbrEntry(r);
}

// Reads exactly up to `count` bytes of a file; the bytes read, -1 when it
// cannot be opened.
int64_t ReadFile(const std::string& path, uint8_t* buffer, uint32_t count) {
  const int handle = DosOpenRead(path.c_str(), kDosReadMode);
  if (handle < 0) return -1;
  uint32_t got = 0;
  const bool ok = DosReadHandle(uint16_t(handle), buffer, count, &got);
  DosCloseHandle(uint16_t(handle));
  return ok ? int64_t(got) : -1;
}

void FileError(const std::string& path) {
  PartMessage m;
  m.text = "Error reading file";
  m.argument = path.c_str();
  m.flags = kPartNotice;
  PartAsk(m);
}

// The image file chosen; false with the error shown.
bool ReadImage(const char* name, uint8_t* image, std::string& path) {
  path = name;
  if (!PartOpenFile("Open Boot Image Files", name, path)) return false;
  uint8_t probe[kImageBytes + 1];
  if (ReadFile(path, probe, kImageBytes + 1) != kImageBytes) {
    FileError(path);
    return false;
  }
  std::memcpy(image, probe, kImageBytes);
  return true;
}

std::string Beside(const std::string& path, const char* name) {
  const size_t slash = path.find_last_of("\\/:");
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The MBR's code from MBR.BIN; the disk signature and the entries stay.
bool ReadMbrCode(const std::string& imagePath, uint8_t* mbr) {
  const std::string path = Beside(imagePath, "MBR.BIN");
  uint8_t code[kMbrCodeBytes];
  const int64_t n = ReadFile(path, code, kMbrCodeBytes);
  if (n < int64_t(kMinMbrCode)) {
    FileError(path);
    return false;
  }
  std::memset(mbr, 0, kMbrCodeBytes);
  std::memcpy(mbr, code, size_t(n));
  return true;
}

bool SetActive(uint8_t* mbr, int slot) {
  bool changed = false;
  for (int i = 0; i < kMbrSlots; ++i) {
    uint8_t& boot = mbr[kMbrTableOffset + kMbrEntryBytes * i];
    const uint8_t want = i == slot ? kActive : 0;
    changed = changed || boot != want;
    boot = want;
  }
  return changed;
}

}  // namespace

void PartBootImageFromVolume(uint8_t* image, const uint8_t* boot, bool fat32, uint8_t drive, uint32_t hidden) {
  for (const Span& s : fat32 ? kFat32Fields : kFat16Fields) std::memcpy(image + s.from, boot + s.from, s.to - s.from + 1);
  image[fat32 ? kFat32Drive : kFat16Drive] = drive;
  StoreLe32(image + kHiddenSectors, hidden);
}

bool PartIsFatBootTarget(const PartitionList& list, int32_t record) { return Qualifies(list, record); }

int32_t PartBootCodeTarget(const PartitionList& list, int32_t record) {
  const PartitionModel& m = list.model;
  if (m.style != kStyleNone && m.style != kStyleMbr) return -1;
  if (Qualifies(list, record)) return record;
  if (record != 0) return -1;
  int32_t first = -1;
  for (int32_t i = 1; i < m.RecordCount(); ++i) {
    if (!Qualifies(list, i)) continue;
    if (m.records[i].entry.raw.mbr.bootIndicator & kActive) return i;
    if (first < 0) first = i;
  }
  return first;
}

bool PartCanWriteBootCode(const PartitionList& list, int32_t record) { return PartBootCodeTarget(list, record) >= 0; }

bool PartWriteBootCode(PartitionList& list, int32_t record) {
  const PartitionModel& m = list.model;
  const int32_t target = PartBootCodeTarget(list, record);
  const int64_t ss = m.sectorSize;
  if (target < 0 || m.records[target].start % ss != 0 ||
      (m.style == kStyleMbr && m.records[target].start == 0) ||
      uint64_t(m.records[target].start / ss) >= kMbrLimit) {
    PartAskText(kFatRequired, kPartNotice);
    return false;
  }
  const PartitionRecord& r = m.records[target];
  const int64_t lba = r.start / ss;
  uint8_t boot[kMbrSectorBytes];
  if (!PartReadSector(list, boot, lba)) return false;
  const FatBootGeometry g = FatBootGeometryOf(boot);
  if (!g.valid) {
    PartAskText(kFatRequired, kPartNotice);
    return false;
  }
  const bool partition = lba != 0;
  if (g.variant == kFatVariant12) {
    if (partition) {
      PartAskText(kFatRequired, kPartNotice);
      return false;
    }
    if ((g.media != kMediaFloppy144 && g.media != kMediaFloppy) || g.totalSectors16 < kFloppySectors) {
      PartAskText("Standard floppy is required", kPartNotice);
      return false;
    }
  }
  uint8_t mbr[kMbrSectorBytes];
  bool mbrChanged = false;
  if (partition) {
    if (!PartReadSector(list, mbr, 0)) return false;
    mbrChanged = SetActive(mbr, r.entry.slot);
  }
  uint8_t image[kImageBytes];
  std::string path;
  if (!ReadImage(kImageNames[g.variant], image, path)) return false;
  if (partition) {
    int32_t answer = kPartAnswerYes;
    if (LoadLe16(mbr) != 0) answer = PartAskText("Do you wish to overwrite current MBR boot code?", kPartYesNoCancel);
    if (answer != kPartAnswerYes && answer != kPartAnswerNo) return false;
    if (answer == kPartAnswerYes) {
      if (!ReadMbrCode(path, mbr)) return false;
      mbrChanged = true;
    }
  }
  const uint8_t drive = partition || g.variant != kFatVariant12 ? kDriveHardDisk : 0;
  PartBootImageFromVolume(image, boot, g.variant == kFatVariant32, drive, uint32_t(lba));
  if (mbrChanged && !PartWriteSector(list, mbr, part_tag::kBootCode, 0)) return false;
  return PartWriteSector(list, image, part_tag::kBootCode, lba);
}

}  // namespace zova

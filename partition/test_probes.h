#pragma once
// Test support: boot-sector probes of FAT and NTFS that read just enough of
// the boot sector to say what volume fills a device (the real modules live
// in the file-system layer), with the stand-in facts of their file systems.
#include <cstring>

#include "base/endian.h"
#include "partition/fs_module.h"
#include "partition/test_facts.h"

namespace zova::test {

// Reads the FAT boot sector's size from the BPB; valid when it has 55h AAh.
class FatProbe : public PartFsModule {
 public:
  FatProbe() { facts = &kFatStandIn; }
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || slot != kProbeSlotPrimary || std::memcmp(b + 54, "FAT", 3) != 0) return false;
    const uint32_t sectors = LoadLe16(b + 19) ? LoadLe16(b + 19) : LoadLe32(b + 32);
    p.fsType = kFatStandIn.type;
    p.bytesPerSector = LoadLe16(b + 11);
    p.start = position;
    p.size = int64_t(sectors) * p.bytesPerSector;
    p.primary = b[510] == 0x55 && b[511] == 0xAA ? kCopyValid : kCopyInvalid;
    p.recordKind = 1;
    return true;
  }
};

// NTFS: "NTFS    " at offset 3 and the sector count at 28h.
class NtfsProbe : public PartFsModule {
 public:
  static constexpr uint64_t kMaxBytes = uint64_t(1) << 62;

  NtfsProbe() { facts = &kNtfsStandIn; }

  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || slot != kProbeSlotPrimary || std::memcmp(b + 3, "NTFS    ", 8) != 0) return false;
    const uint64_t sectors = LoadLe64(b + 0x28);
    const uint16_t bps = LoadLe16(b + 11);
    if (bps != 0 && sectors > kMaxBytes / bps) return false;
    p.fsType = kNtfsStandIn.type;
    p.bytesPerSector = bps;
    p.start = position;
    p.size = int64_t(sectors * bps);
    p.primary = b[510] == 0x55 && b[511] == 0xAA ? kCopyValid : kCopyInvalid;
    p.recordKind = 2;
    return true;
  }
};

}  // namespace zova::test

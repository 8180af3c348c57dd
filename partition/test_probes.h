#pragma once
// Test support: boot-sector probes of FAT and NTFS that read just enough of
// the boot sector to say what volume fills a device (the real modules live
// in the file-system layer).
#include <cstring>

#include "base/endian.h"
#include "partition/fs_module.h"

namespace zova::test {

// Reads the FAT boot sector's size from the BPB; valid when it has 55h AAh.
class FatProbe : public PartFsModule {
 public:
  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || slot != kProbeSlotPrimary || std::memcmp(b + 54, "FAT", 3) != 0) return false;
    const uint32_t sectors = LoadLe16(b + 19) ? LoadLe16(b + 19) : LoadLe32(b + 32);
    p.fsType = kFsFat;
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

  bool ProbeBootRecord(const uint8_t* b, uint32_t count, void*, VolumeProbe& p, int slot, uint32_t, int64_t position,
                       DevStatus) override {
    if (count < 512 || slot != kProbeSlotPrimary || std::memcmp(b + 3, "NTFS    ", 8) != 0) return false;
    const uint64_t sectors = LoadLe64(b + 0x28);
    const uint16_t bps = LoadLe16(b + 11);
    if (bps != 0 && sectors > kMaxBytes / bps) return false;
    p.fsType = kFsNtfs;
    p.bytesPerSector = bps;
    p.start = position;
    p.size = int64_t(sectors * bps);
    p.primary = b[510] == 0x55 && b[511] == 0xAA ? kCopyValid : kCopyInvalid;
    p.recordKind = 2;
    return true;
  }
};

// Registers a module for as long as it lives, so that a test that stops
// early leaves no module of its stack registered for the next one.
class ScopedFsModule {
 public:
  ScopedFsModule(FsTypeCode type, PartFsModule* module) : type_(type) { FsModuleRegister(type, module); }
  ~ScopedFsModule() { FsModuleRegister(type_, nullptr); }
  ScopedFsModule(const ScopedFsModule&) = delete;
  ScopedFsModule& operator=(const ScopedFsModule&) = delete;

 private:
  FsTypeCode type_;
};

}  // namespace zova::test

#pragma once
// NTFS volumes made by mkntfs and filled by ntfscp at test time, placed at
// an odd sector inside a disk image of zeros (no partition table), and a
// full scan over such a disk with the NTFS scanner alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "scan/scan_disk_test_support.h"

namespace zova::test {

inline bool HasNtfsTools() {
  return std::system("command -v mkntfs >/dev/null 2>&1 && command -v ntfscp >/dev/null 2>&1") == 0;
}

// Runs a command in the folder; its standard output.
inline std::string RunIn(const TempFolder& folder, const std::string& command) {
  const std::string full = "cd '" + folder.path().string() + "' && ( " + command + " ) 2>/dev/null";
  std::string out;
  if (FILE* p = popen(full.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

struct MadeNtfs {
  uint32_t cluster = 4096;
  int64_t volumeMiB = 16;
  int64_t diskMiB = 40;
  int64_t offsetSectors = 12345;  // where the volume goes in the disk
  int32_t files = 20;
};

// vol.img made and filled, disk.img holding it at the offset; false when the
// tools failed.
inline bool MakeNtfsDisk(const TempFolder& folder, const MadeNtfs& m) {
  const std::string make = "truncate -s " + std::to_string(m.volumeMiB) + "M vol.img && mkntfs -F -f -q -c " +
                           std::to_string(m.cluster) + " -L SCAN vol.img >/dev/null && echo ok";
  if (RunIn(folder, make).find("ok") == std::string::npos) return false;
  const std::string fill = "mkdir -p src/sub && for i in $(seq 1 " + std::to_string(m.files) +
                           "); do head -c $((i * 1777)) /dev/urandom > src/f$i.bin; done && "
                           "for i in $(seq 1 " + std::to_string(m.files) +
                           "); do ntfscp -q vol.img src/f$i.bin f$i.bin || exit 1; done && echo ok";
  if (RunIn(folder, fill).find("ok") == std::string::npos) return false;
  const std::string place = "truncate -s " + std::to_string(m.diskMiB) + "M disk.img && dd if=vol.img of=disk.img bs=512 seek=" +
                            std::to_string(m.offsetSectors) + " conv=notrunc status=none && echo ok";
  return RunIn(folder, place).find("ok") != std::string::npos;
}

// Zeroes bytes of disk.img.
inline void ZeroBytes(const TempFolder& folder, int64_t at, int64_t count) {
  RunIn(folder, "dd if=/dev/zero of=disk.img bs=1 seek=" + std::to_string(at) + " count=" + std::to_string(count) +
                    " conv=notrunc status=none");
}

// A full scan of the whole disk with the NTFS scanner; the module.
inline NtfsScanModule* ScanWithNtfs(DeviceObject* device, uint32_t blockSectors = 8192) {
  DeviceScanState* s = StartScan(device, {0, -1, blockSectors, 0, 0, false});
  ScanModuleBase* m = MakeNtfsScanModule(*s);
  if (!m) return nullptr;
  m->active = true;
  s->modules.selectedModules |= 1u << kNtfsScanKind;
  EXPECT_TRUE(RunToStop(*s));
  m->EnsureCalculated(true, nullptr);
  return static_cast<NtfsScanModule*>(m);
}

}  // namespace zova::test

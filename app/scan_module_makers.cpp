/*
 * Gathers the raw, file-system and RAID scanners into one constant table, pairing the function
 * that makes each module with the one that recognises its log section.
 */
#include "app/scan_module_makers.h"

#include "fs/apfs/scan/apfs_scan_module.h"
#include "fs/btrfs/scan/btrfs_scan_module.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_log.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/hfs/scan/hfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_log.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/refs/scan/refs_scan_module.h"
#include "scan/raid_scan_module.h"
#include "scan/raw/raw_scan_module.h"

namespace zova {

// Each kind's maker and the test of its log section's header.
const ScanModuleMakers& ScanModuleMakerTable() {
  // No entry stores its kind, only the trailing comments name it, so the order carries the meaning
  // and a new pair must go at its kind's position. The table is built on the first call and lives
  // until the program ends, so the returned reference stays valid.
  static const ScanModuleMakers makers = {{
      {MakeRawScanModule, IsRawScanSection},  // raw signatures
      {MakeNtfsScanModule, IsNtfsScanSection},  // kScanKindNtfs
      {MakeFatScanModule, IsFatScanSection},  // kScanKindFat
      {MakeExfatScanModule, IsExfatScanSection},  // kScanKindExfat
      {MakeExtScanModule, IsExtScanSection},  // kScanKindExt
      {MakeHfsScanModule, IsHfsScanSection},  // kScanKindHfs
      {MakeRaidScanModule, IsRaidScanSection},  // kScanKindRaid
      {MakeRefsScanModule, IsRefsScanSection},  // kScanKindRefs
      {MakeApfsScanModule, IsApfsScanSection},  // kScanKindApfs
      {MakeBtrfsScanModule, IsBtrfsScanSection},  // kScanKindBtrfs
  }};
  return makers;
}

}  // namespace zova

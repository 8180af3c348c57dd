/*
 * Works on a copy of the caller's record: a loop shows the dialog if asked, reads its values back
 * and runs a new pass of checks, and the record is overwritten only when the pass accepts the
 * copy. The checks keep a fixed order because later ones build on values settled earlier: sector
 * size, fit, byte range, layout, cluster count, then the root directory and FATs read from the
 * device. Some bad values are corrected with a notice; others end the pass, which repeats the
 * dialog, ends the call or leaves detection to the caller.
 */
#include "fs/fat/fat_params_edit.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "base/bits.h"
#include "base/message_ids.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_device_source.h"
#include "fs/fat/fat_dir_region.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_tables_use.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

// Messages.

constexpr uint32_t kDefaultBps = 512;
constexpr uint32_t kDefaultFatCount = 2;
constexpr uint32_t kFirstCluster = 2;
constexpr uint32_t kFat32RootLimit = 0x10000000;
constexpr uint64_t kSectorLimit = 0xFFFFFFFF;
constexpr uint32_t kFatCheckBytes = 65536;
// Larger clusters are read as no root (exFAT allows 32 MiB).
constexpr uint64_t kMaxClusterBytes = uint64_t(32) << 20;

bool IsFat1216(uint32_t type) { return type == kFatType12 || type == kFatType16; }

// kAgain returns to the dialog, or ends the call when there is none; kFailed and kDetect both end
// it, told apart by edit.search.
enum class Pass { kAccepted, kAgain, kFailed, kDetect };

// One pass of the checks over the working copy.
class ParamsPass {
 public:
  // offered: the caller can detect the parameters instead.
  ParamsPass(View* owner, DeviceObject& device, FatParams& p, ParamsEdit& edit, bool offered)
      : owner_(owner), device_(device), p_(p), edit_(edit), offered_(offered), source_(&device) {}

  Pass Run() {
    const int64_t deviceBytes = DevSizeBytes(device_);
    if (deviceBytes <= p_.volumeStart) {
      FatAsk().Notice(owner_, kMsgStartOutside, deviceBytes / std::max<uint32_t>(device_.blockSize, 1) - 1);
      edit_.search = false;
      return Pass::kFailed;
    }
    SectorSize();
    if (!Fits(deviceBytes)) return Pass::kAgain;
    if (p_.fatCount == 0 || p_.fatCount > kDefaultFatCount) Correct(kMsgBadFatCount, p_.fatCount, kDefaultFatCount);
    if (IsFat1216(p_.fatType) && p_.rootCluster) Correct(kMsgRootClusterUnused, p_.rootCluster, 0);
    // Has to come after Fits, which may lower totalSectors, and before the first Problem, which
    // reads the edit_.search set here.
    Range();
    if (!IsFat1216(p_.fatType) && p_.rootEntries) Correct(kMsgRootEntriesUnused, p_.rootEntries, 0);
    if (IsFat1216(p_.fatType) && !p_.rootEntries && !Problem(kMsgNoRootEntries)) return outcome_;
    const uint32_t perSector = p_.bytesPerSector / 32;
    // Entries take 32 bytes, so a 512-byte sector holds 16: 500 entries leave a partly used sector
    // and become (31 + 1) * 16 = 512.
    if (IsFat1216(p_.fatType) && perSector && p_.rootEntries % perSector)
      Correct(kMsgRootEntriesRaised, p_.rootEntries, (p_.rootEntries / perSector + 1) * perSector);
    if (!IsPowerOfTwo(p_.sectorsPerCluster) && !Problem(kMsgBadClusterSize)) return outcome_;
    Layout();
    if (p_.sectorsPerFat == 0 && !Problem(kMsgBadFatSize)) return outcome_;
    // More than one cluster's worth of sectors must follow the data start: with data at 98 and
    // 2-sector clusters, 100 fails and 101 passes. This also keeps the subtraction in Clusters
    // from wrapping.
    if (uint64_t(p_.totalSectors) <= dataStart_ + p_.sectorsPerCluster && !Problem(kMsgTotalTooSmall)) return outcome_;
    LimitToFat();
    // Asked again because LimitToFat may have lowered the total; a FAT that addresses no cluster
    // ends up here.
    if (uint64_t(p_.totalSectors) <= dataStart_ + p_.sectorsPerCluster && !Problem(kMsgTooSmallOrInvalid))
      return outcome_;
    Clusters();
    // FAT12 and FAT16 also get here with root cluster 0 and are left alone. For exFAT, 0 makes
    // RootPlace report no root.
    if (p_.rootCluster < kFirstCluster || p_.rootCluster > highest_) {
      if (p_.fatType == kFatType32)
        Correct(kMsgRootClusterReplaced, p_.rootCluster, kFirstCluster);
      else if (p_.fatType == kFatTypeExfat)
        p_.rootCluster = 0;
    }
    if (p_.fatUse == kFatUseSecond && p_.fatCount == 1) Correct(kMsgOneFat, p_.fatUse, kFatUseAutoSelect);
    if (!RootTest()) return outcome_;
    // Runs before the selection below because it may itself switch the mode to auto select.
    CheckTables();
    if ((p_.fatUse == kFatUseTestAndSelect || p_.fatUse == kFatUseAutoSelect) &&
        !FatTablesUseSettings(owner_, device_, highest_, false, p_))
      return Pass::kAgain;
    return Pass::kAccepted;
  }

 private:
  void Correct(uint16_t message, uint32_t& field, uint32_t value) {
    FatAsk().Notice(owner_, message, 0);
    field = value;
  }

  // False when the pass does not go on; outcome_ tells how it ends.
  bool Problem(uint16_t message, CopyState detail = kCopyAbsent, bool allowContinue = false) {
    // Without allowContinue this never returns true, so those callers always leave the pass. An
    // auto-detect answer counts only while detection is on offer; otherwise it is treated like
    // cancel.
    const ParamsAnswer a =
        FatAsk().Problem(owner_, message, edit_.search, CopyStateValid(detail), allowContinue);
    if (edit_.search && a == ParamsAnswer::kAutoDetect) {
      outcome_ = Pass::kDetect;
      return false;
    }
    if (allowContinue && a == ParamsAnswer::kContinue) return true;
    outcome_ = Pass::kAgain;
    return false;
  }

  void SectorSize() {
    const uint32_t bps = p_.bytesPerSector;
    const uint32_t block = device_.blockSize;
    // A size equal to the device's block passes even if it is no power of two, and so does 512 on
    // a device with 4096-byte blocks. 1000 is odd and 256 on 512-byte blocks is too small; both
    // become 512.
    const bool odd = bps != block && bps != kDefaultBps && !IsPowerOfTwo(bps);
    const bool small = IsPowerOfTwo(bps) && bps < block && bps < kDefaultBps;
    if (!odd && !small) return;
    Correct(kMsgBadBps, p_.bytesPerSector, IsPowerOfTwo(block) && block >= kDefaultBps ? block : kDefaultBps);
  }

  bool Fits(int64_t deviceBytes) {
    const int64_t room = deviceBytes - p_.volumeStart;
    if (FatSectorsToBytes(p_.bytesPerSector, uint64_t(std::max<int64_t>(p_.totalSectors, 0))) <= room) return true;
    switch (FatAsk().VolumeDoesNotFit(owner_)) {
      case FitAnswer::kKeep:
        return true;
      case FitAnswer::kDecrease:
        // Rounds down to whole sectors, so the volume ends at or before the device's last byte.
        p_.totalSectors = room / p_.bytesPerSector;
        return true;
      default:
        return false;
    }
  }

  // The volume's range; detection is offered only where the device scan has
  // not looked yet (what it found there is at hand already).
  void Range() {
    edit_.start = p_.volumeStart;
    edit_.end = p_.volumeStart + FatSectorsToBytes(p_.bytesPerSector, uint64_t(std::max<int64_t>(p_.totalSectors, 0)));
    const int32_t kind = p_.fatType == kFatTypeExfat ? kExfatScanKind : kFatScanKind;
    // Starts from offered_, not from the current edit_.search, so that a range found covered in an
    // earlier pass does not suppress the offer for a changed one.
    edit_.search = offered_ && !ScanResults().RangeCovered(&device_, 1u << kind, edit_.start, edit_.end);
  }

  void Layout() {
    // Example: if the FATs end at sector 66, 512 root entries fill 32 sectors of 512 bytes and the
    // data starts at 98.
    const uint64_t fatsEnd = uint64_t(p_.reservedSectors) + uint64_t(p_.fatCount) * p_.sectorsPerFat;
    rootBytes_ = 0;
    if (IsFat1216(p_.fatType)) {
      rootSector_ = fatsEnd;
      rootBytes_ = uint64_t(p_.rootEntries) * 32;
      dataStart_ = fatsEnd + (rootBytes_ + p_.bytesPerSector - 1) / p_.bytesPerSector;
    } else {
      // Only exFAT keeps the data start given in the record; for the other types it is derived and
      // the entered value is overwritten.
      dataStart_ = p_.fatType == kFatTypeExfat ? p_.dataStartSector : fatsEnd;
    }
    p_.dataStartSector = uint32_t(std::min(dataStart_, kSectorLimit));
    RootPlace();
  }

  void RootPlace() {
    if (IsFat1216(p_.fatType)) {
      rootBytes_ = std::max<uint64_t>(uint64_t(p_.rootEntries) * 32, p_.bytesPerSector);
      return;
    }
    // Cluster numbers start at 2, so with data at sector 1000 and 8 sectors per cluster, root
    // cluster 5 lies at 1000 + 3 * 8 = 1024. A root size of 0 tells RootVerdict that there is
    // nothing to read.
    const uint64_t rc = p_.rootCluster;
    const bool none = rc < kFirstCluster || (p_.fatType == kFatType32 && rc >= kFat32RootLimit) ||
                      (rc - 1) * p_.sectorsPerCluster > kSectorLimit;
    rootBytes_ = none ? 0 : uint64_t(p_.sectorsPerCluster) * p_.bytesPerSector;
    rootSector_ = none ? 0 : dataStart_ + (rc - kFirstCluster) * p_.sectorsPerCluster;
  }

  uint64_t AddressableClusters() const {
    // An entry takes 1.5 bytes in FAT12, 2 in FAT16 and 4 otherwise, and the first two entries
    // stand for no cluster. A FAT16 table of 16384 bytes has 8192 entries and addresses 8190
    // clusters.
    const uint64_t fatBytes = uint64_t(p_.sectorsPerFat) * p_.bytesPerSector;
    const uint64_t entries = p_.fatType == kFatType12 ? fatBytes * 2 / 3 : p_.fatType == kFatType16 ? fatBytes / 2
                                                                                                    : fatBytes / 4;
    return entries > kFirstCluster ? entries - kFirstCluster : 0;
  }

  void LimitToFat() {
    const uint64_t total = uint64_t(p_.totalSectors);
    const uint64_t fit = total > dataStart_ ? (total - dataStart_) / p_.sectorsPerCluster : 0;
    const uint64_t clusters = std::min(AddressableClusters(), fit);
    // The largest total that yields no further cluster. With data at 98 and 8190 clusters of 2
    // sectors it is 98 + 8191 * 2 - 1 = 16479. Where the sectors rather than the FAT set the
    // cluster count, the total is already within it.
    const uint64_t limit = dataStart_ + (clusters + 1) * p_.sectorsPerCluster - 1;
    if (total <= limit) return;
    FatAsk().Notice(owner_, kMsgTotalDecreased, 0);
    p_.totalSectors = int64_t(limit);
    // The volume's end has moved, so the range and the detection offer are worked out again.
    Range();
  }

  void Clusters() {
    const uint64_t fit = (uint64_t(p_.totalSectors) - dataStart_) / p_.sectorsPerCluster;
    // The last bound keeps highest_, which is count + 1, within 32 bits: 8190 clusters are
    // numbered 2 to 8191.
    uint64_t count = std::min({fit, AddressableClusters(), uint64_t(UINT32_MAX - 1)});
    // An exFAT record may state fewer clusters than would fit; a count of 0 or one too large is
    // replaced.
    if (p_.fatType == kFatTypeExfat && p_.clusterCount && p_.clusterCount <= count) count = p_.clusterCount;
    p_.clusterCount = uint32_t(count);
    highest_ = count + 1;
  }

  CopyState RootVerdict() {
    // Repeated after Layout because Run may have replaced the root cluster since.
    RootPlace();
    if (rootBytes_ == 0) return kCopyAbsent;
    const int64_t rootPosition = FatSectorPosition(rootSector_);
    const uint64_t clusterBytes = uint64_t(p_.sectorsPerCluster) * p_.bytesPerSector;
    if (p_.fatType != kFatTypeExfat) {
      FatDirRegion region;
      region.position = rootPosition;
      region.size = rootBytes_;
      region.clusterSize = uint32_t(std::min<uint64_t>(clusterBytes, UINT32_MAX));
      region.dataPosition = FatSectorPosition(dataStart_);
      region.highestCluster = highest_;
      return FatCheckDirRegion(source_, region, kIoNone).verdict;
    }
    // Tested before allocating, so that a huge cluster size from a damaged record does not request
    // that much memory.
    if (clusterBytes > kMaxClusterBytes) return kCopyInvalid;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[clusterBytes]);
    if (!buffer) return kCopyInvalid;
    const std::span<uint8_t> cluster(buffer.get(), size_t(clusterBytes));
    source_.Read(rootPosition, cluster, kIoNone);
    return ExfatCheckDirBuffer(cluster, p_.bytesPerSector, true, highest_);
  }

  bool RootTest() {
    const CopyState verdict = RootVerdict();
    // Root errors are raised only while detection is on offer; without it the pass goes on
    // silently, as it does for an absent root.
    if (CopyStateStrict(verdict) || !edit_.search || verdict == kCopyAbsent) return true;
    if (!Problem(kMsgRootErrors, verdict, true)) return false;
    if (verdict == kCopyInvalid) p_.rootCluster = 0;
    return true;
  }

  bool FatBlockOk(int64_t position, uint32_t n, std::vector<uint8_t>& bytes) {
    bytes.assign(n, 0);
    source_.Read(position, bytes, kIoNone);
    return FatCheckFatBlock(bytes, p_.fatType == kFatType32, 0, highest_).score > 0;
  }

  void CheckTables() {
    if (p_.fatUse != kFatUseFirst && p_.fatUse != kFatUseSecond) return;
    if (p_.fatType != kFatType16 && p_.fatType != kFatType32) return;
    const uint64_t fatBytes = uint64_t(p_.sectorsPerFat) * p_.bytesPerSector;
    // Compares only the start of the two FATs, at most 64 KiB. The first copy is tested even when
    // the second is selected, and a bad block or a difference gives up the fixed choice.
    const uint32_t n = uint32_t(std::min<uint64_t>({source_.TransferChunkBytes(), fatBytes, kFatCheckBytes}));
    std::vector<uint8_t> first, second;
    const int64_t at = FatSectorPosition(p_.reservedSectors);
    bool ok = FatBlockOk(at, n, first);
    if (ok && p_.fatCount == kDefaultFatCount)
      ok = FatBlockOk(FatSectorPosition(uint64_t(p_.reservedSectors) + p_.sectorsPerFat), n, second) && first == second;
    if (!ok) p_.fatUse = kFatUseAutoSelect;
  }

  int64_t FatSectorPosition(uint64_t sector) const {
    return p_.volumeStart + FatSectorsToBytes(p_.bytesPerSector, sector);
  }

  View* owner_;
  DeviceObject& device_;
  FatParams& p_;
  ParamsEdit& edit_;
  bool offered_;
  DeviceObjectSource source_;
  // Set by Problem and returned by Run when a check stops the pass.
  Pass outcome_ = Pass::kAgain;
  uint64_t dataStart_ = 0;
  uint64_t rootSector_ = 0;
  uint64_t rootBytes_ = 0;
  // Highest valid cluster number; 0 until Clusters has run, so the root and FAT tests must follow
  // it.
  uint64_t highest_ = 0;
};

// The verdicts of the boot sector no longer describe a changed record.
void Accept(const FatParams& before, FatParams& p, ParamsEdit& edit) {
  // Only ever raised: a volume cut from 12033 to 12032 sectors keeps the size of 12033.
  p.minSizeBytes = std::max(p.minSizeBytes, FatSectorsToBytes(p.bytesPerSector, uint64_t(p.totalSectors)));
  if (FatSameParams(before, p, true)) return;
  edit.changed = true;
  const bool sameVolume = FatSameParams(before, p, false);
  for (CopyState* v : {&p.primaryVerdict, &p.backupVerdict})
    *v = sameVolume && *v != kCopyAbsent && *v <= kCopyCorrected ? kCopyInvalid : kCopyAbsent;
}

}  // namespace

FatParamsDialogData FatParamsToDialog(const FatParams& p, uint32_t blockSize) {
  FatParamsDialogData d;
  d.fileSystem = p.fatType;
  d.bytesPerSector = uint16_t(p.bytesPerSector);
  d.sectorsPerCluster = uint16_t(p.sectorsPerCluster);
  d.rootEntries = p.rootEntries;
  d.totalSectors = p.totalSectors;
  d.firstDataSector = p.dataStartSector;
  d.rootCluster = p.rootCluster;
  // Blocks are used only when nothing is lost: with 512-byte blocks, byte 1000 stays in bytes and
  // 1048576 becomes block 2048.
  const bool inBlocks = blockSize && p.volumeStart % blockSize == 0;
  d.startUnit = inBlocks ? kFatStartInBlocks : kFatStartInBytes;
  d.startOffset = inBlocks ? p.volumeStart / blockSize : p.volumeStart;
  d.fatTables = p.fatUse;
  d.reservedSectors = p.reservedSectors;
  d.fatCount = uint16_t(p.fatCount);
  d.sectorsPerFat = p.sectorsPerFat;
  return d;
}

void FatParamsFromDialog(const FatParamsDialogData& d, uint32_t blockSize, FatParams& p) {
  // Unknown choices fall back to FAT32 here and to auto select below. Fields the dialog lacks,
  // such as clusterCount, keep their values in p.
  p.fatType = d.fileSystem <= kFatTypeExfat ? d.fileSystem : kFatType32;
  p.bytesPerSector = d.bytesPerSector;
  p.sectorsPerCluster = d.sectorsPerCluster;
  p.rootEntries = d.rootEntries;
  p.totalSectors = std::max<int64_t>(d.totalSectors, 0);
  p.dataStartSector = d.firstDataSector;
  p.rootCluster = d.rootCluster;
  const int64_t start = std::max<int64_t>(d.startOffset, 0);
  const bool inBlocks = d.startUnit == kFatStartInBlocks;
  // A product that would overflow becomes INT64_MAX, which Run then refuses as outside the device.
  p.volumeStart = inBlocks ? (start > INT64_MAX / std::max<uint32_t>(blockSize, 1) ? INT64_MAX : start * blockSize)
                           : start;
  p.fatUse = d.fatTables <= kFatUseAutoSelect ? d.fatTables : kFatUseAutoSelect;
  p.reservedSectors = d.reservedSectors;
  p.fatCount = d.fatCount;
  p.sectorsPerFat = d.sectorsPerFat;
}

bool FatParamsEdit(View* owner, bool showDialog, DeviceObject& device, FatParams& record, ParamsEdit& edit) {
  FatParams copy = record;
  // Saved first because the passes overwrite edit.search.
  const bool offered = edit.search;
  for (bool first = true;; first = false) {
    if (!showDialog && !first) {
      edit.search = false;
      return false;
    }
    if (showDialog) {
      FatParamsDialogData data = FatParamsToDialog(copy, device.blockSize);
      if (!FatAsk().ParamsDialog(owner, data)) {
        edit.search = false;
        return false;
      }
      FatParamsFromDialog(data, device.blockSize, copy);
      edit.changed = !FatSameParams(record, copy, true);
      // Also drops differences that FatSameParams ignores, so an unchanged dialog leaves the
      // record as it was.
      if (!edit.changed) copy = record;
    }
    // Corrections stay in copy, so a repeated dialog shows them.
    const Pass pass = ParamsPass(owner, device, copy, edit, offered).Run();
    switch (pass) {
      case Pass::kAccepted:
        Accept(record, copy, edit);
        record = copy;
        return true;
      case Pass::kFailed:
      case Pass::kDetect:
        return false;
      case Pass::kAgain:
        break;
    }
  }
}

}  // namespace zova

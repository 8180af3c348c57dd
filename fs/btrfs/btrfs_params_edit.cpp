/*
 * Carries the parameters of a Btrfs volume through a dialog and a check before it opens. The
 * values become dialog fields and are written back by comparison with what was first shown, so
 * untouched fields keep details the dialog does not carry. BtrfsCheck does this on its own copy,
 * and the caller's record changes only in Accept.
 */
#include "fs/btrfs/btrfs_params_edit.h"

#include <cstring>

#include "base/bits.h"
#include "base/endian.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_key.h"

namespace zova {
namespace {

constexpr uint32_t kMinBlock = 1024;
constexpr uint32_t kMaxBlock = 65536;
constexpr uint32_t kMinSector = 512;
constexpr uint32_t kMaxSector = 65536;

// The range test on the wide value comes first, so the cast loses nothing. As a block size 4096
// passes, while 3000 is in range but no power of two.
bool Within(int64_t v, uint32_t low, uint32_t high) {
  return v >= low && v <= high && IsPowerOfTwo(uint32_t(v));
}

int32_t ShownLevel(uint8_t level) { return level == kBtrfsAnyLevel ? -1 : level; }
uint8_t StoredLevel(int32_t level) { return level < 0 || level > 255 ? kBtrfsAnyLevel : uint8_t(level); }

void StoreTree(int64_t shownAddress, int64_t address, int32_t level, BtrfsTreeRef& ref) {
  // An address left alone keeps its stored generation, while the level is written either way.
  if (address != shownAddress) {
    ref.bytenr = uint64_t(address);
    ref.generation = 0;  // any generation matches the address typed
  }
  ref.level = StoredLevel(level);
}

bool SameRow(const BtrfsChunkRowData& a, const BtrfsChunkRowData& b) {
  return a.logical == b.logical && a.length == b.length && a.type == b.type && a.copy1 == b.copy1 &&
         a.copy2 == b.copy2;
}

// Every row with a start and a first copy, as long as the array holds them.
void RebuildSysArray(const BtrfsParamsDialogData& d, BtrfsParams& p) {
  uint8_t array[kBtrfsSysChunkArrayMax] = {};
  uint32_t size = 0;
  for (int i = 0; i < d.rowCount; ++i) {
    const BtrfsChunkRowData& r = d.rows[i];
    uint8_t entry[kBtrfsChunkEntryMax];
    const uint32_t n = BtrfsBuildChunkFromRange({r.logical, r.length, r.copy1, r.copy2}, entry);
    if (n == 0) continue;
    // The first entry that does not fit ends the rebuild, so the array holds whole entries only.
    if (size + n > kBtrfsSysChunkArrayMax) break;
    // A type of 0 leaves the one BtrfsBuildChunkFromRange put there.
    if (r.type != 0) StoreLe64(entry + kBtrfsKeyBytes + btrfs_chunk::kType, uint64_t(r.type));
    std::memcpy(array + size, entry, n);
    size += n;
  }
  // The whole array is copied, so bytes past the new size become zero and no old entry stays
  // behind.
  std::memcpy(p.sysChunkArray, array, sizeof array);
  p.sysChunkArraySize = size;
}

class BtrfsCheck : public ParamsCheck {
 public:
  BtrfsCheck(View* owner, bool showDialog, DeviceObject& device, FsModule& module, BtrfsParams& record,
             ParamsEdit& edit)
      : ParamsCheck(owner, showDialog, device, module, edit), record_(record), copy_(record), blockSize_(device.blockSize) {}

 protected:
  bool Dialog(View* owner) override {
    // The shown values are kept because BtrfsParamsFromDialog finds edits by comparing against
    // them.
    const BtrfsParamsDialogData shown = BtrfsParamsToDialog(copy_, blockSize_);
    BtrfsParamsDialogData d = shown;
    if (!ParamsAsk().BtrfsDialog(owner, d)) return false;
    BtrfsParamsFromDialog(shown, d, blockSize_, copy_);
    return true;
  }
  // Interactive use refuses a bad size, otherwise it is replaced. The leaf size comes first
  // because the node size falls back on it: with leaf size 16384, a node size of 3000 becomes
  // 16384.
  bool Normalize(bool interactive) override {
    if (!Within(copy_.leafSize, kMinBlock, kMaxBlock)) {
      if (interactive) return false;
      copy_.leafSize = kBtrfsDefaultNodeSize;
    }
    if (!Within(copy_.nodeSize, kMinBlock, kMaxBlock)) {
      if (interactive) return false;
      copy_.nodeSize = copy_.leafSize;
    }
    // The stripe size is the sector size, a divisor everywhere after.
    if (!Within(copy_.stripeSize, kMinSector, kMaxSector)) {
      if (interactive) return false;
      copy_.stripeSize = kBtrfsDefaultSectorSize;
    }
    return true;
  }
  bool SameAsRecord() const override { return BtrfsSameParams(copy_, record_, true); }
  void ClearVerdicts() override {
    copy_.primaryVerdict = copy_.backupVerdict = kCopyAbsent;
    copy_.firstVerifyVerdict = copy_.secondVerifyVerdict = kCopyAbsent;
  }
  bool HasVerdict() const override { return copy_.firstVerifyVerdict != kCopyAbsent; }
  bool Usable() const override {
    return CopyStateValid(copy_.firstVerifyVerdict) || CopyStateValid(copy_.secondVerifyVerdict);
  }
  void* Copy() override { return &copy_; }
  void Range(int64_t& start, int64_t& end) const override {
    start = copy_.volumeStart;
    end = 0;
    // An end of 0 stands for a size that is not positive or a sum that overflows. The builtin
    // stores the wrapped sum even then, so it is set back.
    if (copy_.totalBytes > 0 && __builtin_add_overflow(start, copy_.totalBytes, &end)) end = 0;
  }
  void Accept() override { record_ = copy_; }

 private:
  BtrfsParams& record_;
  BtrfsParams copy_;
  uint32_t blockSize_;
};

}  // namespace

BtrfsParamsDialogData BtrfsParamsToDialog(const BtrfsParams& p, uint32_t deviceBlockSize) {
  BtrfsParamsDialogData d;
  d.nodeSize = int32_t(p.nodeSize);
  d.leafSize = int32_t(p.leafSize);
  d.stripeSize = int32_t(p.stripeSize);
  d.chunkTree = int64_t(p.chunkRoot.bytenr);
  d.chunkLevel = ShownLevel(p.chunkRoot.level);
  d.rootTree = int64_t(p.rootTree.bytenr);
  d.rootLevel = ShownLevel(p.rootTree.level);
  d.fsTree = int64_t(p.fsTree.bytenr);
  d.fsLevel = ShownLevel(p.fsTree.level);
  d.totalSize = p.totalBytes;
  // The zero test guards the modulo. With 512-byte blocks a start of 1048576 shows as 2048 blocks,
  // and 1000 stays in bytes.
  const bool inBlocks = deviceBlockSize != 0 && p.volumeStart % deviceBlockSize == 0;
  d.startUnit = inBlocks ? kParamsStartInBlocks : kParamsStartInBytes;
  d.startOffset = inBlocks ? p.volumeStart / deviceBlockSize : p.volumeStart;
  BtrfsChunkRow rows[kBtrfsSysChunkRowsMax];
  const int n = BtrfsSysChunkList(p.sysChunkArray, p.sysChunkArraySize, rows);
  // The loop below stops at n, which leaves the extra row at its defaults.
  d.rowCount = n < kBtrfsDialogChunkRows ? n + 1 : kBtrfsDialogChunkRows;
  for (int i = 0; i < d.rowCount && i < n; ++i)
    d.rows[i] = {rows[i].logical, rows[i].length, int64_t(rows[i].type), rows[i].copy1, rows[i].copy2};
  return d;
}

void BtrfsParamsFromDialog(const BtrfsParamsDialogData& shown, const BtrfsParamsDialogData& d,
                           uint32_t deviceBlockSize, BtrfsParams& p) {
  p.nodeSize = uint32_t(d.nodeSize);
  p.leafSize = uint32_t(d.leafSize);
  p.stripeSize = uint32_t(d.stripeSize);
  StoreTree(shown.chunkTree, d.chunkTree, d.chunkLevel, p.chunkRoot);
  StoreTree(shown.rootTree, d.rootTree, d.rootLevel, p.rootTree);
  StoreTree(shown.fsTree, d.fsTree, d.fsLevel, p.fsTree);
  p.totalBytes = d.totalSize;
  int64_t start = d.startOffset;
  // The product counts only if no test before it says bytes and it does not overflow: 2048 blocks
  // of 512 give 1048576.
  const bool bytes = d.startUnit == kParamsStartInBytes || shown.startUnit == kParamsStartInBytes ||
                     deviceBlockSize == 0 || __builtin_mul_overflow(d.startOffset, int64_t(deviceBlockSize), &start);
  p.volumeStart = bytes ? d.startOffset : start;
  // One differing row is enough, as the rebuild takes all rows. Without a difference the stored
  // array stays byte for byte.
  for (int i = 0; i < d.rowCount; ++i)
    if (!SameRow(shown.rows[i], d.rows[i])) {
      RebuildSysArray(d, p);
      break;
    }
}

bool BtrfsParamsEdit(View* owner, bool showDialog, DeviceObject& device, FsModule& module, BtrfsParams& record,
                     ParamsEdit& edit) {
  return BtrfsCheck(owner, showDialog, device, module, record, edit).Run();
}

}  // namespace zova

/*
 * Locates a ReFS volume's tables from its boot-record parameters and reads its label, then offers
 * this to the program as a file system module. The path runs from the superblock to the two
 * checkpoints, from the newer checkpoint to the object and container tables, and from the object
 * table to the label. Each step fills parameters the next one reads, so the order is fixed.
 * Verification works on a copy of the parameters and takes it over whole only on success. Creating
 * a reader runs the same search when the record has no tables yet.
 */
#include "fs/refs/refs_module.h"

#include <algorithm>
#include <vector>

#include "base/endian.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_reader_nav.h"
#include "partition/part_device.h"

namespace zova {
namespace {

constexpr uint64_t kSuperblockCluster = 30;
// The V3 and V1 constants are byte offsets within a page, picked by the version3 flag.
constexpr uint32_t kSbCheckpointsV3 = 0xC0;
constexpr uint32_t kSbCheckpointsV1 = 0xA0;
constexpr uint32_t kCpSequenceV3 = 0x10;
constexpr uint32_t kCpSequenceV1 = 0x08;
constexpr uint32_t kCpRefsV3 = 0x90;
constexpr uint32_t kCpRefsV1 = 0x58;
// These are positions in a checkpoint's reference list; position 0 is the object table in both
// versions.
constexpr uint32_t kRefObjectsCopy = 5;
constexpr uint32_t kRefContainers = 7;
constexpr uint32_t kRefContainersCopy = 8;
constexpr uint32_t kRefSmallAllocator = 12;
// Eight references cover positions 0 to 7, so the container table is required while its copy at 8
// and the entry at 12 may be absent.
constexpr uint32_t kV3MinRefs = 8;
constexpr uint32_t kLabelKey = 0x510;

// The first failure wins; later ones do not replace it.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// Like Keep, except that an abort replaces an earlier failure, so that a cancelled read is not
// reported as damage.
void Merge(FsStatus& status, FsStatus s) {
  if (s == kFsOk) return;
  if (status == kFsOk || s == kFsAborted) status = s;
}

// refs is indexed by list position, and a zero entry means that the reference is absent or
// unusable.
struct Checkpoint {
  bool read = false;
  FsStatus status = kFsOk;
  int64_t sequence = 0;
  uint64_t refs[kRefSmallAllocator + 1] = {};
};

// Runs the search once over a source and a parameter set, both held by reference. Problems that do
// not stop the search collect in status_ and later lower the rating of the copies.
class Locator {
 public:
  Locator(RefsByteSource& source, RefsParams& p) : source_(source), p_(p) {}

  bool Run(CopyState& copy0, CopyState& copy1) {
    copy0 = copy1 = kCopyAbsent;
    if (!p_.located) {
      // One buffer serves the superblock and both checkpoints. That works because the checkpoint
      // clusters are copied out before the buffer is filled again.
      std::vector<uint8_t> block(std::max(p_.pageSize, p_.bytesPerSector), 0);
      if (!Superblock(block)) {
        copy0 = copy1 = kCopyInvalid;
        p_.objectCopy0State = p_.objectCopy1State = kCopyInvalid;
        return false;
      }
      Checkpoints(block);
      Locations();
    }
    // This has to precede the label, whose pages are read through the container context chosen
    // here. It also runs for parameters that were already located.
    if (p_.version3) ContainerTables();
    return Label(copy0, copy1);
  }

 private:
  bool ReadBlock(std::vector<uint8_t>& block, uint64_t cluster, int64_t tableId, FsStatus& s) {
    // Clearing first keeps bytes of the previous page from showing through a short or failed read.
    std::fill(block.begin(), block.end(), 0);
    return RefsReadPageRaw(source_, p_, s, block, kRefsNoPosition, int64_t(cluster), tableId);
  }

  bool Superblock(std::vector<uint8_t>& block) {
    FsStatus s = kFsOk;
    bool found = ReadBlock(block, kSuperblockCluster, kRefsExpectSuperblock, s);
    const int64_t bytes = RefsVolumeBytes(p_);
    // The fallback needs at least four clusters. For 1000 clusters it tries 998 and then 999, and
    // s is reset each time so that an earlier failed attempt does not count against the copy that
    // is found.
    if (!found && p_.clusterSize != 0 && bytes >= 3 * int64_t(p_.clusterSize)) {
      const uint64_t n = uint64_t(bytes) / p_.clusterSize;
      if (n - 2 >= 2) found = ReadBlock(block, n - 2, kRefsExpectSuperblock, s = kFsOk) ||
                              ReadBlock(block, n - 1, kRefsExpectSuperblock, s = kFsOk);
    }
    if (!found) return false;
    Merge(status_, s);
    const uint32_t at = p_.version3 ? kSbCheckpointsV3 : kSbCheckpointsV1;
    cpClusters_[0] = LoadLe64(block.data() + at);
    cpClusters_[1] = LoadLe64(block.data() + at + 8);
    if (p_.version3) p_.volumeSignature = LoadLe32(block.data() + kRefsV3VolumeSig);
    return true;
  }

  // A reference's first cluster; every offset is held to the page with the
  // reference's 32 bytes.
  uint64_t Reference(const std::vector<uint8_t>& b, uint32_t listAt, uint32_t count, uint32_t i, FsStatus& s) {
    // The list is a count followed by 4-byte offsets: with the list at 0x90, reference 7 has its
    // offset at 0x90 + 4 + 28 = 0xB0.
    const uint32_t off = LoadLe32(b.data() + listAt + 4 + 4 * i);
    // The sum is taken in 64 bits, so an offset near 4 GiB cannot wrap around and pass the check.
    if (uint64_t(off) + kRefsReferenceBytes > p_.pageSize) {
      Keep(s, kRefsBadStructure);
      return 0;
    }
    // A reference that overlaps the offset list is marked as damage, but its cluster is still
    // returned and tried.
    if (off < listAt + 4 + 4 * count) Keep(s, kRefsBadStructure);
    return LoadLe64(b.data() + off);
  }

  void Checkpoints(std::vector<uint8_t>& block) {
    const uint32_t o = p_.version3 ? kCpRefsV3 : kCpRefsV1;
    for (int j = 0; j < 2; ++j) {
      // When both pointers name the same cluster there is only one checkpoint, and the second
      // entry stays unread.
      if (j == 1 && cpClusters_[1] == cpClusters_[0]) break;
      Checkpoint& c = cp_[j];
      FsStatus s = kFsOk;
      c.read = ReadBlock(block, cpClusters_[j], kRefsExpectCheckpoint, s);
      c.status = s;
      if (!c.read) continue;
      c.sequence = int64_t(LoadLe64(block.data() + (p_.version3 ? kCpSequenceV3 : kCpSequenceV1)));
      uint32_t count = LoadLe32(block.data() + o);
      // The count comes from disk and is capped to what the page can hold: for 16384 bytes and o =
      // 0x90 that is (16384 - 148) / 4 = 4059.
      const uint32_t most = p_.pageSize > o + 4 ? (p_.pageSize - o - 4) / 4 : 0;
      if (count > most) {
        count = most;
        Keep(c.status, kRefsBadStructure);
      }
      if (count == 0) {
        Keep(c.status, kRefsBadStructure);
        continue;
      }
      c.refs[0] = Reference(block, o, count, 0, c.status);
      if (!p_.version3) continue;
      if (count < kV3MinRefs) Keep(c.status, kRefsBadStructure);
      // Positions beyond the count keep cluster 0, which the later steps treat as a missing table.
      for (uint32_t i : {kRefObjectsCopy, kRefContainers, kRefContainersCopy, kRefSmallAllocator})
        if (count > i) c.refs[i] = Reference(block, o, count, i, c.status);
    }
    // The best copy is the newest of those that were read.
    best_ = -1;
    // The comparison is strict, so with equal sequences the first checkpoint stays chosen.
    for (int j = 0; j < 2; ++j)
      if (cp_[j].read && (best_ < 0 || cp_[j].sequence > cp_[best_].sequence)) best_ = j;
    if (best_ >= 0) Merge(status_, cp_[best_].status);
  }

  void Locations() {
    p_.objects = RefsTableLocation{};
    p_.containers = RefsTableLocation{};
    if (best_ < 0) return;
    const Checkpoint& b = cp_[best_];
    // In version 3 both object table copies come from the best checkpoint, starting at copy 0. In
    // version 1 each checkpoint supplies one copy, and the search starts at the best checkpoint's
    // own.
    if (p_.version3) {
      p_.objects.clusters[0] = b.refs[0];
      p_.objects.clusters[1] = b.refs[kRefObjectsCopy];
      p_.objects.selected = 0;
      p_.containers.clusters[0] = b.refs[kRefContainers];
      p_.containers.clusters[1] = b.refs[kRefContainersCopy];
      p_.containers.clusters[2] = b.refs[kRefSmallAllocator];
      p_.containers.selected = 0;
    } else {
      p_.objects.clusters[0] = cp_[0].refs[0];
      p_.objects.clusters[1] = cp_[1].refs[0];
      p_.objects.selected = best_;
      p_.volumeSignature = 0;
    }
  }

  // The container table's root at cluster, its first row's start and shift.
  bool ContainerTableInfo(RefsContainerCtx& ctx, uint64_t cluster, uint64_t id, uint8_t& shift, FsStatus& s) {
    if (cluster == 0) {
      Keep(s, kRefsBadStructure);
      return false;
    }
    // Read without a container context, since this table is the one that such a context is built
    // from.
    RefsPagePtr root = RefsReadPage(source_, p_, nullptr, s, -2, cluster, id);
    if (!root || root->desc.rowCount <= 0) {
      Keep(s, kRefsBadStructure);
      return false;
    }
    RefsContainerCtxInit(ctx, nullptr, nullptr, source_, p_);
    // The context takes ownership of the page before the raw root pointer is set, so the page
    // lives as long as the cursor opened on it.
    ctx.ownedRoot = std::move(root);
    ctx.root = ctx.ownedRoot.get();
    ctx.failed = false;
    FsStatus cs = kFsOk;
    ctx.cursorOpen = ctx.cursor.Open(source_, p_, cs, ctx.root, nullptr);
    Merge(s, cs);
    if (!ctx.cursorOpen || !ctx.cursor.FirstLeaf(true)) {
      Keep(s, kRefsBadStructure);
      return false;
    }
    uint32_t length = 0;
    const uint8_t* v = ctx.cursor.RowValue(length);
    if (!v || RefsContainerRowStart(v, length, shift) < 0) {
      RefsContainerCtxDone(ctx);
      Keep(s, kRefsBadStructure);
      return false;
    }
    return true;
  }

  void ContainerTables() {
    RefsTableLocation& at = p_.containers;
    bool ok[2] = {};
    FsStatus st[2] = {};
    uint8_t shift[2] = {};
    // Starts at the selected copy. With nothing selected the loop does not run, both copies count
    // as failed and chosen stays -1.
    for (int i = std::max(at.selected, 0); i < 2 && at.selected >= 0; ++i) {
      ok[i] = ContainerTableInfo(ctx_[i], at.clusters[i], RefsParamsTableLcn(p_, 1, i), shift[i], st[i]);
      ctx_[i].loaded = ok[i];
      ctx_[i].failed = !ok[i];
    }
    int chosen = -1;
    // Copy 1 is taken when it alone opens, or when both open but only copy 1 did so without a
    // problem. If both have problems, copy 0 is kept.
    if ((!ok[0] && ok[1]) || (ok[0] && st[0] != kFsOk && ok[1] && st[1] == kFsOk))
      chosen = 1;
    else if (ok[0])
      chosen = 0;
    at.selected = chosen;
    if (chosen < 0) {
      Keep(status_, kRefsBadStructure);
      return;
    }
    Merge(status_, st[chosen]);
    p_.containerShift = shift[chosen];
    RefsContainerCtxDone(ctx_[1 - chosen]);
    // By now p_ holds the shift from the chosen table. The context points at p_, so it must not be
    // used after those parameters are gone.
    ctx_[chosen].params = &p_;
    chosenCtx_ = &ctx_[chosen];
  }

  bool Label(CopyState& copy0, CopyState& copy1) {
    CopyState states[2] = {kCopyAbsent, kCopyAbsent};
    char16_t labels[2][kRefsLabelUnits] = {};
    const int from = p_.objects.selected;
    if (from < 0) {
      states[0] = states[1] = kCopyInvalid;
    } else {
      // Stops at the first copy that reads without a problem. A corrected one lets the loop go on,
      // since the other copy may be better.
      for (int i = from; i < 2; ++i) {
        FsStatus s = kFsOk;
        const bool ok = RefsReadVolumeLabel(source_, p_, chosenCtx_, p_.objects.clusters[i],
                                            RefsParamsTableLcn(p_, 0, i), labels[i], kRefsLabelUnits - 1, s);
        states[i] = !ok ? kCopyInvalid : s == kFsOk ? kCopyValid : kCopyCorrected;
        if (states[i] == kCopyValid) break;
      }
    }
    // Copy 0 is kept unless copy 1 rates better.
    const int pick = CopyStateBetter(states[1], states[0]) ? 1 : 0;
    // A problem met earlier, in the superblock, checkpoint or container table, means that no copy
    // may count as fully valid.
    if (status_ != kFsOk)
      for (CopyState& s : states)
        if (CopyStateValid(s)) s = kCopyCorrected;
    p_.objectCopy0State = states[0];
    p_.objectCopy1State = states[1];
    // Copied before the failure return below, so the label field is replaced even when neither
    // copy is usable.
    std::copy(std::begin(labels[pick]), std::end(labels[pick]), p_.label);
    copy0 = states[0];
    copy1 = states[1];
    if (!CopyStateValid(states[0]) && !CopyStateValid(states[1])) return false;
    p_.objects.selected = pick;
    p_.located = 1;
    return true;
  }

  RefsByteSource& source_;
  RefsParams& p_;
  FsStatus status_ = kFsOk;
  uint64_t cpClusters_[2] = {};
  Checkpoint cp_[2];
  int best_ = -1;
  RefsContainerCtx ctx_[2];
  RefsContainerCtx* chosenCtx_ = nullptr;
};

// The first leaf row of the tree that the test accepts.
template <typename Test>
bool FirstLeafRow(RefsCursor& cursor, Test test) {
  // On success the cursor stays on the accepted row, and the caller reads the value from there.
  if (!cursor.FirstLeaf(true)) return false;
  do {
    if (test(cursor.row())) return true;
  } while (cursor.NextRow(false) || cursor.NextLeaf());
  return false;
}

}  // namespace

// The result tells only whether the object table could be opened. A missing label still gives true
// with an empty text, and trouble in the label or root directory shows only in status, which the
// locator turns into a corrected rating.
bool RefsReadVolumeLabel(RefsByteSource& source, const RefsParams& p, RefsContainerCtx* ctx, uint64_t cluster,
                         uint64_t tableId, char16_t* label, int32_t capacity, FsStatus& status) {
  if (label && capacity > 0) label[0] = 0;
  if (cluster == 0) {
    Keep(status, kRefsBadStructure);
    return false;
  }
  FsStatus s = kFsOk;
  RefsCursor objects;
  if (!objects.Open(source, p, s, RefsReadPage(source, p, ctx, s, -2, cluster, tableId), ctx)) {
    Merge(status, s);
    Keep(status, kRefsBadStructure);
    return false;
  }
  FsStatus ls = kFsOk;
  const uint64_t info = RefsTableLookupObject(objects, ls, kRefsTableVolumeInfo);
  Merge(s, ls);
  if (info != 0) {
    RefsCursor c;
    if (c.Open(source, p, s, RefsReadPage(source, p, ctx, s, -2, info, kRefsTableVolumeInfo), ctx)) {
      const bool found = FirstLeafRow(c, [](const uint8_t* row) {
        // The key length is tested before its four bytes are loaded, and the value must hold at
        // least one UTF-16 unit.
        return RefsRowKeyLength(row) >= 4 && LoadLe32(RefsRowKey(row)) == kLabelKey && RefsRowValueLength(row) >= 2;
      });
      if (found && label && capacity > 0) {
        const uint8_t* v = RefsRowValue(c.row());
        // An odd last byte is dropped: a value of 7 bytes gives 3 units.
        const int32_t units = int32_t(RefsRowValueLength(c.row()) / 2);
        // The units are copied one by one because the row's bytes are little-endian and need not
        // be aligned; the extra element keeps a terminating zero.
        std::vector<char16_t> text(size_t(units) + 1, 0);
        for (int32_t i = 0; i < units; ++i) text[size_t(i)] = char16_t(LoadLe16(v + 2 * i));
        ShortenPathText(text.data(), units, label, false, capacity);
      }
      // A walk that ends without finding a label is not an error.
      Merge(s, c.status() == kFsAtEnd ? kFsOk : c.status());
    }
  }
  // The root directory is opened only as a check on this copy of the object table; its rows are
  // not used.
  const uint64_t root = RefsTableLookupObject(objects, ls = kFsOk, kRefsTableRootDir);
  Merge(s, ls);
  if (root != 0) {
    RefsCursor c;
    c.Open(source, p, s, RefsReadPage(source, p, ctx, s, -2, root, kRefsTableRootDir), ctx);
  }
  Merge(status, s);
  return true;
}

// On failure the caller still gets both copy states and the label, while the other fields stay as
// they were except in the container case below.
bool RefsVerifyParams(RefsByteSource& source, RefsParams& p, CopyState& copy0, CopyState& copy1) {
  RefsParams work = p;
  const bool ok = Locator(source, work).Run(copy0, copy1);
  p.objectCopy0State = work.objectCopy0State;
  p.objectCopy1State = work.objectCopy1State;
  std::copy(std::begin(work.label), std::end(work.label), p.label);
  if (ok) {
    p = work;
  } else if (work.version3 && work.containers.selected < 0 && work.objects.selected >= 0 &&
             work.objects.selected < 3 && work.objects.clusters[work.objects.selected] != 0) {
    // Only the container table failed: the tables stay located, so that an
    // assembly can translate through a container map rebuilt from the
    // scan's pages.
    p.objects = work.objects;
    // The selected index goes over as -1, which marks the container table as unusable, and located
    // is not set here.
    p.containers = work.containers;
    p.volumeSignature = work.volumeSignature;
  }
  return ok;
}

RefsModule::RefsModule() {
  facts = &kRefsFacts;
  scanKind = kRefsScanKind;
}

bool RefsModule::SameVolume(const RefsParams& a, const RefsParams& b) { return RefsParamsSameVolume(a, b, false); }

bool RefsModule::MergeParams(const RefsParams& a, const RefsParams& b, bool strict) {
  return RefsParamsSameVolume(a, b, strict);
}

void RefsModule::SetParam(RefsParams& r, bool sizeChanged, bool primaryChanged, bool backupChanged, int64_t value,
                          CopyState rating) {
  // RefsParamsSet takes backup before primary, the reverse of this method. Both are bool, so the
  // compiler would not notice a swap.
  RefsParamsSet(r, sizeChanged, rating, value, backupChanged, primaryChanged);
}

int RefsModule::GetVolumeLabel(PartDevice&, const RefsParams* r, int32_t, uint8_t& abort, bool& ownLabel, char16_t* out,
                               int capacity) {
  abort = 0;
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  // A missing record gives -1, unlike the 0 returned when there is no room for text.
  if (!r) return -1;
  return RefsParamsLabel(*r, ownLabel, out, capacity);
}

bool RefsModule::ParamsFromSector(DeviceObject& device, int32_t viewType, int64_t position, const uint8_t*,
                                  const uint8_t* data, int32_t count, FsStatus, RefsParams* r) {
  if (viewType != kRefsKindBootRecord && viewType != kRefsKindBackupBoot) return false;
  // Without a record to fill, the call only answers whether this kind of sector can supply
  // parameters.
  if (!r) return true;
  if (!data || count <= 0) return false;
  VolumeProbe probe;
  // A block size that is not positive is passed on as 0 instead of wrapping to a huge unsigned
  // value.
  const uint32_t sector = device.blockSize > 0 ? uint32_t(device.blockSize) : 0;
  return RefsProbeBoot(false, viewType == kRefsKindBootRecord, data, uint32_t(count), sector, position, probe, r,
                       kDevOk);
}

bool RefsModule::ProbeBootRecord(const uint8_t* bytes, uint32_t count, RefsParams* r, VolumeProbe& probe, int copySlot,
                                 uint32_t sectorSize, int64_t position, DevStatus readStatus) {
  return RefsProbeBoot(true, copySlot == kProbeSlotPrimary, bytes, count, sectorSize, position, probe, r,
                       readStatus);
}

bool RefsModule::VerifyParamsOnDevice(PartDevice& device, RefsParams* r, const VolumeAdder&, uint8_t& abort,
                                      int32_t changeSetId, CopyState& v1, CopyState& v2) {
  abort = 0;
  v1 = v2 = kCopyAbsent;
  if (!r) return false;
  RefsPartDeviceSource source(device, changeSetId);
  // Verification writes to the record even when it fails, so an abort needs this copy to put
  // everything back.
  const RefsParams before = *r;
  const bool ok = RefsVerifyParams(source, *r, v1, v2);
  if (source.aborted()) {
    *r = before;
    v1 = v2 = kCopyAbsent;
    abort = 1;
    return false;
  }
  return ok;
}

std::unique_ptr<FsReader> RefsModule::CreateReader(DeviceObject& device, const RefsParams* r) {
  // Works on a copy, so locating the tables below changes neither the caller's record nor the
  // module's own, which is used when none is given.
  RefsParams p = r ? *r : record;
  // Page reads and cluster arithmetic need these sizes, so without them there is no reader.
  if (p.clusterSize == 0 || p.pageSize == 0 || p.bytesPerSector == 0) return nullptr;
  // A record read from the boot record alone has no tables yet.
  if (!p.located) {
    RefsDeviceSource source(&device);
    // The result is not checked: a reader is made even if locating fails, with whatever table
    // locations could be kept.
    RefsVerifyParams(source, p, p.objectCopy0State, p.objectCopy1State);
  }
  return std::make_unique<RefsReaderNav>(&device, p);
}

}  // namespace zova

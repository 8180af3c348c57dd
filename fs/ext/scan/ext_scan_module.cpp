/*
 * Recognises ext superblocks, first directory blocks and extent-tree blocks at 512-byte steps of
 * each scanned block, and turns what it finds into volume results. ProcessBlock drives the work:
 * it steps a pending calculation if there is one, otherwise it searches for inode runs and then
 * hands the block to the unit tests. Superblocks pass through TestSuperblock and AddSuperblock
 * into the volume items, while directory and extent blocks go into sorted collections. Item
 * numbers are positions in an append-only list, with a separate index giving the sorted order, so
 * a number stays valid as items are added. CalculateResults publishes the items that are new or
 * changed, so code that alters an item must set both its own flag and volumesChanged.
 */
#include "fs/ext/scan/ext_scan_module.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <tuple>

#include "base/bits.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/ext/ext_dir_check.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_params.h"
#include "fs/ext/ext_superblock.h"
#include "fs/ext/scan/ext_scan_search.h"
#include "scan/scan_settings.h"
#include "scan/scan_track.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr uint32_t kUnit = 512;
constexpr uint32_t kMaxInodeSize = 8192;
constexpr uint32_t kGroupNumberSpan = 0x10000;  // the superblock keeps 16 bits of its group
constexpr uint32_t kRoCompatSparseSuper = 0x1;
constexpr uint32_t kCompatSparseSuper2 = 0x200;
constexpr uint32_t kCompatHasJournal = 0x4;
constexpr uint32_t kIncompatExtents = 0x40;
constexpr size_t kBackupGroupsOffset = 588;  // two 32-bit group numbers (sparse_super2)
constexpr uint16_t kExtentMagic = 0xF30A;
constexpr uint32_t kExtentHeaderBytes = 24;  // header and first entry
constexpr uint16_t kExtentMaxDepth = 10;
// Four 32-bit words that PublishVolume stores with a result and ExtraOf reads back; both must keep
// the same layout.
constexpr int32_t kResultExtraBytes = 16;
constexpr int32_t kExtMainCopies = 3;  // superblock copies, or copies and placed tables, of a main result

// The first test of each unit test, which most units of other data fail:
// inlined in the loop over the units.
constexpr size_t kSuperblockMagicAt = 56;
// Reads bytes 56 and 57, so the caller must have at least 58 bytes at data.
bool SuperblockMagicAt(const uint8_t* data) { return LoadLe16(data + kSuperblockMagicAt) == kExtMagic; }
// A first directory block starts with the "." entry: name length 1.
bool DotEntryAt(const uint8_t* data) { return data[8] == '.' && data[6] == 1; }
bool ExtentMagicAt(const uint8_t* data) { return LoadLe16(data) == kExtentMagic; }

// The next multiple of 4096 strictly above count: 0 gives 4096, 4095 gives 4096, and 4096 gives
// 8192. A full vector therefore gains room even when its size is already a multiple.
int32_t StepUp(size_t count) { return int32_t((count + kExtScanStep) / kExtScanStep * kExtScanStep); }

// Makes room for one more element in fixed steps. It may reallocate, so callers turn an iterator
// into an index before they call it.
template <class T>
void GrowFor(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(size_t(StepUp(v.size())));
}

// The key fields that ExtScanVolumeCompare looks at after start, block size, inode size and blocks
// count. The descriptor table block is compared by its low 32 bits first, so 0x100000000 sorts
// before 1; the stored order depends on this.
auto KeyTuple(const ExtScanVolumeKey& k) {
  return std::make_tuple(k.blocksPerGroup, k.inodesPerGroup, k.inodesCount, k.inodeSize, k.is64Bit, k.descriptorSize,
                         k.uuidCrc16, uint32_t(k.descriptorTableBlock),
                         uint32_t(uint64_t(k.descriptorTableBlock) >> 32), k.incompatFeatures, k.roCompatFeatures,
                         k.groupsPerFlex, k.firstMetaGroup, k.uuidCrc32c);
}

// Deliberately looser than key equality: two keys with different block counts or features still
// match when start, block size and inode size agree.
bool SameVolume(const ExtScanVolumeKey& a, int64_t start, uint32_t blockSize, uint32_t inodeSize) {
  return a.start == start && a.blockSize == blockSize && a.inodeSize == inodeSize;
}

// 1 or a power of 3, 5 or 7: the groups that keep a superblock backup with
// sparse superblocks.
bool SparseBackupGroup(uint32_t g) {
  if (g <= 1) return true;
  for (uint32_t base : {3u, 5u, 7u}) {
    // 64 bits keep the product from wrapping when g is close to the 32-bit limit. For g = 49 base
    // 7 reaches 49 and matches; for g = 15 the bases stop at 27, 25 and 49, so the group holds no
    // backup.
    uint64_t p = base;
    while (p < g) p *= base;
    if (p == g) return true;
  }
  return false;
}

// The superblock copies a volume of the key's geometry holds, counted up to
// limit: every group's, or with sparse superblocks those of group 0, 1 and
// the powers of 3, 5 and 7. 0 for a key without a geometry (an item of the
// calculation). Groups are counted from block 0, never fewer than there are.
int32_t GeometryCopies(const ExtScanVolumeKey& k, int32_t limit) {
  if (k.blocksCount <= 0 || k.blocksPerGroup == 0) return 0;
  // Rounds up so that a partial last group counts: 100000 blocks at 32768 per group give 4 groups.
  // With sparse superblocks these hold copies in groups 0, 1 and 3.
  const uint64_t groups = (uint64_t(k.blocksCount) + k.blocksPerGroup - 1) / k.blocksPerGroup;
  if (!(k.roCompatFeatures & kRoCompatSparseSuper)) return int32_t(std::min<uint64_t>(groups, uint64_t(limit)));
  int32_t copies = 0;
  // Stopping at limit keeps this short for huge volumes: with a limit of 3 the loop ends after
  // group 3 at the latest.
  for (uint64_t g = 0; g < groups && copies < limit; ++g) copies += SparseBackupGroup(uint32_t(g)) ? 1 : 0;
  return copies;
}

// The group a copy lies in. The superblock keeps only the low 16 bits; the
// full number is the one of nr + k * 65536 inside the volume that may hold a
// copy (the backup list of sparse_super2, the sparse groups, or any).
uint32_t FullGroupNumber(const ExtSuperblock& sb, const uint8_t* data, uint32_t available) {
  const uint32_t nr = sb.ownGroup;
  if (sb.blocksPerGroup == 0) return nr;
  const uint64_t groups = (ExtBlockCountOf(sb) + sb.blocksPerGroup - 1) / sb.blocksPerGroup;
  // With at most 65536 groups the 16 stored bits are already the whole number.
  if (groups <= kGroupNumberSpan) return nr;
  // The two backup group numbers are read only when the data reaches past both of them; with less
  // data the sparse rule below decides.
  if ((sb.compatFeatures & kCompatSparseSuper2) && available >= kBackupGroupsOffset + 8) {
    for (size_t i = 0; i < 2; ++i) {
      const uint32_t g = LoadLe32(data + kBackupGroupsOffset + 4 * i);
      // A zero entry names no backup group. The others count only if their low 16 bits equal the
      // stored number and the group lies inside the volume.
      if (g != 0 && g % kGroupNumberSpan == nr && g < groups) return g;
    }
    return nr;
  }
  if (!(sb.roCompatFeatures & kRoCompatSparseSuper)) return nr;
  // For a stored 46075 in a volume of more than 177147 groups, 46075 and 111611 are no backup
  // groups, but 177147 is 3 to the 11th power and is returned.
  for (uint64_t g = nr; g < groups; g += kGroupNumberSpan)
    if (SparseBackupGroup(uint32_t(g))) return uint32_t(g);
  return nr;
}

// The journal feature is not carried over, because it is no part of the key; TestSuperblock
// records it on the volume item itself.
ExtScanVolumeKey KeyFromParams(const ExtParams& p) {
  ExtScanVolumeKey k;
  k.start = p.volumeStart;
  k.blocksCount = p.blockCount;
  k.blockSize = p.blockSize;
  k.blocksPerGroup = p.blocksPerGroup;
  k.inodesPerGroup = p.inodesPerGroup;
  k.inodesCount = uint32_t(p.inodeCount);
  k.inodeSize = p.inodeSize;
  k.is64Bit = p.is64Bit ? 1 : 0;
  k.descriptorSize = p.descriptorSize;
  k.uuidCrc16 = p.uuidCrc16;
  k.descriptorTableBlock = p.descriptorTableBlock;
  k.incompatFeatures = p.incompatFeatures;
  k.roCompatFeatures = p.roCompatFeatures;
  k.groupsPerFlex = p.groupsPerFlex;
  k.firstMetaGroup = p.firstMetaGroup;
  k.uuidCrc32c = p.uuidCrc32c;
  return k;
}

// Extents or 64-bit decide for ext4 before the journal is looked at. An item without superblock
// copies, or one whose journal state was never set, stays unknown rather than being taken for
// ext2.
ExtVariant VariantOf(const ExtScanVolume& v) {
  if (v.copies <= 0) return ExtVariant::kUnknown;
  if (v.key.incompatFeatures & (kIncompatExtents | kExtIncompat64Bit)) return ExtVariant::kExt4;
  if (!v.journal) return ExtVariant::kUnknown;
  return *v.journal ? ExtVariant::kExt3 : ExtVariant::kExt2;
}

// The returned length lets FormatColumn append the next piece at buffer + n with the capacity that
// is left.
int32_t Copy(char16_t* buffer, int32_t capacity, const char* format, const ArgRecord& args) {
  return FormatWide(buffer, format, args, capacity - 1);
}

struct ResultExtra {
  uint32_t blockSize = 0;
  uint32_t inodeSize = 0;
  int32_t copies = 0;
  int32_t candidateLink = 0;
};

// The item's data must hold all 16 bytes that PublishVolume stored; the length is not checked
// here.
ResultExtra ExtraOf(const ScanResultItem& item) {
  ResultExtra e;
  e.blockSize = LoadLe32(item.data.data());
  e.inodeSize = LoadLe32(item.data.data() + 4);
  e.copies = int32_t(LoadLe32(item.data.data() + 8));
  e.candidateLink = int32_t(LoadLe32(item.data.data() + 12));
  return e;
}

}  // namespace

// Start, block size and inode size lead the order, so all items that agree in these three stand
// side by side in volumeIndex. FindVolume and AddSuperblock look only at neighbouring slots and
// depend on that.
int ExtScanVolumeCompare(const ExtScanVolumeKey& a, const ExtScanVolumeKey& b) {
  const auto head = [](const ExtScanVolumeKey& k) {
    return std::make_tuple(k.start, k.blockSize, k.inodeSize, k.blocksCount);
  };
  if (head(a) != head(b)) return head(a) < head(b) ? -1 : 1;
  if (KeyTuple(a) != KeyTuple(b)) return KeyTuple(a) < KeyTuple(b) ? -1 : 1;
  return 0;
}

ExtScanModule::ExtScanModule(DeviceScanState& state) : ScanModuleBase(state, kExtScanKind) {
  fsType = kFsExt;
  // A superblock needs its first 373 bytes in the buffer.
  overlapNeed = kUnit;
  calcCapabilities = kCalcOptFsStructures;
  volumes.reserve(kExtScanVolumeCapacity);
  volumeIndex.reserve(kExtScanVolumeCapacity);
}

// The pass is stopped first because it works on the inode tables that FreeCollections releases.
ExtScanModule::~ExtScanModule() {
  StopPass(false);
  FreeCollections();
}

void ExtScanModule::FreeCollections() {
  // Each table owns its refs block through a plain pointer, which clearing the vector would not
  // free, so this loop must come before tables.clear().
  for (ExtScanInodeTable& t : tables) MemFreeAndNil(t.refs);
  superblocks.clear();
  dirs.clear();
  dirByPosition.clear();
  dirByInode.clear();
  buckets.clear();
  extents.clear();
  tables.clear();
  tableIndex.clear();
  ScanTableFree(table, false);
  volumes.clear();
  volumeIndex.clear();
  placements.clear();
  candidates.clear();
  publishedVolumes = 0;
  volumesChanged = false;
  memoryCache_ = 0;
  memoryTables_ = 0;
}

int32_t ExtScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  return Copy(buffer, capacity, "ExtFS", ArgRecord());
}

// The quick form reports only the scan table. The full form keeps a running sum of the reference
// buffers and adds only the tables that appeared since the last call, so repeated calls stay
// cheap.
int64_t ExtScanModule::MemoryUsage(bool quick) {
  const int64_t tableBytes = ScanTableMemoryUse(table, false);
  if (quick) return tableBytes;
  // Fewer tables than already summed means the list was replaced, so the sum starts again from
  // nothing.
  if (int32_t(tables.size()) < memoryTables_) memoryCache_ = memoryTables_ = 0;
  for (; memoryTables_ < int32_t(tables.size()); ++memoryTables_)
    memoryCache_ += ScanTableBufferSize(tables[size_t(memoryTables_)].refCount);
  return 40 * int64_t(dirs.capacity()) + 16 * int64_t(superblocks.capacity()) + 16 * int64_t(buckets.size()) +
         16 * int64_t(extents.size()) + 44 * int64_t(tables.capacity()) + 132 * int64_t(volumes.capacity()) +
         tableBytes + memoryCache_;
}

// Only item -1, the scanner as a whole, has a progress text; for another item the buffer is made
// an empty string if it has room for one.
int32_t ExtScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (item != -1) {
    if (capacity > 0) buffer[0] = 0;
    return 0;
  }
  ArgRecord args;
  args.i32(int32_t(superblocks.size())).i32(int32_t(tables.size())).i32(int32_t(dirs.size()));
  return Copy(buffer, capacity, "extSB/Ino/Dir:\\$%l/%l/%l", args);
}

int32_t ExtScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                    int32_t capacity) const {
  // Column 8 tells whether superblocks back the item: "B- " for none, "B+ " for some, and "B(3)+ "
  // for three copies in the detailed view. Column 9 gives block and inode size, and other columns
  // go to the base class.
  const ResultExtra e = ExtraOf(item);
  if (column == 8) {
    const bool showCount = ownerState && ownerState->results.detailedView;
    if (e.copies <= 0) return Copy(buffer, capacity, "B- ", ArgRecord());
    if (showCount) return Copy(buffer, capacity, "B(%l)+ ", ArgRecord().i32(e.copies));
    return Copy(buffer, capacity, "B+ ", ArgRecord());
  }
  if (column != 9) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
  // A block size of 4096 with 256-byte inodes gives "4K:256", and 512 is written in bytes. In
  // expert mode a candidate link of 3 adds ":#2", since links are stored one higher than the
  // candidate's index.
  int32_t n = e.blockSize % 1024 == 0 ? Copy(buffer, capacity, "%lK", ArgRecord().i32(int32_t(e.blockSize / 1024)))
                                      : Copy(buffer, capacity, "%l", ArgRecord().i32(int32_t(e.blockSize)));
  n += Copy(buffer + n, capacity - n, ":%l", ArgRecord().i32(int32_t(e.inodeSize)));
  if (ScanSettingsInForce().expertMode) {
    n += Copy(buffer + n, capacity - n, ":#", ArgRecord());
    if (e.candidateLink > 0) n += Copy(buffer + n, capacity - n, "%l", ArgRecord().i32(e.candidateLink - 1));
  }
  return n;
}

int32_t ExtScanModule::InitResults() {
  StopPass(false);
  // The page numbers 0, 1 and 2 are the ones PublishVolume assigns.
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  return ScanModuleBase::InitResults();
}

// ---- volume items ------------------------------------------------------

int32_t ExtScanModule::VolumeLowerBound(const ExtScanVolumeKey& key) const {
  // Searches the index, which holds item numbers in key order, and not volumes itself, which stays
  // in order of discovery.
  const auto it = std::lower_bound(volumeIndex.begin(), volumeIndex.end(), key, [this](int32_t v, const auto& k) {
    return ExtScanVolumeCompare(volumes[size_t(v)].key, k) < 0;
  });
  return int32_t(it - volumeIndex.begin());
}

// The slot must come from VolumeLowerBound for the same key with no change to the index in
// between, or the order breaks. Returns -1 once the item limit is reached.
int32_t ExtScanModule::InsertVolume(int32_t slot, const ExtScanVolumeKey& key) {
  if (int32_t(volumes.size()) >= kExtScanMaxVolumes) return -1;
  if (volumes.size() == volumes.capacity()) {
    // Capped at the item limit, so the last growth does not reserve beyond what can be used.
    const size_t capacity = size_t(std::min(StepUp(volumes.size()), kExtScanMaxVolumes));
    volumes.reserve(capacity);
    volumeIndex.reserve(capacity);
  }
  const int32_t item = int32_t(volumes.size());
  ExtScanVolume v;
  v.key = key;
  volumes.push_back(v);
  volumeIndex.insert(volumeIndex.begin() + slot, item);
  volumesChanged = true;
  return item;
}

// Records one superblock copy and finds or makes its volume item. isNew is set only when an item
// was created, not when a copy joined an existing one.
int32_t ExtScanModule::AddSuperblock(const ExtScanVolumeKey& key, int64_t position, bool& isNew) {
  isNew = false;
  const auto at = std::lower_bound(superblocks.begin(), superblocks.end(), position,
                                   [](const ExtScanSuperblockRef& r, int64_t p) { return r.position < p; });
  // A position met before returns its recorded item and does not raise the copy count, so reading
  // the same sector twice cannot make a volume look better confirmed. The item can be -1 if the
  // table was full the first time.
  if (at != superblocks.end() && at->position == position) return at->item;
  // Kept as an index because GrowFor may move the storage and leave the iterator dangling.
  const size_t sbSlot = size_t(at - superblocks.begin());
  GrowFor(superblocks);
  const int32_t slot = VolumeLowerBound(key);
  int32_t match = -1;
  // An equal key can only stand at slot, so that is tried first. An item with the same start and
  // sizes but a smaller key ends just before it, at slot - 1.
  for (int32_t s : {slot, slot - 1}) {
    if (s < 0 || s >= int32_t(volumeIndex.size())) continue;
    const int32_t v = volumeIndex[size_t(s)];
    if (SameVolume(volumes[size_t(v)].key, key.start, key.blockSize, key.inodeSize)) {
      match = v;
      break;
    }
  }
  int32_t item = -1;
  // A copy joins an item that has no superblock yet or whose key is identical. If the start and
  // sizes agree but another field differs, such as the blocks count, the copy gets an item of its
  // own.
  if (match >= 0 && (volumes[size_t(match)].copies == 0 || volumes[size_t(match)].key == key)) {
    ExtScanVolume& v = volumes[size_t(match)];
    if (v.copies == 0 && !(v.key == key)) {
      // A calculated item takes the superblock's whole key; its place in the
      // order moves with it.
      volumeIndex.erase(std::find(volumeIndex.begin(), volumeIndex.end(), match));
      // The key changes while the item is out of the index, because the binary search for its new
      // slot needs the remaining entries in order.
      v.key = key;
      volumeIndex.insert(volumeIndex.begin() + VolumeLowerBound(key), match);
    }
    ++v.copies;
    v.changed = true;
    volumesChanged = true;
    item = match;
  } else {
    item = InsertVolume(slot, key);
    if (item >= 0) {
      volumes[size_t(item)].copies = 1;
      // The new item shares its neighbour's calculated candidate, since both describe the same
      // start, block size and inode size.
      volumes[size_t(item)].candidateLink = match >= 0 ? volumes[size_t(match)].candidateLink : 0;
      isNew = true;
    }
  }
  // The position is recorded even when no item could be made, so meeting it again ends at the
  // early return above.
  superblocks.insert(superblocks.begin() + sbSlot, ExtScanSuperblockRef{position, item});
  return item;
}

int32_t ExtScanModule::FindVolume(int64_t start, uint32_t blockSize, uint32_t inodeSize) const {
  ExtScanVolumeKey key;
  key.start = start;
  key.blockSize = blockSize;
  key.inodeSize = inodeSize;
  // The smallest blocks count sorts the probe before any item with the same start and sizes, so
  // the lower bound lands on the first of them. The loop below therefore settles the answer on its
  // first turn.
  key.blocksCount = INT64_MIN;
  for (size_t s = size_t(VolumeLowerBound(key)); s < volumeIndex.size(); ++s) {
    const int32_t v = volumeIndex[s];
    if (!SameVolume(volumes[size_t(v)].key, start, blockSize, inodeSize)) break;
    return v;
  }
  return -1;
}

void ExtScanModule::PublishVolume(int32_t item) {
  const ExtScanVolume& v = volumes[size_t(item)];
  // An item without a calculated candidate has no measured quality and counts as full quality, so
  // its superblock copies alone can bring it to the main page.
  const int32_t q = v.candidateLink > 0 ? v.quality : 1000;
  const int32_t count = v.copies + v.linkCount;
  // A small volume holds fewer copies than the main page asks for: all the
  // copies it has (two at least, one alone confirms nothing) count as
  // enough, and with a single group that copy and its placed inode table.
  // Copies and placed tables as many as it holds copies are as good, so a
  // lost primary superblock does not fold a volume of two copies.
  const int32_t holds = GeometryCopies(v.key, kExtMainCopies);
  // Two sparse groups give 2 for both limits. A single group gives 3 copies but a count of 2, and
  // a volume without geometry or with three or more copies gives 3 for both.
  const int32_t enoughCopies = holds >= 2 ? holds : kExtMainCopies;
  const int32_t enoughCount = holds == 1 ? 2 : holds >= 2 ? holds : kExtMainCopies;
  // Page 0 is main, 1 additional, 2 the rest. Two copies of a large volume with no candidate miss
  // the limit of 3 and go to page 1. While there are at most four volumes nothing drops to page 2,
  // and an item is judged again only when it is marked changed.
  int32_t page = 2;
  if ((v.copies >= enoughCopies && q == 1000) ||
      (count >= enoughCount && q >= 500 &&
       ((v.rating >= 250 && v.groupCount >= 1) || (v.rating >= 100 && v.groupCount >= 2))))
    page = 0;
  else if (volumes.size() <= 4 || (count >= 2 && (v.copies >= 2 || v.groupCount >= 1)))
    page = 1;
  int64_t size = 0;
  // A damaged or hostile blocks count can exceed 64 bits once multiplied; the size is then held at
  // the maximum instead of wrapping.
  if (__builtin_mul_overflow(int64_t(v.key.blockSize), v.key.blocksCount, &size)) size = INT64_MAX;
  // Without a blocks count the size comes from the highest block reached. Blocks count from 0,
  // hence the added one: a reach of 999 with 4096-byte blocks gives 4096000 bytes.
  if (size == 0 && __builtin_mul_overflow(v.reach + 1, int64_t(v.key.blockSize), &size)) size = INT64_MAX;
  uint8_t extra[kResultExtraBytes];
  StoreLe32(extra, v.key.blockSize);
  StoreLe32(extra + 4, v.key.inodeSize);
  StoreLe32(extra + 8, uint32_t(v.copies));
  StoreLe32(extra + 12, uint32_t(v.candidateLink));
  ScanItemValues values;
  values.start = v.key.start;
  values.size = size;
  values.checks = count;
  values.files = v.objectCount;
  values.data = extra;
  values.dataLength = kResultExtraBytes;
  values.quality = {-1, -1, v.hitRatio, v.hitRatio};
  ScanModuleSetResultItem(*this, item, values, page);
}

void ExtScanModule::CalculateResults() {
  if (!volumesChanged && publishedVolumes >= int32_t(volumes.size())) return;
  volumesChanged = false;
  for (int32_t i = 0; i < int32_t(volumes.size()); ++i) {
    // Items below publishedVolumes already have a result, so they are published again only if
    // changed; newer ones are published regardless of the flag.
    if (i < publishedVolumes && !volumes[size_t(i)].changed) continue;
    PublishVolume(i);
    volumes[size_t(i)].changed = false;
  }
  publishedVolumes = int32_t(volumes.size());
}

void ExtScanModule::EnsureCalculated(bool, Progress*) {
  // Publishes pending items only; it does not start a calculation pass.
  if (volumesChanged || publishedVolumes < int32_t(volumes.size())) CalculateResults();
}

int64_t ExtScanModule::FoundCount() {
  int64_t n = 0;
  // Each inode table counts as one find plus one for each reference it holds.
  for (const ExtScanInodeTable& t : tables) n += int64_t(t.refCount) + 1;
  return n + ScanTableBlockCount(table) + int64_t(dirs.size()) + int64_t(extents.size()) + int64_t(superblocks.size()) +
         int64_t(volumes.size());
}

int32_t ExtScanModule::FindItemByKey(int64_t start) {
  // The key is a volume start: its first item in the order.
  ExtScanVolumeKey key;
  // The other fields stay zero, which places the probe ahead of the real items with this start.
  key.start = start;
  const int32_t slot = VolumeLowerBound(key);
  if (slot >= int32_t(volumeIndex.size())) return -1;
  const int32_t v = volumeIndex[size_t(slot)];
  return volumes[size_t(v)].key.start == start ? v : -1;
}

// ---- recognition -------------------------------------------------------

void ExtScanModule::TestSuperblock(const uint8_t* data, uint32_t available, int64_t position,
                                   uint32_t sectorBytes) {
  // Repeats the caller's magic test because this method can also be called directly.
  if (!SuperblockMagicAt(data)) return;
  ExtSuperblock sb;
  // The span covers kExtSuperblockCovered bytes whatever available says, so the caller must have
  // checked that many are there, as TestBlockUnits does.
  if (!ExtParseSuperblock(std::span<const uint8_t>(data, kExtSuperblockCovered), sb)) return;
  const CopyState verdict = ExtSuperblockTest(sb);
  // Read as signed, an inode count of 2^31 or more is negative and is refused together with zero.
  if (!CopyStateValid(verdict) || int32_t(sb.inodeCount) <= 0) return;
  // An inode size above 8192 is believed only if it fits in one sector of the device.
  if (sb.inodeSize > kMaxInodeSize && sb.inodeSize > sectorBytes) return;
  const int64_t blockSize = ExtBlockSizeOf(sb);
  const int64_t groupBytes = blockSize * sb.blocksPerGroup;
  const uint32_t group = FullGroupNumber(sb, data, available);
  int64_t start = 0, second = 0;
  CopyState primary = kCopyAbsent, backup = kCopyAbsent;
  // Group 0 holds the primary, which lies a fixed offset behind the volume start. Any other
  // group's copy stands at the beginning of its group, so the start is found by going back over
  // the groups before it.
  if (group == 0) {
    start = position - kExtSuperblockOffset;
    second = start + groupBytes;
    primary = verdict;
  } else {
    int64_t before = 0;
    if (__builtin_mul_overflow(groupBytes, int64_t(group), &before)) return;
    // With 1024-byte blocks the first group begins at block 1, which shifts every group by one
    // block. With 8192 blocks per group, the copy of group 1 lies 8388608 + 1024 = 8389632 bytes
    // behind the start.
    if (blockSize == kExtMinBlockSize) before += kExtMinBlockSize;
    start = position - before;
    second = position;
    backup = verdict;
  }
  ExtParams params;
  ExtParamsFromSuperblock(sb, start, second, primary, backup, params);
  bool isNew = false;
  const int32_t item = AddSuperblock(KeyFromParams(params), position, isNew);
  if (item >= 0) {
    std::optional<bool>& journal = volumes[size_t(item)].journal;
    // Once one copy reports a journal the answer stays true; a copy without one only turns an
    // unset state into false.
    journal = journal.value_or(false) || (sb.compatFeatures & kCompatHasJournal) != 0;
  }
}

void ExtScanModule::TestDirBlock(const uint8_t* data, uint32_t remaining, int64_t position) {
  // Only a block that starts with "." is a first directory block; the walk
  // over other entries is not needed here.
  if (remaining < 2 * kExtDirEntryHeaderBytes + 4 || !DotEntryAt(data) || LoadLe32(data) == 0 ||
      LoadLe16(data + 4) < 9)
    return;
  uint32_t dot = 0, dotDot = 0;
  // The full check supplies both inode numbers. A block whose "." names no inode is dropped, while
  // a zero for ".." is not refused here.
  if (!ExtCheckDirBlock(std::span<const uint8_t>(data, remaining), 0, remaining, dot, dotDot) || dot == 0) return;
  AddDirBlock(position, int32_t(dot), int32_t(dotDot));
}

// Searches only the slots from first up to limit, which must lie within dirByPosition, but returns
// a slot counted from the beginning of the whole index.
int32_t ExtScanModule::FindDirIndex(int32_t first, int32_t limit, int64_t position) const {
  const auto b = dirByPosition.begin();
  return int32_t(std::lower_bound(b + first, b + limit, position,
                                  [this](int32_t d, int64_t p) { return dirs[size_t(d)].position < p; }) -
                 b);
}

// Keeps the lowest and highest position seen for each group of 512 directory inodes; inode 1000
// falls into bucket 1. The inode limit holds the list to 524288 buckets, however large a number a
// damaged block gives.
void ExtScanModule::WidenBucket(int32_t dirInode, int64_t position) {
  if (dirInode >= kExtScanBucketLimit) return;
  const size_t b = size_t(dirInode / kExtScanBucketInodes);
  if (b >= buckets.size()) buckets.resize(b + 1);
  ExtScanBucket& k = buckets[b];
  if (k.Empty()) {
    k.lowest = k.highest = position;
    return;
  }
  k.lowest = std::min(k.lowest, position);
  k.highest = std::max(k.highest, position);
}

void ExtScanModule::AddDirBlock(int64_t position, int32_t dirInode, int32_t parentInode) {
  // Inode numbers above the signed 32-bit range arrive here negative and are dropped along with
  // zero, so the bucket index cannot be negative.
  if (dirInode < 1) return;
  const int32_t slot = FindDirIndex(0, int32_t(dirByPosition.size()), position);
  if (slot < int32_t(dirByPosition.size()) && dirs[size_t(dirByPosition[size_t(slot)])].position == position) return;
  GrowFor(dirs);
  GrowFor(dirByPosition);
  GrowFor(dirByInode);
  // The record's future index in dirs. dirByPosition names it before the record exists, so
  // dirByPosition must not be searched until the push_back at the end.
  const int32_t record = int32_t(dirs.size());
  dirByPosition.insert(dirByPosition.begin() + slot, record);
  const auto inodeSlot = std::lower_bound(dirByInode.begin(), dirByInode.end(), std::make_pair(dirInode, position),
                                          [this](int32_t d, const std::pair<int32_t, int64_t>& k) {
                                            const ExtScanDirBlock& r = dirs[size_t(d)];
                                            return std::make_pair(r.dirInode, r.position) < k;
                                          });
  dirByInode.insert(inodeSlot, record);
  WidenBucket(dirInode, position);
  ExtScanDirBlock d;
  d.position = position;
  d.dirInode = dirInode;
  d.parentInode = parentInode;
  dirs.push_back(d);
}

void ExtScanModule::TestExtentBlock(const uint8_t* data, uint32_t remaining, int64_t position) {
  if (remaining < kExtentHeaderBytes || !ExtentMagicAt(data)) return;
  const uint16_t entries = LoadLe16(data + 2), maximum = LoadLe16(data + 4), depth = LoadLe16(data + 6);
  if (entries == 0 || entries > maximum || depth > kExtentMaxDepth) return;
  // The node size implied by the maximum: 12 bytes per entry and 12 for the header, rounded up to
  // 16. A maximum of 340 gives 4096 and 84 gives 1024, both accepted; 300 gives 3616, which is no
  // power of two and is refused.
  const uint32_t node = (12 * uint32_t(maximum) + 12 + 15) & ~15u;
  // The word at byte 12 is the first entry's logical block. Requiring 0 keeps only nodes that
  // cover the beginning of a file.
  if (!IsPowerOfTwo(node) || LoadLe32(data + 12) != 0) return;
  // Index and leaf entries store the block number differently: an index entry has its low half at
  // byte 16 and high part at 20, a leaf has its low half at 20 and high part at 18.
  const uint64_t child = depth > 0 ? LoadLe32(data + 16) | uint64_t(LoadLe16(data + 20)) << 32
                                   : LoadLe32(data + 20) | uint64_t(LoadLe16(data + 18)) << 32;
  if (child <= 1) return;
  const auto at = std::lower_bound(extents.begin(), extents.end(), position,
                                   [](const ExtScanExtentBlock& e, int64_t p) { return e.position < p; });
  if (at != extents.end() && at->position == position) return;
  const size_t slot = size_t(at - extents.begin());
  GrowFor(extents);
  extents.insert(extents.begin() + slot, ExtScanExtentBlock{position, depth});
}

bool ExtScanModule::ProcessBlock(const ScanBlock& block) {
  if (!ownerState) return false;
  // While a calculation is pending the call performs one step of it and leaves the block
  // unexamined; the result tells whether more steps are needed.
  if (calcPending) {
    CalcStep();
    return calcPending;
  }
  // A call between blocks carries no data to examine. It is the point where a due calculation
  // starts and where changed items are published.
  if (block.between) {
    int32_t mode = 0;
    uint32_t options = 0;
    if (active && ScanModuleCheckCalcDue(*this, &table, mode, options, int64_t(dirs.size() + extents.size())))
      StartPass(options, -1, mode);
    if (volumesChanged) CalculateResults();
    return calcPending;
  }
  if (!block.data) return false;
  const bool aside = examiningAside;
  held_ = HeldScanBlock{};
  if (const uint32_t valid = block.valid; valid >= kUnit) {
    const uint8_t* data = block.data;
    const uint32_t filled = block.Held();
    const int64_t p0 = block.sector * int64_t(block.sectorBytes ? block.sectorBytes : kUnit);
    // Set only around the inode search. Beside other scanners, a table that runs past the data in
    // memory must wait for the loop thread instead of reading the device here.
    holdDeviceReads_ = aside;
    FindInodeRuns(data, valid, p0);
    holdDeviceReads_ = false;
    held_ = HeldScanBlock{data, valid, filled, p0, block.sectorBytes};
    // With a run waiting, the unit tests are left to FinishBlockExamination, which makes them
    // after the remaining inode runs, the same order as here.
    if (!waitingRun_.waiting) TestBlockUnits(held_);
  }
  // A side-by-side examination does not publish; FinishBlockExamination does it on the loop
  // thread.
  if (!aside && volumesChanged) CalculateResults();
  return false;
}

void ExtScanModule::TestBlockUnits(const HeldScanBlock& block) {
  const uint8_t* data = block.data;
  const uint32_t valid = block.valid, filled = block.filled;
  const int64_t p0 = block.position;
  // Only units that begin in the valid part are tested, but a test may read on into the overlap up
  // to filled, so a structure crossing the end of the block is still seen whole.
  for (uint32_t o = 0; o + kUnit <= valid; o += kUnit) {
    if (DotEntryAt(data + o)) TestDirBlock(data + o, filled - o, p0 + o);
    if (ExtentMagicAt(data + o)) TestExtentBlock(data + o, filled - o, p0 + o);
  }
  if (FsModuleOf(kFsExt))
    for (uint32_t o = 0; o < valid && o + kExtSuperblockCovered <= filled; o += kUnit)
      if (SuperblockMagicAt(data + o)) TestSuperblock(data + o, filled - o, p0 + o, block.sectorBytes);
}

void ExtScanModule::FinishBlockExamination() {
  if (waitingRun_.waiting) {
    const HeldScanBlock& b = held_;
    // Copied and cleared before the table is read, so the finished wait is not still standing when
    // the search goes on.
    const ExtWaitingRun run = waitingRun_;
    waitingRun_ = ExtWaitingRun{};
    // Reads the waiting table and returns the slot at which the search for further runs in the
    // same block continues.
    const uint32_t next = TakeInodeRun(b.data, b.valid, b.position, run.offset, run.slot, run.inodeSize);
    FindInodeRunsFrom(b.data, b.valid, b.position, next);
    TestBlockUnits(b);
  }
  held_ = HeldScanBlock{};
  if (volumesChanged) CalculateResults();
}

// ---- fragment rows -----------------------------------------------------

bool ExtScanModule::GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) {
  // The scan table needs a record for each inode table, because the loop below writes them by the
  // same index; failing to grow ends the call before any record is touched.
  if (table.itemCount < int32_t(tables.size()) && !ScanTableGrow(table, int32_t(tables.size()), 0)) return false;
  for (size_t i = 0; i < tables.size(); ++i) {
    const ExtScanInodeTable& t = tables[i];
    ScanRecord& r = table.records[i];
    r.position = t.position;
    r.parameterValue = t.inodeSize;
    // A cluster size is set only when a single block size was found: class 3 gives 1 << 12 = 4096.
    // Tables with two possible sizes show both through FragmentCellText.
    if (t.firstClass > 0 && t.secondClass == 0) r.clusterValue = 1u << (t.firstClass + 9);
    ScanTableEntrySetRef(r, -1);
    r.length = int32_t(t.inodeCount);
    r.classWord = 0;
  }
  ScanModuleBase::GetResultLink(item, key, value, include, link);
  link.table = &table;
  const int32_t found = link.item;
  // The link's sub-index is the candidate's index, one below the stored link. FragmentCellText
  // uses it to pick the candidate whose inode numbers it shows.
  link.subIndex = found >= 0 && found < int32_t(volumes.size()) && volumes[size_t(found)].candidateLink > 0
                      ? volumes[size_t(found)].candidateLink - 1
                      : kScanLinkSubNone;
  return true;
}

int64_t ExtScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  // An entry is an index into tables, since GetResultLink fills the records in that order. Codes
  // not handled here go to the base class.
  if (entry >= 0 && entry < int32_t(tables.size())) {
    const ExtScanInodeTable& x = tables[size_t(entry)];
    switch (code) {
      case 7:
        return x.highestBlock;
      case 8:
        return x.refCount;
      case kItemFieldSize:
        // Widened before multiplying so that large tables do not overflow 32 bits.
        return int64_t(x.inodeCount) * x.inodeSize;
      case 13:
        return x.inodeSize;
      default:
        break;
    }
  }
  return ScanModuleBase::ItemField(t, entry, code);
}

// Column 3 lists the block sizes that fit the table, so classes 1 and 3 read "1024,4096". Column 4
// depends on the selected candidate and is empty when the table has no placement at that
// candidate's start and block size.
int32_t ExtScanModule::FragmentCellText(const ScanTable& t, int32_t entry, int32_t column, const FsFragmentRow* row,
                                        int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) {
  if (column == 3 && entry >= 0 && entry < int32_t(tables.size())) {
    const ExtScanInodeTable& x = tables[size_t(entry)];
    if (x.firstClass == 0) return Copy(buffer, capacity, "", ArgRecord());
    const int32_t first = 1 << (x.firstClass + 9);
    if (x.secondClass == 0) return Copy(buffer, capacity, "%l", ArgRecord().i32(first));
    return Copy(buffer, capacity, "%l,%l", ArgRecord().i32(first).i32(1 << (x.secondClass + 9)));
  }
  if (column == 4) {
    // The first inode number of the row's table in the selected candidate.
    if (subIndex >= 0 && subIndex < int32_t(candidates.size())) {
      const ExtScanCandidateVolume& c = candidates[size_t(subIndex)];
      for (const ExtScanPlacement& x : placements)
        if (x.table == entry && x.start == c.start && x.blockSize == c.blockSize)
          return Copy(buffer, capacity, "%l", ArgRecord().i32(int32_t(x.firstInode)));
    }
    return Copy(buffer, capacity, "", ArgRecord());
  }
  return ScanModuleBase::FragmentCellText(t, entry, column, row, mode, subIndex, buffer, capacity);
}

int64_t ExtScanModule::ItemField(int32_t item, int32_t field) const {
  // The three counts are answered first because they do not depend on item, which may then have
  // any value.
  if (field == kExtFoundItemCount) return int64_t(volumes.size());
  if (field == kExtFoundTableCount) return int64_t(tables.size());
  if (field == kExtFoundPlacementCount) return int64_t(placements.size());
  // Fields are sorted by range from the top down, so placement fields must be numbered above table
  // fields, and those above volume fields. What item indexes changes with the range, and an index
  // out of bounds gives 0.
  if (field >= kExtFoundPlacementFirst) {
    if (item < 0 || item >= int32_t(placements.size())) return 0;
    const ExtScanPlacement& x = placements[size_t(item)];
    switch (field) {
      case kExtFoundPlacementStart:
        return x.start;
      case kExtFoundPlacementBlockSize:
        return x.blockSize;
      case kExtFoundPlacementFirstInode:
        return x.firstInode;
      case kExtFoundPlacementTable:
        return x.table;
      default:
        return 0;
    }
  }
  if (field >= kExtFoundTableFirst) {
    if (item < 0 || item >= int32_t(tables.size())) return 0;
    const ExtScanInodeTable& t = tables[size_t(item)];
    switch (field) {
      case kExtFoundTablePosition:
        return t.position;
      case kExtFoundTableInodes:
        return t.inodeCount;
      case kExtFoundTableInodeSize:
        return t.inodeSize;
      default:
        return 0;
    }
  }
  if (item < 0 || item >= int32_t(volumes.size())) return 0;
  const ExtScanVolume& v = volumes[size_t(item)];
  const ExtScanVolumeKey& k = v.key;
  switch (field) {
    case kExtFoundStart:
      return k.start;
    case kExtFoundBlocksCount:
      return k.blocksCount;
    case kExtFoundBlockSize:
      return k.blockSize;
    case kExtFoundBlocksPerGroup:
      return k.blocksPerGroup;
    case kExtFoundInodesPerGroup:
      return k.inodesPerGroup;
    case kExtFoundInodesCount:
      return k.inodesCount;
    case kExtFoundInodeSize:
      return k.inodeSize;
    case kExtFound64Bit:
      return k.is64Bit;
    case kExtFoundDescriptorSize:
      return k.descriptorSize;
    case kExtFoundUuidCrc16:
      return k.uuidCrc16;
    case kExtFoundDescriptorTableBlock:
      // Not the key's own value: the table beside a backup is given when the primary superblock
      // was not found.
      return DescriptorTableOf(item);
    case kExtFoundIncompatFeatures:
      return k.incompatFeatures;
    case kExtFoundRoCompatFeatures:
      return k.roCompatFeatures;
    case kExtFoundGroupsPerFlex:
      return k.groupsPerFlex;
    case kExtFoundFirstMetaGroup:
      return k.firstMetaGroup;
    case kExtFoundUuidCrc32c:
      return k.uuidCrc32c;
    case kExtFoundReach:
      return v.reach;
    case kExtFoundMaximalReach:
      return v.maximalReach;
    case kExtFoundVariant:
      return int64_t(VariantOf(v));
    default:
      return 0;
  }
}

// The descriptor table a volume opens with: the primary's, unless the scan
// found no primary superblock; then the copy beside the first backup found,
// which a damaged start leaves intact where it took the primary's.
int64_t ExtScanModule::DescriptorTableOf(int32_t item) const {
  const ExtScanVolumeKey& k = volumes[size_t(item)].key;
  // Without a block size the division at the end is impossible, so the key's value is returned.
  if (k.blockSize == 0) return k.descriptorTableBlock;
  int64_t backup = -1;
  for (const ExtScanSuperblockRef& ref : superblocks) {
    if (ref.item != item) continue;
    if (ref.position == k.start + kExtSuperblockOffset) return k.descriptorTableBlock;
    // superblocks is sorted by position, so the first match behind the start is the nearest
    // backup. The loop still runs on, as it ends early only on the primary.
    if (backup < 0 && ref.position > k.start) backup = ref.position;
  }
  // The descriptor table follows the superblock's block: a backup 134217728 bytes behind the start
  // with 4096-byte blocks lies in block 32768, so the table is at 32769.
  return backup < 0 ? k.descriptorTableBlock : (backup - k.start) / k.blockSize + 1;
}

ScanModuleBase* MakeExtScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<ExtScanModule>(state));
}

bool IsExtScanSection(const char* line) {
  static constexpr char kHeader[] = "[extfsscan]";
  // Compares only the header's own characters, so text after the closing bracket does not matter;
  // a null line gives false.
  return line && std::strncmp(line, kHeader, sizeof kHeader - 1) == 0;
}

}  // namespace zova

// Inode runs in the scanned blocks and the inode tables they belong to,
// followed on the device: each accepted inode that names its first data
// block (a directory) or its first extent-tree node leaves a reference, and
// the file sizes over the block counts tell the likely block size.
#include <algorithm>
#include <cstring>
#include <span>
#include <tuple>

#include "base/endian.h"
#include "base/mem.h"
#include "device/transfer.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_superblock.h"
#include "fs/ext/scan/ext_scan_module.h"

namespace zova {
namespace {

constexpr uint32_t kSlot = 128;
constexpr int32_t kLookBackMisses = 512;
constexpr int32_t kRunGood = 6;
constexpr int32_t kRunClean = 4;
constexpr uint32_t kInodeReadBytes = 65536;
constexpr uint32_t kInodeReadFlags = 0x60C4;
constexpr uint16_t kExtentMagic = 0xF30A;
constexpr uint32_t kExtentBytes = 12;
constexpr uint32_t kMaxTreeDepth = 10;
constexpr uint32_t kUnwrittenBase = 32768;
constexpr uint64_t kClassUnit = 1024;
constexpr uint64_t kClassMax = 131072;
constexpr uint16_t kCounterMax = 65535;

struct RunCounts {
  int32_t even = 0, odd = 0, clean = 0, misses = 0;
  bool damaged = false;
  void Reset() { *this = RunCounts{}; }
  int32_t Good() const { return even + odd; }
  void Count(uint32_t slot) {
    (slot % 2 ? odd : even) += 1;
    if (!damaged) ++clean;
    misses = 0;
  }
};

std::span<const uint8_t> SlotAt(const uint8_t* data, uint32_t slot) { return {data + size_t(slot) * kSlot, kSlot}; }

bool DirOrFile(const ExtInodeVerdict& v) { return v.plausible && (v.isDirectory || v.isFile); }

// The first slot from `from` on whose mode names a directory or a file;
// slots when none does.
uint32_t NextDirOrFileSlot(const uint8_t* data, uint32_t from, uint32_t slots) {
  uint32_t l = from;
  for (; l < slots; ++l) {
    const uint16_t type = LoadLe16(data + size_t(l) * kSlot) & kExtModeTypeMask;
    if (type == kExtModeDirectory || type == kExtModeRegular) break;
  }
  return l;
}

int32_t BitLength(uint64_t v) {
  int32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

void Saturate(uint16_t& counter, uint32_t add) { counter = uint16_t(std::min<uint32_t>(counter + add, kCounterMax)); }

// The two most frequent block-size classes; ones 20 or more times rarer
// than the first are left out.
void Classes(const uint16_t* h, uint8_t& first, uint8_t& second) {
  first = second = 0;
  for (int j = 0; j < kExtScanClasses; ++j) {
    if (h[j] == 0) continue;
    if (first == 0) {
      first = uint8_t(j + 1);
      continue;
    }
    const uint32_t top = h[first - 1], c = h[j];
    if (c * 20 <= top) continue;
    if (top * 20 < c) {
      second = 0;
      first = uint8_t(j + 1);
    } else if (top < c) {
      second = first;
      first = uint8_t(j + 1);
    } else if (second == 0 || h[second - 1] < c) {
      second = uint8_t(j + 1);
    }
  }
}

// What the data pointers of an inode say: the first block, its tree depth,
// the logical block count and whether the analysis went through.
struct DataWalk {
  uint64_t first = 0;
  uint32_t depth = 0;
  uint64_t blocks = 0;
  bool ok = false;
};

DataWalk WalkExtents(const ExtInode& inode, int64_t& highest) {
  DataWalk w;
  const uint8_t* h = inode.blockArray;
  const uint32_t entries = LoadLe16(h + 2);
  // The entries must lie inside the inode's block array.
  if (LoadLe16(h) != kExtentMagic || kExtentBytes * (entries + 1) > kExtBlockArrayBytes) return w;
  w.depth = LoadLe16(h + 6);
  bool unwritten = false;
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* p = h + kExtentBytes * (e + 1);
    const uint32_t logical = LoadLe32(p);
    if (w.depth > 0) {
      const uint64_t child = LoadLe32(p + 4) | uint64_t(LoadLe16(p + 8)) << 32;
      if (child == 0) return w;
      w.blocks = std::max<uint64_t>(w.blocks, logical);
      highest = std::max(highest, int64_t(child));
      if (e == 0) w.first = child;
      continue;
    }
    uint32_t length = LoadLe16(p + 4);
    const uint64_t start = LoadLe32(p + 8) | uint64_t(LoadLe16(p + 6)) << 32;
    if (start == 0 || length == 0) return w;
    if (length > kUnwrittenBase) {
      length -= kUnwrittenBase;
      unwritten = true;
    }
    w.blocks = std::max<uint64_t>(w.blocks, logical) + length;
    highest = std::max(highest, int64_t(start + length - 1));
    if (e == 0) w.first = start;
  }
  if (unwritten) {
    w.first = 0;
    w.blocks = 0;
  }
  w.ok = true;
  return w;
}

DataWalk WalkBlockMap(const ExtInode& inode, int64_t& highest) {
  DataWalk w;
  bool ended = false;
  for (int k = 0; k < kExtBlockPointers; ++k) {
    const uint32_t b = inode.Pointer(k);
    if (b == 0) {
      ended = true;
      continue;
    }
    if (ended) return w;  // a hole in the pointers: no block map
    highest = std::max(highest, int64_t(b));
    if (k < kExtDirectPointers)
      ++w.blocks;
    else
      w.blocks = 0;
  }
  w.first = inode.Pointer(0);
  w.ok = true;
  return w;
}

}  // namespace

void ExtScanModule::InodeRefs(ExtScanInodeTable& t, uint32_t index, const uint8_t* bytes, bool afterGap,
                              bool& duplicate, uint16_t* histogram) {
  duplicate = false;
  ExtInode inode;
  if (!ExtParseInode(std::span<const uint8_t>(bytes, kExtInodeCoreBytes), inode)) return;
  const bool dir = inode.Type() == kExtModeDirectory;
  if ((!dir && inode.Type() != kExtModeRegular) || (inode.flags & kExtFlagInlineData)) return;
  const DataWalk w =
      (inode.flags & kExtFlagExtents) ? WalkExtents(inode, t.highestBlock) : WalkBlockMap(inode, t.highestBlock);
  if (!w.ok) return;
  if (w.first > 0 && w.first < (uint64_t(1) << 32)) {
    KeyRec r{uint32_t(w.first), 0, 0};
    bool add = true;
    if (w.depth > 0 && w.depth <= kMaxTreeDepth) {
      r.value = w.depth - 1;
      r.typeIndex = kExtRefTreeNode;
    } else if (w.depth == 0 && dir) {
      r.value = index;
      r.typeIndex = kExtRefDirectory;
    } else {
      add = false;
    }
    if (add) {
      const int32_t at = KeyRecListAddUnique(t.refs, t.refCount, r);
      if (at == kKeyRecPresent || (at >= 0 && KeyRecHasTwin(t.refs, t.refCount, at))) duplicate = true;
      // After a gap it is another copy of the table's inodes, which ends the
      // table: its reference is not the table's.
      if (duplicate && afterGap && at >= 0) {
        std::memmove(t.refs + at, t.refs + at + 1, size_t(t.refCount - at - 1) * sizeof(KeyRec));
        --t.refCount;
      }
    }
  }
  if (duplicate) return;
  // The file size over the blocks it takes: the block size it implies. The
  // whole 64-bit size, so that files of 4 GiB and more vote right.
  if (w.blocks >= 2 || (w.blocks == 1 && dir)) {
    const uint64_t e = (ExtInodeFileSize(inode) + w.blocks - 1) / w.blocks;
    if (e >= kClassUnit && e <= kClassMax) Saturate(histogram[BitLength((e - 1) / kClassUnit)], 1);
  }
}

int32_t ExtScanModule::ReadInodeTable(uint16_t inodeSize, const uint8_t* data, uint32_t available, int64_t position) {
  const uint32_t size = inodeSize;
  const uint16_t phase = uint16_t(((position % size) + size) % size);
  const auto order = [](const ExtScanInodeTable& t) {
    return std::make_tuple(t.inodeSize, t.phase, t.position, t.inodeCount);
  };
  ExtScanInodeTable probe;
  probe.inodeSize = inodeSize;
  probe.phase = phase;
  probe.position = position;
  const size_t k = size_t(std::lower_bound(tableIndex.begin(), tableIndex.end(), order(probe),
                                           [&](int32_t i, const auto& key) { return order(tables[size_t(i)]) < key; }) -
                          tableIndex.begin());
  const ExtScanInodeTable* next = k < tableIndex.size() ? &tables[size_t(tableIndex[k])] : nullptr;
  const bool nextSame = next && next->inodeSize == inodeSize && next->phase == phase;
  if (next && next->inodeSize == inodeSize && next->position == position) return tableIndex[k];
  if (nextSame && next->position > position && next->position - position < int64_t(available))
    available = uint32_t(next->position - position);
  if (k > 0) {
    const ExtScanInodeTable& before = tables[size_t(tableIndex[k - 1])];
    if (before.inodeSize == inodeSize && before.phase == phase && before.position < position &&
        position - before.position < int64_t(size) * before.inodeCount)
      return tableIndex[k - 1];
  }
  if (int32_t(tables.size()) >= kExtScanMaxTables) return -1;
  DeviceScanState* s = ownerState;
  const int64_t limit = nextSame ? next->position : s->deviceBytes;
  ExtScanInodeTable t = probe;
  uint16_t histogram[kExtScanClasses] = {};
  int32_t misses = 0;
  uint32_t pendingDuplicates = 0;
  const uint8_t* p = data;
  int64_t at = position;
  while (at + size <= limit) {
    if (available < size) {
      if (!s->scanDevice) break;
      if (holdDeviceReads_) {
        // Beside other scanners: nothing of the walk is kept, the loop
        // thread walks the table again.
        MemFreeAndNil(t.refs);
        return kExtTableWaits;
      }
      if (inodeBuffer_.size() < kInodeReadBytes) inodeBuffer_.resize(kInodeReadBytes);
      std::memmove(inodeBuffer_.data(), p, available);
      const int64_t from = at + available;
      const uint32_t room = uint32_t(std::min<int64_t>(kInodeReadBytes - available, limit - from));
      uint32_t done = 0;
      if (room == 0) break;
      DevReadWrite(*s->scanDevice, inodeBuffer_.data() + available, room, from, &done,
                   DevIoFlags::FromBits(kInodeReadFlags), 0);
      if (done == 0) break;
      p = inodeBuffer_.data();
      available += std::min(done, room);
      if (available < size) break;
    }
    const ExtInodeVerdict v = ExtCheckInode(0, std::span<const uint8_t>(p, kExtInodeCoreBytes), {}, false);
    bool accepted = false;
    if (DirOrFile(v)) {
      bool duplicate = false;
      // A journal logs copies of inode-table blocks, often just before the
      // table itself: a walk from a copy that meets, past a gap of a block
      // or more, inodes it already holds has reached another copy (the
      // table, or a later copy) and ends there, so each is a table of its
      // own with its own inode numbers.
      const bool afterGap = int64_t(misses) * size >= kExtMinBlockSize;
      InodeRefs(t, t.inodeCount + uint32_t(misses), p, afterGap, duplicate, histogram);
      if (duplicate && afterGap) break;
      if (duplicate) ++pendingDuplicates;
      accepted = !duplicate;
    } else if (v.plausible && (LoadLe16(p) & kExtModeTypeMask) == kExtModeSymlink) {
      accepted = true;
    }
    if (accepted) {
      Saturate(t.duplicates, pendingDuplicates);
      t.inodeCount += uint32_t(misses) + 1;
      misses = 0;
      pendingDuplicates = 0;
    } else if (++misses >= kExtScanMissLimit) {
      break;
    }
    p += size;
    available -= size;
    at += size;
  }
  Classes(histogram, t.firstClass, t.secondClass);
  if (tables.size() == tables.capacity()) {
    const size_t capacity = (tables.size() + kExtScanStep) / kExtScanStep * kExtScanStep;
    tables.reserve(capacity);
    tableIndex.reserve(capacity);
  }
  const int32_t number = int32_t(tables.size());
  tables.push_back(t);
  tableIndex.insert(tableIndex.begin() + ptrdiff_t(k), number);
  return number;
}

uint32_t ExtScanModule::TakeInodeRun(const uint8_t* data, uint32_t bytes, int64_t position, uint32_t f, uint32_t l,
                                     uint16_t size) {
  const int32_t n = ReadInodeTable(size, data + f, bytes - f, position + f);
  if (n == kExtTableWaits) {
    waitingRun_ = ExtWaitingRun{true, f, l, size};
    return bytes / kSlot;
  }
  if (n < 0) return l + 1;
  // The table's inodes need no second look.
  const ExtScanInodeTable& t = tables[size_t(n)];
  const int64_t end = t.position + int64_t(t.inodeCount) * t.inodeSize - position;
  if (end > int64_t(kSlot) * (l + 1)) l = uint32_t(std::min<int64_t>(end / kSlot, bytes / kSlot)) - 1;
  return l + 1;
}

void ExtScanModule::FindInodeRuns(const uint8_t* data, uint32_t bytes, int64_t position) {
  waitingRun_ = ExtWaitingRun{};
  FindInodeRunsFrom(data, bytes, position, 0);
}

void ExtScanModule::FindInodeRunsFrom(const uint8_t* data, uint32_t bytes, int64_t position, uint32_t firstSlot) {
  if (bytes < kExtScanInodeRunBytes) return;
  RunCounts c;
  const uint8_t* previous = nullptr;
  uint32_t s0 = firstSlot, f = 0;
  const uint32_t slots = bytes / kSlot;
  for (uint32_t l = firstSlot; l < slots; ++l) {
    // Until a run has a good inode only directories and files count: other
    // slots change nothing that is kept, and are stepped over at once.
    if (c.Good() == 0) {
      const uint32_t next = NextDirOrFileSlot(data, l, slots);
      if (next != l) {
        c.Reset();
        previous = nullptr;
        s0 = l = next;
        if (l == slots) break;
      }
    }
    const ExtInodeVerdict v = ExtCheckInode(
        0, SlotAt(data, l), previous ? std::span<const uint8_t>(previous, kSlot) : std::span<const uint8_t>(), false);
    if (!v.plausible) {
      ++c.misses;
      if (v.implausible) c.damaged = true;
    } else if (v.isDirectory || v.isFile) {
      previous = data + size_t(l) * kSlot;
      if (c.Good() == 0) {
        f = kSlot * l;
        c.misses = 0;
        c.damaged = false;
        for (uint32_t j = l; j-- > s0 && c.misses <= kLookBackMisses;) {
          const ExtInodeVerdict b = ExtCheckInode(0, SlotAt(data, j), SlotAt(data, l), false);
          if (!b.plausible) {
            ++c.misses;
            if (b.implausible) c.damaged = true;
          } else if (DirOrFile(b)) {
            f = kSlot * j;
            c.Count(j);
          }
        }
        c.damaged = false;
      }
      c.Count(l);
    }
    if (c.Good() >= kRunGood || c.clean >= kRunClean) {
      const uint16_t size = c.even > 0 && c.odd > 0 ? 128 : 256;
      l = TakeInodeRun(data, bytes, position, f, l, size) - 1;
      c.Reset();
      previous = nullptr;
      s0 = l + 1;
    } else if (c.Good() == 0 || c.misses > kLookBackMisses) {
      c.Reset();
      previous = nullptr;
      s0 = l + 1;
    }
  }
}

}  // namespace zova

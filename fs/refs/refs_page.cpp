/*
 * Turns raw metadata bytes into bounded node descriptions and hands out rows only after checking
 * them against those bounds. RefsPageInit is the entry for a page read from a device: it parses
 * the header, then the node through RefsParseNode, and rejects a node of the wrong level. Rows are
 * then reached through RefsPageRow, and a row whose value is itself a node can become a page of
 * its own with RefsPageEmbeddedNode. Damage that still leaves usable rows is recorded in the
 * description and the page status instead of failing the parse, so callers have to look at both
 * the result and the status.
 */
#include "fs/refs/refs_page.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "base/endian.h"

namespace zova {
namespace {

// Row offsets are the low 16 bits of a key-index entry.
uint32_t LoadKeyEntry(const uint8_t* entry) { return LoadLe16(entry); }
// Does no bounds check: the row must have at least kRefsRowMinBytes behind it.
uint32_t LoadLe16At(const uint8_t* row, uint32_t off) { return LoadLe16(row + off); }

// The first failure wins, so a later error does not hide the cause.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// Space up to the end of the key index, rounded up to a power of two: a need of 9000 bytes becomes
// 16384.
uint32_t TopCapacity(const RefsNodeDesc& d) {
  const uint32_t need = uint32_t(std::max<int32_t>(d.rowCount, 0)) * kRefsKeyEntryBytes + d.keyIndex;
  return std::max(kRefsMinPageSize, std::bit_ceil(need));
}

}  // namespace

uint16_t RefsParseNodeRoot(const uint8_t* root, uint32_t available, uint32_t& schema, uint16_t& fixedOffset) {
  schema = 0;
  fixedOffset = 0;
  const uint32_t size = RefsLe32(root, available, 0);
  if (size < kRefsRootMinBytes || size > kRefsRootMaxBytes || size > available) return 0;
  const uint16_t fixed = RefsLe16(root, available, kRefsRootFixedOffset);
  const uint32_t copy = RefsLe32(root, available, kRefsRootSchemaCopy);
  const uint32_t code = RefsLe32(root, available, kRefsRootSchema);
  // The schema counts only when both stored copies agree and both the root and its fixed area
  // offset reach past the schema fields; otherwise the root is still valid, but schema and offset
  // stay 0.
  if (size >= kRefsRootSchemaBytes && fixed >= kRefsRootSchemaBytes && copy == code) {
    schema = code;
    fixedOffset = fixed;
  }
  return uint16_t(size);
}

// False means no row can be reached, as rowCount is still 0. True may come with damaged set, when
// counts or bounds had to be cut down to what the buffer holds.
bool RefsParseNode(const uint8_t* buffer, uint32_t headerLength, uint32_t available, uint16_t& fixedOffset,
                   RefsNodeDesc& desc, bool isVersion3) {
  available = std::min(available, kRefsNodeSpan);
  desc = RefsNodeDesc{};
  fixedOffset = 0;
  if (!buffer || headerLength >= available || available - headerLength < kRefsIndexHeaderBytes) {
    desc.damaged = true;
    return false;
  }
  const uint32_t remaining = available - headerLength;
  uint32_t schema = 0;
  const uint16_t root = RefsParseNodeRoot(buffer + headerLength, remaining, schema, fixedOffset);
  // The subtraction cannot wrap, because the check above ensured that remaining covers an index
  // header.
  if (root == 0 || root >= remaining - kRefsIndexHeaderBytes) {
    desc.damaged = true;
    return false;
  }
  desc.schema = schema;
  const uint8_t* ix = buffer + headerLength + root;
  const uint32_t left = remaining - root;  // more than 32
  desc.level = ix[kRefsIxLevel];
  desc.flags = ix[kRefsIxFlags];
  const uint32_t first = RefsLe32(ix, left, kRefsIxDataStart);
  desc.dataStart = isVersion3 && first == kRefsDataStartV3 ? kRefsDataStartV3 : kRefsDataStartV1;
  if (first < kRefsDataStartV1 || first >= left) desc.damaged = true;
  desc.indexHeader = uint16_t(headerLength + root);
  const uint32_t keyIndex = RefsLe32(ix, left, kRefsIxKeyIndex);
  const uint32_t stated = RefsLe32(ix, left, kRefsIxRowCount);
  // An empty node is valid; a key index outside the buffer is then replaced by 0 instead of
  // failing the node.
  if (stated == 0) {
    desc.keyIndex = keyIndex <= left ? uint16_t(keyIndex) : 0;
    return true;
  }
  // There must be room for one smallest row before the key index and for one entry behind it.
  if (keyIndex < uint32_t(desc.dataStart) + kRefsRowMinBytes || keyIndex > left - kRefsKeyEntryBytes) {
    desc.damaged = true;
    return false;
  }
  desc.keyIndex = uint16_t(keyIndex);
  uint32_t end = RefsLe32(ix, left, isVersion3 ? kRefsIxKeyIndexEndV3 : kRefsIxKeyIndexEndV1);
  if (end > left) {
    end = left;
    desc.damaged = true;
  }
  if (keyIndex + kRefsKeyEntryBytes > end) {
    desc.damaged = true;
    return false;
  }
  // The stated count is limited to the entries that fit: 100 stated with room for 60 gives 60 rows
  // and damaged.
  const uint32_t capacity = (end - keyIndex) / kRefsKeyEntryBytes;
  uint32_t count = stated;
  if (capacity < stated) {
    desc.damaged = true;
    count = capacity;
  }
  desc.rowCount = int16_t(std::min<uint32_t>(count, INT16_MAX));
  return true;
}

// desc must come from a successful parse of this same buffer, since its offsets are used
// unchecked. The space returned runs to the key index, not to the row's own end, so the row still
// needs RefsRowValid.
RefsRowRef RefsNodeRowAt(const RefsNodeDesc& desc, const uint8_t* buffer, int32_t index) {
  if (!buffer || index < 0 || index >= desc.rowCount) return {};
  const uint8_t* ix = buffer + desc.indexHeader;
  const uint32_t offset = LoadKeyEntry(ix + desc.keyIndex + kRefsKeyEntryBytes * uint32_t(index));
  if (offset < desc.dataStart || offset + kRefsRowMinBytes > desc.keyIndex) return {};
  return {ix + offset, uint32_t(desc.keyIndex) - offset};
}

bool RefsRowValid(const uint8_t* row, uint32_t space) {
  if (!row || space < kRefsRowMinBytes) return false;
  const uint32_t size = RefsRowSize(row);
  if (size < kRefsRowMinBytes || size > space) return false;
  // Comparing with size - off avoids a sum that could wrap for a huge length. With size 64 and
  // offset 48, a length of 16 fits and 17 does not; an empty field fits at any offset.
  const auto fits = [size](uint32_t off, uint32_t len) { return len == 0 || (off < size && len <= size - off); };
  return fits(LoadLe16At(row, kRefsRowKeyOffset), RefsRowKeyLength(row)) &&
         fits(LoadLe16At(row, kRefsRowValueOffset), RefsRowValueLength(row));
}

// flags is filled even when the answer is false, unless the row is missing or too short. The value
// must start behind the compact fields, or the two would overlap.
bool RefsRowIsCompactExtent(const uint8_t* row, uint32_t space, uint16_t& flags) {
  flags = 0;
  if (!row || space < kRefsCompactMinBytes) return false;
  flags = RefsRowFlags(row);
  return (flags & kRefsRowCompact) != 0 && LoadLe16At(row, kRefsRowValueOffset) >= kRefsCompactMinBytes;
}

uint64_t RefsRowChildLcn(const uint8_t* row) {
  if (!row || RefsRowValueLength(row) < kRefsChildRefMinBytes) return 0;
  return RefsLe64(RefsRowValue(row), kRefsChildRefMinBytes, 0);
}

RefsRowRef RefsPageRow(const RefsPage& page, int32_t index) {
  if (index < 0 || index >= page.desc.rowCount) return {};
  const RefsRowRef r = RefsNodeRowAt(page.desc, page.bytes.data(), index);
  return r && RefsRowValid(r.row, r.space) ? r : RefsRowRef{};
}

// offset counts from the start of the page bytes. Each row is tried in turn and invalid ones are
// skipped, so a damaged row does not hide the others.
RefsRowRef RefsPageRowAtOffset(const RefsPage& page, uint32_t offset, int32_t& index) {
  index = -1;
  for (int32_t i = 0; i < page.desc.rowCount; ++i) {
    const RefsRowRef r = RefsPageRow(page, i);
    if (!r) continue;
    const uint32_t at = uint32_t(r.row - page.bytes.data());
    if (offset >= at && offset - at < RefsRowSize(r.row)) {
      index = i;
      return r;
    }
  }
  return {};
}

RefsRowRef RefsRowAsEmbeddedNode(const RefsPage& page, int32_t index, RefsNodeDesc& desc, FsStatus& status) {
  desc = RefsNodeDesc{};
  // Limits nesting to two levels: a nonzero parentOffset marks a node that already sits inside an
  // embedded node.
  if (page.chain.parentOffset != 0) return {};
  const RefsRowRef r = RefsPageRow(page, index);
  if (!r) return {};
  const uint32_t valueOffset = LoadLe16At(r.row, kRefsRowValueOffset);
  const uint32_t valueLength = RefsRowValueLength(r.row);
  if (uint64_t(valueOffset) + valueLength > RefsRowSize(r.row) || valueLength == 0) return {};
  uint16_t fixed = 0;
  if (!RefsParseNode(r.row + valueOffset, 0, valueLength, fixed, desc, page.version3)) {
    Keep(status, kRefsBadStructure);
    return {};
  }
  if (desc.damaged) Keep(status, kRefsBadStructure);
  // The parse counted from the value; adding its offset makes the header relative to the row
  // start, where the copied bytes of an embedded page begin.
  desc.indexHeader = uint16_t(desc.indexHeader + valueOffset);
  return r;
}

// The result owns a copy of the row. Damage in an accepted node goes into the new page's status,
// while the caller's status changes only when null is returned.
RefsPagePtr RefsPageEmbeddedNode(const RefsPage& page, int32_t index, FsStatus& status) {
  RefsNodeDesc desc;
  FsStatus s = kFsOk;
  const RefsRowRef r = RefsRowAsEmbeddedNode(page, index, desc, s);
  if (!r) {
    // Some refusals leave s at kFsOk, so they are given a status here.
    Keep(status, s == kFsOk ? kRefsBadStructure : s);
    return nullptr;
  }
  RefsPagePtr out(new (std::nothrow) RefsPage);
  if (!out) {
    status = kFsNoMemory;
    return nullptr;
  }
  const uint32_t size = RefsRowSize(r.row);
  out->cluster = page.cluster;
  std::memcpy(out->clusters, page.clusters, sizeof out->clusters);
  out->parentRef = page.parentRef;
  // The chain moves down one level. A row at 0x200 of a top-level page gives 0 and 0x200; a row at
  // 0x80 inside that one gives 0x200 and 0x80.
  out->chain.parentOffset = page.chain.ownOffset;
  out->chain.parentRow = page.chain.ownRow;
  out->chain.ownOffset = uint32_t(r.row - page.bytes.data());
  out->chain.ownRow = index;
  out->capacity = size;
  out->version3 = page.version3;
  out->headerLength = 0;
  out->desc = desc;
  out->status = s;
  out->foundAt = page.foundAt;
  out->bytes.assign(r.row, r.row + size);
  return out;
}

RefsPagePtr RefsPageDuplicate(const RefsPage& page) {
  RefsPagePtr out(new (std::nothrow) RefsPage(page));
  return out;
}

// 0 is also the answer when the high half is in use, so it does not prove a stored id of 0.
uint64_t RefsHeaderTableId(const uint8_t* h, uint32_t size, bool isVersion3) {
  const uint64_t high = RefsLe64(h, size, isVersion3 ? kRefsV3TableHigh : kRefsV1TableHigh);
  return high == 0 ? RefsLe64(h, size, isVersion3 ? kRefsV3TableLow : kRefsV1TableLow) : 0;
}

// False with firstGap 0 means the page is unusable; false with a positive firstGap asks the caller
// for the remaining pieces.
bool RefsPageInit(int32_t level, uint32_t pageSize, uint32_t clusterSize, int32_t& firstGap, RefsPage& page,
                  uint64_t parentRef, uint64_t cluster) {
  firstGap = 0;
  const uint32_t size = uint32_t(std::min<size_t>(page.bytes.size(), pageSize));
  page.version3 = size >= 4 && LoadLe32(page.bytes.data()) == kRefsSigTable;
  page.headerLength = uint16_t(page.version3 ? kRefsV3HeaderBytes : kRefsV1HeaderBytes);
  std::memset(page.clusters, 0, sizeof page.clusters);
  if (page.version3 && size >= kRefsV3HeaderBytes) {
    for (int i = 0; i < kRefsPageClusterSlots; ++i)
      page.clusters[i] = LoadLe64(page.bytes.data() + kRefsV3Clusters + 8 * i);
    for (int i = 1; i < kRefsPageClusterSlots; ++i) {
      if (page.clusters[i] == 0) break;
      // This slot would start at or past the page end. With 16384-byte clusters and pages, slot 1
      // is already one too many and is cleared.
      if (uint64_t(i) * clusterSize >= pageSize) {
        page.clusters[i] = 0;
        Keep(page.status, kRefsBadStructure);
        break;
      }
      if (page.clusters[i] == page.clusters[i - 1] + 1) continue;
      // Clusters 0x54, 0x55, 0x60 give 2: the first two could be read in one go, the data from
      // slot 2 on lies elsewhere.
      firstGap = i;
      break;
    }
  }
  uint16_t fixed = 0;
  if (!RefsParseNode(page.bytes.data(), page.headerLength, size, fixed, page.desc, page.version3)) {
    page.desc.rowCount = 0;
    firstGap = 0;
    Keep(page.status, kRefsBadStructure);
    return false;
  }
  if (page.desc.damaged) Keep(page.status, kRefsBadStructure);
  const bool levelOk = level >= 0 ? page.desc.level == level : level == -2 ? (page.desc.flags & kRefsNodeRoot) != 0 : true;
  if (!levelOk) {
    // Clearing the rows keeps callers that ignore the result from walking a node of the wrong
    // level.
    page.desc.rowCount = 0;
    firstGap = 0;
    Keep(page.status, kRefsBadStructure);
    return false;
  }
  page.cluster = cluster;
  page.parentRef = parentRef;
  page.chain = RefsEmbedChain{};
  page.capacity = TopCapacity(page.desc);
  // A page without rows needs no further pieces, so a gap does not matter for it.
  return firstGap == 0 || page.desc.rowCount == 0;
}

// An embedded node has no page header and therefore no sequence; its headerLength of 0 tells it
// apart.
uint64_t RefsPageSequence(const RefsPage& page) {
  if (page.headerLength == 0) return 0;
  const uint32_t size = uint32_t(page.bytes.size());
  return RefsLe64(page.bytes.data(), size, page.version3 ? kRefsV3Sequence : kRefsV1Sequence);
}

// Offset of the node's row in the top-level page: 0x200 and 0x80 give 0x280, and a top-level page
// gives 0.
uint32_t RefsPageEmbedOffset(const RefsPage& page) { return page.chain.parentOffset + page.chain.ownOffset; }

}  // namespace zova

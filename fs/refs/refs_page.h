#pragma once
// ReFS metadata pages and the nodes in them: parsing a node's root area,
// index header and key index, validated row access, nodes embedded in row
// values, and finishing a page read from the device (cluster list, level).
// Parsers take byte buffers; reading pages from a device is refs_page_read.h.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/refs/refs_format.h"
#include "volume/fs_status.h"

namespace zova {

struct RefsNodeDesc {
  uint16_t indexHeader = 0;  // from the buffer start
  uint32_t schema = 0;
  uint8_t flags = 0;
  uint8_t level = 0;
  uint16_t keyIndex = 0;  // relative to the index header
  int16_t rowCount = 0;
  uint16_t dataStart = 0;  // relative to the index header
  bool damaged = false;
};

// Where an embedded node sits: the containing row's offset in the top-level
// page and its own row offset, with the two row indexes; 0/0 and -1/-1 for
// a top-level page.
struct RefsEmbedChain {
  uint32_t parentOffset = 0;
  uint32_t ownOffset = 0;
  int32_t parentRow = -1;
  int32_t ownRow = -1;
};

struct RefsPage {
  uint64_t cluster = 0;
  uint64_t clusters[kRefsPageClusterSlots] = {};  // version 3 header; zero in version 1
  uint64_t parentRef = 0;
  RefsEmbedChain chain;
  uint32_t capacity = 0;
  bool version3 = false;
  uint16_t headerLength = 0;  // 80, 48, or 0 for an embedded node
  RefsNodeDesc desc;
  FsStatus status = kFsOk;
  // The device position of a page read where the scan found it, away from
  // its cluster's place or not; -1: read at its cluster's place.
  int64_t foundAt = -1;
  std::vector<uint8_t> bytes;
};
using RefsPagePtr = std::unique_ptr<RefsPage>;

// A row and the bytes from it to the key index.
struct RefsRowRef {
  const uint8_t* row = nullptr;
  uint32_t space = 0;
  explicit operator bool() const { return row != nullptr; }
};

// Bounded loads: 0 past the end.
inline uint16_t RefsLe16(const uint8_t* p, uint32_t size, uint32_t off);
inline uint32_t RefsLe32(const uint8_t* p, uint32_t size, uint32_t off);
inline uint64_t RefsLe64(const uint8_t* p, uint32_t size, uint32_t off);

// Root size, 0 when invalid; schema and fixed-area offset 0 unless the
// root carries them.
uint16_t RefsParseNodeRoot(const uint8_t* root, uint32_t available, uint32_t& schema, uint16_t& fixedOffset);
bool RefsParseNode(const uint8_t* buffer, uint32_t headerLength, uint32_t available, uint16_t& fixedOffset,
                   RefsNodeDesc& desc, bool isVersion3);
RefsRowRef RefsNodeRowAt(const RefsNodeDesc& desc, const uint8_t* buffer, int32_t index);
bool RefsRowValid(const uint8_t* row, uint32_t space);
bool RefsRowIsCompactExtent(const uint8_t* row, uint32_t space, uint16_t& flags);

// Row fields; the row must have been validated.
inline uint32_t RefsRowSize(const uint8_t* row);
inline uint16_t RefsRowKeyLength(const uint8_t* row);
inline uint16_t RefsRowFlags(const uint8_t* row);
inline uint32_t RefsRowValueLength(const uint8_t* row);
inline const uint8_t* RefsRowKey(const uint8_t* row);
inline const uint8_t* RefsRowValue(const uint8_t* row);
// First 64 bits of a child reference, 0 for a value under 16 bytes.
uint64_t RefsRowChildLcn(const uint8_t* row);

RefsRowRef RefsPageRow(const RefsPage& page, int32_t index);
RefsRowRef RefsPageRowAtOffset(const RefsPage& page, uint32_t offset, int32_t& index);
RefsRowRef RefsRowAsEmbeddedNode(const RefsPage& page, int32_t index, RefsNodeDesc& desc, FsStatus& status);
RefsPagePtr RefsPageEmbeddedNode(const RefsPage& page, int32_t index, FsStatus& status);
RefsPagePtr RefsPageDuplicate(const RefsPage& page);

// Finishes a page whose bytes were read: version, cluster list, node, level
// (>= 0 exact, -2 a root node, -1 any). False with firstGap > 0 when the
// page's clusters are not contiguous and the rest must be read piecewise.
bool RefsPageInit(int32_t level, uint32_t pageSize, uint32_t clusterSize, int32_t& firstGap, RefsPage& page,
                  uint64_t parentRef, uint64_t cluster);

uint64_t RefsPageSequence(const RefsPage& page);
uint32_t RefsPageEmbedOffset(const RefsPage& page);
// The table id of a page header: the low half when the high half is 0.
uint64_t RefsHeaderTableId(const uint8_t* header, uint32_t size, bool isVersion3);

inline uint16_t RefsLe16(const uint8_t* p, uint32_t size, uint32_t off) {
  return off + 2 <= size ? uint16_t(p[off] | (p[off + 1] << 8)) : 0;
}
inline uint32_t RefsLe32(const uint8_t* p, uint32_t size, uint32_t off) {
  return off + 4 <= size ? uint32_t(RefsLe16(p, size, off)) | (uint32_t(RefsLe16(p, size, off + 2)) << 16) : 0;
}
inline uint64_t RefsLe64(const uint8_t* p, uint32_t size, uint32_t off) {
  return off + 8 <= size ? uint64_t(RefsLe32(p, size, off)) | (uint64_t(RefsLe32(p, size, off + 4)) << 32) : 0;
}
inline uint32_t RefsRowSize(const uint8_t* row) { return RefsLe32(row, kRefsRowMinBytes, kRefsRowSize); }
inline uint16_t RefsRowKeyLength(const uint8_t* row) { return RefsLe16(row, kRefsRowMinBytes, kRefsRowKeyLength); }
inline uint16_t RefsRowFlags(const uint8_t* row) { return RefsLe16(row, kRefsRowMinBytes, kRefsRowFlags); }
inline uint32_t RefsRowValueLength(const uint8_t* row) {
  return RefsLe32(row, kRefsRowMinBytes, kRefsRowValueLength);
}
inline const uint8_t* RefsRowKey(const uint8_t* row) { return row + RefsLe16(row, kRefsRowMinBytes, kRefsRowKeyOffset); }
inline const uint8_t* RefsRowValue(const uint8_t* row) {
  return row + RefsLe16(row, kRefsRowMinBytes, kRefsRowValueOffset);
}

}  // namespace zova

/*
 * Builds byte images from the inside out: RowBytes lays out one row, NodeBytes strings rows behind
 * a root area and an index header, and PageBytes puts the node behind a page header. SparseSource
 * then serves such bytes at chosen positions. The builders do not check what they are given, so a
 * damaged structure is made by passing wrong fields or a raw row.
 */
#pragma once
// Test helpers: ReFS nodes and pages built from the layout tables, and the
// libfsrefs sample dumps.
#include <cstdint>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/refs/refs_format.h"
#include "fs/refs/refs_source.h"

namespace zova::refs_test {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an exception.
inline Bytes Sample(const std::string& name) {
  std::ifstream f(std::string(ZOVA_FIXTURES_DIR) + "/external/libfsrefs/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct TestRow {
  TestRow(Bytes k, Bytes v, uint16_t f = 0) : key(std::move(k)), value(std::move(v)), flags(f) {}
  // A row given whole.
  static TestRow Raw(Bytes bytes) {
    TestRow r({}, {});
    r.raw = std::move(bytes);
    return r;
  }
  Bytes key;
  Bytes value;
  uint16_t flags = 0;
  // When not empty, RowBytes returns these bytes as they are and ignores key, value and flags.
  Bytes raw;
};

inline Bytes Le64Bytes(uint64_t v) {
  Bytes b(8);
  StoreLe64(b.data(), v);
  return b;
}
inline Bytes Le32Bytes(uint32_t v) {
  Bytes b(4);
  StoreLe32(b.data(), v);
  return b;
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Value start and row size are rounded up to multiples of 8. With an 8-byte key and a 5-byte
// value, the value starts at (16 + 8 + 7) / 8 * 8 = 24 and the row takes (24 + 5 + 7) / 8 * 8 = 32
// bytes.
inline Bytes RowBytes(const TestRow& r) {
  if (!r.raw.empty()) return r.raw;
  const uint32_t keyAt = 16;
  const uint32_t valueAt = uint32_t((keyAt + r.key.size() + 7) / 8 * 8);
  const uint32_t size = uint32_t((valueAt + r.value.size() + 7) / 8 * 8);
  Bytes b(size, 0);
  StoreLe32(b.data(), size);
  StoreLe16(b.data() + 4, uint16_t(keyAt));
  StoreLe16(b.data() + 6, uint16_t(r.key.size()));
  StoreLe16(b.data() + 8, r.flags);
  StoreLe16(b.data() + 10, uint16_t(valueAt));
  StoreLe32(b.data() + 12, uint32_t(r.value.size()));
  std::copy(r.key.begin(), r.key.end(), b.begin() + keyAt);
  std::copy(r.value.begin(), r.value.end(), b.begin() + valueAt);
  return b;
}

struct TestNode {
  bool v3 = true;
  uint32_t schema = 0;     // 0: an 8-byte root without schema
  Bytes fixedArea;         // after the 40-byte schema part of the root
  uint8_t level = 0;
  uint8_t flags = kRefsNodeRoot;
  std::vector<TestRow> rows;
  int32_t statedRows = -1;  // header's count; -1 the real one
};

// Root area, index header, rows and key index.
inline Bytes NodeBytes(const TestNode& n) {
  Bytes root;
  // A fixed area of 12 bytes makes the root 40 + 12 = 52 bytes, padded to 56; without a schema
  // fixedArea is ignored.
  if (n.schema != 0) {
    root.assign(kRefsRootSchemaBytes, 0);
    Append(root, n.fixedArea);
    root.resize((root.size() + 7) / 8 * 8, 0);
    StoreLe16(root.data() + kRefsRootFixedOffset, uint16_t(kRefsRootSchemaBytes));
    StoreLe32(root.data() + kRefsRootSchemaCopy, n.schema);
    StoreLe32(root.data() + kRefsRootSchema, n.schema);
  } else {
    root.assign(kRefsRootMinBytes, 0);
  }
  StoreLe32(root.data(), uint32_t(root.size()));
  const uint32_t dataStart = n.v3 ? kRefsDataStartV3 : kRefsDataStartV1;
  Bytes ix(dataStart, 0);
  std::vector<uint32_t> offsets;
  for (const TestRow& r : n.rows) {
    // Offsets count from the index header, not from the root or the page, so the first row's is
    // dataStart.
    offsets.push_back(uint32_t(ix.size()));
    Append(ix, RowBytes(r));
  }
  const uint32_t keyIndex = uint32_t(ix.size());
  for (uint32_t o : offsets) Append(ix, Le32Bytes(o));
  const uint32_t end = uint32_t(ix.size());
  // Filled in last: keyIndex and end are known only now, and an Append above may have moved the
  // buffer.
  StoreLe32(ix.data() + kRefsIxDataStart, dataStart);
  ix[kRefsIxLevel] = n.level;
  ix[kRefsIxFlags] = n.flags;
  StoreLe32(ix.data() + kRefsIxKeyIndex, keyIndex);
  StoreLe32(ix.data() + kRefsIxRowCount, n.statedRows >= 0 ? uint32_t(n.statedRows) : uint32_t(n.rows.size()));
  StoreLe32(ix.data() + (n.v3 ? kRefsIxKeyIndexEndV3 : kRefsIxKeyIndexEndV1), end);
  Append(root, ix);
  return root;
}

struct TestPage {
  TestNode node;
  uint32_t pageSize = 16384;
  // A version 1 page takes only the first of these.
  uint64_t clusters[4] = {};
  uint64_t tableId = 0;
  uint64_t sequence = 1;
  uint32_t volumeSignature = 0;
};

inline Bytes PageBytes(const TestPage& p) {
  Bytes b(p.pageSize, 0);
  const uint32_t hl = p.node.v3 ? kRefsV3HeaderBytes : kRefsV1HeaderBytes;
  if (p.node.v3) {
    StoreLe32(b.data(), kRefsSigTable);
    StoreLe32(b.data() + kRefsV3Format, 2);
    StoreLe32(b.data() + kRefsV3VolumeSig, p.volumeSignature);
    StoreLe64(b.data() + kRefsV3Sequence, p.sequence);
    for (int i = 0; i < 4; ++i) StoreLe64(b.data() + kRefsV3Clusters + 8 * i, p.clusters[i]);
    StoreLe64(b.data() + kRefsV3TableLow, p.tableId);
  } else {
    StoreLe64(b.data() + kRefsV1Cluster, p.clusters[0]);
    StoreLe64(b.data() + kRefsV1Sequence, p.sequence);
    StoreLe64(b.data() + kRefsV1TableLow, p.tableId);
  }
  const Bytes node = NodeBytes(p.node);
  // pageSize must leave room for header and node, as the copy does not grow the page.
  std::copy(node.begin(), node.end(), b.begin() + hl);
  return b;
}

// A child reference of an inner row: the cluster and the 64-bit descriptor.
inline Bytes ChildRef(bool v3, uint64_t cluster) {
  Bytes v(v3 ? 48 : 24, 0);
  StoreLe64(v.data(), cluster);
  const uint32_t at = v3 ? 0x20 : 0x08;
  StoreLe32(v.data() + at, kRefsRefCrc64);
  StoreLe32(v.data() + at + 4, kRefsRefCrc64Bytes);
  return v;
}

inline Bytes Key64(uint64_t v) { return Le64Bytes(v); }
// The id follows eight zero bytes, the form RefsKeyCompare expects for an ObjectId search.
inline Bytes ObjectKey(uint64_t id) {
  Bytes k(16, 0);
  StoreLe64(k.data() + 8, id);
  return k;
}

// A device of pieces at byte positions, zeros elsewhere; counts its reads.
class SparseSource : public RefsByteSource {
 public:
  void Put(int64_t at, const Bytes& b) { pieces_[at] = b; }
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    ++reads;
    lastCount = count;
    // Zeroed before the position check, so a failed read gives zeros too, as RefsByteSource asks.
    std::fill(buffer, buffer + count, 0);
    if (position < 0) return kFsIoError;
    for (const auto& [at, b] : pieces_) {
      // A 100-byte piece at 4096, read from 4090 for 20 bytes: from is 4096 and to is 4110, so 14
      // bytes land at buffer + 6.
      const int64_t from = std::max(at, position);
      const int64_t to = std::min<int64_t>(at + int64_t(b.size()), position + count);
      if (from < to) std::copy(b.begin() + (from - at), b.begin() + (to - at), buffer + (from - position));
    }
    return kFsOk;
  }
  int reads = 0;
  uint32_t lastCount = 0;

 private:
  std::map<int64_t, Bytes> pieces_;
};

}  // namespace zova::refs_test

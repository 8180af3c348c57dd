#pragma once
// Test support: the B-tree nodes of an APFS image as the APFS scanner lists
// them (every checksum-valid root or node block, with what its header and
// first key say), offered to the volume as a device scan's APFS module, and
// a device scan that holds that module.
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/endian.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/apfs/apfs_volume.h"
#include "volume/scan_results_test_support.h"

namespace zova::apfs_test {

class ImageNodes : public ScanModule {
 public:
  // Blocks of blockSize from the image's first byte.
  explicit ImageNodes(std::span<const uint8_t> image, uint32_t blockSize = kApfsMinBlockSize) {
    for (size_t at = 0; at + blockSize <= image.size(); at += blockSize) {
      const uint8_t* b = image.data() + at;
      const uint32_t type = LoadLe32(b + kApfsObjType);
      const uint32_t object = type & kApfsTypeMask;
      if ((object != kApfsTypeBtreeRoot && object != kApfsTypeBtreeNode) || !ApfsVerifyChecksum(b, blockSize))
        continue;
      Node n;
      n.v[kApfsFoundNodePosition - kApfsFoundNodeFirst] = int64_t(at);
      n.v[kApfsFoundNodeOid - kApfsFoundNodeFirst] = int64_t(LoadLe64(b + kApfsObjOid));
      n.v[kApfsFoundNodeXid - kApfsFoundNodeFirst] = int64_t(LoadLe64(b + kApfsObjXid));
      const uint16_t flags = LoadLe16(b + kApfsNodeFlags);
      n.v[kApfsFoundNodeLevel - kApfsFoundNodeFirst] = LoadLe16(b + kApfsNodeLevel);
      n.v[kApfsFoundNodeTypeWord - kApfsFoundNodeFirst] =
          int64_t(object | ((flags & kApfsNodeLeaf) ? kApfsFoundLeaf : 0) |
                  ((type & kApfsStoragePhysical) ? kApfsFoundPhysical : 0));
      n.v[kApfsFoundNodeSubtype - kApfsFoundNodeFirst] = LoadLe32(b + kApfsObjSubtype);
      n.v[kApfsFoundNodeBlockShift - kApfsFoundNodeFirst] = std::countr_zero(blockSize);
      nodes.push_back(n);
    }
  }
  int32_t Kind() const override { return kApfsScanKind; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  int64_t ItemField(int32_t item, int32_t field) const override {
    if (field == kApfsFoundNodeCount) return int64_t(nodes.size());
    if (field < kApfsFoundNodeFirst || field > kApfsFoundNodeLast || item < 0 || size_t(item) >= nodes.size())
      return 0;
    return nodes[size_t(item)].v[field - kApfsFoundNodeFirst];
  }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}

  struct Node {
    int64_t v[kApfsFoundNodeLast - kApfsFoundNodeFirst + 1] = {};
  };
  std::vector<Node> nodes;
};

class ScanWithApfs : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kApfsScanKind ? module : nullptr;
  }
  ScanModule* module = nullptr;
};

}  // namespace zova::apfs_test

/*
 * Stands in for the scanner in tests by answering field requests from two public vectors that the
 * test fills. Nodes and groups are addressed by their index in those vectors, and the rest of the
 * scanner interface gives fixed, empty answers.
 */
#pragma once
// Test support: the Btrfs scanner as the volume sees it, its groups and
// found nodes given directly and answered field by field.
#include <cstdint>
#include <memory>
#include <vector>

#include "fs/btrfs/btrfs_found.h"
#include "fs/btrfs/btrfs_found_fields.h"
#include "volume/scan_results.h"

namespace zova::test {

class FoundNodesScan : public ScanModule {
 public:
  struct Group {
    int64_t fsid[2], chunk[2];
  };
  std::vector<Group> groups;
  std::vector<BtrfsFoundNode> nodes;

  int32_t Kind() const override { return 9; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}
  int64_t ItemField(int32_t item, int32_t field) const override {
    // Counts are answered before an item is looked up, because they may be asked with any item,
    // even when the vectors are empty and at() would throw.
    if (field == kBtrfsFoundGroupCount) return int64_t(groups.size());
    if (field == kBtrfsFoundNodeCount) return int64_t(nodes.size());
    if (field >= kBtrfsFoundGroupFirst) {
      const Group& g = groups.at(size_t(item));
      const int32_t f = field - kBtrfsFoundGroupFirst;
      // The four group fields follow each other: offsets 0 and 1 are the words of fsid, 2 and 3
      // those of chunk. Field 403 has offset 3 and gives chunk[1].
      return f < 2 ? g.fsid[f] : g.chunk[f - 2];
    }
    const BtrfsFoundNode& n = nodes.at(size_t(item));
    switch (field) {
      case kBtrfsFoundNodePosition: return n.position;
      case kBtrfsFoundNodeLogical: return int64_t(n.logical);
      case kBtrfsFoundNodeGeneration: return int64_t(n.generation);
      case kBtrfsFoundNodeTree: return int64_t(n.owner);
      case kBtrfsFoundNodeLevel: return n.level;
      case kBtrfsFoundNodeGroup: return n.group;
      case kBtrfsFoundNodeKeyObjectId: return int64_t(n.firstKey.objectid);
      case kBtrfsFoundNodeKeyType: return n.firstKey.type;
      case kBtrfsFoundNodeKeyOffset: return int64_t(n.firstKey.offset);
      // Fields the test nodes do not supply, such as the size shift, read as 0.
      default: return 0;
    }
  }
};

}  // namespace zova::test

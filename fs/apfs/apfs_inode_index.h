#pragma once
// Where the records of each object id lie in one tree group: every leaf the
// assembly walks notes the ids it holds records of, so that a file whose
// inode, attributes or extents lie in other leaves than its name (or in
// found leaves no live tree reaches) can be read back from that group. The
// records of an id come from its leaves newest first, as of the
// transaction the caller names; a record met twice keeps its newest copy.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_reader.h"

namespace zova {

// A leaf that holds records of an id.
struct ApfsLeafPlace {
  int64_t position = 0;
  uint32_t size = 0;
  uint64_t oid = 0;  // the node's own (virtual) object id
  uint64_t xid = 0;
};

class ApfsInodeIndex {
 public:
  ApfsInodeIndex(ApfsDeviceRead read, const ApfsGeometry& g) : read_(std::move(read)), g_(g) {}

  // Notes every object id the leaf holds records of.
  void NoteLeaf(const ApfsNode& leaf);
  void Note(uint64_t id, const ApfsLeafPlace& place);
  size_t Count() const { return entries_.size(); }
  // The records of id in key order: from the leaves of transactions up to
  // asOf first (newest first), then the newer ones; the status of the first
  // leaf that could not be read soundly.
  FsStatus Records(uint64_t id, uint64_t asOf, std::vector<ApfsRecord>& out);

 private:
  struct Entry {
    uint64_t id = 0;
    ApfsLeafPlace place;
  };
  void Seal();
  ApfsNodePtr Leaf(const ApfsLeafPlace& place, FsStatus& status);

  ApfsDeviceRead read_;
  ApfsGeometry g_;
  std::vector<Entry> entries_;
  size_t sorted_ = 0;  // entries below this are in id order
  std::map<int64_t, ApfsNodePtr> cache_;
};

// The source of a group's records for a file named as of transaction asOf.
ApfsRecordSource ApfsGroupRecordSource(std::shared_ptr<ApfsInodeIndex> index, uint64_t asOf);

}  // namespace zova

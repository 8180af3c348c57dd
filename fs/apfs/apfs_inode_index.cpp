/*
 * Gathers pairs of object id and leaf place, and later reads those leaves again to copy out the
 * records of one id. Noting only appends; a lookup first sorts whatever was added since the last
 * one, so notes and lookups may alternate. Read leaves stay in a small cache keyed by position.
 */
#include "fs/apfs/apfs_inode_index.h"

#include <algorithm>
#include <set>

namespace zova {
namespace {

// Leaves kept read: a listing reads the few leaves of one folder in turn.
constexpr size_t kCachedLeaves = 64;

}  // namespace

void ApfsInodeIndex::Note(uint64_t id, const ApfsLeafPlace& place) { entries_.push_back(Entry{id, place}); }

// Comparing with the previous id is enough where a leaf keeps an id's records together: ids 5, 5,
// 7 give two notes.
void ApfsInodeIndex::NoteLeaf(const ApfsNode& leaf) {
  const ApfsLeafPlace place{leaf.position, uint32_t(leaf.bytes.size()), leaf.header.oid, leaf.header.xid};
  uint64_t last = 0;
  // Lets id 0 be noted too, though last starts at 0.
  bool any = false;
  for (uint32_t i = 0; i < leaf.count; ++i) {
    const std::optional<ApfsEntry> e = leaf.Entry(i);
    if (!e || e->key.size() < 8) continue;
    const uint64_t id = ApfsKeyOid(e->key);
    if (any && id == last) continue;
    Note(id, place);
    last = id;
    any = true;
  }
}

void ApfsInodeIndex::Seal() {
  // Notes only lengthen the list, so equal sizes mean nothing was added.
  if (sorted_ == entries_.size()) return;
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
  entries_.erase(std::unique(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) {
                               return a.id == b.id && a.place.position == b.place.position;
                             }),
                 entries_.end());
  sorted_ = entries_.size();
}

ApfsNodePtr ApfsInodeIndex::Leaf(const ApfsLeafPlace& place, FsStatus& status) {
  if (const auto it = cache_.find(place.position); it != cache_.end()) return it->second;
  if (cache_.size() >= kCachedLeaves) cache_.clear();
  ApfsNodePtr node = ApfsReadNodeAt(read_, g_, place.position, 0, place.size,
                                    ApfsExpect{0, kApfsSubtypeFsTree, place.xid, place.oid}, status);
  if (node && !node->Leaf()) node.reset();
  // A null node is kept as well, so a leaf that failed is not read again; an aborted read is left
  // out so that it can be retried.
  if (status != kFsAborted) cache_[place.position] = node;
  return node;
}

FsStatus ApfsInodeIndex::Records(uint64_t id, uint64_t asOf, std::vector<ApfsRecord>& out) {
  out.clear();
  Seal();
  const auto first = std::lower_bound(entries_.begin(), entries_.end(), id,
                                      [](const Entry& e, uint64_t v) { return e.id < v; });
  std::vector<ApfsLeafPlace> places;
  for (auto it = first; it != entries_.end() && it->id == id; ++it) places.push_back(it->place);
  // As of the naming transaction: those leaves newest first, later ones after.
  std::stable_sort(places.begin(), places.end(), [asOf](const ApfsLeafPlace& a, const ApfsLeafPlace& b) {
    // With asOf 10, leaves of transactions 8, 12, 10 and 15 are taken as 10, 8, 12, 15.
    const bool aBefore = a.xid <= asOf, bBefore = b.xid <= asOf;
    if (aBefore != bBefore) return aBefore;
    return aBefore ? a.xid > b.xid : a.xid < b.xid;
  });
  FsStatus status = kFsOk;
  std::set<std::vector<uint8_t>> keys;
  for (const ApfsLeafPlace& place : places) {
    FsStatus s = kFsOk;
    const ApfsNodePtr leaf = Leaf(place, s);
    // out may already hold records of earlier leaves here.
    if (s == kFsAborted) return kFsAborted;
    if (s != kFsOk && status == kFsOk) status = s;
    if (!leaf) continue;
    const uint64_t block = place.position > g_.start ? uint64_t(place.position - g_.start) / g_.blockSize : 0;
    for (uint32_t i = 0; i < leaf->count; ++i) {
      const std::optional<ApfsEntry> e = leaf->Entry(i);
      if (!e || ApfsKeyOid(e->key) != id) continue;
      std::vector<uint8_t> key(e->key.begin(), e->key.end());
      // The first copy of a key wins, which the order of places makes the newest one up to asOf,
      // or else the oldest later one.
      if (!keys.insert(key).second) continue;
      out.push_back(ApfsRecord{std::move(key), {e->value.begin(), e->value.end()}, block, i});
    }
  }
  // Key order as the tree keeps it: by record type (the inode first); a
  // type's records keep their leaves' order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ApfsRecord& a, const ApfsRecord& b) { return ApfsKeyType(a.key) < ApfsKeyType(b.key); });
  return status;
}

ApfsRecordSource ApfsGroupRecordSource(std::shared_ptr<ApfsInodeIndex> index, uint64_t asOf) {
  if (!index) return {};
  // The source shares ownership of the index, so the index lives as long as any copy of the
  // source.
  return [index = std::move(index), asOf](uint64_t id, std::vector<ApfsRecord>& out) {
    return index->Records(id, asOf, out);
  };
}

}  // namespace zova

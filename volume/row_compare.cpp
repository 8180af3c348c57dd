#include "volume/row_compare.h"

#include "base/codepage_case.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "volume/vfs_content.h"
#include "volume/volume_settings.h"

namespace zova {

namespace {

const RawTypeRecords* g_rawTypes = nullptr;

constexpr int32_t kLiveNodeGroup = 2;
constexpr int32_t kLinkedEntryGroup = 2;
constexpr int32_t kEntryGroup = 4;

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool RemovedLast() { return VolSettings().removedItemsLast; }

// An entry of a raw-results folder: a file found by the raw search.
bool IsRawFound(const VfsTree& volume, VfsItemId id) {
  return !VfsItemIsNode(id) && volume.InRange(id.node) && volume.Node(id.node).key1 == kVfsKindRawType;
}

int64_t RawFoundPosition(const VfsTree& volume, VfsItemId id) {
  constexpr int64_t kUnknown = -1;
  if (!VfsEntryInRange(volume, id.node, id.entry)) return kUnknown;
  int32_t type = volume.Node(id.node).key2;
  int32_t index = volume.Row(id.node).entries.At(id.entry).value;
  const int32_t count = g_rawTypes->FoundCount(volume.device, type);
  if (index < 0) return kUnknown;
  if (index >= count) {
    type = g_rawTypes->ChainedType(volume.device, type);
    index -= count;
    if (type < 0 || index >= g_rawTypes->FoundCount(volume.device, type)) return kUnknown;
  }
  return g_rawTypes->FoundPosition(volume.device, type, index);
}

int CompareNames(const char16_t* a, int32_t la, const char16_t* b, int32_t lb) {
  if (VolSettings().panelSortFlags & kPanelSortFlagsMask) return WideCompareNatural(a, la, b, lb);
  return WideCompareCollate(a, b, la, lb);
}

int32_t BaseLength(const VfsEntryRecord& r, int32_t length) {
  if (r.attributes & kVfsAttrFolder) return length;
  for (int32_t i = length - 1; i > 0; --i)
    if (r.name[i] == u'.') return i;
  return length;
}

// Base names first, then the extensions; a name without one comes first.
int CompareRowNames(const VfsEntryRecord& a, const VfsEntryRecord& b) {
  const int32_t la = WStrLenMax(a.name, kVfsEntryNameMax);
  const int32_t lb = WStrLenMax(b.name, kVfsEntryNameMax);
  const int32_t ba = BaseLength(a, la);
  const int32_t bb = BaseLength(b, lb);
  if (const int r = CompareNames(a.name, ba, b.name, bb)) return r;
  if (ba == la || bb == lb) return Order(ba == la ? 0 : 1, bb == lb ? 0 : 1);
  return CompareNames(a.name + ba, la - ba, b.name + bb, lb - bb);
}

// The sort column's order; rawDecided is set when the raw-search rule
// settled the rows (its answer is not reversed).
int CompareColumn(const VfsTree& volume, const VfsEntryRecord& a, const VfsEntryRecord& b, int32_t column,
                  bool* rawDecided) {
  if (column == kRowColumnSize) return Order(a.size, b.size);
  if (g_rawTypes && g_rawTypes->HasScanState(volume.device)) {
    const bool rawA = IsRawFound(volume, a.id);
    const bool rawB = IsRawFound(volume, b.id);
    if (rawA != rawB) {
      *rawDecided = true;
      return rawA ? 1 : -1;
    }
    if (rawA) {
      return column == kRowColumnPosition ? Order(RawFoundPosition(volume, a.id), RawFoundPosition(volume, b.id))
                                          : 0;
    }
  }
  if (column == kRowColumnModified) {
    if (const int r = Order(a.modified, b.modified)) return r;
    return (VfsItemIsNode(a.id) && VfsItemIsNode(b.id)) ? Order(a.lastDate, b.lastDate) : 0;
  }
  return column == kRowColumnPosition ? Order(a.position, b.position) : 0;
}

}  // namespace

void SetRawTypeRecords(const RawTypeRecords* records) { g_rawTypes = records; }

int32_t VfsRowGroup(const VfsTree& volume, VfsItemId id) {
  if (VfsItemIsNode(id)) {
    if (id.node >= 0 && id.node <= kVfsRootNode) return id.node - kVfsRootNode;
    return (RemovedLast() && VfsNodeIsRemoved(volume, id.node)) ? kLiveNodeGroup + 1 : kLiveNodeGroup;
  }
  if (!VfsEntryInRange(volume, id.node, id.entry)) return kEntryGroup;
  const uint32_t word = volume.Row(id.node).entries.At(id.entry).word;
  const int32_t group = (word & kVfsEntryLinked) ? kLinkedEntryGroup : kEntryGroup;
  return group + ((RemovedLast() && (word & kVfsEntryRemoved)) ? 1 : 0);
}

int VfsRowGroupCompare(const VfsTree& volume, VfsItemId a, VfsItemId b) {
  return Order(VfsRowGroup(volume, a), VfsRowGroup(volume, b));
}

int VfsTree::CompareRows(const VfsEntryRecord& a, const VfsEntryRecord& b, int32_t column, bool descending) {
  if (const int r = VfsRowGroupCompare(*this, a.id, b.id)) return r;
  if (const int r = Order(a.firstWord, b.firstWord)) return r;
  bool rawDecided = false;
  if (const int r = CompareColumn(*this, a, b, column, &rawDecided)) return (descending && !rawDecided) ? -r : r;
  if (const int r = CompareRowNames(a, b)) {
    const bool nameColumn = column == kRowColumnName || column == kRowColumnNameAlt;
    return (descending && nameColumn) ? -r : r;
  }
  if (const int r = Order(a.secondWord, b.secondWord)) return r;
  if (const int r = Order(VfsItemIsNode(a.id) ? 0 : 1, VfsItemIsNode(b.id) ? 0 : 1)) return r;
  if (const int r = Order(a.id.node, b.id.node)) return r;
  return Order(a.id.entry, b.id.entry);
}

}  // namespace zova

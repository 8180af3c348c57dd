#include "volume/row_compare.h"

#include "base/codepage_case.h"
#include "base/msgtext.h"
#include "base/strings.h"
#include "volume/row_fields.h"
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

int32_t BaseLength(const char16_t* name, int32_t length, bool folder) {
  if (folder) return length;
  for (int32_t i = length - 1; i > 0; --i)
    if (name[i] == u'.') return i;
  return length;
}

// Base names first, then the extensions; a name without one comes first.
int CompareRowNames(const RowFields& a, const RowFields& b) {
  if (const int r = CompareNames(a.name, a.base, b.name, b.base)) return r;
  if (a.base == a.length || b.base == b.length) return Order(a.base == a.length ? 0 : 1, b.base == b.length ? 0 : 1);
  return CompareNames(a.name + a.base, a.length - a.base, b.name + b.base, b.length - b.base);
}

// The sort column's order; rawDecided is set when the raw-search rule
// settled the rows (its answer is not reversed).
int CompareColumn(const RowFields& a, const RowFields& b, RowColumnKind kind, bool* rawDecided) {
  if (kind == RowColumnKind::Size) return Order(a.value, b.value);
  if (a.raw != b.raw) {
    *rawDecided = true;
    return a.raw ? 1 : -1;
  }
  if (a.raw) return kind == RowColumnKind::Position ? Order(a.value, b.value) : 0;
  if (kind == RowColumnKind::Modified) {
    if (const int r = Order(a.value, b.value)) return r;
    return (VfsItemIsNode(a.id) && VfsItemIsNode(b.id)) ? Order(a.date, b.date) : 0;
  }
  return kind == RowColumnKind::Position ? Order(a.value, b.value) : 0;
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

RowColumnKind RowColumnKindOf(int32_t column) {
  switch (column) {
    case kRowColumnSize: return RowColumnKind::Size;
    case kRowColumnModified: return RowColumnKind::Modified;
    case kRowColumnPosition: return RowColumnKind::Position;
    default: return RowColumnKind::Name;
  }
}

bool RowColumnReversesNames(int32_t column) { return column == kRowColumnName || column == kRowColumnNameAlt; }

RowFields RowFieldsOf(const VfsTree& volume, const VfsEntryRecord& r, int32_t column) {
  RowFields f;
  f.id = r.id;
  f.group = VfsRowGroup(volume, r.id);
  f.firstWord = r.firstWord;
  f.secondWord = r.secondWord;
  const RowColumnKind kind = RowColumnKindOf(column);
  f.raw = kind != RowColumnKind::Size && g_rawTypes && g_rawTypes->HasScanState(volume.device) &&
          IsRawFound(volume, r.id);
  if (kind == RowColumnKind::Size) f.value = r.size;
  if (kind == RowColumnKind::Modified) {
    f.value = r.modified;
    f.date = r.lastDate;
  }
  if (kind == RowColumnKind::Position) f.value = f.raw ? RawFoundPosition(volume, r.id) : r.position;
  f.name = r.name;
  f.length = WStrLenMax(r.name, kVfsEntryNameMax);
  f.base = BaseLength(r.name, f.length, r.attributes & kVfsAttrFolder);
  return f;
}

int RowFieldsCompare(const RowFields& a, const RowFields& b, int32_t column, bool descending) {
  if (const int r = Order(a.group, b.group)) return r;
  if (const int r = Order(a.firstWord, b.firstWord)) return r;
  bool rawDecided = false;
  if (const int r = CompareColumn(a, b, RowColumnKindOf(column), &rawDecided))
    return (descending && !rawDecided) ? -r : r;
  if (const int r = CompareRowNames(a, b)) return (descending && RowColumnReversesNames(column)) ? -r : r;
  if (const int r = Order(a.secondWord, b.secondWord)) return r;
  if (const int r = Order(VfsItemIsNode(a.id) ? 0 : 1, VfsItemIsNode(b.id) ? 0 : 1)) return r;
  if (const int r = Order(a.id.node, b.id.node)) return r;
  return Order(a.id.entry, b.id.entry);
}

int VfsTree::CompareRows(const VfsEntryRecord& a, const VfsEntryRecord& b, int32_t column, bool descending) {
  return RowFieldsCompare(RowFieldsOf(*this, a, column), RowFieldsOf(*this, b, column), column, descending);
}

}  // namespace zova

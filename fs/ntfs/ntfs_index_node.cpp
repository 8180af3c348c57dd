#include "fs/ntfs/ntfs_index_node.h"

#include "base/codepage_case.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"

namespace zova {
namespace {

constexpr size_t kMinRootBytes = 32;
constexpr size_t kMinBlockBytes = 40;
constexpr uint32_t kNoParent = 0xFFFFFFFF;

// The used length of a node's entries, from the index header; 0 when the
// header does not fit the node.
struct NodeArea {
  size_t header = 0;  // where the index header starts
  uint32_t first = 0;
  uint32_t length = 0;
  bool subNodes = false;
};

bool RootArea(std::span<const uint8_t> node, NodeArea& area) {
  if (node.size() < kMinRootBytes) return false;
  const uint8_t* h = node.data() + kNtfsRootHeader;
  const size_t room = node.size() - kNtfsRootHeader;
  const uint32_t length = LoadLe16(h + kNtfsIndexLengthAt);
  const uint32_t allocated = LoadLe16(h + kNtfsIndexAllocatedAt);
  area.header = kNtfsRootHeader;
  if (length == room || (allocated == length && length <= room))
    area.length = length;
  else if (allocated == room)
    area.length = uint32_t(room);
  else
    return false;
  area.first = LoadLe16(h + kNtfsIndexFirstEntryAt);
  area.subNodes = h[kNtfsIndexFlagsAt] & kNtfsIndexHasSubNodes;
  return area.first < area.length;
}

bool BlockArea(std::span<const uint8_t> node, NodeArea& area) {
  if (node.size() < kMinBlockBytes || NtfsRecordSignature(node) != kNtfsSigIndx) return false;
  const uint8_t* h = node.data() + kNtfsIndxHeader;
  const size_t room = node.size() - kNtfsIndxHeader;
  if (LoadLe16(h + kNtfsIndexAllocatedAt) != room) return false;
  area.header = kNtfsIndxHeader;
  area.length = LoadLe16(h + kNtfsIndexLengthAt);
  area.first = LoadLe16(h + kNtfsIndexFirstEntryAt);
  area.subNodes = h[kNtfsIndexFlagsAt] & kNtfsIndexHasSubNodes;
  return area.length <= room && area.first < area.length;
}

}  // namespace

std::optional<std::u16string> NtfsIndexEntryName(std::span<const uint8_t> entry) {
  if (entry.size() < kNtfsEntryKeyAt + kNtfsFileNameTextAt) return std::nullopt;
  const uint16_t keyLength = LoadLe16(entry.data() + kNtfsEntryKeyLengthAt);
  if (keyLength < kNtfsFileNameTextAt || keyLength > entry.size() - kNtfsEntryKeyAt) return std::nullopt;
  const uint8_t* key = entry.data() + kNtfsEntryKeyAt;
  const uint8_t units = key[kNtfsFileNameLengthAt];
  if (kNtfsFileNameTextAt + 2u * units > keyLength) return std::nullopt;
  std::u16string name(units, u'\0');
  for (size_t i = 0; i < units; ++i) name[i] = char16_t(LoadLe16(key + kNtfsFileNameTextAt + 2 * i));
  return name;
}

bool NtfsIndexNodeCheck(std::span<const uint8_t> node, int64_t vcn, uint32_t& parent) {
  NodeArea area;
  if (!(vcn < 0 ? RootArea(node, area) : BlockArea(node, area))) return false;
  const std::span<const uint8_t> entries = node.subspan(area.header, area.length);
  for (size_t at = area.first;;) {
    const size_t left = entries.size() - at;
    if (left < kNtfsEntryMinBytes) return false;
    const std::span<const uint8_t> e = entries.subspan(at);
    const uint16_t length = NtfsIndexEntryLength(e);
    if (length % 8 != 0 || length < kNtfsEntryMinBytes || length > left) return false;
    if (NtfsIndexEntryHasChild(e) != area.subNodes) return false;
    if (!NtfsIndexEntryNotLast(e)) return at + length == entries.size();
    if (length < kNtfsEntryMinKeyed) return false;
    const uint32_t entryParent = LoadLe32(e.data() + kNtfsEntryKeyAt + kNtfsFileNameParentAt);
    if (parent == kNoParent)
      parent = entryParent;
    else if (entryParent != parent)
      return false;
    at += length;
  }
}

int NtfsNameCompareUpcase(std::span<const char16_t> upcase, std::u16string_view a, std::u16string_view b) {
  // A table limited to 0 units maps every unit to itself.
  static constexpr char16_t kNoTable[1] = {0};
  const char16_t* table = upcase.empty() ? kNoTable : upcase.data();
  return WideCompareTable(a.data(), b.data(), int(a.size()), uint32_t(upcase.size()), table, int(b.size()));
}

}  // namespace zova

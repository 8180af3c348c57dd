#include "volume/raw_folder.h"

#include <string>
#include <vector>

#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_name_store.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

constexpr size_t kNameMax = 63;
constexpr int32_t kRawSpecialGroup = 116;

// A category's name as a folder name: no full stops, slashes, colons or
// backslashes.
std::u16string FolderName(std::u16string name) {
  if (name.size() > kNameMax) name.resize(kNameMax);
  for (char16_t& c : name)
    if (c == u'.' || c == u'/' || c == u':' || c == u'\\') c = u'_';
  return name;
}

int32_t TypeNode(VfsTree& volume, int32_t type, const std::u16string& text, int32_t parent) {
  for (int32_t n : VfsListNodesByKey(volume, volume.MainKeyIndex(), kVfsKindRawType, type, -1, 0))
    return n;
  VfsName name;
  name.chars = text.c_str();
  name.length = uint8_t(std::min(text.size(), kNameMax));
  const int32_t node = VfsAddNodeSimple(volume, kVfsKindRawType, type, kVfsVirtual, &name);
  if (node >= 0) VfsAttachChild(volume, parent, node);
  return node;
}

uint32_t ClassOf(int32_t status) {
  if (status > 0) return 2;
  if (status == -1) return 3;
  if (status == -2) return 4;
  return 1;
}

}  // namespace

int64_t VolumeBuildRawFolder(VfsTree& volume) {
  const DeviceScanResults& scan = ScanResults();
  if (!volume.device || !scan.HasScanState(volume.device) || !volume.InRange(kVfsRawNode)) return 0;
  const VfsChildArray& built = volume.Row(kVfsRawNode).children;
  for (int32_t i = 0; i < built.Count(); ++i)
    if (built.At(i) != kVfsRawSubNode && volume.Node(built.At(i)).key1 == kVfsKindRawType) return 0;
  const std::vector<RawOrderRow> rows = scan.RawDisplayOrder(volume.device);
  int64_t listed = 0;
  int32_t category = kVfsRawNode;
  std::u16string categoryName;
  int32_t categoryType = 0;
  bool special = false;
  for (const RawOrderRow& row : rows) {
    if (row.group) {
      // "Spec." holds the entries that are not files (markers, zero runs).
      special = row.type == kRawSpecialGroup;
      category = -1;
      categoryName = FolderName(row.name);
      categoryType = row.type;
      continue;
    }
    if (special) continue;
    if (scan.FoundCount(volume.device, row.type) <= 0) continue;
    const std::vector<RawListedEntry> files = scan.RawListedFiles(volume.device, row.type, 0);
    if (files.empty()) continue;
    // A category gets its folder with its first type that lists files.
    if (category < 0) category = TypeNode(volume, categoryType, categoryName, kVfsRawNode);
    if (category < 0) category = kVfsRawNode;
    const int32_t node = TypeNode(volume, row.type, row.name, category);
    if (node < 0 || volume.Row(node).entries.Count() > 0) continue;
    for (const RawListedEntry& f : files) {
      const uint32_t word = f.end.size > 0 ? 0 : kRawEntryNoEnd;
      VfsEntryListAdd(volume, node, word, f.index, VfsNameRef(ClassOf(f.end.end) << kRawClassShift),
                      VfsEntryCaption(), nullptr);
      ++listed;
    }
  }
  return listed;
}

}  // namespace zova

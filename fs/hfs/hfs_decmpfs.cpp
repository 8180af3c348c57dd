/*
 * Finds a file's compression attribute in the attributes B-tree and expands the data it describes
 * into the file's handle. HfsExpandCompressed gets the parsed header and the raw attribute through
 * HfsCompressionOf, which relies on HfsFindAttribute for the walk from the root to the leaf. The
 * header's type then decides whether the compressed bytes come from the attribute itself or from
 * the resource fork. The handle's data status carries the outcome of the expansion.
 */
#include "fs/hfs/hfs_decmpfs.h"

#include <algorithm>
#include <new>

#include "device/device.h"

namespace zova {
namespace {

constexpr char16_t kDecmpfsName[] = u"com.apple.decmpfs";
constexpr uint32_t kTypeZlibInline = kDecmpfsZlibInline;
constexpr uint32_t kTypeZlibResource = kDecmpfsZlibResource;
constexpr uint32_t kInlineData = 0x10;       // attribute record type
// The key offsets count from the key's length field, the two inline offsets from the end of the
// key.
constexpr size_t kAttrKeyFileId = 4;
constexpr size_t kAttrKeyNameLength = 12;
constexpr size_t kAttrKeyName = 14;
constexpr size_t kAttrInlineSize = 12;
constexpr size_t kAttrInlineData = 16;

// Attribute key order: file id, then name (binary).
int CompareKey(const uint8_t* key, size_t room, uint32_t cnid, std::u16string_view name) {
  // Needs a room of at least 14 bytes, which KeyFits ensures; less would wrap the subtraction
  // below. The result is negative when the stored key sorts first: "ab" against "abc" matches for
  // two units and gives -1.
  const uint32_t id = LoadBe32(key + kAttrKeyFileId);
  if (id != cnid) return id < cnid ? -1 : 1;
  const uint32_t n = std::min<uint32_t>(LoadBe16(key + kAttrKeyNameLength), uint32_t((room - kAttrKeyName) / 2));
  for (uint32_t i = 0; i < n && i < name.size(); ++i) {
    const char16_t c = char16_t(LoadBe16(key + kAttrKeyName + 2 * i));
    if (c != name[i]) return c < name[i] ? -1 : 1;
  }
  return n == name.size() ? 0 : n < name.size() ? -1 : 1;
}

bool KeyFits(const uint8_t* node, uint32_t nodeSize, uint32_t index, uint32_t& offset, uint32_t& keyEnd) {
  // Offset entries run backwards from the node's end: with 8192 bytes, record 0 has its entry at
  // 8190 and record 1 at 8188. A key must end at or before its own entry.
  const uint32_t entry = nodeSize - 2 * (index + 1);
  offset = LoadBe16(node + nodeSize - 2 * (index + 1));
  if (offset < kHfsFirstRecordOffset || offset + kAttrKeyName > entry) return false;
  keyEnd = offset + 2 + LoadBe16(node + offset);
  return keyEnd <= entry && keyEnd >= offset + kAttrKeyName;
}

}  // namespace

bool HfsFindAttribute(HfsReader& reader, uint32_t cnid, std::u16string_view name, std::vector<uint8_t>& value,
                      FsStatus& status) {
  value.clear();
  HfsFileHandle& tree = reader.attributesHandle();
  const uint32_t nodeSize = tree.unitSize;
  const HfsBtreeHeader& header = reader.attributesHeader();
  if (nodeSize == 0 || header.root == 0) return false;
  std::vector<uint8_t> node(nodeSize, 0);
  uint32_t number = header.root;
  // Down the index nodes to the leaf that may hold the key, then along the
  // leaves; every node is visited at most once.
  for (uint32_t visited = 0; visited <= header.totalNodes; ++visited) {
    const FsStatus s = reader.ReadNode(tree, number, node, ReadOptions{});
    if (s != kFsOk) {
      // An error the caller already holds is kept.
      if (status == kFsOk) status = s;
      return false;
    }
    const uint8_t* b = node.data();
    const int8_t kind = int8_t(b[kHfsNdKind]);
    // Clamped so that the offset table of a damaged node cannot reach back into the descriptor.
    const uint32_t count = std::min<uint32_t>(LoadBe16(b + kHfsNdRecords), (nodeSize - kHfsNodeDescriptorBytes) / 2);
    if (kind == kHfsKindIndex) {
      uint32_t child = 0;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t off = 0, keyEnd = 0;
        if (!KeyFits(b, nodeSize, i, off, keyEnd) || keyEnd + 4 > nodeSize) break;
        if (CompareKey(b + off, keyEnd - off, cnid, name) > 0) break;
        // The last key not above the wanted one leads on: with ids 10, 20 and 30, a search for 25
        // takes the child of 20.
        child = LoadBe32(b + keyEnd);
      }
      if (child == 0) return false;
      number = child;
      continue;
    }
    if (kind != kHfsKindLeaf) break;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t off = 0, keyEnd = 0;
      if (!KeyFits(b, nodeSize, i, off, keyEnd)) break;
      const int order = CompareKey(b + off, keyEnd - off, cnid, name);
      // Keys ascend, so a greater one proves the attribute absent; that is no damage.
      if (order > 0) return false;
      if (order < 0) continue;
      const uint32_t end = nodeSize - 2 * (i + 1);
      if (keyEnd + kAttrInlineData > end || LoadBe32(b + keyEnd) != kInlineData) return false;
      const uint32_t size = LoadBe32(b + keyEnd + kAttrInlineSize);
      // The check above guarantees that this subtraction cannot wrap, whereas adding an unchecked
      // size could. With end 8190 and keyEnd 100, up to 8074 bytes fit.
      if (size > end - keyEnd - kAttrInlineData) {
        if (status == kFsOk) status = kHfsBadStructure;
        return false;
      }
      value.assign(b + keyEnd + kAttrInlineData, b + keyEnd + kAttrInlineData + size);
      return true;
    }
    number = LoadBe32(b + kHfsNdForward);
    if (number == 0) return false;
  }
  // Reached when a node is neither index nor leaf, or when links use up the node count.
  if (status == kFsOk) status = kHfsBadStructure;
  return false;
}

HfsCompression HfsCompressionOf(HfsReader& reader, uint32_t cnid, std::vector<uint8_t>* attribute) {
  std::vector<uint8_t> value;
  FsStatus status = kFsOk;
  if (!HfsFindAttribute(reader, cnid, kDecmpfsName, value, status)) return HfsCompression{};
  const HfsCompression c = HfsParseDecmpfsHeader(value);
  if (c.present && attribute) *attribute = std::move(value);
  return c;
}

// False leaves the handle as it was. True means only that a header was found; whether data came
// out is in dataStatus.
bool HfsExpandCompressed(HfsReader& reader, HfsFileHandle& h) {
  std::vector<uint8_t> attribute;
  const HfsCompression c = HfsCompressionOf(reader, h.cnid, &attribute);
  if (!c.present) return false;
  h.expanded = true;
  h.expandedSize = int64_t(std::min<uint64_t>(c.size, INT64_MAX));
  h.data.clear();
  if (c.type == kTypeZlibInline) {
    h.dataStatus = HfsInflateInline(attribute, c.size, h.data);
  } else if (c.type == kTypeZlibResource) {
    const HfsFork fork = HfsParseFork(h.fileRecord + kHfsRecResourceFork);
    std::vector<uint8_t> bytes;
    const int64_t room = reader.device ? DevSizeBytes(*reader.device) : 0;
    // The size comes from disk, so it is bounded before memory is requested. Without a device the
    // room is 0 and only an empty fork passes.
    if (fork.logicalSize > kMaxExpandedBytes || fork.logicalSize > uint64_t(std::max<int64_t>(room, 0))) {
      h.dataStatus = kHfsBadStructure;
    } else {
      HfsFileHandle rsrc = h;
      HfsHandleLoadFork(rsrc, reader, h.fileRecord + kHfsRecResourceFork, ReadOptions{}, true);
      // The copy took over the mark set on h above, which does not apply to the raw fork bytes
      // read next.
      rsrc.expanded = false;
      try {
        bytes.resize(size_t(fork.logicalSize));
        h.dataStatus = reader.ReadForkBytes(rsrc, 0, bytes, ReadOptions{});
      } catch (const std::bad_alloc&) {
        h.dataStatus = kFsNoMemory;
      }
      // Placed after the try block so that the runs are released when the allocation fails too.
      BlockFree(rsrc.runs);
      if (h.dataStatus == kFsOk) h.dataStatus = HfsInflateResourceFork(bytes, c.size, h.data);
    }
  } else {
    h.dataStatus = kFsNotSupported;
  }
  // Drops partial output, so a failed handle holds no data.
  if (h.dataStatus != kFsOk) h.data.clear();
  return true;
}

}  // namespace zova

#pragma once
// A volume over nothing for the tree's tests: the fixed nodes, names made
// from literals, and an entry read that describes items from the tree alone
// (counting reads, optionally failing or re-entering the cache).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "base/strings.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/vfs_tree.h"
#include "volume/volume_settings.h"

namespace zova::test {

class TestTree : public VfsTree {
 public:
  explicit TestTree(FsTypeCode type = kStandInFs) : VfsTree(VfsTreeSource{nullptr, nullptr, type, nullptr}, 0) {}

  VfsReadResult VfsReadEntry(VfsItemId id, VfsEntryRecord& out, int32_t mode, intptr_t extra) override {
    ++reads;
    lastMode = mode;
    lastExtra = extra;
    if (onRead) return onRead(id, out);
    return Describe(id, out);
  }
  void VfsListingChanged() override { ++listingChanges; }

  // Name from the tree, size from the value (entries) or node number.
  VfsReadResult Describe(VfsItemId id, VfsEntryRecord& out) {
    out.id = id;
    if (VfsItemIsNode(id)) {
      out.attributes = kVfsAttrFolder;
      VfsNodeName(*this, id.node, out.name, kVfsEntryNameMax);
      out.size = 0;
    } else {
      int32_t value = 0;
      VfsEntryName(*this, id, out.name, &value, kVfsEntryNameMax);
      out.size = InRange(id.node) && id.entry < Row(id.node).entries.Count() ? Row(id.node).entries.At(id.entry).value
                                                                            : 0;
    }
    return VfsReadResult{true, kFsOk, false};
  }

  int32_t reads = 0;
  int32_t lastMode = 0;
  intptr_t lastExtra = 0;
  int32_t listingChanges = 0;
  std::function<VfsReadResult(VfsItemId, VfsEntryRecord&)> onRead;
};

// Keeps the characters of the names the tests hand to the tree.
class NameMaker {
 public:
  VfsName operator()(const std::u16string& text, uint8_t nameSpace = 0) {
    store_.push_back(text);
    return VfsName{store_.back().data(), uint8_t(text.size()), nameSpace};
  }

 private:
  std::deque<std::u16string> store_;
};

// Nodes 0 ... 8 as the volume layer makes them: 1 ... 8 below node 0, all
// loaded.
inline void MakeFixedNodes(VfsTree& tree) {
  for (int32_t i = 0; i < kVfsFixedNodes; ++i) {
    VfsNodeRequest r;
    r.key1 = -100 - i;  // out of the way of the tests' keys
    r.code = kVfsCodePlaceholder;
    r.flags = kVfsVirtual;
    r.options = kVfsInsertAlwaysNew;
    VfsInsertNode(tree, tree.MainKeyIndex(), r);
  }
  for (int32_t i = 1; i < kVfsFixedNodes; ++i) VfsAttachChild(tree, kVfsVolumeNode, i);
}

// A plain folder or file node of the key under parent.
inline int32_t AddChild(VfsTree& tree, int32_t parent, int32_t key, const VfsName* name, uint32_t flags = 0) {
  VfsNodeRequest r;
  r.key1 = key;
  r.code = 1;
  r.flags = flags;
  r.name = name;
  r.options = kVfsInsertAlwaysNew;
  const int32_t n = VfsInsertNode(tree, tree.MainKeyIndex(), r).node;
  VfsAttachChild(tree, parent, n);
  return n;
}

inline std::u16string Text(const char16_t* s) { return std::u16string(s, size_t(WStrLenMax(s, 1 << 20))); }

inline std::u16string CaptionOf(VfsTree& tree, int32_t node) {
  char16_t buffer[kVfsEntryNameMax + 1];
  VfsNodeCaption(tree, node, buffer, nullptr, kVfsEntryNameMax);
  return Text(buffer);
}

inline std::u16string PathOf(VfsTree& tree, int32_t node, bool include, int32_t capacity = 4096) {
  std::u16string buffer(size_t(capacity) + 1, u'\0');
  const int32_t n = VfsNodePath(tree, node, buffer.data(), include, capacity);
  buffer.resize(size_t(n));
  return buffer;
}

// Restores the volume settings a test changed.
class SettingsGuard {
 public:
  SettingsGuard() : saved_(VolSettings()) {}
  ~SettingsGuard() { VolSettings() = saved_; }

 private:
  VolumeSettings saved_;
};

}  // namespace zova::test

// A tree the size of a big volume: a million nodes in one folder, built in a
// scattered key order, found again, walked and marked.
#include <gtest/gtest.h>

#include <string>

#include "volume/vfs_content.h"
#include "volume/vfs_iter.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::TestTree;

constexpr int32_t kNodes = 1000000;
constexpr uint32_t kKeySpace = 1u << 20;

// Distinct keys in a scattered order: an odd multiplier permutes 0 ... 2^20.
int32_t KeyOf(int32_t i) { return int32_t((uint32_t(i) * 2654435761u) % kKeySpace); }

TEST(VfsBigTree, AMillionNodesInOneFolder) {
  TestTree tree;
  MakeFixedNodes(tree);
  const int32_t folder = AddChild(tree, kVfsRootNode, -50, nullptr);
  char16_t text[16];
  for (int32_t i = 0; i < kNodes; ++i) {
    const std::string digits = std::to_string(i);
    for (size_t k = 0; k < digits.size(); ++k) text[k] = char16_t(digits[k]);
    const VfsName name{text, uint8_t(digits.size()), 1};
    VfsNodeRequest r;
    r.parent = folder;
    r.key1 = KeyOf(i);
    r.code = 1;
    r.value = i;
    r.name = &name;
    const VfsInsertResult result = VfsInsertNode(tree, tree.MainKeyIndex(), r);
    ASSERT_TRUE(result.created);
    VfsAttachChild(tree, folder, result.node);
  }
  ASSERT_EQ(tree.NodeCount(), kVfsFixedNodes + 1 + kNodes);
  EXPECT_TRUE(tree.MainKeyIndex().Valid());
  EXPECT_EQ(tree.updateDepth, 0);
  for (const int32_t i : {0, 1, 4711, kNodes / 2, kNodes - 1}) {
    const int32_t n = VfsFindByKeyDefault(tree, KeyOf(i), 0);
    ASSERT_GE(n, 0) << i;
    EXPECT_EQ(tree.Attr(n).value, i);
  }

  VfsIterator it;
  ASSERT_TRUE(VfsIterInit(tree, folder, true, it));
  int32_t walked = 0;
  int64_t valueSum = 0;
  do {
    const VfsItemId id = VfsIterNext(tree, it);
    ASSERT_EQ(tree.Node(id.node).parent, folder);
    valueSum += tree.Attr(id.node).value;
    ++walked;
  } while (VfsIterCount(tree, it));
  EXPECT_EQ(walked, kNodes);
  EXPECT_EQ(valueSum, int64_t(kNodes) * (kNodes - 1) / 2);

  const int32_t last = tree.NodeCount() - 1;
  VfsSelectItem(tree, VfsItemId{folder, kVfsNodeItem}, VfsMarkMode::Mark);
  VfsSelectItem(tree, VfsItemId{last, kVfsNodeItem}, VfsMarkMode::Unmark);
  EXPECT_EQ(VfsNodeMarkKind(tree, folder), kVfsPartlyMarkedState);
  EXPECT_EQ(VfsNodeMarkKind(tree, last - 1), kVfsWhollyMarked);
  EXPECT_EQ(VfsNodeMarkKind(tree, last), kVfsUnmarked);
  EXPECT_EQ(VfsNodeMarkKind(tree, kVfsVolumeNode), kVfsPartlyMarkedState);
  char16_t path[64];
  VfsNodePath(tree, last, path, true, 63);
  EXPECT_EQ(test::Text(path).substr(0, 16), u"\\$Root\\$R000009\\");
}

}  // namespace
}  // namespace zova

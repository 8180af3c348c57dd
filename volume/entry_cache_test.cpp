#include "volume/entry_cache.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "volume/vfs_test_support.h"

namespace zova {
namespace {

using test::AddChild;
using test::MakeFixedNodes;
using test::TestTree;

class EntryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VolSettings().fileCacheSize = 3;
    tree = std::make_unique<TestTree>();
    MakeFixedNodes(*tree);
    folder = AddChild(*tree, kVfsRootNode, 12, nullptr);
    for (int i = 0; i < 8; ++i) VfsEntryListAdd(*tree, folder, 0, 100 + i, 0, VfsEntryCaption(), nullptr);
  }
  ItemCache& Cache() { return tree->Cache(); }
  // Fetches entry e with the hint kept per entry, as a panel keeps one per row.
  int32_t Fetch(int32_t e, bool force = false, bool complete = false) {
    VfsEntryRecord r;
    return Cache().ItemCacheFetch(VfsItemId{folder, e}, hints[e], 0, &r, sizeof r, force, complete);
  }

  test::SettingsGuard settings;
  std::unique_ptr<TestTree> tree;
  int32_t folder = 0;
  int32_t hints[8] = {};
};

TEST_F(EntryCacheTest, LeastRecentlyUsedSlotIsReused) {
  ASSERT_EQ(Cache().SlotCount(), 3);
  for (int e = 0; e < 3; ++e) EXPECT_EQ(Fetch(e), int32_t(sizeof(VfsEntryRecord)));
  EXPECT_EQ(tree->reads, 3);
  const int32_t firstSlot = hints[0];
  Fetch(3);
  EXPECT_EQ(hints[3], firstSlot);
  EXPECT_EQ(tree->reads, 4);
  Fetch(1);  // still cached
  EXPECT_EQ(tree->reads, 4);
  Fetch(4);  // 2 is now the oldest; 1 was used again
  EXPECT_EQ(hints[4], hints[2]);
  Fetch(1);
  EXPECT_EQ(tree->reads, 5);
  Fetch(0);  // its slot went to 3
  EXPECT_EQ(tree->reads, 6);
}

TEST_F(EntryCacheTest, PointerDeliveryAndStaleRecords) {
  const VfsEntryRecord* r = Cache().ItemCacheFetchRecord(VfsItemId{folder, 2}, hints[2], 0, false, false);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->size, 102);
  Cache().ItemCacheMarkStale(VfsItemId{folder, 2}, hints[2]);
  EXPECT_EQ(tree->reads, 1);
  Fetch(2);
  EXPECT_EQ(tree->reads, 2);
  Cache().ItemCacheMarkStale(VfsItemId{folder, 5}, hints[5]);  // not cached: nothing happens
  EXPECT_EQ(tree->reads, 2);
}

TEST_F(EntryCacheTest, ReadsWhileBusyAreRefusedThenTheListingRefreshes) {
  ASSERT_TRUE(VfsSetBusyMode(*tree, true));
  EXPECT_EQ(Fetch(0), 0);
  EXPECT_EQ(tree->reads, 0);
  EXPECT_TRUE(Cache().refused);
  VfsSetBusyMode(*tree, false);
  EXPECT_EQ(tree->listingChanges, 1);
  EXPECT_FALSE(Cache().refused);
  // A forced read goes through busy mode but finds the volume busy: a
  // default record, marked partial, and no read of the volume.
  VfsSetBusyMode(*tree, true);
  VfsEntryRecord r;
  EXPECT_EQ(Cache().ItemCacheFetch(VfsItemId{folder, 1}, hints[1], 0, &r, sizeof r, true, false), int32_t(sizeof r));
  EXPECT_EQ(tree->reads, 0);
  EXPECT_EQ(r.partial, 1);
  EXPECT_EQ(test::Text(r.name), u"?");
  VfsSetBusyMode(*tree, false);
  tree->entriesUnavailable = 1;
  EXPECT_EQ(Fetch(2, true), int32_t(sizeof r));
  EXPECT_EQ(tree->reads, 0);
}

TEST_F(EntryCacheTest, ExceptionsInReadsBecomeDefaultRecords) {
  tree->onRead = [](VfsItemId, VfsEntryRecord&) -> VfsReadResult { throw std::runtime_error("damaged"); };
  VfsEntryRecord r;
  EXPECT_EQ(Cache().ItemCacheFetch(VfsItemId{folder, kVfsNodeItem}, hints[0], 0, &r, sizeof r, false, false),
            int32_t(sizeof r));
  EXPECT_EQ(r.partial, 1);
  EXPECT_EQ(r.attributes, kVfsAttrFolder);
  // Complete records are not made of a failed read.
  EXPECT_EQ(Cache().ItemCacheFetch(VfsItemId{folder, 1}, hints[1], 0, &r, sizeof r, true, true), 0);
  EXPECT_EQ(tree->lastMode, kVfsReadComplete);
}

TEST_F(EntryCacheTest, NestedReadsAreRefused) {
  int32_t nested = -1;
  tree->onRead = [&](VfsItemId id, VfsEntryRecord& out) {
    if (id.entry == 0) nested = Fetch(1);  // a read that reaches the panels again
    return tree->Describe(id, out);
  };
  EXPECT_EQ(Fetch(0), int32_t(sizeof(VfsEntryRecord)));
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(tree->reads, 1);
  EXPECT_TRUE(Cache().refused);
}

TEST_F(EntryCacheTest, ASlotClearedDuringItsReadIsAbandoned) {
  tree->onRead = [&](VfsItemId id, VfsEntryRecord& out) {
    Cache().ItemCacheClear();
    return tree->Describe(id, out);
  };
  EXPECT_EQ(Fetch(0), 0);
  EXPECT_TRUE(Cache().refused);
  EXPECT_EQ(Cache().Used(), 0);
}

TEST_F(EntryCacheTest, StatusesMakeRecordsPartial) {
  tree->onRead = [&](VfsItemId id, VfsEntryRecord& out) {
    VfsReadResult r = tree->Describe(id, out);
    r.status = id.entry == 0 ? kFsAborted : kFsIoError;
    return r;
  };
  VfsEntryRecord r;
  Cache().ItemCacheFetch(VfsItemId{folder, 0}, hints[0], 0, &r, sizeof r, true, true);
  EXPECT_EQ(Cache().ItemCacheFetch(VfsItemId{folder, 1}, hints[1], 0, &r, sizeof r, true, true), int32_t(sizeof r));
  EXPECT_EQ(r.partial, 0);  // a complete read that reported an error still delivered all
  EXPECT_EQ(Cache().ItemCacheFetch(VfsItemId{folder, 2}, hints[2], 0, &r, sizeof r, false, false), int32_t(sizeof r));
  EXPECT_EQ(r.partial, 1);
  EXPECT_EQ(r.size, 102);
}

TEST_F(EntryCacheTest, ForgettingTheRecordsOfANode) {
  VolSettings().fileCacheSize = 16;
  TestTree big;
  MakeFixedNodes(big);
  const int32_t a = AddChild(big, kVfsRootNode, 20, nullptr);
  const int32_t b = AddChild(big, kVfsRootNode, 21, nullptr);
  for (int i = 0; i < 3; ++i) {
    VfsEntryListAdd(big, a, 0, 0, 0, VfsEntryCaption(), nullptr);
    VfsEntryListAdd(big, b, 0, 0, 0, VfsEntryCaption(), nullptr);
  }
  VfsEntryRecord r;
  auto fetch = [&](VfsItemId id) {
    int32_t hint = 0;
    big.Cache().ItemCacheFetch(id, hint, 0, &r, sizeof r, false, false);
  };
  for (const int32_t n : {a, b, int32_t(kVfsVolumeNode)}) {
    fetch(VfsItemId{n, kVfsNodeItem});
    for (int e = 0; e < 3 && n != kVfsVolumeNode; ++e) fetch(VfsItemId{n, e});
  }
  auto cachedOf = [&](int32_t n) {
    int32_t count = 0;
    big.Cache().ItemCacheForEach([&](const VfsEntryRecord& rec, int32_t) { return count += rec.id.node == n, false; });
    return count;
  };
  VfsForgetRecords(big, a, true);
  EXPECT_EQ(cachedOf(a), 0);
  EXPECT_EQ(cachedOf(b), 4);
  VfsForgetRecords(big, b, false);
  EXPECT_EQ(cachedOf(b), 3);
  VfsForgetRecords(big, kVfsVolumeNode, false);
  EXPECT_EQ(cachedOf(kVfsVolumeNode), 0);
}

TEST_F(EntryCacheTest, HugeSettingsAreBoundedByMemory) {
  VolSettings().fileCacheSize = INT32_MAX;
  TestTree huge;
  EXPECT_LE(int64_t(huge.Cache().SlotCount()) * int64_t(sizeof(VfsEntryRecord)), kItemCacheMaxBytes);
  VolSettings().fileCacheSize = 2;  // ignored
  TestTree small;
  EXPECT_EQ(small.Cache().SlotCount(), kItemCacheDefaultSlots);
}

}  // namespace
}  // namespace zova

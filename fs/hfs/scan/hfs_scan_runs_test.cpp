#include "fs/hfs/scan/hfs_scan_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/hfs/hfs_format.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr uint32_t kNode = 4096;

struct File {
  std::u16string name;
  uint64_t size = 0;
  uint32_t blocks = 0;
  uint32_t start = 0;
};

// A catalog leaf node holding file records, as mkfs and the OS write them.
std::vector<uint8_t> Leaf(const std::vector<File>& files, uint32_t nodeSize = kNode) {
  std::vector<uint8_t> node(nodeSize, 0);
  node[kHfsNdKind] = uint8_t(kHfsKindLeaf);
  node[kHfsNdHeight] = 1;
  StoreBe16(node.data() + kHfsNdRecords, uint16_t(files.size()));
  uint32_t at = kHfsFirstRecordOffset;
  for (size_t i = 0; i < files.size(); ++i) {
    const File& f = files[i];
    StoreBe16(node.data() + nodeSize - 2 * (i + 1), uint16_t(at));
    const uint32_t keyLength = 6 + 2 * uint32_t(f.name.size());
    StoreBe16(node.data() + at, uint16_t(keyLength));
    StoreBe32(node.data() + at + 2, 2);
    StoreBe16(node.data() + at + 6, uint16_t(f.name.size()));
    for (size_t c = 0; c < f.name.size(); ++c) StoreBe16(node.data() + at + 8 + 2 * c, f.name[c]);
    uint8_t* d = node.data() + at + 2 + keyLength;
    StoreBe16(d, uint16_t(kHfsRecordFile));
    StoreBe64(d + kHfsRecDataFork, f.size);
    StoreBe32(d + kHfsRecDataFork + kHfsForkTotalBlocks, f.blocks);
    StoreBe32(d + kHfsRecDataFork + kHfsForkExtents, f.start);
    StoreBe32(d + kHfsRecDataFork + kHfsForkExtents + 4, f.blocks);
    at += 2 + keyLength + uint32_t(kHfsFileRecordBytes);
  }
  StoreBe16(node.data() + nodeSize - 2 * (files.size() + 1), uint16_t(at));
  return node;
}

std::vector<uint8_t> Junk(uint32_t nodeSize = kNode) {
  std::vector<uint8_t> node(nodeSize, 0x5A);
  return node;
}

// A device of nodes in memory and a scan state over it.
class HfsRunBuildTest : public ::testing::Test {
 protected:
  HfsRunBuildTest() {
    state->deviceBytes = 0;
    state->sectorBytes = 512;
    state->run.scanBufferSize = 1 << 20;
  }
  void Put(size_t node, const std::vector<uint8_t>& bytes) {
    const size_t at = node * kNode;
    if (device.size() < at + bytes.size()) device.resize(at + bytes.size(), 0);
    std::memcpy(device.data() + at, bytes.data(), bytes.size());
    state->deviceBytes = int64_t(device.size());
  }
  void Grow(size_t nodes) {
    if (device.size() < nodes * kNode) device.resize(nodes * kNode, 0);
    state->deviceBytes = int64_t(device.size());
  }
  HfsRunBuilder Builder() {
    return HfsRunBuilder(
        runs, *state,
        [this](int64_t position, uint8_t* buffer, uint32_t count, bool) {
          std::memset(buffer, 0, count);
          ++reads;
          if (position < 0 || position >= int64_t(device.size())) return uint32_t(0);
          const uint32_t n = uint32_t(std::min<int64_t>(count, int64_t(device.size()) - position));
          std::memcpy(buffer, device.data() + position, n);
          return n;
        },
        nullptr);
  }
  // The search over the device from byte `from` on, as one block of it.
  void Search(int64_t from, int64_t stretch, size_t bytes = 0) {
    HfsRunBuilder b = Builder();
    if (bytes == 0) bytes = device.size() - size_t(from);
    b.FindNodes(device.data() + from, uint32_t(bytes), stretch, from);
  }

  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  std::vector<uint8_t> device;
  HfsScanRunSet runs;
  int32_t reads = 0;
};

const std::vector<File> kTwoFiles = {{u"a.txt", 10000, 3, 100}, {u"b.txt", 9000, 3, 200}};

TEST_F(HfsRunBuildTest, EmptyNodesKeepARunGoingUpTo127) {
  Put(0, Leaf(kTwoFiles));
  Put(128, Leaf(kTwoFiles));  // 127 empty nodes between
  Put(257, Leaf(kTwoFiles));  // 128 empty nodes between: a new run
  Grow(300);
  Search(0, 0);
  ASSERT_EQ(runs.Count(), 2);
  EXPECT_EQ(runs.At(0).position, 0);
  EXPECT_EQ(runs.At(0).nodeCount, 129u);  // trailing empties not counted
  EXPECT_EQ(runs.At(0).fileCount, 4u);
  EXPECT_EQ(runs.At(0).highestStartBlock, 200u);
  EXPECT_EQ(runs.At(0).blockSize, 4096u);  // two leaves voted for 4096
  EXPECT_EQ(runs.At(1).position, 257 * int64_t(kNode));
  EXPECT_EQ(runs.At(1).nodeCount, 1u);
  EXPECT_EQ(runs.At(1).blockSize, 4096u);
}

TEST_F(HfsRunBuildTest, FourBadNodesEndARun) {
  Put(0, Leaf(kTwoFiles));
  for (size_t n = 1; n <= 3; ++n) Put(n, Junk());
  Put(4, Leaf(kTwoFiles));
  for (size_t n = 5; n <= 8; ++n) Put(n, Junk());
  Put(9, Leaf(kTwoFiles));
  Grow(20);
  Search(0, 0);
  ASSERT_EQ(runs.Count(), 2);
  EXPECT_EQ(runs.At(0).nodeCount, 5u);
  EXPECT_EQ(runs.At(1).position, 9 * int64_t(kNode));
}

TEST_F(HfsRunBuildTest, BackwardOnlyNearTheStretchStart) {
  for (size_t n = 1; n <= 6; ++n) Put(n, Leaf(kTwoFiles));
  Grow(10);
  // Found at node 4 with the stretch at node 0: followed back to node 1.
  Search(4 * kNode, 0);
  ASSERT_EQ(runs.Count(), 1);
  EXPECT_EQ(runs.At(0).position, int64_t(kNode));
  EXPECT_EQ(runs.At(0).nodeCount, 6u);
  // The same nodes 128 node sizes or more behind the stretch start: no
  // backward scan, a run of its own from node 4.
  runs.Clear();
  Search(4 * kNode, 4 * int64_t(kNode) - 128 * int64_t(kNode));
  ASSERT_EQ(runs.Count(), 1);
  EXPECT_EQ(runs.At(0).position, 4 * int64_t(kNode));
  EXPECT_EQ(runs.At(0).nodeCount, 3u);
}

TEST_F(HfsRunBuildTest, KnownRunsAreNotBuiltAgain) {
  for (size_t n = 0; n < 4; ++n) Put(n, Leaf(kTwoFiles));
  Grow(8);
  Search(0, 0);
  ASSERT_EQ(runs.Count(), 1);
  const int32_t readsBefore = reads;
  // A node inside the current run is passed over; a node at the first
  // position of a known run, or inside the previous run, returns that run.
  Search(0, 0);
  HfsRunBuilder b = Builder();
  EXPECT_EQ(b.BuildRun(device.data(), kNode, kNode, 0, 0), 0);
  EXPECT_EQ(b.BuildRun(device.data() + 2 * kNode, kNode, kNode, 0, 2 * kNode), 0);
  EXPECT_EQ(runs.Count(), 1);
  EXPECT_EQ(reads, readsBefore);
  // Another phase is another run.
  EXPECT_EQ(b.BuildRun(device.data(), kNode, kNode, 0, 512), 1);
  EXPECT_EQ(runs.At(1).phase, 512);
}

TEST_F(HfsRunBuildTest, AShortBlockIsSearchedToo) {
  Put(0, Leaf(kTwoFiles));
  Search(0, 0, kNode);  // 4096 valid bytes only
  EXPECT_EQ(runs.Count(), 1);
}

TEST_F(HfsRunBuildTest, RegisteredExtensionsBecomeReferences) {
  state->rawTypes.typeCount = 21;
  const int32_t entry = RawExtRegister(*state, 20, "txt", 0, 0);
  ASSERT_GE(entry, 0);
  Put(0, Leaf({{u"a.txt", 10000, 3, 100}, {u"b.TXT", 1, 1, 300}, {u"c.bin", 10000, 3, 400},
               {u"d.txt", 0, 0, 0}, {u"e.txt", 0x40000000, 3, 500}}));
  Grow(4);
  Search(0, 0);
  ASSERT_EQ(runs.Count(), 1);
  const HfsScanRun& r = runs.At(0);
  ASSERT_EQ(r.referenceCount, 3);
  std::vector<uint32_t> keys;
  for (int32_t i = 0; i < r.referenceCount; ++i) {
    keys.push_back(r.references[i].key);
    EXPECT_EQ(r.references[i].typeIndex, entry);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<uint32_t>{100, 300, 500}));
  EXPECT_EQ(r.fileCount, 5u);
}

TEST(HfsScanRunSetTest, RebuiltIndexPutsTheHigherNumberFirst) {
  HfsScanRunSet set;
  set.Resize(4);
  set.At(0).position = 8192;
  set.At(0).nodeSize = 4096;
  set.At(1).position = 8192;
  set.At(1).nodeSize = 4096;
  set.At(2).position = -4096 + 512;  // a negative position has a non-negative phase
  set.At(2).nodeSize = 4096;
  set.At(3).position = 100;  // node size 0: phase 0
  set.RebuildIndex(nullptr);
  EXPECT_EQ(set.At(2).phase, 512);
  EXPECT_EQ(set.At(3).phase, 0);
  EXPECT_EQ(set.Sorted(0), 3);
  EXPECT_EQ(set.Sorted(1), 1);
  EXPECT_EQ(set.Sorted(2), 0);
  EXPECT_EQ(set.Sorted(3), 2);
  EXPECT_EQ(set.Capacity() % kHfsRunStep, 0);
}

}  // namespace
}  // namespace zova

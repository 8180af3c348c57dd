#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_test_reader.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"

namespace zova {
namespace {

// A volume known only by its found records reads no MFT and no cluster:
// a cluster read would land in the wrong place, so it is refused; its
// records are read where the scan found them, by run and index.
TEST(NtfsFoundWalkTest, AnUnknownStartReadsRecordsWhereTheyLieAndNoClusters) {
  test::NtfsTestReader probe(test::kNtfsImage);
  ASSERT_NE(probe.reader, nullptr);
  const NtfsReader& known = *probe.reader;
  const int64_t mft = known.params.mftCluster * known.clusterSize;
  NtfsFoundVolume v;
  v.clusterSize = known.clusterSize;
  v.recordSize = known.mftRecordSize;
  v.size = 1 << 20;
  const NtfsParams p = NtfsParamsOfUnknownStart(v, 512);
  EXPECT_EQ(p.startOffset, kNtfsUnknownStart);
  EXPECT_EQ(p.totalSectors, 0);
  NtfsReader reader(known.device, p);
  EXPECT_EQ(reader.mftRecordCount, 0);
  std::vector<uint8_t> bytes(known.clusterSize);
  TransferCursor c{bytes.data(), int32_t(bytes.size()), kTransferStopAtError, 0, TransferMode::Read};
  EXPECT_EQ(ExtentReadRun(reader.runSource, c, mft), kFsNotMapped);

  NtfsVolume volume(reader);
  volume.foundRuns = {{mft + 24 * known.mftRecordSize, 24, 8}, {mft, -1, 2}};
  const NtfsRecordRef a = RecordSourceLocate(volume, kNtfsSourceFoundFirst, 3);
  EXPECT_EQ(a.position, mft + 27 * known.mftRecordSize);
  EXPECT_EQ(a.number, 27u);
  const NtfsRecordRef b = RecordSourceLocate(volume, kNtfsSourceFoundFirst + 1, 1);
  EXPECT_EQ(b.position, mft + known.mftRecordSize);
  EXPECT_EQ(b.number, kNtfsNoRecord);  // the record tells its own number
  const int32_t found = kNtfsSourceFoundFirst;
  for (const auto& [source, index] :
       std::vector<std::pair<int32_t, int32_t>>{{found, 8}, {found, -1}, {found + 2, 0}, {kNtfsSourceIndex, 0}})
    EXPECT_LT(RecordSourceLocate(volume, source, index).position, 0) << source << " " << index;
  // The record at the found position is record 27 of the MFT.
  std::vector<uint8_t> r(reader.mftRecordSize);
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsReadRecordByRef(&reader, a, r, status, ReadOptions{}, 0));
  EXPECT_EQ(LoadLe32(r.data() + 0x2C), 27u);
}

}  // namespace
}  // namespace zova

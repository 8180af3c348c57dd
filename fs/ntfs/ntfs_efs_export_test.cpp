/*
 * Checks the raw EFS export on files of a test volume image. Each test opens a file, plants an
 * $EFS attribute in the handle's table in memory, looks the stream up again and switches the
 * handle to export mode. From then on the reader's ordinary size and read calls deliver the
 * export. Expected offsets are added up by hand from the layout: the 66-byte head, the $EFS data,
 * then for each stream its header and its blocks, each block behind 512 bytes of its own header.
 */
#include "fs/ntfs/ntfs_efs_export.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/ntfs/ntfs_test_reader.h"

namespace zova {
namespace {

using test::NtfsTestReader;

// A resident $LOGGED_UTILITY_STREAM named $EFS with this value, added to
// the handle's table as if it had been read from the record.
int32_t AddEfsStream(NtfsFileHandle& h, const std::vector<uint8_t>& value) {
  // A 24-byte attribute header, 8 bytes for the four name units, then the value padded to 8: a
  // 40-byte value makes 72 bytes.
  std::vector<uint8_t> a(24 + 8 + (value.size() + 7) / 8 * 8, 0);
  StoreLe32(a.data(), kNtfsAttrLoggedUtility);
  StoreLe32(a.data() + 4, uint32_t(a.size()));
  // The name is 4 units long and starts at 24, which puts the value at 24 + 8 = 32 below.
  a[9] = 4;
  StoreLe16(a.data() + 10, 24);
  StoreLe32(a.data() + 16, uint32_t(value.size()));
  StoreLe16(a.data() + 20, 32);
  for (size_t i = 0; i < 4; ++i) StoreLe16(a.data() + 24 + 2 * i, uint16_t(kNtfsNameEfs[i]));
  std::copy(value.begin(), value.end(), a.begin() + 32);
  NtfsSegmentInfo info;
  info.record = h.table.baseRecord;
  info.header = a;
  info.name = kNtfsNameEfs;
  info.type = kNtfsAttrLoggedUtility;
  info.attrId = 99;
  const NtfsInsertResult in = NtfsAttrTableInsert(h.table, info, false, NtfsTableVolume());
  NtfsAttrEntry& e = h.table.entries[size_t(in.index)];
  e.header = a;
  // Marked as loaded with its single segment, because no record on the volume holds this attribute
  // to load it from.
  e.state = NtfsEntryState::kLoaded;
  e.loadedSegments = 1;
  return in.index;
}

// Reads the whole export in pieces, the last one cut to what remains, and expects each to arrive
// in full. The size comes from GetFileSize, so the handle must already be in export mode.
std::vector<uint8_t> ReadExport(NtfsReader& r, NtfsFileHandle& h, int32_t piece) {
  std::vector<uint8_t> out;
  const int64_t size = r.GetFileSize(&h, false);
  for (int64_t pos = 0; pos < size; pos += piece) {
    std::vector<uint8_t> b(size_t(std::min<int64_t>(piece, size - pos)));
    const FsRead got = r.FsReaderReadData(&h, int32_t(b.size()), pos, b.data(), ReadOptions{}, 0);
    EXPECT_EQ(got.status, kFsOk);
    EXPECT_EQ(got.done, int32_t(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::u16string TextAt(const std::vector<uint8_t>& b, size_t at, size_t units) {
  std::u16string s;
  for (size_t i = 0; i < units; ++i) s += char16_t(LoadLe16(b.data() + at + 2 * i));
  return s;
}

TEST(NtfsEfsExport, OneStreamInBlocksBehindTheEfsData) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(70, kNtfsAttrData, {}, status);  // photos/random-big.bin: 75 clusters
  ASSERT_NE(h, nullptr);
  // Read before the fields are altered, so that all 75 * 4096 = 307200 stored bytes are there to
  // compare with.
  const std::vector<uint8_t> stored = t.ReadAll(*h, status);
  ASSERT_EQ(stored.size(), 307200u);
  // As an encrypted file of 100,000 bytes in 102,400 allocated would be.
  NtfsAttrEntry& data = *h->Stream();
  data.fields.flags |= kNtfsAttrEncrypted;
  data.fields.dataSize = 100000;
  // 25 clusters of 4096 bytes, the smallest whole number that holds 100,000 bytes.
  data.fields.allocatedSize = 102400;
  const std::vector<uint8_t> efsValue(40, 0xE5);
  const int32_t efs = AddEfsStream(*h, efsValue);
  // The insertion can move the table's entries, so the stream's index is looked up again and the
  // reference taken above is not used from here on.
  h->stream = NtfsAttrFind(&h->table, kNtfsAttrData, {});
  ASSERT_TRUE(NtfsEfsExportSetup(*h, efs, false, ReadOptions{}));
  // 42 is the header of an unnamed stream, 30 + 2 * (0 + 6). The 102400 bytes split into blocks of
  // 65536 and 36864, hence two block headers.
  EXPECT_EQ(t.reader->GetFileSize(h.get(), false), 66 + 40 + 42 + 102400 + 2 * 512);
  // 7777 divides none of the parts evenly, so pieces start and end inside headers and blocks. The
  // second size equals one full block with its header.
  const std::vector<uint8_t> e = ReadExport(*t.reader, *h, 7777);
  EXPECT_EQ(ReadExport(*t.reader, *h, 65536 + 512), e) << "any piece size reads the same bytes";

  EXPECT_EQ(LoadLe32(e.data()), 0x100u);
  EXPECT_EQ(TextAt(e, 4, 4), u"ROBS");
  EXPECT_EQ(LoadLe32(e.data() + 20), 30u);
  EXPECT_EQ(TextAt(e, 24, 4), u"NTFS");
  EXPECT_EQ(LoadLe32(e.data() + 44), 2u);
  EXPECT_EQ(LoadLe16(e.data() + 48), 0x1910u);
  // The length counts the $EFS data and the 16 bytes from offset 50 to the end of the 66-byte
  // head.
  EXPECT_EQ(LoadLe32(e.data() + 50), 40u + 16);
  EXPECT_EQ(TextAt(e, 54, 4), u"GURE");
  EXPECT_TRUE(std::equal(efsValue.begin(), efsValue.end(), e.begin() + 66));

  const size_t stream = 66 + 40;
  EXPECT_EQ(LoadLe32(e.data() + stream), 42u);
  // The name's length in bytes: 7 units of 2. With the 28 bytes before it, this gives the 42 of
  // the header.
  EXPECT_EQ(LoadLe32(e.data() + stream + 24), 14u);
  EXPECT_EQ(TextAt(e, stream + 28, 7), u"::$DATA");
  const size_t block0 = stream + 42;
  EXPECT_EQ(LoadLe32(e.data() + block0), 65536u + 512);
  EXPECT_EQ(TextAt(e, block0 + 4, 4), u"GURE");
  EXPECT_EQ(LoadLe32(e.data() + block0 + 18), 0u);
  EXPECT_EQ(LoadLe32(e.data() + block0 + 24), 0x1F0u);
  EXPECT_EQ(LoadLe32(e.data() + block0 + 28), 65536u);
  EXPECT_EQ(LoadLe32(e.data() + block0 + 40), 0x10100u);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 65536, e.begin() + ptrdiff_t(block0 + 512)));
  const size_t block1 = block0 + 512 + 65536;
  // Block lengths include their own 512-byte header. The last block stores 102400 - 65536 = 36864
  // bytes, of which 100000 - 65536 = 34464 lie within the data size.
  EXPECT_EQ(LoadLe32(e.data() + block1), 36864u + 512);
  EXPECT_EQ(LoadLe32(e.data() + block1 + 18), 1u);
  EXPECT_EQ(LoadLe32(e.data() + block1 + 28), 34464u);
  EXPECT_EQ(LoadLe32(e.data() + block1 + 32), 34464u);
  EXPECT_EQ(LoadLe32(e.data() + block1 + 44), 36864u);
  // The clusters as stored, past the data size too.
  EXPECT_TRUE(std::equal(stored.begin() + 65536, stored.begin() + 102400, e.begin() + ptrdiff_t(block1 + 512)));
  // Past the end nothing more comes.
  uint8_t past[16];
  EXPECT_EQ(t.reader->FsReaderReadData(h.get(), 16, int64_t(e.size()), past, ReadOptions{}, 0).done, 0);
}

TEST(NtfsEfsExport, ANamedFirstStreamFollowsAnEmptyUnnamedHeader) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(83, kNtfsAttrData, u"bigstream", status);  // with-streams.txt:bigstream, 3000 bytes
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> stored = t.ReadAll(*h, status);
  const int32_t efs = AddEfsStream(*h, std::vector<uint8_t>(8, 1));
  h->stream = NtfsAttrFind(&h->table, kNtfsAttrData, u"bigstream");
  ASSERT_TRUE(NtfsEfsExportSetup(*h, efs, false, ReadOptions{}));
  const std::vector<uint8_t> e = ReadExport(*t.reader, *h, 4096);
  const size_t unnamed = 66 + 8;
  EXPECT_EQ(LoadLe32(e.data() + unnamed), 42u);
  EXPECT_EQ(TextAt(e, unnamed + 28, 7), u"::$DATA");
  // The empty unnamed stream has no blocks, so the named header follows its 42 bytes directly.
  const size_t named = unnamed + 42;
  EXPECT_EQ(LoadLe32(e.data() + named), 30u + 2 * (9 + 6));
  // The text has 16 units: the 9 of the name, two colons and the 5 of $DATA. Its 32 bytes after
  // the first 28 end the header at 60.
  EXPECT_EQ(LoadLe32(e.data() + named + 24), 2u * (9 + 7));
  EXPECT_EQ(TextAt(e, named + 28, 16), u":bigstream:$DATA");
  const size_t block = named + 60;
  EXPECT_EQ(LoadLe32(e.data() + block + 44), 4096u) << "one cluster allocated";
  // The block holds the full cluster, but only 3000 of its bytes are file data.
  EXPECT_EQ(LoadLe32(e.data() + block + 28), 3000u);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), e.begin() + ptrdiff_t(block + 512)));
  EXPECT_EQ(e.size(), block + 512 + 4096);
}

TEST(NtfsEfsExport, AllStreamsFollowTheSelectedOneInTableOrder) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(83, kNtfsAttrData, {}, status);  // with-streams.txt, 300 bytes resident
  ASSERT_NE(h, nullptr);
  const int32_t efs = AddEfsStream(*h, std::vector<uint8_t>(8, 1));
  h->stream = NtfsAttrFind(&h->table, kNtfsAttrData, {});
  ASSERT_TRUE(NtfsEfsExportSetup(*h, efs, true, ReadOptions{}));
  const std::vector<uint8_t> e = ReadExport(*t.reader, *h, 1000);
  // The unnamed stream (resident: its 300 bytes), then the named ones.
  size_t at = 66 + 8;
  EXPECT_EQ(TextAt(e, at + 28, 7), u"::$DATA");
  at += 42;
  // A resident stream has no clusters, so its block is exactly the value's 300 bytes, without
  // rounding.
  EXPECT_EQ(LoadLe32(e.data() + at + 44), 300u);
  at += 512 + 300;
  EXPECT_EQ(TextAt(e, at + 28, 22), u":Zone.Identifier:$DATA");
  // A 15-unit name gives a header of 30 + 2 * 21 = 72 bytes, so this stream takes 72 + 512 + 26 =
  // 610.
  at += size_t(NtfsEfsStreamHeaderBytes(15)) + 512 + 26;
  EXPECT_EQ(TextAt(e, at + 28, 16), u":bigstream:$DATA");
  at += size_t(NtfsEfsStreamHeaderBytes(9)) + 512 + 4096;
  // Ending exactly here shows that no further stream was exported.
  EXPECT_EQ(e.size(), at);
}

TEST(NtfsEfsExport, RefusedWithoutADataStreamOrEfs) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(74, kNtfsAttrData, {}, status);  // empty.txt
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(NtfsEfsExportSetup(*h, -1, false, ReadOptions{}));
  const int32_t efs = AddEfsStream(*h, std::vector<uint8_t>(8, 1));
  h->stream = NtfsAttrFind(&h->table, kNtfsAttrStandardInfo, {});
  EXPECT_FALSE(NtfsEfsExportSetup(*h, efs, false, ReadOptions{})) << "only $DATA streams are exported";
  // A refused setup must leave the handle out of export mode.
  EXPECT_FALSE(h->efsExport);
  h->stream = NtfsAttrFind(&h->table, kNtfsAttrData, {});
  ASSERT_TRUE(NtfsEfsExportSetup(*h, efs, false, ReadOptions{})) << "an empty stream still has its header";
  // Only the head, the 8 bytes of $EFS data and the stream header: without data there is no block,
  // and so no block header.
  EXPECT_EQ(t.reader->GetFileSize(h.get(), false), 66 + 8 + 42);
}

}  // namespace
}  // namespace zova

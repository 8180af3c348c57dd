#include "fs/ntfs/ntfs_reader.h"

#include <gtest/gtest.h>

#include "base/endian.h"
#include "device/change_levels.h"
#include "device/transfer.h"
#include "device/write_paths.h"
#include "fs/ntfs/ntfs_test_reader.h"

namespace zova {
namespace {

// Every stream of the listing read through the reader: md5 and size equal
// The Sleuth Kit's, deleted files and their streams included.
TEST(NtfsReader, EveryListedStreamOfTheImagesReadsAsTheListingSays) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    test::NtfsTestReader t(fixture);
    ASSERT_NE(t.reader, nullptr) << fixture.file;
    ASSERT_NE(t.reader->MftDataHead(), nullptr) << fixture.file;
    const std::vector<test::ListedStream> listed = test::NtfsListedStreams(fixture.listing, fixture.listingSector);
    ASSERT_FALSE(listed.empty());
    int read = 0;
    for (const test::ListedStream& s : listed) {
      if (s.path == "$BadClus:$Bad") continue;  // listed by The Sleuth Kit as its bad clusters only
      FsStatus status = kFsOk;
      std::unique_ptr<NtfsFileHandle> h = t.Open(s.record, s.type, s.id, status);
      ASSERT_NE(h, nullptr) << fixture.file << " " << s.path << " status " << status;
      const std::vector<uint8_t> bytes = t.ReadAll(*h, status);
      EXPECT_EQ(status, kFsOk) << fixture.file << " " << s.path;
      EXPECT_EQ(int64_t(bytes.size()), s.size) << fixture.file << " " << s.path;
      EXPECT_EQ(test::Md5Hex(bytes), s.md5) << fixture.file << " " << s.path;
      ++read;
    }
    EXPECT_GE(read, 20);
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

using test::NtfsTestReader;

std::vector<uint8_t> ReadAt(NtfsReader& r, NtfsFileHandle& h, int64_t pos, int32_t n, FsStatus& status,
                            ReadOptions flags = {}) {
  std::vector<uint8_t> out(static_cast<size_t>(n), 0xEE);
  const FsRead got = r.FsReaderReadData(&h, n, pos, out.data(), flags, 0);
  status = got.status;
  out.resize(size_t(std::max(0, got.done)));
  return out;
}

TEST(NtfsReader, CompressedReadsFromAnyOffset) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(85, kNtfsAttrData, {}, status);  // compressed/compressible.txt
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> whole = t.ReadAll(*h, status);
  ASSERT_EQ(whole.size(), 150000u);
  for (int32_t piece : {5000, 4096, 777, 65536 + 13}) {
    const std::vector<uint8_t> pieces = t.ReadAll(*h, status, piece);
    EXPECT_EQ(status, kFsOk);
    EXPECT_EQ(pieces, whole) << "pieces of " << piece;
  }
  const std::vector<uint8_t> mid = ReadAt(*t.reader, *h, 5000, 10000, status);
  EXPECT_TRUE(std::equal(mid.begin(), mid.end(), whole.begin() + 5000)) << "from the second chunk of a unit";
}

TEST(NtfsReader, SizesDecideWhatReadsAsZeros) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(70, kNtfsAttrData, {}, status);  // photos/random-big.bin, 307200 bytes
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> whole = t.ReadAll(*h, status);
  h->Stream()->fields.initializedSize = 100000;
  std::vector<uint8_t> split = ReadAt(*t.reader, *h, 99960, 100, status);
  EXPECT_EQ(status, kFsOk);
  ASSERT_EQ(split.size(), 100u);
  EXPECT_TRUE(std::equal(split.begin(), split.begin() + 40, whole.begin() + 99960));
  EXPECT_TRUE(std::all_of(split.begin() + 40, split.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(ReadAt(*t.reader, *h, 307200, 10, status).empty()) << "at the data size";
  EXPECT_EQ(status, kFsOk);
  const std::vector<uint8_t> tail = ReadAt(*t.reader, *h, 307190, 100, status);
  EXPECT_EQ(tail.size(), 10u) << "cut at the data size";
}

TEST(NtfsReader, RunsPastTheVolumeAreNotRead) {
  NtfsTestReader t(test::kMbrDiskNtfs);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(70, kNtfsAttrData, {}, status);
  ASSERT_NE(h, nullptr);
  // Three clusters from the volume's last one: two lie past it, where the
  // next extended table sector is.
  NtfsAttrEntry* s = h->Stream();
  std::vector<uint8_t> header = s->header;
  const uint16_t runs = NtfsAttrRunsOffset(header);
  const int64_t last = r.clusterBound - 1;
  const uint8_t pairs[] = {0x21, 0x03, uint8_t(last), uint8_t(last >> 8), 0x00};
  std::copy(std::begin(pairs), std::end(pairs), header.begin() + runs);
  StoreLe64(header.data() + kNtfsAttrHighestVcnAt, 2);
  NtfsAttrUnloadSegments(s);
  bool overlap = false;
  ASSERT_TRUE(NtfsAttrLoadSegment(s, 0, overlap, header, r.clusterBound));
  s->state = NtfsEntryState::kLoaded;
  const std::vector<uint8_t> bytes = ReadAt(r, *h, 0, 3 * int32_t(r.clusterSize), status);
  EXPECT_EQ(status, kFsPastRegion);
  ASSERT_EQ(bytes.size(), 3 * size_t(r.clusterSize));
  std::vector<uint8_t> device(r.clusterSize);
  ASSERT_EQ(DevReadWrite(*r.device, device.data(), r.clusterSize, r.volumeStart + last * r.clusterSize, nullptr, kIoNone, 0),
            kDevOk);
  EXPECT_TRUE(std::equal(device.begin(), device.end(), bytes.begin())) << "the cluster inside the volume";
  std::vector<uint8_t> beyond(r.clusterSize);
  ASSERT_EQ(
      DevReadWrite(*r.device, beyond.data(), r.clusterSize, r.volumeStart + (last + 2) * r.clusterSize, nullptr, kIoNone, 0),
      kDevOk);
  ASSERT_TRUE(std::any_of(beyond.begin(), beyond.end(), [](uint8_t b) { return b != 0; }));
  EXPECT_TRUE(std::all_of(bytes.begin() + r.clusterSize, bytes.end(), [](uint8_t b) { return b == 0; }))
      << "nothing past the volume is read";
}

TEST(NtfsReader, RecordChecks) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  std::vector<uint8_t> record(r.mftRecordSize);
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsReadMftRecord(r, 70, record, status, ReadOptions{}, 0));
  EXPECT_EQ(status, kFsOk);
  std::vector<uint8_t> raw(r.mftRecordSize);
  ASSERT_EQ(DevReadWrite(*r.device, raw.data(), r.mftRecordSize, r.volumeStart + r.mftLcn * r.clusterSize + 70 * 1024,
                         nullptr, kIoNone, 0),
            kDevOk);
  std::vector<uint8_t> other = raw;
  EXPECT_TRUE(NtfsRecordCheck(r.mftRecordSize, 71, other, status, kFsOk));
  EXPECT_EQ(status, kFsDamaged) << "carries another number";
  std::vector<uint8_t> torn = raw;
  torn[1022] ^= 0x5A;
  EXPECT_TRUE(NtfsRecordCheck(r.mftRecordSize, 70, torn, status, kFsOk)) << "repaired, its attributes still there";
  EXPECT_EQ(status, kFsDamaged);
  std::vector<uint8_t> blank(r.mftRecordSize, 0);
  EXPECT_FALSE(NtfsRecordCheck(r.mftRecordSize, 70, blank, status, kFsOk));
  EXPECT_FALSE(NtfsReadMftRecord(r, r.mftRecordCount, record, status, ReadOptions{}, 0));
  EXPECT_EQ(status, kFsNotMapped) << "past the MFT";

  // A run of records in one transfer; the cached system records in place.
  std::vector<uint8_t> run(10 * size_t(r.mftRecordSize));
  int64_t buffered = 0;
  EXPECT_EQ(NtfsReadMftRecords(r, 0, 10, run, buffered, status, ReadOptions{}, 0), 10);
  EXPECT_EQ(buffered, 10 * int64_t(r.mftRecordSize));
  std::vector<uint8_t> seven(r.mftRecordSize);
  ASSERT_TRUE(NtfsReadMftRecord(r, 7, seven, status, ReadOptions{}, 0));
  EXPECT_TRUE(std::equal(seven.begin(), seven.end(), run.begin() + 7 * r.mftRecordSize));
  EXPECT_EQ(NtfsReadMftRecords(r, r.mftRecordCount - 2, 10, run, buffered = 0, status, ReadOptions{}, 0), 2) << "cut at the end";

  int64_t offset = 0, number = 0;
  const int64_t at = r.volumeStart + (r.mftLcn + 2) * r.clusterSize + 3 * 1024 + 7;
  EXPECT_EQ(NtfsRecordAtPosition(r, offset, number, at), r.mftLcn + 2);
  EXPECT_EQ(number, 2 * 4 + 3) << "record size below the cluster";
  EXPECT_EQ(NtfsLcnToOffset(r, r.clusterBound), -1);
}

// Records asked for one by one near each other come from one read of
// their block: the same bytes as a run read, and a change written to the
// device, or discarded again, shows at the next read.
TEST(NtfsReader, RecordsReadOneByOneFollowTheDevice) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  const size_t size = r.mftRecordSize;
  constexpr int64_t kFirst = 60, kCount = 20;
  ASSERT_GE(r.mftRecordCount, kFirst + kCount);
  std::vector<uint8_t> run(size_t(kCount) * size);
  int64_t buffered = 0;
  FsStatus status = kFsOk;
  const int32_t good = NtfsReadMftRecords(r, kFirst, int32_t(kCount), run, buffered, status, ReadOptions{}, 0);
  std::vector<uint8_t> record(size);
  for (int64_t i = 0; i < good; ++i) {
    ASSERT_TRUE(NtfsReadMftRecord(r, kFirst + i, record, status, ReadOptions{}, 0)) << kFirst + i;
    EXPECT_TRUE(std::equal(record.begin(), record.end(), run.begin() + ptrdiff_t(i * size))) << kFirst + i;
  }
  ASSERT_GT(good, 2);

  // A byte of the record's first sector, clear of its update sequence.
  const int64_t number = kFirst + 1;
  const int64_t at = r.volumeStart + r.mftLcn * r.clusterSize + number * int64_t(size) + 0x1F0;
  std::vector<uint8_t> before(size);
  ASSERT_TRUE(NtfsReadMftRecord(r, number, before, status, ReadOptions{}, 0));
  const uint8_t changed = uint8_t(before[0x1F0] ^ 0xA5);
  ASSERT_EQ(DevWriteVirtual(*r.device, &changed, 1, 0, 0, at), kDevOk);
  for (const int64_t n : {kFirst, number}) ASSERT_TRUE(NtfsReadMftRecord(r, n, record, status, ReadOptions{}, 0));
  EXPECT_EQ(record[0x1F0], changed) << "the written change";
  ASSERT_TRUE(DevDiscardAllChanges(*r.device));
  for (const int64_t n : {kFirst, number}) ASSERT_TRUE(NtfsReadMftRecord(r, n, record, status, ReadOptions{}, 0));
  EXPECT_EQ(record[0x1F0], before[0x1F0]) << "the change discarded";
}

// A record on an unreadable sector among records asked for one by one:
// it reads as an I/O error, and its neighbours as on a sound disk.
TEST(NtfsReader, RecordsReadOneByOneAroundAnUnreadableSector) {
  NtfsTestReader clean(test::kNtfsImage);
  ASSERT_NE(clean.reader, nullptr);
  const NtfsReader& c = *clean.reader;
  constexpr int64_t kFirst = 60, kCount = 20, kBad = 70;
  const int64_t sector = (c.volumeStart + c.mftLcn * c.clusterSize + kBad * int64_t(c.mftRecordSize)) / 512;
  test::TempFolder dir("ntfs-unreadable-record");
  const std::filesystem::path image = dir.Unpack(test::kNtfsImage.file, "image");
  ASSERT_FALSE(image.empty());
  const std::string faults = std::to_string(sector) + " 1 unc\n";
  dir.WriteBytes("faults.txt", std::vector<uint8_t>(faults.begin(), faults.end()));
  test::ImageMachine machine({image.string() + ",faults=" + (dir / "faults.txt").string()}, "");
  ASSERT_TRUE(machine.ok());
  test::DeviceLayerUp layer;
  test::DevicePtr device = test::OpenBiosDisk(0x80);
  ASSERT_NE(device, nullptr);
  NtfsReader faulty(device.get(), c.params);
  std::vector<uint8_t> want(c.mftRecordSize), got(c.mftRecordSize);
  for (int64_t n = kFirst; n < kFirst + kCount; ++n) {
    FsStatus status = kFsOk, wantStatus = kFsOk;
    const bool read = NtfsReadMftRecord(faulty, n, got, status, ReadOptions{}, 0);
    if (n == kBad) {
      EXPECT_FALSE(read && status == kFsOk) << n;
      EXPECT_EQ(status, kFsIoError) << n;
      continue;
    }
    ASSERT_EQ(NtfsReadMftRecord(*clean.reader, n, want, wantStatus, ReadOptions{}, 0), read) << n;
    EXPECT_EQ(status, wantStatus) << n;
    EXPECT_EQ(got, want) << n;
  }
}

TEST(NtfsReader, UpcaseFromTheVolume) {
  NtfsTestReader t(test::kDfttNtfs);
  ASSERT_NE(t.reader, nullptr);
  const std::vector<char16_t>& up = t.reader->upcase;
  ASSERT_EQ(up.size(), 65536u);
  EXPECT_EQ(up[u'a'], u'A');
  EXPECT_EQ(up[u'\u00E9'], u'\u00C9');
  EXPECT_EQ(up[u'\u0436'], u'\u0416') << "Cyrillic from $UpCase";
  EXPECT_EQ(up[u'A'], u'A');
}

TEST(NtfsReader, FileNamesPreferWin32OverDos) {
  NtfsTestReader t(test::kDfttNtfs);
  ASSERT_NE(t.reader, nullptr);
  NtfsAttrTable table;
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsAttrTableOpen(table, *t.reader, NtfsRecordRef{-1, 27}, status, ReadOptions{}, 0));  // System Volume Information
  std::vector<uint8_t> value(kNtfsFileNameValueBytes);
  int32_t index = -1;
  ASSERT_NE(NtfsPickFileName(table, value, index, ReadOptions{}, -1), nullptr);
  ASSERT_NE(NtfsReadFileName(table, index, value, ReadOptions{}), nullptr);
  EXPECT_NE(value[kNtfsFileNameSpaceAt], 2) << "not the DOS name";
  std::u16string name(value[kNtfsFileNameLengthAt], u'\0');
  for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(LoadLe16(value.data() + kNtfsFileNameTextAt + 2 * i));
  EXPECT_EQ(name, u"System Volume Information");
}

TEST(NtfsReader, HandlesCopyAndShowBlocks) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(76, kNtfsAttrData, {}, status);  // fragmented.bin
  ASSERT_NE(h, nullptr);
  const std::vector<uint8_t> whole = t.ReadAll(*h, status);
  FsHandle* copy = r.DuplicateHandle(h.get());
  h.reset();
  auto* c = static_cast<NtfsFileHandle*>(copy);
  EXPECT_EQ(t.ReadAll(*c, status), whole) << "the copy holds its own table";
  int32_t runs = 0;
  int64_t bytes = 0;
  for (ReaderRun run; r.FsReaderGetRun(copy, runs, run); ++runs) {
    bytes += run.length + run.gap;
    EXPECT_FALSE(run.inlineData) << "clusters of the file's own";
  }
  EXPECT_GT(runs, 1);
  EXPECT_GE(bytes, int64_t(whole.size()));
  EXPECT_EQ(r.FsReaderOffsetToLba(copy, 0), r.volumeStart + NtfsVcnToLcn(*c->Stream(), 0) * r.clusterSize);
  const FilePlace back = r.FsReaderBlockToLba(copy, r.FsReaderOffsetToLba(copy, 5000));
  EXPECT_EQ(back.offset, 5000);
  r.FreeHandle(copy);

  NtfsFileHandle raw;
  raw.rawRecord = true;
  raw.blockSize = 4096;
  EXPECT_EQ(r.FsReaderSplitOffset(&raw, 1000).block, 0);
  const BlockPosition p = r.FsReaderSplitOffset(&raw, 5120);
  EXPECT_EQ(p.block, 2);
  EXPECT_EQ(p.remainder, 0);
  EXPECT_EQ(r.FsReaderBlockToOffset(&raw, 0, 2), 5120);
}

// A resident stream's one run is its record, flagged as inline data.
TEST(NtfsReader, AResidentStreamsRunIsItsRecord) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(83, kNtfsAttrData, {}, status);  // with-streams.txt, 300 bytes resident
  ASSERT_NE(h, nullptr);
  ReaderRun run;
  ASSERT_TRUE(r.FsReaderGetRun(h.get(), 0, run));
  EXPECT_TRUE(run.inlineData);
  EXPECT_EQ(run.length, r.mftRecordSize);
  EXPECT_GE(run.devPos, r.volumeStart);
  EXPECT_EQ(run.devPos % 512, 0) << "a record starts a sector";
  EXPECT_FALSE(r.FsReaderGetRun(h.get(), 1, run));
}

TEST(NtfsReader, DirectoryIndexBlocksInUseAndNames) {
  NtfsTestReader t(test::kNtfsImage);
  ASSERT_NE(t.reader, nullptr);
  NtfsReader& r = *t.reader;
  FsStatus status = kFsOk;
  auto h = t.OpenNamed(5, kNtfsAttrIndexAllocation, kNtfsNameI30, status);
  ASSERT_NE(h, nullptr);
  int32_t bitmap = -1;
  ASSERT_NE(NtfsAttrOpen(h->table, kNtfsAttrBitmap, kNtfsNameI30, status, ReadOptions{}, &bitmap), nullptr);
  h->bitmapStream = bitmap;
  h->blockSize = r.indexRecordSize;
  EXPECT_TRUE(r.IsBlockInUse(h.get(), ReadOptions{}, 0, 0));
  EXPECT_FALSE(r.IsBlockInUse(h.get(), ReadOptions{}, 5, 0)) << "past the blocks the bitmap marks";
  std::vector<uint8_t> block(r.indexRecordSize);
  const FsRead b = r.ReadBlock(h.get(), block.data(), 0, int32_t(block.size()), ReadOptions{}, 0, 0);
  EXPECT_EQ(b.status, kFsOk);
  EXPECT_EQ(NtfsRecordSignature(block), kNtfsSigIndx);
  EXPECT_LT(b.done, int32_t(block.size())) << "the block's used size";

  auto root = t.OpenNamed(5, kNtfsAttrIndexRoot, kNtfsNameI30, status);
  ASSERT_NE(root, nullptr);
  root->displayName = u"root";
  char16_t name[64] = {};
  r.GetHandleName(root.get(), name, 64, true, false);
  EXPECT_EQ(std::u16string(name).find(u"root"), std::u16string(name).size() - 5) << "kind word, then the quoted name";
  auto file = t.OpenNamed(71, kNtfsAttrData, {}, status);
  file->displayName = u"README.TXT";
  r.GetHandleName(file.get(), name, 64, false, false);
  EXPECT_EQ(std::u16string(name), u"README.TXT");
}

}  // namespace
}  // namespace zova

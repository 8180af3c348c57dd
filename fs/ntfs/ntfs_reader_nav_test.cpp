// The NTFS record navigation and the names it shows: the position line,
// MFT records opened by number and by position, the attribute jump from an
// editor buffer, stream suffixes and made-up record names.
#include <gtest/gtest.h>

#include "base/endian.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_test_reader.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

// A navigation reader over a fixture volume.
class NavOver {
 public:
  explicit NavOver(const test::NtfsFixture& f) : folder_("ntfs-nav") {
    const std::filesystem::path image = folder_.Unpack(f.file, "image");
    if (image.empty()) return;
    disk_ = std::make_unique<test::ImageDisk>(image);
    if (!disk_->device()) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*disk_->device(), boot.data(), 512, f.volumeStart, nullptr, 0, 0) != kDevOk) return;
    NtfsParams p;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, p, f.volumeStart, 0);
    reader = std::make_unique<NtfsReaderNav>(disk_->device(), p);
    reader->editorFile = &editor;
  }
  ~NavOver() {
    FileRefClose(editor);
    reader.reset();
  }
  std::unique_ptr<NtfsReaderNav> reader;
  FileRef editor;

 private:
  test::TempFolder folder_;
  std::unique_ptr<test::ImageDisk> disk_;
};

std::string Narrow(const char16_t* s) { return std::string(s, s + std::char_traits<char16_t>::length(s)); }

TEST(NtfsReaderNav, PositionTextNamesVolumeSectorClusterAndRecord) {
  NavOver nav(test::kMbrDiskNtfs);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  const int64_t start = test::kMbrDiskNtfs.volumeStart;
  const int64_t record2 = start + r.mftLcn * r.clusterSize + 2 * r.mftRecordSize;
  const int64_t sector2 = (record2 - start) / r.bytesPerSector;
  const int64_t cluster2 = (record2 - start) / r.clusterSize;
  const int64_t inCluster = (record2 - start) % r.clusterSize / r.bytesPerSector;
  char16_t text[128];
  r.DescribeRecordAt(text, 128, sector2, record2);
  EXPECT_EQ(Narrow(text), "vol.sec:" + std::to_string(sector2) + " Clus:" + std::to_string(cluster2) +
                              " sec:" + std::to_string(inCluster) + " (MFT 2)");
  // Another editor value than the sector and the record is shown too.
  r.DescribeRecordAt(text, 128, 77, record2);
  EXPECT_NE(Narrow(text).find("  rec:77"), std::string::npos);
  // Before the volume: no volume sector; outside the MFT: no record.
  r.DescribeRecordAt(text, 128, 0, 0);
  EXPECT_EQ(Narrow(text), "  rec:0           ");
  r.DescribeRecordAt(text, 128, 1, start + 512);
  EXPECT_EQ(Narrow(text).find("MFT"), std::string::npos);
  EXPECT_EQ(Narrow(text).rfind("vol.sec:1 Clus:0 sec:1", 0), 0u);
}

TEST(NtfsReaderNav, OpensRecordsByNumberAndByPosition) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  FileRef ref;
  ASSERT_TRUE(r.NtfsOpenRecord(ref, 5, -1));
  EXPECT_EQ(ref.editorPosition, 5);
  EXPECT_EQ(ref.viewMode, kNtfsViewMftRecord);
  std::vector<uint8_t> bytes(r.mftRecordSize);
  const FsRead read = FileRefReadData(ref, int32_t(bytes.size()), bytes.data(), 5 * r.mftRecordSize, 0, 0);
  EXPECT_EQ(read.done, int32_t(r.mftRecordSize));
  EXPECT_EQ(LoadLe32(bytes.data()), kNtfsSigFile);
  EXPECT_FALSE(r.NtfsOpenRecord(ref, r.mftRecordCount, -1));
  EXPECT_FALSE(r.NtfsOpenRecord(ref, -1, -1));
  // Record 0 by its position shows at least four records.
  ASSERT_TRUE(r.NtfsOpenRecord(ref, 0, r.mftLcn * r.clusterSize));
  EXPECT_GE(FileRefGetBlockCount(ref), 4);
  FileRefClose(ref);
  // Cluster navigation stays inside the volume.
  r.GotoRecord(r.clusterBound);
  EXPECT_EQ(nav.editor.handle, nullptr);
  r.GotoRecord(r.mftLcn);
  ASSERT_NE(AsSectorRange(nav.editor.handle), nullptr);
  EXPECT_EQ(nav.editor.editorPosition, r.mftLcn * r.clusterSize / r.bytesPerSector);
}

// The attribute jumps copy the editor's bytes into a record-sized buffer:
// a short buffer is no longer read past its end.
TEST(NtfsReaderNav, BufferJumpsUseARecordSizedCopy) {
  NavOver nav(test::kNtfsImage);
  ASSERT_TRUE(nav.reader);
  NtfsReaderNav& r = *nav.reader;
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> record = v->Record(72);  // "A long file name with spaces.txt"
  ASSERT_TRUE(record);
  NtfsRecordBufferRequest request;
  request.record = record->data();
  request.length = int32_t(record->size());
  request.positionB = v->RecordPosition(72);
  FileRef ref;
  ASSERT_TRUE(r.NtfsRecordBufferJump(ref, request, false));
  EXPECT_EQ(FileRefGetSize(ref, false), 1500);
  // Cut before the record's end: what is missing reads as zeros, and the
  // record still opens (raw when its data is gone).
  const std::vector<uint8_t> head(record->begin(), record->begin() + 200);
  request.record = head.data();
  request.length = int32_t(head.size());
  request.positionB = -1;
  EXPECT_TRUE(r.NtfsRecordBufferJump(ref, request, false));
  request.offset = int32_t(head.size());
  EXPECT_FALSE(r.NtfsRecordBufferJump(ref, request, false));
  FileRefClose(ref);
}

NtfsAttrEntry Entry(uint32_t type, std::u16string name) {
  NtfsAttrEntry e;
  e.type = type;
  e.name = std::move(name);
  return e;
}

TEST(NtfsNames, AttributeSuffixes) {
  struct Case {
    uint32_t type;
    const char16_t* name;
    int32_t capacity;
    const char16_t* suffix;
  };
  const Case cases[] = {
      {kNtfsAttrData, u"", 260, u""},
      {kNtfsAttrData, u"bigstream", 260, u":bigstream"},
      {kNtfsAttrData, u"bigstream", 6, u":bigs"},
      {kNtfsAttrData, u"bigstream", 1, u""},
      {kNtfsAttrIndexRoot, u"$I30", 260, u":$I30:$INDEX_ROOT"},
      {kNtfsAttrBitmap, u"", 260, u"::$BITMAP"},
      {0x1234, u"x", 260, u":x:UNKNOWN(0x1234)"},
      // The type name is left out when it does not fit whole.
      {kNtfsAttrIndexRoot, u"$I30", 17, u":$I30"},
  };
  for (const Case& c : cases) {
    const NtfsAttrEntry e = Entry(c.type, c.name);
    EXPECT_EQ(NtfsAttrSuffix(&e, c.capacity), std::u16string(c.suffix)) << c.type << " " << c.capacity;
  }
  EXPECT_EQ(NtfsAttrSuffix(nullptr, 260), u"");
}

// A FILE record of 1024 bytes with the long header, and one $FILE_NAME
// when name is given.
std::vector<uint8_t> Record(uint32_t number, uint16_t sequence, const std::u16string* name) {
  std::vector<uint8_t> r(1024, 0);
  StoreLe32(r.data(), kNtfsSigFile);
  StoreLe16(r.data() + kNtfsUsaOffset, kNtfsLongHeaderUsa);
  StoreLe16(r.data() + kNtfsFileSequence, sequence);
  StoreLe16(r.data() + kNtfsFileFirstAttr, 56);
  StoreLe16(r.data() + kNtfsFileFlags, kNtfsRecordInUse);
  StoreLe32(r.data() + kNtfsFileOwnNumber, number);
  size_t at = 56;
  if (name) {
    const uint32_t value = uint32_t(kNtfsFileNameTextAt + 2 * name->size());
    const uint32_t length = (24 + value + 7) & ~7u;
    StoreLe32(r.data() + at, kNtfsAttrFileName);
    StoreLe32(r.data() + at + 4, length);
    StoreLe32(r.data() + at + 16, value);
    StoreLe16(r.data() + at + 20, 24);
    uint8_t* v = r.data() + at + 24;
    StoreLe64(v, 5 | (uint64_t(5) << 48));
    v[kNtfsFileNameLengthAt] = uint8_t(name->size());
    v[kNtfsFileNameSpaceAt] = 1;
    for (size_t i = 0; i < name->size(); ++i) StoreLe16(v + kNtfsFileNameTextAt + 2 * i, (*name)[i]);
    at += length;
  }
  StoreLe32(r.data() + at, kNtfsAttrEnd);
  return r;
}

TEST(NtfsNames, RecordsWithoutANameGetAMadeUpOne) {
  NtfsAttrTable t;
  t.record = Record(40, 7, nullptr);
  t.baseRecord = NtfsRecordRef{-1, 40};
  NtfsAttrEntry data = Entry(kNtfsAttrData, u"");
  data.startVcn = 4096;
  t.entries.push_back(data);
  const NtfsRecordNameResult name = NtfsRecordName(t, NtfsRecordNameRequest{}, -1);
  EXPECT_FALSE(name.fromFileName);
  EXPECT_EQ(name.name, u"$f40-7-vcn4096");
}

TEST(NtfsNames, NulCharactersBeforeASuffixBecomeUnderscores) {
  const std::u16string raw(u"a\0b", 3);
  NtfsAttrTable t;
  t.record = Record(41, 1, &raw);
  t.baseRecord = NtfsRecordRef{-1, 41};
  const NtfsAttrEntry stream = Entry(kNtfsAttrData, u"s");
  NtfsRecordNameRequest request;
  request.fileNameOffset = 56;
  request.data = &stream;
  EXPECT_EQ(NtfsRecordName(t, request, -1).name, raw);
  request.withSuffix = true;
  const NtfsRecordNameResult named = NtfsRecordName(t, request, -1);
  EXPECT_EQ(named.name, u"a_b:s");
  EXPECT_EQ(named.length, 3);
  EXPECT_EQ(named.parent, 5);
}

}  // namespace
}  // namespace zova

/*
 * Checks the row decoders and the file opening built on them against rows assembled byte by byte.
 * The helpers nest: an extent table becomes the value of a data attribute row, which becomes a row
 * of a file table, which becomes the value of a directory row. The RefsRows tests hand such rows
 * straight to the decoders. The RefsFileOpen tests place them in a directory page of a sparse
 * source through Volume, read that page back and open its rows.
 */
#include "fs/refs/refs_rows.h"

#include <gtest/gtest.h>

#include "fs/refs/refs_file.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_test_pages.h"

namespace zova {
namespace {

using namespace refs_test;

// Units go in low byte first and without a terminator, so a one-letter name gives 6 bytes, the
// shortest key the entry decoders accept.
Bytes NameKey(uint32_t word, const std::u16string& name) {
  Bytes k = Le32Bytes(word);
  for (char16_t c : name) {
    k.push_back(uint8_t(c));
    k.push_back(uint8_t(c >> 8));
  }
  return k;
}

// Places the ids as the chosen version stores them. size must stay at 68 or more, since the
// attributes are written at 0x40; 71 is used to fall just below the accepted 72.
Bytes SubdirValue(bool v3, uint64_t id, uint64_t second, uint32_t attributes, uint32_t size = 72) {
  Bytes v(size, 0);
  StoreLe64(v.data() + (v3 ? 8 : 0), id);
  StoreLe64(v.data() + (v3 ? 0 : 8), second);
  StoreLe64(v.data() + 0x38, 1234);
  StoreLe32(v.data() + 0x40, attributes);
  return v;
}

// The long form of the data attribute key. The first 8 bytes stay 0 because
// RefsAttrRowExtentTable, unlike the name record decoder, does not look at them.
Bytes DataKey() {
  Bytes k(16, 0);
  StoreLe16(k.data() + 8, 2);
  StoreLe16(k.data() + 10, 0x8000);
  StoreLe16(k.data() + 12, 0x80);
  return k;
}

// Extent rows carry keys of 16 bytes.
Bytes ExtentKey(uint64_t v) {
  Bytes k = Key64(v);
  k.resize(16, 0);
  return k;
}

// 24 bytes are the shortest regular extent in version 3; version 1 would refuse this value for its
// length.
Bytes ExtentValue(uint64_t file, uint64_t count, uint64_t device) {
  Bytes v(24, 0);
  StoreLe64(v.data(), file);
  StoreLe64(v.data() + 8, count);
  StoreLe64(v.data() + 16, device);
  return v;
}

// A compact extent row: device cluster at 0, file cluster at 12, count at 20.
Bytes CompactRow(uint64_t device, uint64_t file, uint32_t count) {
  Bytes r(32, 0);
  StoreLe64(r.data(), device);
  StoreLe32(r.data() + 8, kRefsRowCompact);  // flags at 8 overlap the device cluster's high half
  StoreLe64(r.data() + 12, file);
  StoreLe32(r.data() + 20, count);
  StoreLe16(r.data() + 10, 24);
  return r;
}

// An extent table of schema 0x120 whose fixed area holds the data size at 20.
Bytes ExtentTable(const std::vector<TestRow>& rows, uint64_t dataSize, uint8_t level = 0) {
  TestNode n;
  n.schema = kRefsSchemaExtent120;
  // 28 bytes end exactly behind a size at 20. The second word stays 0, not 40, so RefsAttrDataSize
  // reads at 20 and not at 16.
  n.fixedArea.assign(28, 0);
  StoreLe64(n.fixedArea.data() + 20, dataSize);
  n.level = level;
  n.rows = rows;
  Bytes b = NodeBytes(n);
  // A data attribute value below 80 bytes is refused, so a small table is padded at its end.
  if (b.size() < 80) b.resize(80, 0);
  return b;
}

// A file table of schema 0x110 with a 96-byte file record and its rows.
Bytes FileTable(const std::vector<TestRow>& rows, uint64_t sizeA = 10, uint8_t level = 0) {
  // This schema counts as a file and a directory schema, so the same table can serve as a file's
  // embedded table and as a subdirectory's own table.
  TestNode n;
  n.schema = kRefsSchemaDir110;
  // Exactly the room a version 3 file record needs; the attributes and both sizes are at their
  // version 3 offsets.
  n.fixedArea.assign(96, 0);
  StoreLe32(n.fixedArea.data() + 0x20, 0x20);
  StoreLe64(n.fixedArea.data() + 0x30, sizeA);
  StoreLe64(n.fixedArea.data() + 0x58, 20);
  n.level = level;
  n.rows = rows;
  return NodeBytes(n);
}

// RefsParseDirRow returns the name's units for subdirectories and files, 0 for a link and -1 for
// anything else, so the return value separates the cases here.
TEST(RefsRows, DirectoryEntries) {
  const TestRow sub(NameKey(kRefsKeySubdir, u"Docs"), SubdirValue(true, 0x701, 9, 0));
  Bytes r = RowBytes(sub);
  RefsDirRow info;
  char16_t name[16] = {};
  ASSERT_EQ(RefsParseDirRow(true, r.data(), name, 16, true, info), 4);
  EXPECT_EQ(std::u16string(name, 4), u"Docs");
  EXPECT_TRUE(info.isSubdirectory);
  EXPECT_TRUE(info.usable);
  EXPECT_EQ(info.objectId, 0x701u);
  EXPECT_EQ(info.secondId, 9u);
  // Version 1 has the two ids the other way round.
  ASSERT_EQ(RefsParseDirRow(false, r.data(), name, 16, true, info), 4);
  EXPECT_EQ(info.objectId, 9u);
  // Not opened with bit 0x10000000; 71 bytes is no subdirectory entry.
  r = RowBytes({NameKey(kRefsKeySubdir, u"X"), SubdirValue(true, 0x701, 9, kRefsAttrNoOpen)});
  // The entry still parses with its one-letter name; the flag shows only in usable.
  ASSERT_EQ(RefsParseDirRow(true, r.data(), name, 16, false, info), 1);
  EXPECT_FALSE(info.usable);
  r = RowBytes({NameKey(kRefsKeySubdir, u"X"), SubdirValue(true, 0x701, 9, 0, 71)});
  EXPECT_EQ(RefsParseDirRow(true, r.data(), name, 16, false, info), -1);
  // An object id of 0 makes the row no entry, even with a second id of 9.
  r = RowBytes({NameKey(kRefsKeySubdir, u"X"), SubdirValue(true, 0, 9, 0)});
  EXPECT_EQ(RefsParseDirRow(true, r.data(), name, 16, false, info), -1);

  // A file entry with its data size from the extent table; 35 bytes is none.
  const TestRow data(DataKey(), ExtentTable({{ExtentKey(0), ExtentValue(0, 2, 0x40)}}, 5000));
  r = RowBytes({NameKey(kRefsKeyFile, u"a.txt"), FileTable({data})});
  ASSERT_EQ(RefsParseDirRow(true, r.data(), name, 16, true, info), 5);
  EXPECT_FALSE(info.isSubdirectory);
  EXPECT_EQ(info.sizeA, 10u);
  EXPECT_EQ(info.sizeB, 20u);
  // This size comes from the extent table's fixed area, while 10 and 20 above come from the file
  // record, so different values show which source was read.
  EXPECT_EQ(info.fileSize, 5000u);
  EXPECT_EQ(info.attributes, 0x20u);
  r = RowBytes({NameKey(kRefsKeyFile, u"a.txt"), Bytes(35, 0)});
  EXPECT_EQ(RefsParseDirRow(true, r.data(), name, 16, true, info), -1);

  // A link entry: ids in the key, no name.
  Bytes key(24, 0);
  StoreLe32(key.data(), kRefsKeyLink);
  StoreLe64(key.data() + 8, 0x701);
  StoreLe64(key.data() + 16, 3);
  // The file table has its record but no rows: a link is accepted without a data attribute.
  r = RowBytes({key, FileTable({})});
  ASSERT_EQ(RefsParseDirRow(true, r.data(), name, 16, true, info), 0);
  EXPECT_TRUE(info.isLink);
  EXPECT_EQ(info.linkIdA, 0x701u);
  EXPECT_EQ(info.linkIdB, 3u);
}

TEST(RefsRows, NameRecords) {
  // A compact record of 600 bytes gives 255 units.
  Bytes value(600, 0);
  // The compact record starts at 8 in the value, so its id is there and its name 16 bytes later,
  // at 24.
  StoreLe64(value.data() + 8, 0x701);
  for (size_t i = 24; i + 1 < value.size(); i += 2) value[i] = 'n';
  Bytes key(14, 0);
  // The decoder compares the first key word with the value length, so it has to follow the value's
  // size.
  StoreLe32(key.data(), uint32_t(value.size()));
  StoreLe16(key.data() + 8, 2);
  StoreLe16(key.data() + 10, 0x8000);
  StoreLe16(key.data() + 12, 0x39);
  Bytes r = RowBytes({key, value});
  uint32_t length = 0;
  bool compact = false;
  const uint8_t* rec = RefsRowNameRecord(true, r.data(), length, compact);
  ASSERT_TRUE(rec);
  EXPECT_TRUE(compact);
  char16_t name[300];
  uint64_t id = 0;
  // The record is 600 - 8 = 592 bytes and would hold 288 units, so the cut to 255 is what is
  // tested.
  EXPECT_EQ(RefsNameRecordName(true, compact, name, id, length, rec), 255);
  EXPECT_EQ(id, 0x701u);
  EXPECT_EQ(name[0], u'n');

  // A full record: recognised when it holds 0x52 + 2 x its length.
  Bytes full(12 + 0x52 + 6, 0);
  // The offset of the record in the value; 12 is the smallest the decoder takes.
  StoreLe16(full.data() + 8, 12);
  // f points into full, so a change through it shows in the next row built from full. It holds
  // only while full is not resized.
  uint8_t* f = full.data() + 12;
  StoreLe64(f + 8, 0x702);
  f[0x48] = 3;
  StoreLe16(f + 0x52, 'a');
  StoreLe16(f + 0x54, 'b');
  StoreLe16(f + 0x56, 'c');
  Bytes fkey(16, 0);
  StoreLe32(fkey.data(), uint32_t(full.size()));
  StoreLe16(fkey.data() + 8, 1);
  StoreLe16(fkey.data() + 10, 0x8000);
  StoreLe16(fkey.data() + 12, 0x38);
  r = RowBytes({fkey, full});
  rec = RefsRowNameRecord(true, r.data(), length, compact);
  ASSERT_TRUE(rec);
  EXPECT_FALSE(compact);
  EXPECT_EQ(RefsNameRecordName(true, false, name, id, length, rec), 3);
  EXPECT_EQ(std::u16string(name, 3), u"abc");
  EXPECT_EQ(id, 0x702u);
  // One unit short of its stated length: no name record; handed over
  // directly, only the units that fit are copied.
  f[0x48] = 4;
  // Four units need 0x52 + 8 = 90 bytes, but the record has 88. The row is built anew to pick up
  // the changed length.
  r = RowBytes({fkey, full});
  EXPECT_FALSE(RefsRowNameRecord(true, r.data(), length, compact));
  // The room left, (88 - 82) / 2 = 3 units, wins over the stated 4.
  EXPECT_EQ(RefsNameRecordName(true, false, name, id, uint32_t(full.size() - 12), f), 3);
}

TEST(RefsRows, ExtentRows) {
  // data_run.1: the 32-byte version 1 extent value.
  const Bytes run = Sample("data_run.1");
  // Version 1 takes values of exactly 32 bytes, so a sample of another size would make the checks
  // below fail for the wrong reason.
  ASSERT_EQ(run.size(), 32u);
  Bytes r = RowBytes({Key64(0), run});
  RefsExtent e;
  ASSERT_TRUE(RefsRegularExtent(false, r.data(), e));
  EXPECT_EQ(e.fileCluster, 0u);
  EXPECT_EQ(e.count, 4u);
  EXPECT_EQ(e.deviceCluster, 0xE0u);
  // 40 bytes: refused in version 1, accepted in version 3.
  Bytes longer = run;
  // The added bytes are zeros behind the version 1 fields. Version 1 refuses by length alone;
  // version 3 reads the first 24 bytes and ignores the rest.
  longer.resize(40, 0);
  r = RowBytes({Key64(0), longer});
  EXPECT_FALSE(RefsRegularExtent(false, r.data(), e));
  EXPECT_TRUE(RefsRegularExtent(true, r.data(), e));
  // Top 16 bits set: no extent.
  r = RowBytes({Key64(0), ExtentValue(0, 1, uint64_t(1) << 50)});
  EXPECT_FALSE(RefsRegularExtent(true, r.data(), e));
  const Bytes c = CompactRow(0x99, 7, 3);
  ASSERT_TRUE(RefsCompactExtent(c.data(), 32, e));
  EXPECT_EQ(e.fileCluster, 7u);
  EXPECT_EQ(e.count, 3u);
  EXPECT_EQ(e.deviceCluster & 0xFFFFFFFF, 0x99u);
  // The count occupies bytes 20 to 23, so 23 bytes of space cannot hold a compact row.
  EXPECT_FALSE(RefsCompactExtent(c.data(), 23, e));
}

constexpr uint32_t kCluster = 4096;

RefsParams V3() {
  RefsParams p;
  p.version3 = 1;
  p.bytesPerSector = 512;
  p.clusterSize = kCluster;
  // Four clusters of 4096 bytes, which is why Volume lists four clusters for its directory page.
  p.pageSize = 16384;
  p.totalSectors = 1 << 20;
  p.volumeSignature = 7;
  return p;
}

// A reader over a sparse source with one directory page at cluster 100 and optional further pages.
// The reader owns the source; src is a plain pointer to it and is valid only as long as the reader
// lives. dir can be null if the page is not read, so tests assert it before use.
struct Volume {
  SparseSource* src = nullptr;
  std::unique_ptr<RefsReader> reader;
  RefsPagePtr dir;

  Volume(const std::vector<TestRow>& rows, const std::vector<std::pair<uint64_t, TestPage>>& more = {}) {
    auto source = std::make_unique<SparseSource>();
    src = source.get();
    TestPage tp;
    const uint64_t list[4] = {100, 101, 102, 103};
    std::copy(std::begin(list), std::end(list), tp.clusters);
    // The table id and the signature agree with the id passed to RefsReadPage and the signature in
    // V3.
    tp.tableId = 0x600;
    tp.volumeSignature = 7;
    tp.node.rows = rows;
    src->Put(100 * kCluster, PageBytes(tp));
    for (const auto& [cluster, page] : more) src->Put(int64_t(cluster) * kCluster, PageBytes(page));
    reader = std::make_unique<RefsReader>(nullptr, V3(), DevIoFlags{}, std::move(source));
    FsStatus s = kFsOk;
    dir = RefsReadPage(reader->source(), reader->params(), nullptr, s, -1, 100, 0x600);
  }
};

// Two runs of 2 and 3 clusters with a size 100 bytes short of 5 clusters: 5 * 4096 - 100 = 20380.
// The size must come from the attribute and not from the sum of the runs.
TEST(RefsFileOpen, FileWithTwoExtents) {
  const TestRow data(DataKey(), ExtentTable({{ExtentKey(0), ExtentValue(0, 2, 0x40)}, {ExtentKey(2), ExtentValue(2, 3, 0x80)}},
                                            5 * kCluster - 100));
  Volume v({{NameKey(kRefsKeyFile, u"big.bin"), FileTable({data})}});
  ASSERT_TRUE(v.dir);
  RefsFileHandle h;
  RefsOpenRequest q;
  q.rowIndex = 0;
  q.parentId = 0x600;
  ASSERT_TRUE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  EXPECT_TRUE(h.valid);
  EXPECT_EQ(std::u16string(h.name), u"big.bin");
  // A file row has no object id of its own, so the handle carries the parent's id from the
  // request.
  EXPECT_EQ(h.objectId, 0x600u);
  EXPECT_EQ(h.fileSize, 5 * kCluster - 100);
  EXPECT_TRUE(h.extentsLoaded);
  EXPECT_EQ(h.extentStatus, kFsOk);
  ASSERT_EQ(ExtentListCount(h.extents), 2);
  ExtentRun run;
  ASSERT_TRUE(ExtentListGetRun(h.extents, 1, run));
  EXPECT_EQ(run.devPos, 0x80);
  EXPECT_EQ(run.length, 3);
  EXPECT_EQ(v.reader->GetBlockSize(&h), int32_t(kCluster));
  EXPECT_EQ(v.reader->GetFileSize(&h, false), int64_t(5 * kCluster - 100));
  // The copy reports both runs too and is released through the reader, while the handle on the
  // stack is cleared separately.
  FsHandle* copy = v.reader->DuplicateHandle(&h);
  ASSERT_TRUE(copy);
  EXPECT_EQ(ExtentListCount(*v.reader->GetExtentList(copy)), 2);
  v.reader->FreeHandle(copy);
  RefsFileHandleClear(h);
  EXPECT_FALSE(h.valid);
}

TEST(RefsFileOpen, ExtentTableReferringBackStops) {
  // The extent table is an inner node whose first child is a real page of
  // extents and whose second child is the directory page itself.
  TestPage leaf;
  leaf.clusters[0] = 200;
  leaf.tableId = 0x600;
  leaf.volumeSignature = 7;
  leaf.node.flags = 0;
  leaf.node.rows = {{ExtentKey(0), ExtentValue(0, 1, 0x300)}};
  // Level 1 makes the rows child references. The second leads to cluster 100, the directory page
  // that holds this very file.
  const TestRow data(DataKey(), ExtentTable({{ExtentKey(0), ChildRef(true, 200)}, {ExtentKey(9), ChildRef(true, 100)}}, 10, 1));
  Volume v({{NameKey(kRefsKeyFile, u"loop"), FileTable({data})}}, {{200, leaf}});
  RefsFileHandle h;
  RefsOpenRequest q;
  q.rowIndex = 0;
  q.parentId = 0x600;
  // Opening succeeds in spite of the bad child; the trouble is reported in extentStatus, and the
  // run from the first child is kept.
  ASSERT_TRUE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  EXPECT_EQ(h.extentStatus, kRefsBadStructure);
  EXPECT_EQ(ExtentListCount(h.extents), 1);
}

TEST(RefsFileOpen, CompactRowsAndNoEntry) {
  // Raw passes the row as it is, since a compact extent has no key and value to build it from.
  const TestRow data(DataKey(), ExtentTable({TestRow::Raw(CompactRow(0x55, 0, 4))}, 3 * kCluster));
  Volume v({{NameKey(kRefsKeyFile, u"c"), FileTable({data})}, {Key64(5), Bytes(8, 0)}});
  RefsFileHandle h;
  RefsOpenRequest q;
  q.rowIndex = 0;
  q.parentId = 0x600;
  ASSERT_TRUE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  ASSERT_EQ(ExtentListCount(h.extents), 1);
  ExtentRun run;
  ASSERT_TRUE(ExtentListGetRun(h.extents, 0, run));
  // The run keeps the 4 clusters of its row although the data size is only 3 clusters.
  EXPECT_EQ(run.length, 4);
  // Row 1 has a key that is no entry's, and -1 is no row at all; both must fail.
  q.rowIndex = 1;
  EXPECT_FALSE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  q.rowIndex = -1;
  EXPECT_FALSE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
}

TEST(RefsFileOpen, SubdirectoryWalksItsOwnTable) {
  // The subdirectory's own table, given as a row of the directory page: a
  // compact name record naming the parent and a data attribute.
  Bytes nameValue(24 + 6, 0);
  StoreLe64(nameValue.data() + 8, 0x600);
  StoreLe16(nameValue.data() + 24, 'S');
  StoreLe16(nameValue.data() + 26, 'u');
  StoreLe16(nameValue.data() + 28, 'b');
  Bytes nameKey(14, 0);
  StoreLe32(nameKey.data(), uint32_t(nameValue.size()));
  StoreLe16(nameKey.data() + 8, 2);
  StoreLe16(nameKey.data() + 10, 0x8000);
  StoreLe16(nameKey.data() + 12, 0x39);
  const TestRow data(DataKey(), ExtentTable({{ExtentKey(0), ExtentValue(0, 1, 0x44)}}, 99));
  // The entry in row 0 holds only ids, sizes, times and attributes. The table it stands for is put
  // in row 1 of the same page, so that no further page has to be read.
  Volume v({{NameKey(kRefsKeySubdir, u"Dir"), SubdirValue(true, 0x701, 9, 0)},
            {Key64(0x20), FileTable({{nameKey, nameValue}, data})}});
  RefsFileHandle h;
  RefsOpenRequest q;
  q.rowIndex = 0;
  q.parentId = 0x600;
  // Tells the opener where the subdirectory's table is: the page and the row whose value holds it.
  q.subdirPage = v.dir.get();
  q.subdirRow = 1;
  ASSERT_TRUE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  EXPECT_TRUE(h.isSubdirectory);
  EXPECT_FALSE(h.fileTable);
  EXPECT_EQ(h.objectId, 0x701u);
  // The row's key says "Dir" and the name record says "Sub", so this shows that the name record
  // takes precedence.
  EXPECT_EQ(std::u16string(h.name), u"Sub");
  EXPECT_EQ(h.nameRecordId, 0x600u);
  // Here too the size comes from the data attribute found in the subdirectory's own table.
  EXPECT_EQ(h.fileSize, 99u);
  EXPECT_TRUE(h.extentsLoaded);
  EXPECT_EQ(ExtentListCount(h.extents), 1);
}

TEST(RefsFileOpen, FileRefsOverTheReader) {
  const TestRow data(DataKey(), ExtentTable({{ExtentKey(0), ExtentValue(0, 1, 0x40)}}, 700));
  Volume v({{NameKey(kRefsKeyFile, u"name.txt"), FileTable({data})}, {Key64(5), Bytes(8, 0)}});
  FileRef ref;
  ASSERT_TRUE(RefsFileRefOpenRow(*v.reader, *v.dir, 0, ref, 1, 0x600));
  ASSERT_TRUE(ref.handle);
  EXPECT_EQ(FileRefGetSize(ref, false), 700);
  char16_t name[32] = {};
  // The result counts the units of "name.txt" without the terminator.
  EXPECT_EQ(FileRefGetName(ref, name, 32, true, false), 8);
  EXPECT_EQ(std::u16string(name), u"name.txt");
  FileRefClose(ref);
  // A finished handle moves into a new reference.
  RefsFileHandle h;
  RefsOpenRequest q;
  q.rowIndex = 0;
  q.parentId = 0x600;
  ASSERT_TRUE(RefsFileOpenFromRow(h, *v.reader, q, *v.dir));
  FileRef moved;
  // The move takes the contents out of h: h is no longer valid, and the size and the run are found
  // through the new reference.
  ASSERT_TRUE(RefsFileRefFromHandle(h, *v.reader, moved));
  EXPECT_FALSE(h.valid);
  EXPECT_EQ(FileRefGetSize(moved, false), 700);
  EXPECT_EQ(ExtentListCount(*v.reader->GetExtentList(moved.handle)), 1);
  FileRefClose(moved);
  // A row that is no entry leaves the reference without a handle.
  FileRef none;
  // Row 1 has an 8-byte value and no entry key, so no handle may be left behind in the reference.
  EXPECT_FALSE(RefsFileRefOpenRow(*v.reader, *v.dir, 1, none, 1, 0x600));
  EXPECT_EQ(none.handle, nullptr);
  FileRefClose(none);
  // A handle without a name is called by its ids.
  RefsFileHandle bare;
  // Without a name the reader forms one from the two ids, the object id in hexadecimal: 0x701 and
  // 3 give "File 701-3".
  bare.objectId = 0x701;
  bare.secondId = 3;
  EXPECT_GT(v.reader->GetHandleName(&bare, name, 32, true, false), 0);
  EXPECT_EQ(std::u16string(name), u"File 701-3");
}

}  // namespace
}  // namespace zova

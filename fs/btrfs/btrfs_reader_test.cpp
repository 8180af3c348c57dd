// The reader on the real image, through the device layer: every file of
// btrfs.md5.txt (what btrfs restore wrote) with its size and MD5.
#include "fs/btrfs/btrfs_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_test_tree.h"
#include "volume/test_device.h"

namespace zova {
namespace {

// One data row of the listing. The address and state columns that stand between size and path are
// parsed but not kept.
struct Md5Row {
  std::string md5;
  int64_t size = 0;
  std::string path;
};

// Rows come back in listing order. Blank lines and '#' lines are skipped, so an empty listing
// gives an empty vector and the caller has to check the count.
std::vector<Md5Row> Md5Listing() {
  std::istringstream in(test::BtrfsListing("btrfs.md5.txt"));
  std::vector<Md5Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    Md5Row r;
    std::string address, state;
    row >> r.md5 >> r.size >> address >> state;
    // The path is the rest of the line, not one more word, so a name with spaces stays whole.
    // std::ws first drops the blanks that separate it from the state column.
    std::getline(row >> std::ws, r.path);
    rows.push_back(r);
  }
  return rows;
}

// Opens the fixture image as a disk, builds a reader on it and indexes its files by path. Each
// test then opens one file at a time into the shared ref.
class BtrfsFixtureReader : public testing::Test {
 protected:
  // A failed ASSERT returns from here early and the test body is skipped, but TearDown still runs.
  // It can then meet a null reader and a ref that was not opened.
  void SetUp() override {
    ASSERT_FALSE(test::BtrfsFixtureImage().empty());
    ASSERT_TRUE(test::BtrfsFixtureParams(params));
    disk = std::make_unique<test::ImageDisk>(test::BtrfsFixtureImage());
    ASSERT_NE(disk->device(), nullptr);
    reader = std::make_unique<BtrfsReader>(disk->device(), params);
    for (const test::BtrfsTestFile& f : test::BtrfsAllFiles(*reader)) files[f.path] = f;
  }
  void TearDown() override {
    // The ref's handle was opened through the reader, so it is closed while the reader still
    // exists. The disk goes last, by member order, because the reader was built on its device.
    FileRefClose(ref);
    reader.reset();
  }

  // False when the path is not in the index or the open fails. Tests assert on it, because
  // Handle() dereferences the handle without a check.
  bool Open(const std::string& path) {
    const auto it = files.find(path);
    return it != files.end() && test::BtrfsOpenFile(*reader, it->second, ref);
  }
  BtrfsHandle& Handle() { return *AsBtrfsHandle(ref.handle); }

  BtrfsParams params;
  std::unique_ptr<test::ImageDisk> disk;
  std::unique_ptr<BtrfsReader> reader;
  std::map<std::string, test::BtrfsTestFile> files;
  FileRef ref;
};

TEST_F(BtrfsFixtureReader, EveryFileReadsAsRestoreWroteIt) {
  const std::vector<Md5Row> rows = Md5Listing();
  // Without the fixed count, an empty listing would let the loop below pass without comparing
  // anything.
  ASSERT_EQ(rows.size(), 16u);
  for (const Md5Row& row : rows) {
    ASSERT_TRUE(Open(row.path)) << row.path;
    // 3000 does not divide 4096, so pieces straddle block borders: the second one covers bytes
    // 3000 to 5999.
    for (const int32_t chunk : {65536, 3000}) {  // whole extents, and pieces that split them
      const test::BtrfsTestRead got = test::BtrfsReadFile(ref, chunk);
      EXPECT_EQ(got.size, row.size) << row.path;
      EXPECT_EQ(got.md5, row.md5) << row.path << " in pieces of " << chunk;
      EXPECT_EQ(got.status, kFsOk) << row.path;
    }
    // The same ref is opened again for the next row, so this row's handle has to go first.
    FileRefClose(ref);
  }
  // Only in the subvolume, and only in its snapshot.
  EXPECT_EQ(files.count("subvol1/added-after-snapshot.txt"), 1u);
  EXPECT_EQ(files.count("snap-of-subvol1/added-after-snapshot.txt"), 0u);
  EXPECT_EQ(files.count("snap-of-subvol1/dir/data.bin"), 1u);
  EXPECT_EQ(files.count("subvol1/dir/data.bin"), 0u);
}

TEST_F(BtrfsFixtureReader, CompressedExtentsAreDecodedAndSliced) {
  ASSERT_TRUE(Open("compressed/compressible.txt"));
  const BtrfsHandle& h = Handle();
  ASSERT_EQ(h.extents.size(), 2u);
  EXPECT_EQ(h.extents[0].kind, BtrfsExtentKind::kCompressed);
  // The first extent decodes to 131072 bytes from 4096 on disk. The second starts there and
  // supplies the remaining 150000 - 131072 = 18928 bytes of the file.
  EXPECT_EQ(h.extents[0].ramBytes, 131072u);
  EXPECT_EQ(h.extents[0].diskBytes, 4096u);
  EXPECT_EQ(h.extents[1].fileOffset, 131072);
  EXPECT_TRUE(h.extentsComplete);
  EXPECT_EQ(FileRefGetSize(ref, false), 150000);
  // A read across the two extents.
  std::vector<uint8_t> whole(150000), part(1000);
  ASSERT_EQ(FileRefReadData(ref, 150000, whole.data(), 0, ReadOptions{}, 0).done, 150000);
  // Bytes 130572 to 131571: the last 500 of the first extent and the first 500 of the second, so
  // both must be decoded and cut at the right place.
  const FsRead r = FileRefReadData(ref, 1000, part.data(), 131072 - 500, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(r.done, 1000);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 131072 - 500));
  // No device position stands for a compressed file's bytes.
  EXPECT_EQ(FileRefOffsetToLba(ref, 10), -1);
}

TEST_F(BtrfsFixtureReader, InlineDataIsAddressedInsideItsLeaf) {
  ASSERT_TRUE(Open("README.TXT"));
  const BtrfsHandle& h = Handle();
  ASSERT_TRUE(h.IsInline());
  // Item 66 of leaf 32800768 (itemoff 12429), the leaf's first copy at 41189376.
  const int64_t data = 41189376 + 101 + 12429 + 21;
  EXPECT_EQ(h.inlineLeaf->devicePosition, 41189376);
  EXPECT_EQ(FileRefOffsetToLba(ref, 0), data);
  // The file has 68 bytes, so offset 67 is the last with a device position and 68 is already
  // outside.
  EXPECT_EQ(FileRefOffsetToLba(ref, 67), data + 67);
  EXPECT_EQ(FileRefOffsetToLba(ref, 68), -1);
  EXPECT_EQ(reader->GetExtentList(ref.handle), nullptr);
  ReaderRun run;
  ASSERT_TRUE(reader->FsReaderGetRun(ref.handle, 0, run));
  EXPECT_EQ(run.devPos, data);
  EXPECT_EQ(run.length, 68);
  EXPECT_TRUE(run.inlineData);
  // Inline data makes a single run, so index 1 fails and leaves its reason in run.status.
  EXPECT_FALSE(reader->FsReaderGetRun(ref.handle, 1, run));
  EXPECT_EQ(run.status, kBtrfsBad);
  // The reverse direction: a device position inside the data gives back its file offset, and the
  // first byte past the data gives -1.
  EXPECT_EQ(reader->FsReaderBlockToLba(ref.handle, data + 5).offset, 5);
  EXPECT_EQ(reader->FsReaderBlockToLba(ref.handle, data + 68).offset, -1);

  uint8_t buffer[100] = {};
  // 100 bytes are asked for at offset 60, but 68 - 60 = 8 remain. A read that starts exactly at
  // the end returns 0 bytes.
  EXPECT_EQ(FileRefReadData(ref, 100, buffer, 60, ReadOptions{}, 0).done, 8);
  EXPECT_EQ(FileRefReadData(ref, 10, buffer, 68, ReadOptions{}, 0).done, 0);
}

TEST_F(BtrfsFixtureReader, SparseFileHasItsRunsAndReadsZerosBetween) {
  ASSERT_TRUE(Open("sparse-many-extents.bin"));
  const BtrfsHandle& h = Handle();
  EXPECT_EQ(h.extents.size(), 12u);
  EXPECT_TRUE(h.extentsComplete);
  EXPECT_TRUE(h.extentsShort);  // holes between the extents
  std::vector<ReaderRun> runs;
  ReaderRun run;
  // The run index is advanced until the reader refuses it, so the count below also proves that the
  // list ends after the twelfth extent.
  for (int32_t i = 0; reader->FsReaderGetRun(ref.handle, i, run); ++i) runs.push_back(run);
  ASSERT_EQ(runs.size(), 12u);
  EXPECT_EQ(runs[0].devPos, 13705216);
  EXPECT_EQ(runs[0].length, 4096);
  // The gap is the hole before a run: the first run ends at 4096 and the second starts at file
  // offset 65536, which leaves 61440 bytes.
  EXPECT_EQ(runs[1].gap, 65536 - 4096);
  EXPECT_EQ(runs[1].devPos, 13709312);
  // Filled with 0xAA so that the zeros counted below must have been written by the read. Bytes
  // 10000 to 10999 lie inside the first hole.
  std::vector<uint8_t> hole(1000, 0xAA);
  const FsRead r = FileRefReadData(ref, 1000, hole.data(), 10000, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(std::count(hole.begin(), hole.end(), 0), 1000);
  EXPECT_EQ(FileRefOffsetToLba(ref, 65536 + 7), 13709312 + 7);
  EXPECT_EQ(FileRefOffsetToLba(ref, 10000), -1);
}

TEST_F(BtrfsFixtureReader, HandlesNameTheirFilesAndDuplicateByShare) {
  ASSERT_TRUE(Open("compressed/compressible.txt"));
  char16_t name[64];
  BtrfsHandle& h = Handle();
  BtrfsOpenRequest request;
  request.treeRoot = h.treeRoot;
  request.inode = h.inode;
  request.wantName = true;
  FsStatus status = kFsOk;
  // Reopens the handle in place with a name request. The result is the name's length:
  // "compressible.txt" has 16 characters.
  EXPECT_EQ(BtrfsHandleOpen(h, reader->HandleContext(), request, name, 63, status), 16);
  EXPECT_EQ(std::u16string(name), u"compressible.txt");
  EXPECT_EQ(h.referenceLeaf, h.inodeLeaf);  // the INODE_REF follows the INODE_ITEM

  FileRef copy;
  ASSERT_TRUE(FileRefDuplicate(copy, ref));
  const BtrfsHandle& d = *AsBtrfsHandle(copy.handle);
  // Compares the leaf references, not their contents: the duplicate shares the loaded leaf instead
  // of reading it again.
  EXPECT_EQ(d.inodeLeaf, h.inodeLeaf);
  EXPECT_EQ(test::BtrfsReadFile(copy).md5, test::BtrfsReadFile(ref).md5);
  FileRefClose(copy);

  // An inode without items gets the lost name.
  request.inode = 0x3E7;
  BtrfsHandleOpen(h, reader->HandleContext(), request, nullptr, 0, status);
  EXPECT_EQ(status, kBtrfsBad);
  // The substitute name is "$F_" followed by the inode number in hex, six characters for 0x3E7.
  EXPECT_EQ(reader->GetHandleName(ref.handle, name, 64, true, false), 6);
  EXPECT_EQ(std::u16string(name), u"$F_3E7");
}

TEST_F(BtrfsFixtureReader, NoInodeNumberOpensNothing) {
  BtrfsFileRefInit(ref, reader->device, reader.get(), 0);
  BtrfsOpenRequest request;
  // Just the tree root is filled in; the inode number is left as the request's default.
  request.treeRoot = reader->fsTreeRoot;
  FsStatus status = kFsOk;
  BtrfsHandleOpen(Handle(), reader->HandleContext(), request, nullptr, 0, status);
  EXPECT_EQ(status, kBtrfsBad);
  EXPECT_EQ(FileRefGetSize(ref, false), 0);
}

}  // namespace
}  // namespace zova

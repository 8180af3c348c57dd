// The reader over a small volume laid out here, with one file for each
// kind of extent: plain, a part of a shared extent, holes and preallocated
// ranges with an inode's items spread over two leaves, an address in no
// chunk, zlib, LZO and zstd extents, inline data plain, compressed and cut
// short, an encrypted extent and one that runs past its chunk.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>
#include <zlib.h>
#include <zstd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/btrfs/btrfs_decompress.h"
#include "fs/btrfs/btrfs_reader.h"
#include "fs/btrfs/btrfs_test_tree.h"
#include "fs/btrfs/btrfs_test_volume.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::BtrfsMakeLeaf;
using test::BtrfsTestItem;
using test::BtrfsTestVolume;
using V = BtrfsTestVolume;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kData = 0x1000000;  // the data chunk: single, 512 KiB at physical 0x280000
constexpr uint64_t kDataLength = 0x80000;
constexpr uint64_t kDataPhysical = 0x280000;
constexpr uint32_t kSector = 4096;

// Numbered lines, cut at n bytes: repetitive enough to compress well, yet each line differs when
// the seed isn't 0, so a slice taken from the wrong offset doesn't compare equal. It holds no zero
// bytes, which the tests that count zeros depend on.
Bytes Text(size_t n, int seed) {
  Bytes b;
  for (int line = 0; b.size() < n; ++line) {
    const std::string s = "line " + std::to_string(line * seed) + " of the test file\n";
    b.insert(b.end(), s.begin(), s.end());
  }
  b.resize(n);
  return b;
}

// A linear congruential generator on wrapping 32-bit arithmetic, giving bits 23 to 30 of each
// state. The same seed gives the same bytes in each run.
Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (uint8_t& x : b) x = uint8_t((seed = seed * 1103515245 + 12345) >> 23);
  return b;
}

Bytes Zlib(const Bytes& in) {
  // n goes in as the room in out and comes back as the length of the stream, hence the second
  // resize.
  uLongf n = compressBound(uLong(in.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, in.data(), uLong(in.size()), 6), Z_OK);
  out.resize(n);
  return out;
}

Bytes Zstd(const Bytes& in) {
  Bytes out(ZSTD_compressBound(in.size()));
  const size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// Btrfs's LZO framing: total length, then per sector a length and LZO1X
// data, no length across a sector boundary.
Bytes Lzo(const Bytes& in) {
  EXPECT_EQ(lzo_init(), LZO_E_OK);
  // The first four bytes are held for the total, which is known only at the end.
  Bytes out(4, 0);
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  for (size_t at = 0; at < in.size(); at += kSector) {
    const size_t n = std::min<size_t>(kSector, in.size() - at);
    // LZO can make incompressible input larger, so the room is its worst case: 4419 bytes for a
    // sector of 4096.
    Bytes segment(n + n / 16 + 64 + 3);
    lzo_uint got = 0;
    EXPECT_EQ(lzo1x_1_compress(in.data() + at, n, segment.data(), &got, work.data()), LZO_E_OK);
    // Pads when fewer than four bytes are left in the sector: at 4094 the output grows to 4096 and
    // the length goes there. At an exact multiple the remainder is 0, 4096 bytes are left and
    // nothing is added.
    if (kSector - out.size() % kSector < 4) out.resize(out.size() + kSector - out.size() % kSector, 0);
    uint8_t length[4];
    StoreLe32(length, uint32_t(got));
    out.insert(out.end(), length, length + 4);
    out.insert(out.end(), segment.begin(), segment.begin() + ptrdiff_t(got));
  }
  // The total counts its own four bytes and the padding as well as the segments.
  StoreLe32(out.data(), uint32_t(out.size()));
  return out;
}

// An INODE_ITEM of 160 bytes in which only the size, at 16, and the byte count, at 24, are set.
BtrfsTestItem Inode(uint64_t inode, int64_t size, int64_t nbytes) {
  Bytes b(160, 0);
  StoreLe64(b.data() + 16, uint64_t(size));
  StoreLe64(b.data() + 24, uint64_t(nbytes));
  return {{inode, kBtrfsInodeItem, 0}, b};
}

// The fields of an EXTENT_DATA item that the tests vary. The defaults describe a regular extent,
// type 1, neither compressed nor encrypted; type 2 is a preallocated one. The member order
// matters, since designated initializers must follow it.
struct Extent {
  uint8_t type = 1;
  uint8_t compression = 0;
  uint8_t encryption = 0;
  uint64_t disk = 0;
  uint64_t diskBytes = 0;
  uint64_t offset = 0;
  uint64_t bytes = 0;
  uint64_t ram = 0;
};

// Lengths left at 0 are taken from bytes, so a plain extent that is used whole needs just disk and
// bytes. For a part of an extent, or a compressed one, diskBytes and ram have to be given where
// they differ.
BtrfsTestItem ExtentItem(uint64_t inode, uint64_t fileOffset, const Extent& e) {
  Bytes b(53, 0);
  StoreLe64(b.data() + 8, e.ram ? e.ram : e.bytes);
  b[16] = e.compression;
  b[17] = e.encryption;
  b[20] = e.type;
  StoreLe64(b.data() + 21, e.disk);
  StoreLe64(b.data() + 29, e.diskBytes ? e.diskBytes : e.bytes);
  StoreLe64(b.data() + 37, e.offset);
  StoreLe64(b.data() + 45, e.bytes);
  return {{inode, kBtrfsExtentData, fileOffset}, b};
}

// The 21-byte header is followed directly by the data. ram is passed apart from the stored bytes
// so that an item can claim more than it holds.
BtrfsTestItem InlineItem(uint64_t inode, uint8_t compression, uint64_t ram, const Bytes& stored) {
  Bytes b(21, 0);
  StoreLe64(b.data() + 8, ram);
  b[16] = compression;
  b.insert(b.end(), stored.begin(), stored.end());
  return {{inode, kBtrfsExtentData, 0}, b};
}

// A chunk item with one stripe: 48 bytes of chunk fields, then the 32 bytes of the stripe, with
// the device id at 48 and the physical address at 56.
Bytes DataChunk() {
  Bytes c(80, 0);
  StoreLe64(c.data(), kDataLength);
  StoreLe64(c.data() + 16, 65536);
  StoreLe64(c.data() + 24, kBtrfsChunkData);
  StoreLe16(c.data() + 44, 1);
  StoreLe16(c.data() + 46, 1);
  StoreLe64(c.data() + 48, 1);
  StoreLe64(c.data() + 56, kDataPhysical);
  return c;
}

// Builds the volume image in memory, writes it to a file and opens a reader on it, anew for each
// test. content holds what each inode should read as, and ref is the file currently open.
class BtrfsReaderExtents : public testing::Test {
 protected:
  void SetUp() override {
    // Lay must come first: it fills the bytes written to the image and the parameters the reader
    // is constructed from.
    Lay();
    folder.WriteBytes("btrfs.img", v.bytes);
    disk = std::make_unique<test::ImageDisk>(folder / "btrfs.img");
    ASSERT_NE(disk->device(), nullptr);
    reader = std::make_unique<BtrfsReader>(disk->device(), v.params);
    ASSERT_NE(reader->fsTreeRoot, nullptr);
  }
  // The file is closed here, while the reader its handle came from still exists.
  void TearDown() override { FileRefClose(ref); }

  void PutData(uint64_t logical, const Bytes& b) {
    // Turns a logical address into a place in the image: kData + 0x2000 goes to 0x282000. The
    // caller must keep to the data chunk, as nothing is checked.
    std::copy(b.begin(), b.end(), v.bytes.begin() + ptrdiff_t(kDataPhysical + logical - kData));
  }

  void Lay() {
    // Every data block starts out as noise, so that zeros can only come from the reader.
    PutData(kData, Noise(0x20000, 7));
    content[257] = Noise(8192, 1);
    PutData(kData, content[257]);
    const Bytes shared = Noise(16384, 2);
    PutData(kData + 0x2000, shared);
    // Inode 258 uses the middle 8192 bytes of a 16384-byte extent, matching the offset of 4096 in
    // its item.
    content[258].assign(shared.begin() + 4096, shared.begin() + 12288);
    content[259] = Noise(24576, 3);
    // Inode 259 has data at 0 and at 16384, 4096 bytes each. Between them lie a hole with an item,
    // a preallocated range and a hole without an item; after them, from 20480 to the size, comes
    // another range no item covers.
    std::fill(content[259].begin() + 4096, content[259].begin() + 16384, 0);
    std::fill(content[259].begin() + 20480, content[259].end(), 0);
    PutData(kData + 0x6000, Bytes(content[259].begin(), content[259].begin() + 4096));
    PutData(kData + 0x8000, Bytes(content[259].begin() + 16384, content[259].begin() + 20480));
    const Bytes zlibRam = Text(12288, 5);
    // The extent holds 12288 decoded bytes and the file is the last 8192 of them, so a reader that
    // ignored the item's offset would return the wrong text.
    content[261].assign(zlibRam.begin() + 4096, zlibRam.end());
    const Bytes zlib = Zlib(zlibRam);
    content[262] = Text(8192, 6);
    const Bytes lzo = Lzo(content[262]);
    content[263] = Text(8192, 7);
    const Bytes zstd = Zstd(content[263]);
    // The items below give each compressed extent one sector on disk, and the next stream starts a
    // sector further on. A longer stream would be cut and overwritten. What follows a shorter one
    // in its sector is noise, which the decoder is handed too.
    ASSERT_LE(zlib.size(), kSector);
    ASSERT_LE(lzo.size(), kSector);
    ASSERT_LE(zstd.size(), kSector);
    PutData(kData + 0x9000, zlib);
    PutData(kData + 0xA000, lzo);
    PutData(kData + 0xB000, zstd);
    content[264] = Text(100, 8);
    content[265] = Text(3000, 9);
    const Bytes inlineZlib = Zlib(content[265]);

    // The chunk tree's leaf. The system chunk's item is copied out of the parameters' own array,
    // past the key in front of it, so both describe the same chunk; the data chunk is found only
    // here.
    v.PutLeaf(0,
              {{{kBtrfsFirstChunkTree, kBtrfsChunkItem, V::kLogical},
                Bytes(v.params.sysChunkArray + kBtrfsKeyBytes, v.params.sysChunkArray + v.params.sysChunkArraySize)},
               {{kBtrfsFirstChunkTree, kBtrfsChunkItem, kData}, DataChunk()}},
              kBtrfsChunkTreeId);
    // A ROOT_ITEM for the file-system tree: generation at 160, address of the root block at 176
    // and level at 238. The level of 1 has to agree with the node put in block 2.
    Bytes root(439, 0);
    StoreLe64(root.data() + 160, V::kGeneration);
    StoreLe64(root.data() + 176, V::Logical(2));
    root[238] = 1;
    v.PutLeaf(1, {{{kBtrfsFsTreeId, kBtrfsRootItem, 0}, root}}, kBtrfsRootTreeId);
    // The first three items of inode 259 end this leaf and its fourth opens the next one, so a
    // reader that stops at the end of the inode's own leaf misses data.
    v.PutLeaf(3, {Inode(257, 8192, 8192), ExtentItem(257, 0, {.disk = kData, .bytes = 8192}), Inode(258, 8192, 8192),
                  ExtentItem(258, 0,
                             {.disk = kData + 0x2000, .diskBytes = 16384, .offset = 4096, .bytes = 8192, .ram = 16384}),
                  Inode(259, 24576, 12288), ExtentItem(259, 0, {.disk = kData + 0x6000, .bytes = 4096}),
                  ExtentItem(259, 4096, {.disk = 0, .bytes = 4096}),
                  ExtentItem(259, 8192, {.type = 2, .disk = kData + 0x7000, .bytes = 4096})});
    // Inode 260 points at 0x9000000, which neither chunk covers.
    v.PutLeaf(4, {ExtentItem(259, 16384, {.disk = kData + 0x8000, .bytes = 4096}), Inode(260, 4096, 4096),
                  ExtentItem(260, 0, {.disk = 0x9000000, .bytes = 4096}), Inode(261, 8192, 12288),
                  ExtentItem(261, 0,
                             {.compression = 1,
                              .disk = kData + 0x9000,
                              .diskBytes = 4096,
                              .offset = 4096,
                              .bytes = 8192,
                              .ram = 12288}),
                  Inode(262, 8192, 8192),
                  ExtentItem(262, 0, {.compression = 2, .disk = kData + 0xA000, .diskBytes = 4096, .bytes = 8192}),
                  Inode(263, 8192, 8192),
                  ExtentItem(263, 0, {.compression = 3, .disk = kData + 0xB000, .diskBytes = 4096, .bytes = 8192})});
    // Inode 266 claims 100 bytes but stores 50. Inode 268 starts 4096 bytes before the end of the
    // data chunk and is 8192 long, so its second half lies outside.
    v.PutLeaf(5, {Inode(264, 100, 100), InlineItem(264, 0, 100, content[264]), Inode(265, 3000, 3000),
                  InlineItem(265, 1, 3000, inlineZlib), Inode(266, 100, 100),
                  InlineItem(266, 0, 100, Bytes(content[264].begin(), content[264].begin() + 50)),
                  Inode(267, 4096, 4096), ExtentItem(267, 0, {.encryption = 1, .disk = kData, .bytes = 4096}),
                  Inode(268, 8192, 8192), ExtentItem(268, 0, {.disk = kData + kDataLength - 4096, .bytes = 8192})});
    // Each pointer carries the first key of its leaf, in ascending order, as a tree search
    // requires. The second key falls in the middle of inode 259.
    v.PutNode(2, 1, {V::Ptr({257, 1, 0}, 3), V::Ptr({259, kBtrfsExtentData, 16384}, 4), V::Ptr({264, 1, 0}, 5)});
    // These are the two blocks the reader starts from; the file-system tree is reached through the
    // root tree.
    v.params.chunkRoot = {V::Logical(0), V::kGeneration, 0};
    v.params.rootTree = {V::Logical(1), 0, 0};
  }

  // Closes the file opened before, so a reference from an earlier call must not be used after the
  // next one.
  BtrfsHandle& Open(uint64_t inode) {
    FileRefClose(ref);
    BtrfsFileRefInit(ref, reader->device, reader.get(), 0);
    BtrfsOpenRequest request;
    request.treeRoot = reader->fsTreeRoot;
    request.inode = inode;
    FsStatus status = kFsOk;
    BtrfsHandleOpen(*AsBtrfsHandle(ref.handle), reader->HandleContext(), request, nullptr, 0, status);
    EXPECT_EQ(status, kFsOk) << inode;
    return *AsBtrfsHandle(ref.handle);
  }

  // Asks for as many bytes as out has room for; out keeps its size, so the caller trims it to
  // done.
  FsRead Read(Bytes& out, int64_t offset = 0) {
    return FileRefReadData(ref, int32_t(out.size()), out.data(), offset, ReadOptions{}, 0);
  }

  // Members are destroyed in reverse order: the reader goes before the disk it reads from, and the
  // disk before the folder with its image.
  V v;
  test::TempFolder folder;
  std::unique_ptr<test::ImageDisk> disk;
  std::unique_ptr<BtrfsReader> reader;
  std::map<uint64_t, Bytes> content;
  FileRef ref;
};

TEST_F(BtrfsReaderExtents, EachKindReadsItsBytes) {
  struct Case {
    const char* what;
    uint64_t inode;
    FsStatus status;
  };
  const Case cases[] = {
      {"plain", 257, kFsOk},
      {"part of a shared extent", 258, kFsOk},
      {"holes, preallocated, items in two leaves", 259, kFsOk},
      {"zlib, from its offset", 261, kFsOk},
      {"LZO", 262, kFsOk},
      {"zstd", 263, kFsOk},
      {"inline", 264, kFsOk},
      {"inline zlib", 265, kFsOk},
  };
  for (const Case& c : cases) {
    Open(c.inode);
    // The buffer is 100 bytes longer than the file to check that done stops at the size.
    Bytes got(content[c.inode].size() + 100, 0xEE);
    const FsRead r = Read(got);
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_EQ(r.done, int32_t(content[c.inode].size())) << c.what;
    got.resize(size_t(r.done));
    EXPECT_TRUE(got == content[c.inode]) << c.what;
    // And piece by piece, each piece ending inside an extent.
    Bytes pieces;
    // 1500 doesn't divide 4096, so some pieces cross from one extent to the next: in inode 259 the
    // one from 3000 to 4500 takes 1096 bytes of data and 404 of the hole. The last piece of an
    // 8192-byte file starts at 7500 and brings 692 bytes. For compressed files the later pieces
    // come from the decoded extent the handle keeps.
    for (int64_t at = 0; at < int64_t(content[c.inode].size()); at += 1500) {
      Bytes piece(1500);
      const FsRead p = Read(piece, at);
      piece.resize(size_t(p.done));
      pieces.insert(pieces.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(pieces == content[c.inode]) << c.what;
  }
}

TEST_F(BtrfsReaderExtents, ItemsOfAnInodeInTheNextLeafAreFound) {
  const BtrfsHandle& h = Open(259);
  ASSERT_EQ(h.extents.size(), 4u);  // three in the inode's leaf, one in the next
  EXPECT_EQ(h.extents[3].fileOffset, 16384);
  EXPECT_TRUE(h.extentsComplete);
  EXPECT_TRUE(h.extentsShort);
  EXPECT_EQ(h.extents[1].kind, BtrfsExtentKind::kZero);
  EXPECT_EQ(h.extents[2].kind, BtrfsExtentKind::kZero);  // preallocated: zeros, not the noise on disk
  // The fourth extent starts at file offset 16384 and logical kData + 0x8000, so ten bytes in is
  // ten bytes past 0x288000.
  EXPECT_EQ(FileRefOffsetToLba(ref, 16384 + 10), int64_t(kDataPhysical + 0x8000 + 10));
  // Preallocated space has a disk address, but its bytes are not the file's, so no position is
  // given.
  EXPECT_EQ(FileRefOffsetToLba(ref, 8192), -1);
}

TEST_F(BtrfsReaderExtents, UnreadableExtentsGiveZerosAndTheirStatus) {
  struct Case {
    const char* what;
    uint64_t inode;
    FsStatus status;
    size_t good;  // leading bytes that are data
  };
  const Case cases[] = {
      {"address in no chunk", 260, kBtrfsBad, 0},
      {"encrypted", 267, kFsNotSupported, 0},
      {"past its chunk's end", 268, kBtrfsNoPosition, 0},
      {"inline item cut short", 266, kBtrfsBad, 50},
  };
  for (const Case& c : cases) {
    const BtrfsHandle& h = Open(c.inode);
    // Filled with 0xEE, so each zero counted below was written by the read.
    Bytes got(size_t(h.size), 0xEE);
    const FsRead r = Read(got);
    EXPECT_EQ(r.status, c.status) << c.what;
    // A failing extent still counts as read in full: the caller gets the whole length, zeros where
    // data is missing, and the status.
    EXPECT_EQ(r.done, int32_t(h.size)) << c.what;
    // Works because the text has no zero bytes of its own. For the cut item it is 100 bytes less
    // the 50 good ones, so 50 zeros.
    EXPECT_EQ(size_t(std::count(got.begin(), got.end(), 0)), got.size() - c.good) << c.what;
  }
  // The start of the cut inline item is still there.
  Open(266);
  Bytes first(50);
  // The same inode that fails when read whole succeeds here, as the request ends exactly where the
  // stored bytes do.
  EXPECT_EQ(Read(first).status, kFsOk);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), content[264].begin()));
}

TEST_F(BtrfsReaderExtents, RunsMapPlainDataAndMarkTheRest) {
  Open(258);
  ReaderRun run;
  ASSERT_TRUE(reader->FsReaderGetRun(ref.handle, 0, run));
  // That is 0x280000 + 0x2000 + 0x1000, or 0x283000.
  EXPECT_EQ(run.devPos, int64_t(kDataPhysical + 0x2000 + 4096));  // the item's offset into the extent
  EXPECT_EQ(run.length, 8192);
  // The allocated size counts the 8192 bytes the item uses, not the 16384 of the shared extent.
  EXPECT_EQ(FileRefGetSize(ref, true), 8192);
  Open(261);
  ASSERT_TRUE(reader->FsReaderGetRun(ref.handle, 0, run));
  EXPECT_EQ(run.devPos, -1);  // compressed: no device bytes stand for the file's
  Open(260);
  ASSERT_TRUE(reader->FsReaderGetRun(ref.handle, 0, run));
  // The run is still returned, with true, for an address in no chunk; its status carries the
  // failure.
  EXPECT_EQ(run.status, kBtrfsBad);
}

// Opens one handle in stages: first with nothing to look up, then for the name alone, then with
// the extents loaded separately. The last read shows that a handle filled this way serves the same
// bytes as one opened at once.
TEST_F(BtrfsReaderExtents, ExtentsLoadLaterOnRequest) {
  BtrfsFileRefInit(ref, reader->device, reader.get(), 0);
  BtrfsOpenRequest request;
  request.treeRoot = reader->fsTreeRoot;
  request.inode = 259;
  request.wantExtents = false;
  request.searchTree = false;
  FsStatus status = kFsOk;
  BtrfsHandle& h = *AsBtrfsHandle(ref.handle);
  BtrfsHandleOpen(h, reader->HandleContext(), request, nullptr, 0, status);
  EXPECT_EQ(status, kBtrfsBad);  // nothing asked for, no leaf given: the inode is not looked for
  request.searchTree = true;
  request.wantName = true;  // the name: its INODE_ITEM and INODE_REF, no extents
  char16_t name[8];
  // 7 leaves the last of the 8 units for a terminator.
  EXPECT_EQ(BtrfsHandleOpen(h, reader->HandleContext(), request, name, 7, status), 0);  // it has no INODE_REF
  EXPECT_EQ(status, kFsOk);
  EXPECT_EQ(h.size, 24576);
  EXPECT_TRUE(h.extents.empty());
  // Loading extents has to search the tree even with this flag off, and has to leave the flag as
  // it found it, which is checked after the load.
  h.searchTree = false;
  BtrfsHandleLoadExtents(h, reader->HandleContext());
  EXPECT_EQ(h.extents.size(), 4u);
  EXPECT_FALSE(h.searchTree);
  Bytes got(h.size);
  EXPECT_EQ(Read(got).status, kFsOk);
  EXPECT_TRUE(got == content[259]);
}

TEST(BtrfsDecompress, DamagedStreamsKeepWhatCameBefore) {
  const Bytes data = Text(8192, 3);
  Bytes out(8192);
  Bytes z = Zlib(data);
  // The undamaged stream is decoded first, so that the failures after it can be put down to the
  // damage.
  EXPECT_EQ(BtrfsDecompress(kBtrfsCompressZlib, z.data(), uint32_t(z.size()), out.data(), 8192, kSector), kFsOk);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(BtrfsDecompress(kBtrfsCompressZlib, z.data(), uint32_t(z.size() / 2), out.data(), 8192, kSector),
            kBtrfsBad);
  Bytes s = Zstd(data);
  // Three bytes short is enough: the stream's end is missing, and that must be reported even if
  // nearly all data came out.
  EXPECT_EQ(BtrfsDecompress(kBtrfsCompressZstd, s.data(), uint32_t(s.size() - 3), out.data(), 8192, kSector),
            kBtrfsBad);
  Bytes l = Lzo(data);
  StoreLe32(l.data(), uint32_t(l.size() + 1));  // a total past the extent
  EXPECT_EQ(BtrfsDecompress(kBtrfsCompressLzo, l.data(), uint32_t(l.size()), out.data(), 8192, kSector), kBtrfsBad);
  l = Lzo(data);
  // The first segment's length sits right after the four-byte total, and 0xFFFF is more than the
  // whole stream holds.
  StoreLe32(l.data() + 4, 0xFFFF);  // a segment past the total
  EXPECT_EQ(BtrfsDecompress(kBtrfsCompressLzo, l.data(), uint32_t(l.size()), out.data(), 8192, kSector), kBtrfsBad);
  // Asked for less than the stream holds: the rest is not written.
  Bytes small(100, 0xEE);
  // Room for 100 bytes of the 8192 in the stream is not an error, so the status is kFsOk and those
  // 100 must match.
  EXPECT_EQ(
      BtrfsDecompress(kBtrfsCompressLzo, Lzo(data).data(), uint32_t(Lzo(data).size()), small.data(), 100, kSector),
      kFsOk);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), data.begin()));
  // 4 is none of the three known methods, so the answer is kFsNotSupported and not kBtrfsBad,
  // whatever the data.
  EXPECT_EQ(BtrfsDecompress(4, z.data(), uint32_t(z.size()), out.data(), 8192, kSector), kFsNotSupported);
}

}  // namespace
}  // namespace zova

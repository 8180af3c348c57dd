/*
 * Checks the LZNT1 decoder against files on NTFS test volumes and against small hand-made chunks.
 * ReadCompressed acts as the reader: it cuts an attribute's runs into units of 16 clusters, passes
 * packed units to NtfsLznt1Decompress and joins the results, whose MD5 must match the listed one.
 * The other tests call the decoder and Lznt1ChunkOffset directly, to pin down where a chunk
 * starts, which output bytes an error leaves alone or zeroes, and that a chunk stays within its
 * 4096-byte slot.
 */
#include "fs/ntfs/ntfs_lznt1.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

constexpr int64_t kUnitClusters = 16;

// The stream of a compressed attribute unit by unit: a unit whose 16
// clusters are all mapped is stored plain, a unit that starts sparse is
// zeros, any other is LZNT1 in its mapped clusters.
std::vector<uint8_t> ReadCompressed(const NtfsTestVolume& v, std::span<const uint8_t> attr, int& units) {
  const NtfsAttrHeaderFields f = NtfsParseAttrHeader(attr);
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), 0, f.highestVcn);
  std::vector<uint8_t> out;
  const size_t unitBytes = size_t(kUnitClusters) * v.clusterSize;
  for (int64_t vcn = 0; vcn < list.endVcn; vcn += kUnitClusters) {
    NtfsRunList unit;
    int64_t mapped = 0;
    bool startsSparse = false;
    for (const NtfsRun& run : list.runs) {
      // Clips the run to this unit and makes it unit-relative. A run at VCN 10 with LCN 100 and
      // length 20 gives the unit at VCN 16 the piece {0, 106, 14}: clusters 16 to 29, six clusters
      // into the run.
      const int64_t from = std::max(run.vcn, vcn), to = std::min(run.vcn + run.length, vcn + kUnitClusters);
      if (from >= to) continue;
      if (from == vcn) startsSparse = run.lcn == kNtfsLcnSparse;
      if (run.lcn == kNtfsLcnSparse) continue;
      unit.runs.push_back({from - vcn, run.lcn + (from - run.vcn), to - from});
      mapped += to - from;
    }
    std::vector<uint8_t> bytes(unitBytes, 0);
    // The order of the tests matters: a fully mapped unit has no saved clusters and is taken as it
    // is, and only then does a unit that does not start sparse count as packed.
    if (mapped == kUnitClusters) {
      bytes = v.ReadRuns(unit, int64_t(unitBytes));
    } else if (!startsSparse) {
      const std::vector<uint8_t> packed = v.ReadRuns(unit, mapped * v.clusterSize);
      // The last unit may hold less than a full unit of data, and the decoder returns -1 when
      // asked for more than the chunks give. With 4096-byte clusters, a 150000-byte file leaves
      // 150000 - 131072 = 18928 bytes for its third unit.
      const int64_t left = f.dataSize - int64_t(out.size());
      bytes.resize(size_t(std::min<int64_t>(left, int64_t(unitBytes))));
      EXPECT_EQ(NtfsLznt1Decompress(bytes, packed), 0) << "unit at VCN " << vcn;
      ++units;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // Plain and sparse units are appended whole, so the tail past the data size is cut here.
  out.resize(size_t(f.dataSize), 0);
  return out;
}

TEST(NtfsLznt1, CompressedFilesOfTheImagesMatchTheListing) {
  struct Case {
    int64_t record;
    const char* md5;
    int64_t size;
  };
  const Case cases[] = {
      {85, "a20bfdee07840249579e2e1559e1807b", 150000},  // compressed/compressible.txt
      {86, "d7f3450bdbec99089c45a55a02b8d5c8", 20000},   // compressed/incompressible.bin: stored chunks
  };
  for (const test::NtfsFixture& fixture : {test::kNtfsImage, test::kMbrDiskNtfs, test::kGptDiskNtfs}) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    for (const Case& c : cases) {
      std::vector<uint8_t> r = *v->Record(c.record);
      const auto attr = NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
      ASSERT_TRUE(attr);
      ASSERT_TRUE(NtfsAttrFlags(*attr) & kNtfsAttrCompressed);
      int units = 0;
      const std::vector<uint8_t> data = ReadCompressed(*v, *attr, units);
      EXPECT_EQ(int64_t(data.size()), c.size);
      EXPECT_EQ(test::Md5Hex(data), c.md5) << fixture.file << " record " << c.record;
      // Without this check the MD5 could match on plain units alone, with the decoder never
      // called.
      EXPECT_GT(units, 0) << fixture.file << " record " << c.record;
    }
  }
}

// The compressed bytes of the first unit of compressible.txt.
std::vector<uint8_t> FirstUnit() {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (!v) return {};
  std::vector<uint8_t> r = *v->Record(85);
  const std::vector<uint8_t> attr = *NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(attr), 0, NtfsAttrHighestVcn(attr));
  NtfsRunList first;
  // Takes the first run alone, so the test relies on the packed clusters of the first unit
  // starting there. An empty result means the volume could not be opened.
  first.runs.push_back(list.runs.at(0));
  return v->ReadRuns(first, list.runs[0].length * v->clusterSize);
}

TEST(NtfsLznt1, DecompressionMayStartAtTheChunkThatHoldsTheOffset) {
  const std::vector<uint8_t> unit = FirstUnit();
  ASSERT_FALSE(unit.empty());
  std::vector<uint8_t> whole(3 * kLznt1ChunkBytes);
  ASSERT_EQ(NtfsLznt1Decompress(whole, unit), 0);
  EXPECT_EQ(Lznt1ChunkOffset(unit, 4000), 0);
  const int64_t second = Lznt1ChunkOffset(unit, 5000);
  // The second chunk starts where the first ends: the low 12 bits of the header hold the chunk's
  // size, header included, minus 3.
  EXPECT_EQ(second, (LoadLe16(unit.data()) & 0x0FFF) + 3);
  // Offset 5000 lies 5000 - 4096 = 904 bytes into the second chunk, so decoding from that chunk
  // needs 904 bytes before the 100 that are compared.
  std::vector<uint8_t> part(904 + 100);
  ASSERT_EQ(NtfsLznt1Decompress(part, std::span<const uint8_t>(unit).subspan(size_t(second))), 0);
  EXPECT_TRUE(std::equal(part.begin() + 904, part.end(), whole.begin() + 5000));
  EXPECT_EQ(Lznt1ChunkOffset(std::span<const uint8_t>(unit).first(1), 5000), -1);
}

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(uint8_t(b));
  return v;
}

// "abc" then a back-reference of 10 bytes at distance 3.
const std::vector<uint8_t> kAbcChunk = Bytes({0x05, 0xB0, 0x08, 'a', 'b', 'c', 0x07, 0x20});

// In kAbcChunk the header 0xB005 gives 5 + 3 = 8 bytes in all. Tag 0x08 makes the fourth token a
// back-reference, and 0x2007 splits into distance 2 + 1 and length 7 + 3, so the chunk yields 3 +
// 10 = 13 bytes.
TEST(NtfsLznt1, ChunkRules) {
  std::vector<uint8_t> plain(kLznt1ChunkBytes);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7);
  // Header 0x3FFF has bit 15 clear, so the chunk is stored; its size field 4095 + 3 covers the
  // header and 4096 data bytes.
  std::vector<uint8_t> stored = Bytes({0xFF, 0x3F});
  stored.insert(stored.end(), plain.begin(), plain.end());

  struct Case {
    const char* what;
    std::vector<uint8_t> src;
    size_t count;
    int status;
    std::string expect;  // the output's start; '.' for a byte the decoder must leave
  };
  std::vector<uint8_t> twoChunks = kAbcChunk;
  twoChunks.insert(twoChunks.end(), kAbcChunk.begin(), kAbcChunk.end());
  std::vector<uint8_t> ended = kAbcChunk;
  ended.insert(ended.end(), {0x00, 0x00});
  std::vector<uint8_t> cut = stored;
  // Leaves the 2 header bytes and 998 bytes of data, which is why the zero-fill check below starts
  // at 998.
  cut.resize(1000);
  const Case cases[] = {
      {"a compressed chunk", kAbcChunk, 13, 0, "abcabcabcabca"},
      {"the count ends inside it", kAbcChunk, 5, 0, "abcab"},
      {"a short chunk leaves the rest of its slot", kAbcChunk, 20, -1, "abcabcabcabca......."},
      {"a zero header ends the data", ended, 4200, 0, "abcabcabcabca..."},
      {"chunks fill 4096-byte slots", twoChunks, 4096 + 13, 0, "abcabcabcabca..."},
      {"no chunk header", Bytes({0x05}), 10, -1, ".........."},
      {"back-reference at the chunk start", Bytes({0x03, 0xB0, 0x01, 0x00, 0x00}), 10, -1, ".........."},
      {"the tag's tokens run past the chunk", Bytes({0x03, 0xB0, 0x08, 'a', 'b', 'c'}), 10, -1, "abc......."},
      {"back-reference cut short", Bytes({0x04, 0xB0, 0x08, 'a', 'b', 'c', 0x07}), 10, -1, "abc......."},
      {"back-reference before the chunk ends it", Bytes({0x04, 0xB0, 0x04, 'a', 'b', 0x07, 0x20}), 10, -1,
       "ab........"},
      {"data cut inside a chunk", Bytes({0x05, 0xB0, 0x08, 'a'}), 10, -1, ".........."},
      {"a stored chunk cut short", cut, 2000, -1, ""},
  };
  for (const Case& c : cases) {
    // The dots make bytes the decoder did not write visible in the comparison.
    std::vector<uint8_t> out(c.count, '.');
    EXPECT_EQ(NtfsLznt1Decompress(out, c.src), c.status) << c.what;
    EXPECT_EQ(std::string(out.begin(), out.begin() + ptrdiff_t(c.expect.size())), c.expect) << c.what;
  }

  std::vector<uint8_t> out(kLznt1ChunkBytes + 10, '.');
  EXPECT_EQ(NtfsLznt1Decompress(out, stored), -1) << "the data ends after the stored chunk";
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
  std::vector<uint8_t> head(100, '.');
  EXPECT_EQ(NtfsLznt1Decompress(head, stored), 0) << "the count ends inside a stored chunk";
  EXPECT_TRUE(std::equal(head.begin(), head.end(), plain.begin()));
  std::vector<uint8_t> partial(2000, '.');
  EXPECT_EQ(NtfsLznt1Decompress(partial, cut), -1);
  EXPECT_TRUE(std::equal(cut.begin() + 2, cut.end(), partial.begin()));
  EXPECT_TRUE(std::all_of(partial.begin() + 998, partial.end(), [](uint8_t b) { return b == 0; }))
      << "the rest of the output is zero-filled";

  // A stored chunk whose size field says less still fills its slot from
  // 4096 bytes of data, so the next chunk is where the chunk walk finds it.
  std::vector<uint8_t> shortField = stored;
  // Field 0x010 would mean a chunk of only 19 bytes, yet the second chunk is expected at 4098,
  // after the full 4096 bytes of data.
  StoreLe16(shortField.data(), 0x3010);
  shortField.insert(shortField.end(), kAbcChunk.begin(), kAbcChunk.end());
  std::vector<uint8_t> both(kLznt1ChunkBytes + 13, '.');
  EXPECT_EQ(NtfsLznt1Decompress(both, shortField), 0);
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), both.begin()));
  EXPECT_EQ(std::string(both.end() - 13, both.end()), "abcabcabcabca");
  EXPECT_EQ(Lznt1ChunkOffset(shortField, kLznt1ChunkBytes), int64_t(stored.size()));
}

TEST(NtfsLznt1, AChunkNeverWritesPastItsSlot) {
  // One literal, then back-references of 3 bytes at distance 1: 24 bytes of
  // output per 17 bytes of data, until the chunk would hold more than 4096.
  std::vector<uint8_t> src = {0, 0, 0xFE, 'x'};
  for (int i = 0; i < 7; ++i) src.insert(src.end(), {0x00, 0x00});
  // The first group gives 1 + 7 * 3 = 22 bytes and later ones 24. The loop stops at 3010 bytes,
  // whose 176 full groups would give 22 + 176 * 24 = 4246 bytes, more than a slot.
  while (src.size() < 3000) {
    src.push_back(0xFF);
    for (int i = 0; i < 8; ++i) src.insert(src.end(), {0x00, 0x00});
  }
  StoreLe16(src.data(), uint16_t(0xB000 | (src.size() - 3)));
  std::vector<uint8_t> out(3 * kLznt1ChunkBytes, '.');
  EXPECT_EQ(NtfsLznt1Decompress(out, src), -1);
  // The references that fit fill the slot exactly to its last byte; the next one must fail without
  // touching the following slot.
  EXPECT_EQ(out[kLznt1ChunkBytes - 1], 'x');
  EXPECT_EQ(out[kLznt1ChunkBytes], '.');
}

}  // namespace
}  // namespace zova

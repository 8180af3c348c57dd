// One-byte mutations and truncations of real FILE records, INDX blocks,
// index roots, run lists and LZNT1 units of the fixture images, through
// every parser. Nothing may read outside what it is given (the sanitizer
// build checks), loop without bound or report soundness for damage.
#include <gtest/gtest.h>

#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_index.h"
#include "fs/ntfs/ntfs_lznt1.h"
#include "fs/ntfs/ntfs_record_analysis.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "fs/ntfs/ntfs_test_index.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// The byte values each position is set to: cleared, all ones, and the
// lowest and highest bit flipped.
std::vector<uint8_t> Mutations(uint8_t b) { return {0x00, 0xFF, uint8_t(b ^ 0x01), uint8_t(b ^ 0x80)}; }

// Checks what must hold for damaged input too: runs follow each other without gaps from the lowest
// VCN, and none is empty. Runs of 4 and 6 clusters from VCN 0 must stand at 0 and 4 with endVcn
// 10; a list without runs ends at the lowest VCN. A negative LCN other than the sparse mark needs
// badLcn set.
void CheckRuns(const NtfsRunList& list, int64_t lowest) {
  int64_t vcn = lowest;
  for (const NtfsRun& run : list.runs) {
    ASSERT_EQ(run.vcn, vcn);
    ASSERT_GT(run.length, 0);
    ASSERT_TRUE(run.lcn == kNtfsLcnSparse || run.lcn >= 0 || list.badLcn);
    vcn += run.length;
  }
  ASSERT_EQ(list.endVcn, vcn);
}

// Walks and analyses a record buffer; the walk must end within the steps
// the record has room for.
void Exercise(std::vector<uint8_t> r) {
  // Both ways to start the walk get the same bytes, each in a fresh copy, so that a change made to
  // the buffer in one pass does not reach the next.
  for (bool recovering : {false, true}) {
    std::vector<uint8_t> copy = r;
    NtfsAttrWalk w{copy};
    size_t steps = 0;
    for (auto a = recovering ? NtfsFirstAttrRecovering(w) : NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w);
         a = NtfsNextAttr(w)) {
      // The bound allows one step for each 8 bytes and one more, 129 for a record of 1024 bytes; a
      // walk that stands still or turns back would pass it. Empty results count as well, since the
      // walk may go on after one.
      ASSERT_LE(++steps, copy.size() / 8 + 1);
      if (a.empty()) continue;
      ASSERT_TRUE(NtfsAttrHeaderValid(a));
      NtfsParseAttrHeader(a);
      NtfsAttrName(a);
      NtfsIsFileNameAttr(a);
      NtfsIsI30Root(a);
      int64_t clusters = 0;
      NtfsAttrSizes(a, clusters);
      if (NtfsAttrIsNonResident(a)) {
        const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(a), NtfsAttrLowestVcn(a), NtfsAttrHighestVcn(a));
        CheckRuns(list, NtfsAttrLowestVcn(a));
        NtfsVcnOfLcn(a, 1000);
      }
    }
    std::vector<uint8_t> again = r;
    MftRecordSummary s;
    s.firstLcn = 4;
    NtfsAnalyzeMftRecord(again, recovering, s);
    ASSERT_GE(s.highestLcn, 0);
    // These spans point into the analysed buffer and are not copies, so they must lie inside it
    // and are of use only while it lives.
    for (std::span<const uint8_t> p : {s.dataAttr, s.contentAttr, s.i30Allocation}) {
      if (!p.empty()) {
        ASSERT_TRUE(p.data() >= again.data() && p.data() + p.size() <= again.data() + again.size());
      }
    }
  }
}

struct Source {
  const test::NtfsFixture* fixture;
  int64_t record;
};

// By NTFS convention records 0, 5 and 9 are $MFT, the root directory and $Secure. In kNtfsImage
// 76, 85 and 87 are the fragmented, compressed and sparse files that the tests below take apart.
const Source kRecords[] = {
    {&test::kNtfsImage, 0},  {&test::kNtfsImage, 5},  {&test::kNtfsImage, 9},  {&test::kNtfsImage, 76},
    {&test::kNtfsImage, 83}, {&test::kNtfsImage, 85}, {&test::kNtfsImage, 87}, {&test::kDfttNtfs, 0},
    {&test::kDfttNtfs, 9},   {&test::kDfttNtfs, 29},  {&test::kDfttNtfs, 32},
};

TEST(NtfsMutation, FileRecords) {
  for (const Source& src : kRecords) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(*src.fixture);
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> raw = v->RawRecord(src.record);
    // The first word of the update sequence array is the number that ends each stride on disk; the
    // words after it are the bytes that this number replaced.
    const uint16_t usn = LoadLe16(raw.data() + LoadLe16(raw.data() + kNtfsUsaOffset));
    const uint32_t inUse = LoadLe32(raw.data() + kNtfsFileBytesInUse);
    for (size_t i = 0; i < raw.size(); ++i) {
      for (uint8_t value : Mutations(raw[i])) {
        if (value == raw[i]) continue;
        std::vector<uint8_t> m = raw;
        m[i] = value;
        std::vector<uint8_t> normalized = m;
        const uint32_t bits = NtfsNormalizeRecordHeader(normalized, kNtfsSigFile, v->recordSize);
        std::vector<uint8_t> applied = m;
        const bool fixed = NtfsApplyFixups(applied, kNtfsSigFile, v->recordSize);
        if (i < 4) {
          ASSERT_TRUE(bits & kNtfsHeaderBadSignature);
        }
        // True for the last two bytes of a stride that the array covers. The array's count
        // includes the sequence number, so a count of 3 covers strides 0 and 1 only.
        const bool strideEnd = i % 512 >= 510 && i / 512 + 1 < LoadLe16(raw.data() + kNtfsUsaCount);
        const uint16_t word = LoadLe16(m.data() + (i & ~size_t(1)));
        // The saved word of stride n lies 2 + 2n bytes into the array, so the one for byte 1022,
        // in stride 1, is at 4. A stride that ends in its saved word already holds its real bytes
        // and is left out below.
        const uint16_t saved = LoadLe16(raw.data() + LoadLe16(raw.data() + kNtfsUsaOffset) + 2 + 2 * (i / 512));
        if (strideEnd && word != usn && word != saved) {
          ASSERT_TRUE(bits & kNtfsHeaderStrideMismatch) << "byte " << i;
          // Beyond the bytes in use a mismatch must show in the bits, but the fixups need not fail
          // for it.
          if (i < inUse) {
            ASSERT_FALSE(fixed) << "byte " << i;
          }
        }
        Exercise(normalized);
        if (fixed) Exercise(applied);
      }
    }
  }
}

TEST(NtfsMutation, TruncatedFileRecords) {
  for (const Source& src : kRecords) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(*src.fixture);
    ASSERT_NE(v, nullptr);
    const std::vector<uint8_t> raw = v->RawRecord(src.record);
    const std::optional<std::vector<uint8_t>> applied = v->Record(src.record);
    ASSERT_TRUE(applied);
    for (size_t n = 0; n < raw.size(); ++n) {
      std::vector<uint8_t> cut(raw.begin(), raw.begin() + ptrdiff_t(n));
      ASSERT_NE(NtfsNormalizeRecordHeader(cut, kNtfsSigFile, 0), 0u) << n;
      std::vector<uint8_t> cut2(raw.begin(), raw.begin() + ptrdiff_t(n));
      ASSERT_FALSE(NtfsApplyFixups(cut2, kNtfsSigFile, v->recordSize));
      uint32_t size = v->recordSize;
      NtfsCheckFixups(cut2, kNtfsSigFile, size);
      NtfsRecordUsaSize(cut2, 0);
      // The record is cut with its fixups applied, so the walk meets the real attribute bytes up
      // to the cut and not the stride words.
      Exercise(std::vector<uint8_t>(applied->begin(), applied->begin() + ptrdiff_t(n)));
    }
  }
}

// The index of the root directory and of $Extend with one byte changed
// in the root value or the INDX block, and with the allocation cut.
TEST(NtfsMutation, IndexRootsAndBlocks) {
  for (const test::NtfsFixture* fixture : {&test::kNtfsImage, &test::kDfttNtfs}) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(*fixture);
    ASSERT_NE(v, nullptr);
    for (int64_t dir : {5, 11}) {
      test::BytesIndexSource base;
      ASSERT_TRUE(test::LoadDirectory(*v, dir, base));
      auto walk = [&](test::BytesIndexSource& s) {
        for (bool linear : {false, true}) {
          FsStatus status = kFsOk;
          const size_t names = test::WalkNames(s, linear, status).size();
          // An index entry takes at least 16 bytes, which limits how many names there can be: a
          // 4096-byte allocation adds 256. A child pointer that leads back to a visited node would
          // go past the limit.
          ASSERT_LE(names, s.root.size() / 16 + s.allocation.size() / 16);
          NtfsIndexCursor c;
          // Searches for one name and steps on while the comparison stays above 0, so the cursor
          // also moves from a place reached by search. It is closed whether or not it opened.
          if (NtfsIndexOpen(c, s, ReadOptions{}, status, u"README.TXT", false))
            while (c.comparison > 0 && NtfsIndexNext(c, status)) {
            }
          NtfsIndexClose(c);
        }
      };
      for (size_t i = 0; i < base.root.size(); ++i)
        for (uint8_t value : Mutations(base.root[i])) {
          test::BytesIndexSource s = base;
          s.root[i] = value;
          walk(s);
        }
      const size_t blockBytes = std::min<size_t>(base.allocation.size(), v->indexBlockSize);
      // The block's header and entries, and the ends of its strides.
      const size_t used = blockBytes ? (LoadLe32(base.allocation.data() + kNtfsIndxIndexLength) & 0xFFFF) + 24 : 0;
      // The index length counts from byte 24 of the block, so a length of 512 makes 536 bytes
      // used. Behind them only bytes 510 and 511 of a stride are changed, since the fixups look at
      // them even where no entry lies.
      for (size_t i = 0; i < blockBytes; ++i) {
        if (i >= used && i % 512 < 510) continue;
        for (uint8_t value : Mutations(base.allocation[i])) {
          test::BytesIndexSource s = base;
          s.allocation[i] = value;
          walk(s);
          uint32_t parent = 0xFFFFFFFF;
          std::vector<uint8_t> block(s.allocation.begin(), s.allocation.begin() + ptrdiff_t(blockBytes));
          if (NtfsApplyFixups(block, kNtfsSigIndx, uint32_t(block.size()))) NtfsIndexNodeCheck(block, 0, parent);
        }
      }
      for (size_t n = 0; n < base.root.size(); ++n) {
        test::BytesIndexSource s = base;
        s.root.resize(n);
        walk(s);
      }
      for (size_t n = 0; n < blockBytes; n += 8) {
        test::BytesIndexSource s = base;
        s.allocation.resize(n);
        walk(s);
      }
    }
  }
}

TEST(NtfsMutation, RunLists) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  for (int64_t record : {0, 76, 87}) {  // $MFT, fragmented.bin, sparse.bin
    std::vector<uint8_t> r = *v->Record(record);
    const std::vector<uint8_t> a = *NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
    const std::span<const uint8_t> pairs = NtfsAttrRuns(a);
    const int64_t last = NtfsAttrHighestVcn(a);
    for (size_t i = 0; i < pairs.size(); ++i)
      for (uint8_t value : Mutations(pairs[i])) {
        std::vector<uint8_t> m(pairs.begin(), pairs.end());
        m[i] = value;
        const NtfsRunList list = NtfsDecodeRunList(m, 0, last);
        CheckRuns(list, 0);
        // Damage can give runs that point past the volume. A list refused here needs no more
        // checks; in one that is accepted each real run must end at or before clusterCount.
        if (!NtfsRunListInsideVolume(list, v->clusterCount)) continue;
        for (const NtfsRun& run : list.runs)
          ASSERT_TRUE(run.lcn == kNtfsLcnSparse || run.lcn + run.length <= v->clusterCount);
      }
    for (size_t n = 0; n < pairs.size(); ++n) {
      const NtfsRunList list = NtfsDecodeRunList(pairs.first(n), 0, last);
      CheckRuns(list, 0);
      // A cut list must say it is malformed or still cover everything: with a highest VCN of 99
      // that is endVcn 100. The second can happen when only bytes behind the last run are lost.
      ASSERT_TRUE(list.malformed || list.endVcn == last + 1);
    }
  }
}

TEST(NtfsMutation, Lznt1Units) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::vector<uint8_t> r = *v->Record(85);  // compressed/compressible.txt
  const std::vector<uint8_t> a = *NtfsTestVolume::FindAttr(r, kNtfsAttrData, {});
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(a), 0, NtfsAttrHighestVcn(a));
  NtfsRunList firstRun;
  firstRun.runs.push_back(list.runs.at(0));
  std::vector<uint8_t> unit = v->ReadRuns(firstRun, list.runs[0].length * v->clusterSize);
  // The chunks of the unit, without the slack behind them.
  size_t used = 0;
  // The low 12 bits of a chunk header are the chunk's length less 3, header included: 0x0FF stands
  // for 258 bytes. A last chunk may claim more than is there, which the assertion catches before
  // the resize could grow the unit.
  while (used + 2 <= unit.size() && (LoadLe16(unit.data() + used) & 0x0FFF))
    used += (LoadLe16(unit.data() + used) & 0x0FFF) + 3;
  ASSERT_LE(used, unit.size());
  unit.resize(used);
  std::vector<uint8_t> sound(16 * kLznt1ChunkBytes);
  ASSERT_EQ(NtfsLznt1Decompress(sound, unit), 0) << "a whole unit of 16 chunks";
  // Every byte of the first two chunks, decompressed as far as the third.
  const size_t outBytes = 3 * kLznt1ChunkBytes;
  // Room for three chunks makes the decoder go on behind the two that are damaged, so a spoiled
  // length in them also changes where the third is read.
  const size_t first = (LoadLe16(unit.data()) & 0x0FFF) + 3;
  const size_t twoChunks = first + (LoadLe16(unit.data() + first) & 0x0FFF) + 3;
  ASSERT_LT(twoChunks, unit.size());
  for (size_t i = 0; i < twoChunks; ++i)
    for (uint8_t value : Mutations(unit[i])) {
      std::vector<uint8_t> m = unit;
      m[i] = value;
      std::vector<uint8_t> out(outBytes);
      const int status = NtfsLznt1Decompress(out, m);
      ASSERT_TRUE(status == 0 || status == -1);
      const int64_t chunk = Lznt1ChunkOffset(m, 40000);
      ASSERT_TRUE(chunk == -1 || chunk >= 0);
    }
  // Less than two whole chunks cannot fill three chunks of output, so each cut must fail, also one
  // that falls just between two chunks.
  for (size_t n = 0; n < twoChunks; ++n) {
    const std::vector<uint8_t> cut(unit.begin(), unit.begin() + ptrdiff_t(n));
    std::vector<uint8_t> out(outBytes);
    ASSERT_EQ(NtfsLznt1Decompress(out, cut), -1) << n;
  }
}

}  // namespace
}  // namespace zova

#include "fs/ntfs/ntfs_attr_list.h"

namespace zova {
namespace {

// An attribute list as ntfs-3g writes one for a file of many streams: its
// standard information, name and unnamed $DATA in the base record 65, the
// streams in extension records, one of them in two segments.
std::vector<uint8_t> SampleList() {
  struct E {
    uint32_t type;
    std::u16string_view name;
    int64_t vcn;
    uint32_t record;
    uint16_t id;
  };
  const E entries[] = {{kNtfsAttrStandardInfo, {}, 0, 65, 0}, {kNtfsAttrFileName, {}, 0, 66, 0},
                       {kNtfsAttrData, {}, 0, 65, 2},         {kNtfsAttrData, u"ads1", 0, 65, 4},
                       {kNtfsAttrData, u"ads10", 0, 68, 0},   {kNtfsAttrData, u"big", 0, 69, 0},
                       {kNtfsAttrData, u"big", 300, 70, 0}};
  std::vector<uint8_t> list;
  for (const E& e : entries) {
    // Entries are padded to a multiple of 8 bytes: with a minimum of 26, the name ads10 needs 36
    // and takes 40, and an unnamed entry takes 32.
    const size_t length = (kNtfsListMinEntry + 2 * e.name.size() + 7) / 8 * 8;
    std::vector<uint8_t> b(length, 0);
    StoreLe32(b.data() + kNtfsListTypeAt, e.type);
    StoreLe16(b.data() + kNtfsListLengthAt, uint16_t(length));
    b[kNtfsListNameLengthAt] = uint8_t(e.name.size());
    b[kNtfsListNameOffsetAt] = uint8_t(kNtfsListMinEntry);
    StoreLe64(b.data() + kNtfsListStartVcnAt, uint64_t(e.vcn));
    StoreLe64(b.data() + kNtfsListRecordAt, e.record | (uint64_t(3) << 48));
    StoreLe16(b.data() + kNtfsListIdAt, e.id);
    for (size_t i = 0; i < e.name.size(); ++i) StoreLe16(b.data() + kNtfsListMinEntry + 2 * i, e.name[i]);
    list.insert(list.end(), b.begin(), b.end());
  }
  return list;
}

// The table keeps its order and its groups whole.
void CheckTable(const NtfsAttrTable& t) {
  // Goes from group head to group head. A groupCount below 1 would keep the loop from advancing,
  // and one too large would index past the table, so both are ruled out first. Two neighbouring
  // heads may share type and name, but inside a group startVcn must rise strictly.
  size_t i = 0;
  while (i < t.entries.size()) {
    const NtfsAttrEntry& h = t.entries[i];
    ASSERT_FALSE(h.continuation) << i;
    ASSERT_GE(h.groupCount, 1);
    ASSERT_LE(i + size_t(h.groupCount), t.entries.size());
    for (int32_t k = 1; k < h.groupCount; ++k) {
      ASSERT_TRUE(t.entries[i + size_t(k)].continuation);
      ASSERT_GT(t.entries[i + size_t(k)].startVcn, t.entries[i + size_t(k) - 1].startVcn);
    }
    i += size_t(h.groupCount);
    if (i < t.entries.size()) {
      const NtfsAttrEntry& next = t.entries[i];
      ASSERT_TRUE(h.type < next.type || (h.type == next.type && Utf16NameCompare(h.name, next.name) <= 0));
    }
  }
}

TEST(NtfsMutation, AttributeLists) {
  const std::vector<uint8_t> list = SampleList();
  {
    NtfsAttrTable t;
    int64_t left = 0;
    FsStatus status = kFsOk;
    ASSERT_TRUE(NtfsParseAttrList(t, list, left, status, kFsOk));
    ASSERT_EQ(t.entries.size(), 7u);
    CheckTable(t);
  }
  for (size_t i = 0; i < list.size(); ++i)
    for (uint8_t value : Mutations(list[i])) {
      std::vector<uint8_t> m = list;
      m[i] = value;
      NtfsAttrTable t;
      int64_t left = 0;
      FsStatus status = kFsOk;
      NtfsParseAttrList(t, m, left, status, kFsOk);
      // The parse may refuse a changed list, so its result is not checked. A negative rest becomes
      // huge through the cast and fails here too.
      ASSERT_LE(size_t(left), m.size());
      CheckTable(t);
    }
  for (size_t n = 0; n < list.size(); ++n) {
    NtfsAttrTable t;
    int64_t left = 0;
    FsStatus status = kFsOk;
    // A list that ends inside an entry is no error: left gives the bytes that wait for more. With
    // a minimum of 26 the limit below is 42, just above the longest sample entry of 40.
    ASSERT_TRUE(NtfsParseAttrList(t, std::span<const uint8_t>(list).first(n), left, status, kFsOk));
    ASSERT_LT(left, int64_t(kNtfsListMinEntry + 16)) << "only an incomplete entry waits";
    CheckTable(t);
  }
}

}  // namespace
}  // namespace zova

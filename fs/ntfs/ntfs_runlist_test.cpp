/*
 * Checks the run decoder on hand-made bytes and then on NTFS images. The first tests feed single
 * entries and short lists to NtfsDecodeRun, NtfsNextRun and NtfsDecodeRunList, with refusals and
 * cursor positions spelled out. The later ones take records from the test volumes, decode the runs
 * of their attributes and compare them with the header's VCN range, with listed md5 sums and with
 * the LCN to VCN lookup. Minimum counts keep the loops over whole images from passing with nothing
 * checked.
 */
#include "fs/ntfs/ntfs_runlist.h"

#include <gtest/gtest.h>

#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

using test::NtfsTestVolume;

// One entry and what decoding it from a fresh cursor must give. The kind, length and lcn count
// only where result is 1; in other rows they are filler. consumed is compared in each row.
struct DecodeCase {
  const char* what;
  std::vector<uint8_t> bytes;
  bool wide;
  int result;
  NtfsRunKind kind;
  int64_t length;
  int64_t lcn;
  size_t consumed;
};

TEST(NtfsRunDecode, Table) {
  // Refusals differ in what they consume: five length bytes in narrow mode leave the cursor at 0,
  // while nine length bytes or a length of 2^63 are found out after it has moved past the entry,
  // to 10 and 9.
  const DecodeCase cases[] = {
      {"end marker", {0x00, 0x11}, true, 0, NtfsRunKind::kNormal, 0, 0, 1},
      {"nothing left", {}, true, -1, NtfsRunKind::kNormal, 0, 0, 0},
      {"one byte each", {0x11, 0x05, 0x10}, true, 1, NtfsRunKind::kNormal, 5, 16, 3},
      {"negative delta", {0x11, 0x05, 0xF0}, true, 1, NtfsRunKind::kNormal, 5, -16, 3},
      {"sparse", {0x02, 0x00, 0x01}, true, 1, NtfsRunKind::kSparse, 256, 0, 3},
      {"sparse of length 0 passes the decoder", {0x01, 0x00}, true, 1, NtfsRunKind::kSparse, 0, 0, 2},
      {"five length bytes, wide", {0x05, 1, 0, 0, 0, 1}, true, 1, NtfsRunKind::kSparse, 0x100000001, 0, 6},
      {"five length bytes, narrow", {0x05, 1, 0, 0, 0, 1}, false, -1, NtfsRunKind::kNormal, 0, 0, 0},
      {"no length bytes", {0x10, 0x05}, true, -1, NtfsRunKind::kNormal, 0, 0, 0},
      {"entry cut short", {0x21, 0x05, 0x10}, true, -1, NtfsRunKind::kNormal, 0, 0, 0},
      {"nine length bytes", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}, true, -1, NtfsRunKind::kNormal, 0, 0, 10},
      {"length of 2^63", {0x08, 0, 0, 0, 0, 0, 0, 0, 0x80}, true, -1, NtfsRunKind::kNormal, 0, 0, 9},
  };
  for (const DecodeCase& c : cases) {
    NtfsRunCursor cur{c.bytes};
    NtfsRunKind kind = NtfsRunKind::kNormal;
    int64_t length = 0;
    EXPECT_EQ(NtfsDecodeRun(cur, c.wide, kind, length), c.result) << c.what;
    EXPECT_EQ(cur.pos, c.consumed) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(kind, c.kind) << c.what;
      EXPECT_EQ(length, c.length) << c.what;
      EXPECT_EQ(cur.lcn, c.lcn) << c.what;
    }
  }
}

TEST(NtfsRunDecode, DeltasAccumulateAndOverflowIsMalformed) {
  // The deltas 0x64 and 0xCE are +100 and -50, so the LCN goes to 100, then 50; the header 01 has
  // no delta and leaves it there.
  const std::vector<uint8_t> bytes = {0x11, 0x04, 0x64, 0x11, 0x02, 0xCE, 0x01, 0x03, 0x00};
  NtfsRunCursor c{bytes};
  int64_t length = 0;
  NtfsRunKind kind = NtfsRunKind::kNormal;
  ASSERT_EQ(NtfsNextRun(c, length, kind), 0);
  EXPECT_EQ(c.lcn, 100);
  ASSERT_EQ(NtfsNextRun(c, length, kind), 0);
  EXPECT_EQ(c.lcn, 50);
  ASSERT_EQ(NtfsNextRun(c, length, kind), 0);
  EXPECT_EQ(kind, NtfsRunKind::kSparse);
  EXPECT_EQ(c.lcn, 50) << "a sparse run leaves the LCN";
  EXPECT_EQ(NtfsNextRun(c, length, kind), -1) << "end marker";

  // Each entry adds INT64_MAX. From LCN 0 the first sum still fits, the second cannot.
  const std::vector<uint8_t> wrap = {0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
                                     0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  NtfsRunCursor w{wrap};
  EXPECT_EQ(NtfsNextRun(w, length, kind), 0);
  EXPECT_EQ(NtfsNextRun(w, length, kind), -1) << "the second delta overflows the LCN";

  // NtfsDecodeRun would return 1 here; the refusal comes from the length test in NtfsNextRun.
  const std::vector<uint8_t> empty = {0x11, 0x00, 0x05};
  NtfsRunCursor e{empty};
  EXPECT_EQ(NtfsNextRun(e, length, kind), -1) << "a run of length 0 is refused";
}

TEST(NtfsRunList, RefusesEmptyRunsAndFlagsLcnsOutsideTheVolume) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int64_t last;
    size_t runs;
    bool malformed, badLcn, inside;
    int64_t endVcn;
  };
  // The lists are decoded from VCN 0 and held against 40 clusters. In the fourth row 0xE0 is -32,
  // so the second run lands at LCN 16 - 32 = -16: flagged, but still listed and counted in endVcn.
  // In the fifth row LCN 48 is a valid number beyond the volume, so only the inside test fails.
  // The overflow row needs last at INT64_MAX, or the loop would stop before the second entry.
  const Case cases[] = {
      {"two runs", {0x11, 0x04, 0x10, 0x11, 0x04, 0x10, 0x00}, 7, 2, false, false, true, 8},
      {"stops at the last VCN", {0x11, 0x04, 0x10, 0x11, 0x04, 0x10, 0x00}, 3, 1, false, false, true, 4},
      {"length 0", {0x11, 0x04, 0x10, 0x11, 0x00, 0x10, 0x00}, 7, 1, true, false, true, 4},
      {"delta before cluster 0", {0x11, 0x04, 0x10, 0x11, 0x04, 0xE0, 0x00}, 7, 2, false, true, false, 8},
      {"past the volume's 40 clusters", {0x11, 0x04, 0x30, 0x11, 0x08, 0x04, 0x00}, 11, 2, false, false, false, 12},
      {"VCN overflow",
       {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x01, 0x00},
       INT64_MAX,
       1,
       true,
       false,
       true,
       INT64_MAX},
      {"no end marker", {0x11, 0x04, 0x10}, 7, 1, true, false, true, 4},
  };
  // The first row's bytes are well formed, so the start of -4 alone causes the refusal.
  const NtfsRunList before = NtfsDecodeRunList(cases[0].bytes, -4, 7);
  EXPECT_TRUE(before.malformed) << "a segment starting before VCN 0";
  EXPECT_TRUE(before.runs.empty());
  for (const Case& c : cases) {
    const NtfsRunList list = NtfsDecodeRunList(c.bytes, 0, c.last);
    EXPECT_EQ(list.runs.size(), c.runs) << c.what;
    EXPECT_EQ(list.malformed, c.malformed) << c.what;
    EXPECT_EQ(list.badLcn, c.badLcn) << c.what;
    EXPECT_EQ(NtfsRunListInsideVolume(list, 40), c.inside) << c.what;
    EXPECT_EQ(list.endVcn, c.endVcn) << c.what;
  }
}

// Every non-resident attribute of the images maps exactly its VCN range,
// inside the volume.
TEST(NtfsRunList, EveryRunListOfTheImagesCoversItsSegment) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    int lists = 0, sparse = 0, fragmented = 0;
    for (int64_t n = 0; n < v->recordCount; ++n) {
      std::optional<std::vector<uint8_t>> r = v->Record(n);
      if (!r) continue;
      NtfsAttrWalk w{*r};
      for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
        // Resident attributes have no runs, and a highest VCN below 0 means an empty list with
        // nothing to compare.
        if (a.empty() || !NtfsAttrIsNonResident(a) || NtfsAttrHighestVcn(a) < 0) continue;
        const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(a), NtfsAttrLowestVcn(a), NtfsAttrHighestVcn(a));
        ++lists;
        EXPECT_FALSE(list.malformed) << fixture.file << " record " << n;
        // Equality catches both a list that ends early and one whose last run reaches past the
        // segment.
        EXPECT_EQ(list.endVcn, NtfsAttrHighestVcn(a) + 1) << fixture.file << " record " << n;
        EXPECT_TRUE(NtfsRunListInsideVolume(list, v->clusterCount)) << fixture.file << " record " << n;
        fragmented += list.runs.size() > 1;
        for (const NtfsRun& run : list.runs) sparse += run.lcn == kNtfsLcnSparse;
      }
    }
    EXPECT_GT(lists, 10) << fixture.file;
    EXPECT_GT(fragmented, 0) << fixture.file;
    if (fixture.file == test::kNtfsImage.file) {
      EXPECT_GT(sparse, 0);
    }
  }
}

// The bytes of every listed stream that is not compressed, through the
// parsed headers and decoded runs, against The Sleuth Kit's md5.
TEST(NtfsRunList, ListedStreamsReadThroughTheirRunsMatchTheListing) {
  for (const test::NtfsFixture& fixture : test::kAllNtfsFixtures) {
    const NtfsTestVolume* v = test::NtfsTestVolumeOf(fixture);
    ASSERT_NE(v, nullptr) << fixture.file;
    const std::vector<test::ListedStream> listed = test::NtfsListedStreams(fixture.listing, fixture.listingSector);
    ASSERT_FALSE(listed.empty()) << fixture.listing;
    int read = 0, deleted = 0;
    for (const test::ListedStream& s : listed) {
      // The Sleuth Kit lists only the bad clusters of $BadClus:$Bad (none
      // here), not the sparse stream of the volume's size it is.
      if (s.path == "$BadClus:$Bad") continue;
      std::optional<std::vector<uint8_t>> r = v->Record(s.record);
      ASSERT_TRUE(r) << fixture.file << " " << s.path;
      // Type and id together pick the attribute, as one record can hold several streams of the
      // same type.
      const std::optional<std::vector<uint8_t>> a = NtfsTestVolume::FindAttrById(*r, s.type, s.id);
      ASSERT_TRUE(a) << fixture.file << " " << s.path;
      std::vector<uint8_t> bytes;
      if (!NtfsAttrIsNonResident(*a)) {
        const std::span<const uint8_t> value = NtfsAttrValue(*a);
        bytes.assign(value.begin(), value.end());
      } else if (NtfsAttrFlags(*a) & kNtfsAttrCompressed) {
        continue;
      } else {
        const NtfsAttrHeaderFields f = NtfsParseAttrHeader(*a);
        bytes = v->ReadRuns(NtfsDecodeRunList(NtfsAttrRuns(*a), 0, f.highestVcn), f.dataSize);
        // NTFS reads bytes past the initialized size as zeros whatever the clusters hold: with 100
        // of 300 bytes initialized, the last 200 are cleared before hashing.
        if (f.initializedSize < f.dataSize) std::fill(bytes.begin() + f.initializedSize, bytes.end(), uint8_t(0));
      }
      EXPECT_EQ(int64_t(bytes.size()), s.size) << fixture.file << " " << s.path;
      EXPECT_EQ(test::Md5Hex(bytes), s.md5) << fixture.file << " " << s.path;
      ++read;
      deleted += s.deleted;
    }
    EXPECT_GE(read, 20) << fixture.file;
    if (fixture.file == test::kDfttNtfs.file) {
      EXPECT_EQ(deleted, 9) << "every deleted file of DFTT #7";
    }
  }
}

TEST(NtfsRunList, ClusterToVcnOfAFragmentedFile) {
  const NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_NE(v, nullptr);
  std::optional<std::vector<uint8_t>> r = v->Record(76);  // fragmented.bin
  ASSERT_TRUE(r);
  const std::vector<uint8_t> data = *NtfsTestVolume::FindAttr(*r, kNtfsAttrData, {});
  const NtfsRunList list = NtfsDecodeRunList(NtfsAttrRuns(data), 0, NtfsAttrHighestVcn(data));
  // With a single run, a lookup that ignored the run's starting VCN could still pass.
  ASSERT_GT(list.runs.size(), 1u);
  for (const NtfsRun& run : list.runs) {
    if (run.lcn == kNtfsLcnSparse) continue;
    int64_t runLcn = 0, runLength = 0;
    // The run's last cluster here and its first below probe both edges of the range test. A
    // windowEnd of 0 sets no upper bound.
    EXPECT_EQ(NtfsFindVcnOfLcn(data, runLcn, runLength, 0, 0, run.lcn + run.length - 1), run.vcn + run.length - 1);
    EXPECT_EQ(runLcn, run.lcn);
    EXPECT_EQ(runLength, run.length);
    EXPECT_EQ(NtfsVcnOfLcn(data, run.lcn), run.vcn);
  }
  EXPECT_EQ(NtfsVcnOfLcn(data, 0), -1);
  int64_t runLcn = 0, runLength = 0;
  // The LCN comes from the file's own runs; the window alone is enough to turn the answer into -1.
  EXPECT_EQ(NtfsFindVcnOfLcn(data, runLcn, runLength, 0, NtfsAttrHighestVcn(data) + 1, list.runs[0].lcn), -1)
      << "the segment lies before the window";
}

}  // namespace
}  // namespace zova

/*
 * Checks the attribute table and the attribute list parser on byte arrays built in memory, without
 * a reader or a volume. Announced makes a table as an attribute list would, Segment builds the
 * header of one segment, and Load merges it into the table's first group. The tests then look at
 * the merged runs through the lookup functions, and at refusals through the result and the overlap
 * flag. ListEntry builds the raw input for NtfsParseAttrList.
 */
#include "fs/ntfs/ntfs_attr_table.h"

#include <gtest/gtest.h>

#include "base/endian.h"

namespace zova {
namespace {

// A non-resident $DATA header for VCNs lowest..highest with these mapping
// pairs.
std::vector<uint8_t> Segment(int64_t lowest, int64_t highest, std::vector<uint8_t> runs, int64_t dataSize = 0,
                             uint16_t id = 0) {
  // 64 bytes of fixed header, the runs and a zero byte that ends them, rounded up to a multiple of
  // 8: four run bytes give 72.
  std::vector<uint8_t> a((64 + runs.size() + 1 + 7) / 8 * 8, 0);
  std::copy(runs.begin(), runs.end(), a.begin() + 64);
  StoreLe32(a.data(), kNtfsAttrData);
  StoreLe32(a.data() + 4, uint32_t(a.size()));
  a[8] = 1;
  StoreLe16(a.data() + 10, 64);
  StoreLe16(a.data() + 14, id);
  StoreLe64(a.data() + 16, uint64_t(lowest));
  StoreLe64(a.data() + 24, uint64_t(highest));
  StoreLe16(a.data() + 32, 64);
  // The allocated size assumes clusters of 4096 bytes.
  StoreLe64(a.data() + 40, uint64_t((highest + 1) * 4096));
  StoreLe64(a.data() + 48, uint64_t(dataSize));
  StoreLe64(a.data() + 56, uint64_t(dataSize));
  return a;
}

// A table with the given segments announced (as an attribute list does) in
// records 20, 21, ...
NtfsAttrTable Announced(const std::vector<int64_t>& starts) {
  NtfsAttrTable t;
  t.baseRecord = NtfsRecordRef{-1, 20};
  uint32_t record = 20;
  for (int64_t start : starts) {
    NtfsSegmentInfo info;
    // Record numbers follow the order of the argument, not the VCN order, and without a position
    // the references compare by number.
    info.record = NtfsRecordRef{-1, record++};
    info.startVcn = start;
    info.type = kNtfsAttrData;
    EXPECT_EQ(NtfsAttrTableInsert(t, info, false, NtfsTableVolume{4096, 1024, false}).status, kFsOk);
  }
  return t;
}

bool Load(NtfsAttrTable& t, int32_t k, std::vector<uint8_t> header, bool& overlap, int64_t clusters = 0) {
  // Works on the group at index 0, so the attribute under test must be first in the table; 0
  // clusters means no volume bound.
  return NtfsAttrLoadSegment(&t.entries[0], k, overlap, std::move(header), clusters);
}

TEST(NtfsAttrTable, SegmentsAreOneGroupInVcnOrder) {
  // 50 arrives last and must be put between the other two.
  NtfsAttrTable t = Announced({0, 100, 50});
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.entries[1].startVcn, 50);
  EXPECT_EQ(t.entries[2].startVcn, 100);
  EXPECT_EQ(t.entries[0].startVcn, 0);
  EXPECT_EQ(t.entries[0].groupCount, 3);
  EXPECT_TRUE(t.entries[1].continuation);
  EXPECT_EQ(NtfsAttrFind(&t, kNtfsAttrData, {}), 0);
  EXPECT_EQ(NtfsAttrFind(&t, kNtfsAttrData, u"x"), -1);

  NtfsSegmentInfo again;
  again.record = NtfsRecordRef{-1, 20};
  again.type = kNtfsAttrData;
  // Same start, record and id as the first announcement, so the existing entry is returned.
  EXPECT_TRUE(NtfsAttrTableInsert(t, again, false, {}).found) << "announced twice";
  // Another record makes it a different segment. Start 0 without a header cannot join the group,
  // so it lands behind its three entries.
  again.record.number = 30;
  const NtfsInsertResult own = NtfsAttrTableInsert(t, again, false, {});
  EXPECT_EQ(own.status, kFsOk);
  EXPECT_EQ(own.index, 3) << "a second first segment without a header: a group of its own, after";

  NtfsSegmentInfo name;
  name.type = kNtfsAttrFileName;
  name.record = NtfsRecordRef{-1, 20};
  // Inserting at 0 shifts all the $DATA entries by one.
  EXPECT_EQ(NtfsAttrTableInsert(t, name, false, {}).index, 0) << "types sort first";
}

TEST(NtfsAttrTable, UnloadedAndMissingSegmentsReadUnmapped) {
  NtfsAttrTable t = Announced({0, 100});
  bool overlap = false;
  ASSERT_TRUE(Load(t, 0, Segment(0, 49, {0x21, 50, 0x00, 0x10}), overlap));  // 50 clusters at 4096
  const NtfsAttrEntry& head = t.entries[0];
  EXPECT_EQ(NtfsAttrEndVcn(head), 50);
  NtfsVcnRun run;
  // With only segment 0 loaded the runs end at 50, so 60 is past the end. Once segment 1 is loaded
  // the same VCN lies in the gap 50..99, with 100 - 60 = 40 clusters left.
  EXPECT_EQ(NtfsVcnToRun(head, 60, run), -1) << "past the loaded runs";
  EXPECT_EQ(NtfsVcnToLcn(head, 10), 4096 + 10);
  ASSERT_TRUE(Load(t, 1, Segment(100, 114, {0x11, 10, 0x20, 0x01, 0x05}), overlap));
  EXPECT_FALSE(overlap);
  ASSERT_GE(NtfsVcnToRun(head, 60, run), 0);
  EXPECT_EQ(run.lcn, kNtfsLcnUnmapped);
  EXPECT_EQ(run.length, 40) << "up to the next segment";
  ASSERT_GE(NtfsVcnToRun(head, 100, run), 0);
  EXPECT_EQ(run.lcn, 0x20) << "each segment's deltas start from cluster 0";
  ASSERT_GE(NtfsVcnToRun(head, 110, run), 0);
  EXPECT_EQ(run.lcn, kNtfsLcnSparse);
  EXPECT_EQ(NtfsVcnToRun(head, 115, run), -1) << "the end VCN";
  // One run from the first segment and two from the second; the gap is not counted as a run but
  // shows up as the gap of run 1.
  EXPECT_EQ(NtfsRunTotal(head), 3);
  NtfsVcnRun second;
  ASSERT_TRUE(NtfsRunByIndex(head, 1, second));
  EXPECT_EQ(second.gap, 50);
  // The second segment maps VCN 100 to 0x20, so 0x21 is VCN 101, and 9 of that run's 10 clusters
  // remain from there.
  EXPECT_EQ(NtfsLcnToVcn(&t.entries[0], 0x21), 101);
  int64_t left = 0;
  EXPECT_EQ(NtfsSegmentLcnToVcn(&t.entries[0], 20, 0, left, 0x21), -1) << "not in record 20's segment";
  EXPECT_EQ(NtfsSegmentLcnToVcn(&t.entries[0], 21, 0, left, 0x21), 101);
  EXPECT_EQ(left, 9);
}

TEST(NtfsAttrTable, LeadingGapAndRefusedSegments) {
  // The group's only segment starts at 10, so VCN 3 has 7 unmapped clusters before the first run.
  NtfsAttrTable t = Announced({10});
  bool overlap = false;
  ASSERT_TRUE(Load(t, 0, Segment(10, 19, {0x11, 10, 0x30}), overlap));
  NtfsVcnRun run;
  ASSERT_GE(NtfsVcnToRun(t.entries[0], 3, run), 0);
  EXPECT_EQ(run.lcn, kNtfsLcnUnmapped);
  EXPECT_EQ(run.length, 7);

  struct Case {
    const char* what;
    std::vector<uint8_t> header;
  };
  std::vector<uint8_t> tooShort(63, 0), tooLong = Segment(0, 9, {0x11, 10, 0x30});
  // Only the buffer grows; start and last VCN still fit the entry, which leaves the size as the
  // reason for the refusal.
  tooLong.resize(65536);
  const Case cases[] = {
      {"63 bytes", tooShort},
      {"65536 bytes", tooLong},
      {"other start VCN", Segment(5, 9, {0x11, 5, 0x30})},
      {"last VCN below the first", Segment(0, -5, {0x11, 5, 0x30})},
  };
  // A fresh table and flag for each case, because overlap is never reset by the load.
  for (const Case& c : cases) {
    NtfsAttrTable u = Announced({0});
    bool o = false;
    EXPECT_FALSE(Load(u, 0, c.header, o)) << c.what;
    EXPECT_TRUE(o) << c.what;
  }
  NtfsAttrTable v = Announced({0, 8});
  // The load succeeds although the header claims 0..9: VCNs 8 and 9 belong to the next segment and
  // are cut off.
  ASSERT_TRUE(Load(v, 0, Segment(0, 9, {0x11, 10, 0x30}), overlap));
  EXPECT_TRUE(overlap) << "clamped where the next segment starts";
  EXPECT_EQ(NtfsAttrEndVcn(v.entries[0]), 8);
}

TEST(NtfsAttrTable, MftDataSegmentMustLieAfterItsRecord) {
  NtfsAttrTable t;
  NtfsSegmentInfo info;
  info.type = kNtfsAttrData;
  info.record = NtfsRecordRef{-1, 5};
  const NtfsTableVolume mft{4096, 1024, true};
  info.startVcn = 1;  // 4096 bytes in: record 5 lies at 5120
  EXPECT_EQ(NtfsAttrTableInsert(t, info, false, mft).status, kFsNotMapped);
  // 8192 bytes in, which is behind record 5 at 5120.
  info.startVcn = 2;
  EXPECT_EQ(NtfsAttrTableInsert(t, info, false, mft).status, kFsOk);
  info.startVcn = 1;
  EXPECT_EQ(NtfsAttrTableInsert(t, info, false, NtfsTableVolume{4096, 1024, false}).status, kFsOk)
      << "only the MFT's own table";
}

TEST(NtfsAttrTable, RunsPastTheVolumeAreKeptAside) {
  NtfsAttrTable t = Announced({0});
  bool overlap = false;
  // The volume ends inside the run: 0xF4 - 0xF0 = 4 clusters stay mapped, as VCN 0..3.
  ASSERT_TRUE(Load(t, 0, Segment(0, 9, {0x21, 10, 0xF0, 0x00}), overlap, 0xF4));  // clusters 0xF0..0xF9
  const NtfsAttrEntry& head = t.entries[0];
  NtfsVcnRun run;
  ASSERT_GE(NtfsVcnToRun(head, 3, run), 0);
  EXPECT_EQ(run.lcn, 0xF3);
  ASSERT_GE(NtfsVcnToRun(head, 5, run), 0);
  EXPECT_EQ(run.lcn, kNtfsLcnUnmapped) << "past the volume's 0xF4 clusters";
  ASSERT_EQ(head.pastVolume.size(), 1u);
  // The remaining 10 - 4 = 6 clusters, from VCN 4 and LCN 0xF4.
  EXPECT_EQ(head.pastVolume[0], (NtfsRun{4, 0xF4, 6}));
}

TEST(NtfsAttrTable, WriteSupportChangesTheLastSegment) {
  NtfsAttrTable t = Announced({0});
  bool overlap = false;
  ASSERT_TRUE(Load(t, 0, Segment(0, 9, {0x11, 10, 0x30}), overlap));
  // The pointer stays valid because nothing is inserted after this.
  NtfsAttrEntry* g = &t.entries[0];
  // The new run covers VCN 10..14, so VCN 12 is two clusters into it, at 0x42.
  ASSERT_TRUE(NtfsAttrAppendRun(g, 5, 0x40, 0));
  EXPECT_EQ(NtfsAttrEndVcn(*g), 15);
  EXPECT_EQ(NtfsVcnToLcn(*g, 12), 0x42);
  EXPECT_EQ(g->state, NtfsEntryState::kChanged);
  ASSERT_TRUE(NtfsAttrExtendLastRun(g, 3, 0));
  EXPECT_EQ(NtfsAttrEndVcn(*g), 18);
  // The cut falls inside the second run and leaves 2 of its 8 clusters; the later 20 is refused
  // because truncating cannot extend.
  ASSERT_TRUE(NtfsAttrTruncate(g, 12, 0));
  EXPECT_EQ(NtfsAttrEndVcn(*g), 12);
  EXPECT_FALSE(NtfsAttrTruncate(g, 20, 0));
  NtfsAttrUnloadSegments(g);
  EXPECT_FALSE(g->IsLoaded());
  EXPECT_FALSE(NtfsAttrAppendRun(g, 1, 1, 0)) << "nothing loaded";
}

}  // namespace
}  // namespace zova

#include "fs/ntfs/ntfs_attr_list.h"

namespace zova {
namespace {

// One $ATTRIBUTE_LIST entry.
std::vector<uint8_t> ListEntry(uint32_t type, uint16_t length, std::u16string_view name, int64_t startVcn,
                               uint32_t record, uint16_t id, uint8_t nameOffset = 26) {
  // The buffer starts at least as large as the fixed fields so that they can be stored even for a
  // 20-byte entry; it is cut to the wanted length at the end.
  std::vector<uint8_t> e(std::max<size_t>(length, kNtfsListMinEntry), 0);
  StoreLe32(e.data() + kNtfsListTypeAt, type);
  StoreLe16(e.data() + kNtfsListLengthAt, length);
  e[kNtfsListNameLengthAt] = uint8_t(name.size());
  e[kNtfsListNameOffsetAt] = nameOffset;
  StoreLe64(e.data() + kNtfsListStartVcnAt, uint64_t(startVcn));
  // A file reference: the record number in the low 48 bits, the sequence number 1 above them.
  StoreLe64(e.data() + kNtfsListRecordAt, record | (uint64_t(1) << 48));
  StoreLe16(e.data() + kNtfsListIdAt, id);
  // Characters beyond the entry are not stored, but the length field still counts them. The 11
  // characters of toolongname need 22 bytes from offset 26, more than its 32-byte entry has.
  for (size_t i = 0; i < name.size() && nameOffset + 2 * i + 1 < length; ++i)
    StoreLe16(e.data() + nameOffset + 2 * i, name[i]);
  e.resize(length);
  return e;
}

TEST(NtfsAttrList, EntriesAnnounceSegments) {
  std::vector<uint8_t> list;
  for (const auto& e :
       {ListEntry(kNtfsAttrData, 32, {}, 0, 20, 1), ListEntry(kNtfsAttrData, 32, {}, 100, 21, 0),
        ListEntry(kNtfsAttrData, 40, u"ads", 0, 22, 3), ListEntry(kNtfsAttrData, 32, u"toolongname", 0, 23, 4)})
    list.insert(list.end(), e.begin(), e.end());
  NtfsAttrTable t;
  int64_t left = 0;
  FsStatus status = kFsOk;
  ASSERT_TRUE(NtfsParseAttrList(t, list, left, status, kFsOk));
  EXPECT_EQ(left, 0);
  EXPECT_EQ(status, kFsOk);
  ASSERT_EQ(t.entries.size(), 3u) << "the entry whose name does not fit is left out";
  // Both unnamed entries form one group, which sorts ahead of the named one.
  EXPECT_EQ(t.entries[0].groupCount, 2);
  EXPECT_EQ(t.entries[1].record.number, 21u);
  EXPECT_EQ(t.entries[2].name, u"ads");

  std::vector<uint8_t> bad = ListEntry(kNtfsAttrData, 32, {}, 0, 20, 1);
  const std::vector<uint8_t> shortEntry = ListEntry(kNtfsAttrData, 20, {}, 0, 21, 0);
  bad.insert(bad.end(), shortEntry.begin(), shortEntry.end());
  // Eight zero bytes follow, so the short entry is not simply the end of the list.
  bad.resize(bad.size() + 8, 0);
  NtfsAttrTable u;
  EXPECT_FALSE(NtfsParseAttrList(u, bad, left, status, kFsOk));
  EXPECT_EQ(status, kFsDamaged) << "an entry of 20 bytes";
  // The good entry read before the damaged one stays in the table.
  EXPECT_EQ(u.entries.size(), 1u);

  NtfsAttrTable v;
  // 50 bytes hold the first entry of 32 and 18 bytes of the second.
  const std::vector<uint8_t> cut(list.begin(), list.begin() + 50);
  // The failed parse above left kFsDamaged in status, so it is set back first.
  status = kFsOk;
  ASSERT_TRUE(NtfsParseAttrList(v, cut, left, status, kFsOk));
  EXPECT_EQ(left, 18) << "the incomplete entry waits for the next piece";
}

}  // namespace
}  // namespace zova

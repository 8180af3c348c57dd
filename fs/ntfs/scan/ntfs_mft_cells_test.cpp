/*
 * Checks the cell texts and hand marks of the fragments list against small tables built in memory.
 * One test fills a table with three fragments and a pseudo fragment, then reads the cells back as
 * UTF-8 through a view that points at the table and candidate. Because the view holds pointers,
 * later changes to the candidate or its flags show in the next cell read. The other test sets and
 * clears marks on a table holding a normal, a disabled and a pseudo fragment.
 */
#include "fs/ntfs/scan/ntfs_mft_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf.h"

namespace zova {
namespace {

// The loop ends because the plain space put in never matches the two-byte sequence searched for;
// expected texts can then be typed with ordinary spaces.
std::string Cell(const MftFragListView& v, int32_t ref, MftFragColumn c) {
  char16_t w[128] = {};
  MftFragListCellText(v, ref, c, w, 128);
  char n[256] = {};
  WideToUtf8(w, n, -1, 255);
  std::string s = n;
  for (size_t at; (at = s.find("\xC2\xA0")) != std::string::npos;) s.replace(at, 2, " ");  // the grouping space
  return s;
}

// Records of 1024 bytes span two sectors of 512, which the expected sector numbers below rely on.
MftFragment Frag(int64_t position, int32_t first, int32_t count) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = 1024;
  f.clusterSize = 4096;
  f.coffs = 0;
  return f;
}

TEST(MftFragCellsTest, CellTexts) {
  MftFragTable t;
  FragTableInit(t);
  // Byte 0x4000 is sector 32; 64 records take 128 sectors, so the last is 159. Going back 16
  // records of two sectors puts record 0 at sector 0.
  t.frags.push_back(Frag(0x4000, 16, 64));  // 0: whole sectors
  // 0x4100 is sector 32 plus 256 bytes, and an offset within the sector is written behind a colon.
  t.frags.push_back(Frag(0x4100, -1, 2));   // 1: off the sector grid
  t.frags[1].coffs = -1;
  t.frags[1].gapRecords = 1;
  MftFragment voted = Frag(0x200000, 100, 8);
  voted.starts = StartVoteTableCreate(8);
  voted.starts->rows[0] = StartVote{0x100000, 0, 5, 6, 0, 0};
  voted.starts->rows[1] = StartVote{0x100100, 0, 6, 3, 0, 0};
  voted.starts->rows[2] = StartVote{0x300000, 0, 7, 2, 0, 0};
  voted.starts->rows[3] = StartVote{0x400000, 0, 8, 1, 0, 0};
  voted.starts->count = 4;
  // The rows were filled in directly, so the fragment is told about them before it moves into the
  // table.
  MftFragStartsChanged(voted);
  voted.dirRefs.resize(9);
  t.frags.push_back(std::move(voted));  // 2
  t.pseudo.push_back({0x9000, 3, 1024});
  NtfsVolCandidate c;
  c.fileSize = 1024;
  c.clusterSize = 4096;
  c.start = 0x300000;
  MftFragListView v;
  v.table = &t;
  v.candidate = &c;
  v.haveState = true;
  v.expert = true;
  struct Case {
    int32_t ref;
    MftFragColumn column;
    const char* text;
  };
  const Case cases[] = {
      {0, MftFragColumn::kIndex, "0"},
      {0, MftFragColumn::kNumber, "16"},
      {0, MftFragColumn::kStart, "32"},
      {0, MftFragColumn::kRunEnd, "159"},     // the last sector, not the next
      {0, MftFragColumn::kRecordZero, "0"},
      {0, MftFragColumn::kMftCluster, "-"},   // before the candidate's start
      {0, MftFragColumn::kVolStart, "?:0"},   // no votes
      {0, MftFragColumn::kCheck, ""},
      {1, MftFragColumn::kNumber, "?"},
      {1, MftFragColumn::kLength, "2-1"},
      {1, MftFragColumn::kStart, "32:256"},
      {1, MftFragColumn::kRunEnd, "36:256"},
      {1, MftFragColumn::kRecordZero, ""},
      {1, MftFragColumn::kMod, "?"},
      {2, MftFragColumn::kVolStart, "2 048"},
      {2, MftFragColumn::kCheck, "(6)"},
      {2, MftFragColumn::kMftCluster, "-"},
      // The candidate's start first, then the usable rows behind the
      // first, then the references the votes leave over.
      {2, MftFragColumn::kVolStarts, "6 144:2; 2048:256(3); ?:3; "},
      {-1, MftFragColumn::kIndex, "-1"},
      {-1, MftFragColumn::kFile, "1024"},
      {-1, MftFragColumn::kVolStart, "?:0"},
  };
  for (const Case& k : cases) EXPECT_EQ(Cell(v, k.ref, k.column), k.text) << k.ref << " " << int(k.column);
  // Outside expert mode only the first of the other starts.
  v.expert = false;
  EXPECT_EQ(Cell(v, 2, MftFragColumn::kVolStarts), "6 144:2");
  // The fragment at 0x200000 now lies 0x100000 bytes behind the start, which is 256 clusters of
  // 4096.
  c.start = 0x100000;
  EXPECT_EQ(Cell(v, 2, MftFragColumn::kMftCluster), "256");
  // A search without votes shows nothing where no start table is.
  v.modeC = true;
  EXPECT_EQ(Cell(v, 0, MftFragColumn::kVolStart), "");
  EXPECT_EQ(MftFragDisplayColumn(2, false), MftFragColumn::kStart);
  EXPECT_EQ(MftFragDisplayColumn(7, false), MftFragColumn::kVolStart);
  // The same column is at 7 in the plain list and 11 in expert mode, four expert columns later.
  EXPECT_EQ(MftFragDisplayColumn(11, true), MftFragColumn::kVolStart);
}

TEST(MftFragCellsTest, MarksByHand) {
  MftFragTable t;
  FragTableInit(t);
  t.frags.push_back(Frag(0x4000, 0, 4));
  t.frags.push_back(Frag(0x8000, 4, 4));
  t.frags[1].disabled = true;
  t.pseudo.push_back({0x9000, 3, 512});
  NtfsVolCandidate c;
  c.fileSize = 1024;
  MftFragListView v;
  v.table = &t;
  v.candidate = &c;
  EXPECT_TRUE(MftFragmentsSetMark(t, 0, MftMarkMode::kToggle));
  EXPECT_EQ(MftFragListMarkPrefix(v, 0), '+');
  // The mark is already on after the toggle, so setting it again reports no change.
  EXPECT_FALSE(MftFragmentsSetMark(t, 0, MftMarkMode::kSet));
  EXPECT_FALSE(MftFragmentsSetMark(t, 1, MftMarkMode::kSet));  // disabled
  EXPECT_EQ(MftFragListMarkPrefix(v, 1), '-');
  EXPECT_FALSE(MftFragmentsSetMark(t, -1, MftMarkMode::kSet));  // pseudo
  EXPECT_EQ(MftFragListMarkPrefix(v, -1), '-');  // another record size
  FragIndexList list;
  // The disabled fragment and the pseudo reference are mixed in to show that marking the whole
  // list passes them by.
  list.refs = {0, 1, -1};
  MftFragListMarkAll(t, list, true);
  EXPECT_TRUE(t.frags[0].checked);
  EXPECT_FALSE(t.frags[1].checked);
  MftFragListMarkAll(t, list, false);
  EXPECT_FALSE(t.frags[0].checked);
}

}  // namespace
}  // namespace zova

#include "scan/fs_fragment_selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/mem.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_test_support.h"
#include "scan/fs_fragment_test_support.h"
#include "scan/seed_groups.h"

namespace zova {
namespace {

using SelectionTable = FsFragmentSelectionTable;

TEST(FsFragmentSelection, ClassesAgainstACandidateOrNone) {
  SelectionTable t;
  ScanFragmentSelection s;
  uint32_t presence[2];
  FsFragmentSelectionBuild(s, t.Link(t.a), 0, 0, false, presence);
  EXPECT_TRUE(t.table.marksInitialised);  // never initialised: reset
  EXPECT_EQ(s.criteria.markedClasses, kFsClassesDefault);
  EXPECT_EQ(s.criteria.clusterValue, kFsTestCluster);
  // Best g0 (records 0, 1), correct g1 (2), related g3 (4), unknown records
  // 5 and 6; the extraneous g2 and the small records are not shown. All
  // marked (a group by its first record); the order is that of addition.
  EXPECT_EQ(FsFragmentRowsOf(s),
            (FsFragmentRows{{0, true}, {1, false}, {2, true}, {4, true}, {5, true}, {6, true}}));
  EXPECT_EQ(t.table.markedCount, 5);
  EXPECT_EQ(presence[0], kFsClassBest | kFsClassCorrect | kFsClassRelated | kFsClassUnknown);
  EXPECT_EQ(presence[1] & kFsClassExtraneous, kFsClassExtraneous);
  EXPECT_EQ(t.table.smallCount, 2);
  FsFragmentSelectionFree(s);

  ScanFragmentSelection none;
  FsFragmentSelectionBuild(none, t.Link(-1), 0, 0, true, nullptr);
  EXPECT_EQ(none.criteria.markedClasses, kFsClassesNoCandidate);
  // Every group as unknown or extraneous, and the ungrouped records.
  FsFragmentRows rows = FsFragmentRowsOf(none);
  EXPECT_EQ(rows.size(), 7u);
  for (const auto& r : rows) EXPECT_EQ(r.second, r.first != 1) << r.first;
  EXPECT_EQ(t.table.markedCount, 6);
}

TEST(FsFragmentSelection, SortingKeepsMarkedRowsAndGroupsTogether) {
  SelectionTable t;
  ScanFragmentSelection s;
  FsFragmentSelectionBuild(s, t.Link(t.a), 0, 0, true, nullptr);
  // Unmark record 2 by hand, then sort by position (ascending): marked rows
  // first; g0's records 0 and 1 stay together behind its first record.
  EXPECT_TRUE(FsFragmentRowSetMark(t.table, s.candidate, s.rows[2], 1));
  EXPECT_FALSE(FsFragmentRowSetMark(t.table, s.candidate, s.rows[2], 1));
  EXPECT_EQ(t.table.markedCount, 4);
  s.criteria.sortColumn = kFsColumnPosition;
  FsFragmentCollect k;
  k.scanner = t.module;
  k.table = &t.table;
  k.candidate = s.candidate;
  k.candidateIndex = s.candidateIndex;
  k.criteria = &s.criteria;
  FsFragmentSelectionCollect(k, s.rows);
  EXPECT_EQ(FsFragmentRowsOf(s),
            (FsFragmentRows{{6, true}, {5, true}, {4, true}, {0, true}, {1, false}, {2, false}}));
  s.criteria.descending = true;
  FsFragmentSelectionCollect(k, s.rows);
  EXPECT_EQ(FsFragmentRowsOf(s),
            (FsFragmentRows{{0, true}, {1, false}, {4, true}, {5, true}, {6, true}, {2, false}}));
  // Unsorted and descending: every new row goes in front.
  s.criteria.sortColumn = kFsColumnNone;
  FsFragmentSelectionCollect(k, s.rows);
  EXPECT_EQ(FsFragmentRowsOf(s)[0].first, 6);
  // By length (longest first).
  s.criteria.sortColumn = kFsColumnLength;
  s.criteria.descending = false;
  FsFragmentSelectionCollect(k, s.rows);
  EXPECT_EQ(FsFragmentRowsOf(s)[0].first, 6);
}

TEST(FsFragmentSelection, TheFilterDropsGroupsWhoseRecordsAllFail) {
  SelectionTable t;
  ScanFragmentSelection s;
  FsFragmentSelectionBuild(s, t.Link(t.a), 0, 0, true, nullptr);
  FsFragmentCollect k;
  k.scanner = t.module;
  k.table = &t.table;
  k.candidate = s.candidate;
  k.criteria = &s.criteria;
  s.criteria.filterOn = true;
  s.criteria.minLength = 11;  // record 0 (length 10) fails, record 1 passes
  s.criteria.maxLength = 12;  // bounds inclusive: records 1 and 2
  FsFragmentSelectionCollect(k, s.rows);
  // g0 stays for its second record, its first listed too but unmarked; g3,
  // 5 and 6 go and lose their marks.
  EXPECT_EQ(FsFragmentRowsOf(s), (FsFragmentRows{{2, true}, {0, false}, {1, false}}));
  EXPECT_EQ(t.table.markedCount, 1);
  EXPECT_FALSE(t.table.itemWords[4] & kScanItemMarked);

  struct Case {
    int64_t minPosition, maxPosition;
    int32_t lowNumber, highNumber;
    uint32_t clusterSize;
    bool passes;
  } cases[] = {
      {0, 0, 0, 0, 0, true},
      {5 * 4096, 0, 0, 0, 0, true},     // record 5 ends beyond its start
      {0, 4 * 4096, 0, 0, 0, true},     // an inclusive upper bound
      {0, 4 * 4096 - 1, 0, 0, 0, false},
      {0, 0, 0, 500, 0, true},          // number 500: inclusive
      {0, 0, 0, 499, 0, false},
      {0, 0, 516, 0, 0, false},         // 500 + length 15 < 516
      {0, 0, 515, 0, 0, true},
      {0, 0, 0, 0, 512, false},
  };
  for (const Case& c : cases) {
    FsFragmentCriteria f;
    f.minPosition = c.minPosition;
    f.maxPosition = c.maxPosition;
    f.lowNumber = c.lowNumber;
    f.highNumber = c.highNumber;
    f.clusterSize = c.clusterSize;
    EXPECT_EQ(FsFragmentRecordPassesFilter(f, t.table, 5), c.passes)
        << c.minPosition << " " << c.maxPosition << " " << c.lowNumber << " " << c.highNumber;
  }
}

TEST(FsFragmentSelection, SmallRecordsFollowTheDefaultMark) {
  SelectionTable t;
  FsFragmentLink link = t.Link(-1);
  link.classMask = kFsClassSmall | kFsClassUnknown;
  ScanFragmentSelection s;
  FsFragmentSelectionBuild(s, link, 0, 0, true, nullptr);
  EXPECT_EQ(t.table.defaultMark, 1);
  // g1 (unknown), records 5 and 6, the small records 7 and 8.
  const FsFragmentRows rows = FsFragmentRowsOf(s);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[3], std::make_pair(7, true));
  EXPECT_EQ(rows[4], std::make_pair(8, true));
  EXPECT_FALSE(FsFragmentRowSetMark(t.table, s.candidate, s.rows[3], 2));  // refused
  EXPECT_EQ(t.table.markedCount, 3);  // the small ones are not counted
}

TEST(FsFragmentSelection, SavedMarksRestoreOnlyOnTheSameItemsAndRecount) {
  SelectionTable t;
  ScanFragmentSelection s;
  FsFragmentSelectionBuild(s, t.Link(t.a), 0, 0, true, nullptr);
  s.SaveMarks();
  EXPECT_EQ(s.savedMarks.count, 7);
  FsFragmentSelectionClearMarks(t.table);
  EXPECT_EQ(t.table.markedCount, 0);
  s.RestoreMarks();
  EXPECT_EQ(t.table.markedCount, 5);
  EXPECT_TRUE(t.table.itemWords[0] & kScanItemMarked);
  EXPECT_FALSE(t.table.itemWords[3] & kScanItemMarked);
  FsFragmentSelectionClearMarks(t.table);
  ASSERT_TRUE(ScanTableGrow(t.table, 8, 2));  // the item count changed
  s.RestoreMarks();
  EXPECT_EQ(t.table.markedCount, 0);
  EXPECT_FALSE(t.table.itemWords[0] & kScanItemMarked);
  FsFragmentSelectionFree(s);
  EXPECT_FALSE(s.built);
  EXPECT_EQ(s.savedMarks.count, 0);
  EXPECT_EQ(s.ItemCount(), 0);
}

TEST(FsFragmentSelection, ForeignClusterValuesAreDisabled) {
  SelectionTable t;
  t.table.records[3].clusterValue = 512;  // g2, the best member elsewhere
  FsFragmentLink link = t.Link(t.a);
  link.classMask = kFsClassDisabled | kFsClassUnknown | kFsClassExtraneous;
  ScanFragmentSelection s;
  FsFragmentSelectionBuild(s, link, 0, 0, true, nullptr);
  bool disabled = false;
  for (int32_t i = 0; i < s.ItemCount(); ++i) {
    const FsFragmentSelection::Item item = s.ItemLookup(i);
    if (item.fragment == 3) {
      disabled = true;
      EXPECT_FALSE(item.selected);  // never marked
    }
  }
  EXPECT_TRUE(disabled);
  // Cell texts go to the scanner; an empty selection gives none.
  char16_t text[32];
  EXPECT_GT(FsFragmentRowCellText(s, 0, kFsColumnRecord, text, 32), 0);
  ScanFragmentSelection empty;
  EXPECT_EQ(FsFragmentRowCellText(empty, 0, kFsColumnRecord, text, 32), 0);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
}  // namespace zova

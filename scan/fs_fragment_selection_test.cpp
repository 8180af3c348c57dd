#include "scan/fs_fragment_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/mem.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_test_support.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"
#include "scan/scan_test_support.h"
#include "scan/seed_groups.h"
#include "volume/fixed_folders.h"
#include "volume/synthetic_volume_test_support.h"

namespace zova {
namespace {

using SelectionTable = FsFragmentSelectionTable;

// A scanner whose result 0 stands for one candidate volume of the table;
// -1 asks for all its results.
class LinkedScanner : public ProbeScanModule {
 public:
  LinkedScanner(DeviceScanState& state, ScanTable& table, int32_t candidate)
      : ProbeScanModule(state, kFsKindD), table_(table), candidate_(candidate) {}
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool, ScanLinkRecord& link) override {
    ScanModuleGetResultLink(*this, item, key, value, link);
    if (item != 0 && item != -1) return false;
    link.table = &table_;
    link.subIndex = item == 0 ? candidate_ : kScanLinkSubNone;
    return true;
  }

 private:
  ScanTable& table_;
  int32_t candidate_;
};

// What a volume opened from a scan result lists as its found fragments: the
// records its result stands for, with their marks, as the FS Fragments
// dialog shows them.
TEST(FsFragmentSelection, AVolumeTakesTheFragmentsOfItsScanResult) {
  SelectionTable t;
  ScanModule& scanner =
      *static_cast<LinkedScanner*>(ScanModuleInit(std::make_unique<LinkedScanner>(*t.state, t.table, t.a)));
  ScanResultLink link;
  EXPECT_FALSE(scanner.ResultLink(-1, link)) << "a volume opened from a partition";
  EXPECT_FALSE(scanner.ResultLink(3, link)) << "no such result";
  ASSERT_TRUE(scanner.ResultLink(0, link));
  EXPECT_EQ(link.count, t.table.recordCount);
  link.enable = 1;
  link.mask = kFsClassesDefault;
  std::unique_ptr<FsFragmentSelection> selection = scanner.BuildSelection(link, false);
  ASSERT_TRUE(selection);
  FsFragmentRows rows;
  for (int32_t i = 0; i < selection->ItemCount(); ++i)
    rows.emplace_back(selection->ItemLookup(i).fragment, selection->ItemLookup(i).selected);
  EXPECT_EQ(rows, (FsFragmentRows{{0, true}, {1, false}, {2, true}, {4, true}, {5, true}, {6, true}}));
  EXPECT_EQ(selection->Module(), &scanner);

  scanner.ClearFragmentMarks();
  EXPECT_EQ(t.table.markedCount, 0);
  EXPECT_FALSE(selection->ItemLookup(0).selected);
  ScanResultLink other;
  other.resultIndex = 3;
  EXPECT_EQ(scanner.BuildSelection(other, false), nullptr);
}

// A volume opened from the scan result: its "$FSFragments" lists the
// result's records of every class, each with the mark its selection holds.
class ResultVolume : public test::SyntheticVolume {
 public:
  ResultVolume(const test::SynthDisk& disk, ScanModule& scanner) : SyntheticVolume(disk), scanner_(scanner) {
    scanResultIndex = 0;
  }
  void VolumeGetVfsOptions(VfsAssemblyOptions& o) override {
    o = VfsAssemblyOptions();
    o.scanModule = &scanner_;
    o.fragmentTable = &scanner_;
  }

 private:
  ScanModule& scanner_;
};

TEST(FsFragmentSelection, TheVolumesFoundFragmentsFolderListsItsResult) {
  SelectionTable t;
  ScanModule& scanner =
      *static_cast<LinkedScanner*>(ScanModuleInit(std::make_unique<LinkedScanner>(*t.state, t.table, t.a)));
  test::SynthDisk disk;
  ResultVolume volume(disk, scanner);
  VolumeEnsureExtraRoot(volume);
  ASSERT_TRUE(volume.VolumeVirtualNodeCommand(kVfsFragmentsNode));
  const VfsEntryList& entries = volume.Row(kVfsFragmentsNode).entries;
  ASSERT_TRUE(volume.fragments);
  ASSERT_EQ(entries.Count(), volume.fragments->ItemCount());
  std::vector<int32_t> records;
  for (int32_t i = 0; i < entries.Count(); ++i) {
    records.push_back(entries.At(i).value);
    EXPECT_EQ((entries.At(i).word & kVfsEntryMarked) != 0, volume.fragments->ItemLookup(i).selected) << i;
  }
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "the link asks for every class";
  EXPECT_EQ(volume.Node(kVfsFragmentsNode).parent, kVfsMetaDataNode);
}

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

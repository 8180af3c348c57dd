/*
 * Checks how the results of several scan modules merge into one list of rows: grouping, sorting,
 * the row limit, incremental updates, focus and removal. A test adds probe modules to one
 * DeviceScanState, gives them items through Set and calls Rebuild, which publishes the items,
 * rebuilds the rows and clears the change marks of the records shown. Rows and Order then turn the
 * row table into strings or item numbers to compare. Later steps of a test build on the rows and
 * marks left by earlier ones, so their order matters.
 */
#include "scan/merged_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_ids.h"
#include "scan/scan_settings.h"
#include "scan/scan_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kPageTitles[kScanResultPages] = {kMsgMainResults, kMsgAdditionalResults, kMsgRestResults};

// Tests fill this by position: {996, 400, 100, 512, 9, 50} is first quality 996, third quality
// 400, size 100, start 512, 9 files and 50 checks. Fields left out keep their defaults, and a
// start of -1 means unknown.
struct Values {
  int32_t q1 = 500;
  int32_t q3 = 500;
  int64_t size = 4096;
  int64_t start = 0;
  int64_t files = 0;
  int64_t checks = 0;
};

class MergedResultsTest : public ::testing::Test {
 protected:
  MergedResultsTest() { state->results.detailedView = false; }  // a freed state leaves its choice behind
  // The settings outlive the fixture, so a lowered volumesShown would otherwise limit the rows of
  // later tests.
  ~MergedResultsTest() override { ScanSettingsInForce().volumesShown = 2048; }

  // Slots follow the order in which modules are added; the slot is the first number in the strings
  // of Rows.
  ProbeScanModule* Module(int32_t kind, std::initializer_list<int32_t> pages = {0}) {
    ProbeScanModule* m = AddProbe(*state, kind);
    for (int32_t page : pages) ScanModuleAddResultPage(*m, page, kPageTitles[page]);
    return m;
  }
  static void Set(ProbeScanModule* m, int32_t item, const Values& v, int32_t page = 0) {
    ScanItemValues values;
    values.start = v.start;
    values.size = v.size;
    values.files = v.files;
    values.checks = v.checks;
    values.quality = {v.q1, -1, v.q3, -1};
    // ASSERT_EQ needs a function returning void, and on failure it leaves Set but not the calling
    // test.
    ASSERT_EQ(ScanModuleSetResultItem(*m, item, values, page), item);
  }
  // As the list view does: publish, rebuild, then clear the marks of the
  // records shown.
  bool Rebuild(bool full = false) {
    ScanStatePublishResults(*state);
    const bool changed = ScanRowsRebuild(*state, full);
    // Records without a row, left out by the limit or a closed group, are not visited here and
    // keep their marks. Separators give null.
    for (int32_t r = 0; r < state->results.resultRowCount; ++r)
      if (ScanResultItem* item = ScanRowItem(*state, r)) item->changed = false;
    return changed;
  }
  // One word a row: "" for a separator, "H<slot>.<page>" for a header,
  // "<slot>:<item>" for an item.
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int32_t r = 0; r < state->results.resultRowCount; ++r) {
      const ScanResultRow& row = state->results.resultRows[r];
      if (!ScanRowItem(*state, r)) {
        out.push_back("");
      } else if (row.item < 0) {
        // Headers are stored as negative item numbers: -1 is page 0 and -3 is page 2, so -1 - item
        // gives the page back.
        out.push_back("H" + std::to_string(row.slot) + "." + std::to_string(-1 - row.item));
      } else {
        out.push_back(std::to_string(row.slot) + ":" + std::to_string(row.item));
      }
    }
    return out;
  }
  std::vector<int32_t> Order() const {  // the item numbers shown
    std::vector<int32_t> out;
    for (int32_t r = 0; r < state->results.resultRowCount; ++r)
      if (state->results.resultRows[r].item >= 0) out.push_back(state->results.resultRows[r].item);
    return out;
  }
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

using Lines = std::vector<std::string>;

TEST_F(MergedResultsTest, PagesThenSlotsWithSeparatorsBeforeLaterGroups) {
  ProbeScanModule* ntfs = Module(kFsKindA, {0, 1, 2});
  ProbeScanModule* fat = Module(kFsKindB, {0, 1});
  Set(ntfs, 0, {});
  Set(ntfs, 1, {}, 1);
  Set(ntfs, 2, {}, 2);
  Set(fat, 0, {});
  EXPECT_TRUE(Rebuild());
  // Main results expanded, additional collapsed, rest only in the detailed
  // view; FAT's empty additional page shows no header.
  EXPECT_EQ(Rows(), (Lines{"H0.0", "0:0", "", "H1.0", "1:0", "", "H0.1"}));
  EXPECT_EQ(state->results.resultRowCapacity % kScanResultStep, 0);
  EXPECT_GE(state->results.resultRowCapacity, kScanResultStep);
  EXPECT_FALSE(Rebuild());  // nothing new

  EXPECT_TRUE(ScanRowIsGroup(*state, 6));
  // Row 6 is H0.1, still collapsed. Opening it reports a change; the second call reports none,
  // because kOpen does not toggle.
  EXPECT_TRUE(ScanGroupFlip(*ScanRowItem(*state, 6), false, ScanGroupMode::kOpen));
  EXPECT_FALSE(ScanGroupFlip(*ScanRowItem(*state, 6), false, ScanGroupMode::kOpen));
  state->results.detailedView = true;
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Rows(), (Lines{"H0.0", "0:0", "", "H1.0", "1:0", "", "H0.1", "0:1", "", "H0.2"}));
  // Row 7 (0:1) belongs to the header in row 6 and row 4 (1:0) to the one in row 3. A header has
  // no header of its own and gives -1.
  EXPECT_EQ(ScanRowHeaderOf(*state, 7), 6);
  EXPECT_EQ(ScanRowHeaderOf(*state, 4), 3);
  EXPECT_EQ(ScanRowHeaderOf(*state, 3), -1);
  EXPECT_EQ(ScanRowItem(*state, 2), nullptr);  // the separator shows empty
  EXPECT_FALSE(ScanRowIsHeader(*state, 2));
  EXPECT_EQ(ScanRowItem(*state, state->results.resultRowCount), nullptr);
}

TEST_F(MergedResultsTest, RestResultsAloneShowWithoutTheDetailedView) {
  ProbeScanModule* ext = Module(kFsKindD, {0, 2});
  ProbeScanModule* raw = Module(kScanKindRaw, {0, 2});
  Set(ext, 0, {}, 2);
  Set(raw, 0, {}, 2);
  // All three pages are open, so no row is missing because of a collapsed group. Main headers show
  // even when empty, while of the two rest groups just that of the first module appears.
  ext->openPages = raw->openPages = 0x7;
  Rebuild();
  EXPECT_EQ(Rows(), (Lines{"H0.0", "", "H1.0", "", "H0.2", "0:0"}));
}

TEST_F(MergedResultsTest, SortModes) {
  ProbeScanModule* m = Module(kFsKindA);
  // Item 0 and 1 share quality buckets (996 and 1000 are both 200).
  const Values items[] = {
      {996, 400, 100, 512, 9, 50},  {1000, 300, 300, -1, 9, 60},  {600, 900, 300, 0, 50, 10},
      {600, 900, 200, 1024, 1, 70}, {100, 100, 50, -1, 1, 10},
  };
  for (int32_t n = 0; n < 5; ++n) Set(m, n, items[n]);
  struct Case {
    int32_t mode;
    bool descending;
    std::vector<int32_t> order;
  };
  // Without descending, sizes, files, checks and qualities run from high to low, but number, start
  // and last sector from low to high. Sizes 300, 300, 200, 100, 50 give 1, 2, 3, 0, 4; descending
  // reverses the sizes and still leaves 1 before 2. A start of 0 counts as known, so item 2 leads
  // by start.
  const Case cases[] = {
      {kSortByNumber, false, {0, 1, 2, 3, 4}},
      {kSortByNumber, true, {4, 3, 2, 1, 0}},
      {kSortBySize, false, {1, 2, 3, 0, 4}},  // ties by number, never reversed
      {kSortBySize, true, {4, 0, 3, 1, 2}},
      {kSortByFiles, false, {2, 0, 1, 3, 4}},
      {kSortByQuality, false, {0, 1, 2, 3, 4}},  // one bucket: quality3 decides
      {kSortByChecks, false, {3, 1, 0, 2, 4}},
      {kSortByQuality3, false, {3, 2, 0, 1, 4}},  // checks before files
      {kSortByStart, false, {2, 0, 3, 1, 4}},  // unknown starts last
      {kSortByStart, true, {3, 0, 2, 1, 4}},   // ... either way
      {kSortByLastSector, false, {2, 0, 3, 4, 1}},  // unknown: by size
      {kSortByLastSector, true, {3, 0, 2, 1, 4}},
  };
  for (const Case& c : cases) {
    state->results.sortMode = c.mode;
    state->results.sortDescending = c.descending;
    // No item changes between cases, just the rule of order, so a full rebuild is requested.
    Rebuild(true);
    EXPECT_EQ(Order(), c.order) << "mode " << c.mode << (c.descending ? " descending" : "");
  }
}

// ScanSortChoose returns whether it changed anything. Choosing the current mode again flips the
// direction for start, but is refused for quality and size; 8 and -1 are not modes.
TEST_F(MergedResultsTest, SortCommandFlipsOnlyNumberStartAndEnd) {
  EXPECT_EQ(state->results.sortMode, kSortByQuality);
  EXPECT_FALSE(ScanSortChoose(*state, kSortByQuality));
  EXPECT_FALSE(ScanSortChoose(*state, 8));
  EXPECT_FALSE(ScanSortChoose(*state, -1));
  EXPECT_TRUE(ScanSortChoose(*state, kSortByStart));
  EXPECT_FALSE(state->results.sortDescending);
  EXPECT_TRUE(ScanSortChoose(*state, kSortByStart));
  EXPECT_TRUE(state->results.sortDescending);
  EXPECT_TRUE(ScanSortChoose(*state, kSortByNumber));
  EXPECT_TRUE(state->results.sortDescending);  // kept when another mode was current
  // Size cannot be flipped, so the descending flag carried over from number is cleared.
  EXPECT_TRUE(ScanSortChoose(*state, kSortBySize));
  EXPECT_FALSE(state->results.sortDescending);
  EXPECT_FALSE(ScanSortChoose(*state, kSortBySize));
}

TEST_F(MergedResultsTest, GroupLimitKeepsTheBestRows) {
  ScanSettingsInForce().volumesShown = 3;
  ProbeScanModule* a = Module(kFsKindA);
  ProbeScanModule* b = Module(kFsKindB);
  for (int32_t n = 0; n < 5; ++n) {
    // Qualities run from 100 to 500, so item 4 is the best of each group and item 0 the worst.
    Set(a, n, {100 * (n + 1), 0});
    Set(b, n, {100 * (n + 1), 0});
  }
  Rebuild();
  // The first group has no separator: three items; later groups two.
  EXPECT_EQ(Rows(), (Lines{"H0.0", "0:4", "0:3", "0:2", "", "H1.0", "1:4", "1:3"}));

  Set(a, 5, {250, 0});  // below every shown one
  // Items 3 and 5 are equal in all other values and the lower number wins a tie, so 401 and 400
  // must also fall into different quality buckets.
  Set(b, 5, {401, 0});  // just before item 3 (400): pushes it out
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Rows(), (Lines{"H0.0", "0:4", "0:3", "0:2", "", "H1.0", "1:4", "1:5"}));
  // Header records come first in displayItems, so item n sits at kScanHeaderRecords + n.
  EXPECT_FALSE(a->displayItems[kScanHeaderRecords + 5].listed);
  EXPECT_FALSE(b->displayItems[kScanHeaderRecords + 3].listed);

  Set(a, 6, {300, 0});  // equal to the last shown (300, number 2 first)
  EXPECT_FALSE(Rebuild());

  // A limit of 0 shows everything: a header and items 0 to 6, then a separator, a header and items
  // 0 to 5, which makes 16 rows.
  ScanSettingsInForce().volumesShown = 0;
  Rebuild();
  EXPECT_EQ(state->results.resultRowCount, 1 + 7 + 2 + 6);
}

TEST_F(MergedResultsTest, ChangedRecordsMoveAndTheFocusFollows) {
  ProbeScanModule* m = Module(kFsKindA);
  for (int32_t n = 0; n < 4; ++n) Set(m, n, {900 - 100 * n, 0});
  Rebuild();
  // The focus is held as slot and item number, and Rebuild derives focusRow from them. With the
  // header in row 0, item 2 is in row 3.
  state->results.focusSlot = 0;
  state->results.focusItem = 2;
  Rebuild();
  EXPECT_EQ(state->results.focusRow, 3);

  Set(m, 3, {950, 0});  // changed: now the best
  Set(m, 4, {850, 0});  // new, between 0 and 1
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Order(), (std::vector<int32_t>{3, 0, 4, 1, 2}));
  EXPECT_EQ(state->results.focusRow, 5);
  // Item 3 drops from row 1 to the end, so the focused item moves up from row 5 to row 4 without
  // having changed itself.
  Set(m, 3, {100, 0});  // from the best to the worst
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Order(), (std::vector<int32_t>{0, 4, 1, 2, 3}));
  EXPECT_EQ(state->results.focusRow, 4);

  // Collapsing the group keeps its header; the focused item loses the focus.
  EXPECT_TRUE(ScanGroupFlip(*ScanRowItem(*state, 0), false, ScanGroupMode::kToggle));
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Rows(), (Lines{"H0.0"}));
  EXPECT_EQ(state->results.focusSlot, -1);
  EXPECT_EQ(state->results.focusRow, -1);
  EXPECT_TRUE(ScanGroupFlip(*ScanRowItem(*state, 0), true, ScanGroupMode::kClose));  // forced: toggles
  Rebuild();
  EXPECT_EQ(state->results.resultRowCount, 6);
}

// Unlike an item hidden by a collapsed group, an item that does not exist yet keeps the focus:
// focusSlot stays set and focusRow is -1 until the item gets a row.
TEST_F(MergedResultsTest, AFocusNotYetListedWaitsForItsRow) {
  ProbeScanModule* m = Module(kFsKindA);
  state->results.focusSlot = 0;
  state->results.focusItem = 1;  // as a loaded log leaves it
  Rebuild();
  EXPECT_EQ(state->results.focusSlot, 0);
  EXPECT_EQ(state->results.focusRow, -1);
  Set(m, 0, {});
  Set(m, 1, {});
  Rebuild();
  EXPECT_EQ(state->results.focusRow, 2);
}

TEST_F(MergedResultsTest, RowsOfRemovedModulesAndHiddenItemsGo) {
  ProbeScanModule* a = Module(kFsKindA);
  ProbeScanModule* b = Module(kFsKindB);
  Set(a, 0, {});
  Set(a, 1, {});
  Set(b, 0, {});
  Rebuild();
  EXPECT_EQ(state->results.resultRowCount, 6);
  ScanModuleFinishResults(*a, 1, 0);  // item 1 to the hidden page
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(Rows(), (Lines{"H0.0", "0:0", "", "H1.0", "1:0"}));
  // The second module still answers as slot 1 afterwards; slots are not renumbered.
  ScanModuleDone(a);
  EXPECT_TRUE(Rebuild());
  EXPECT_EQ(state->results.resultRowCount, 3);
  EXPECT_EQ(Rows().back(), "1:0");
}

TEST_F(MergedResultsTest, ItemTextOfADevicesModule) {
  auto device = BareDevice(1000, 512);
  char16_t text[32] = {u'x'};
  EXPECT_EQ(DevScanModuleItemText(device.get(), 0, kScanNoKey, kFsKindA, text, 32), 0);
  EXPECT_EQ(text[0], 0);
  // The call above ran before this state was created, so it found no module and returned an empty
  // text.
  DeviceScanState* s = DeviceScanStateCreate(device.get());
  AddProbe(*s, kFsKindA);
  text[0] = u'x';
  // With a capacity of 0 there is no room even for a terminator, so the buffer must stay
  // untouched.
  EXPECT_EQ(DevScanModuleItemText(device.get(), 3, kScanNoKey, kFsKindA, text, 0), 0);
  EXPECT_EQ(text[0], u'x');
  EXPECT_EQ(DevScanModuleItemText(device.get(), 3, kScanNoKey, kFsKindB, text, 32), 0);
  EXPECT_EQ(DevScanModuleItemText(device.get(), -1, 7, kFsKindA, text, 32), 0);  // the key finds nothing
  // The returned length leaves out the terminator: 7 for "Probe 3".
  const int32_t n = DevScanModuleItemText(device.get(), 3, kScanNoKey, kFsKindA, text, 32);
  EXPECT_EQ(std::u16string(text, size_t(n)), u"Probe 3");
}

}  // namespace
}  // namespace zova

/*
 * Exercises the scan module base through probe modules placed in a fresh scan state. The tests
 * follow a module's life: it takes a slot, opens result pages, stores items, and has them copied
 * to the display list by a publish step that also clears the change marks. Later groups check the
 * text of table cells, where a small subclass supplies field values, and the options box, where a
 * scripted asker plays back prepared answers. Several tests dirty or clear a field first, so that
 * the value checked afterwards can come from nothing but the call under test.
 */
#include "scan/scan_module.h"

#include <gtest/gtest.h>

#include <string>

#include "base/message_ids.h"
#include "base/msgtext.h"
#include "scan/scan_test_support.h"

namespace zova {
namespace {

std::u16string Text(const char16_t* buffer, int32_t length) { return std::u16string(buffer, size_t(length)); }

class ScanModuleTest : public ::testing::Test {
 protected:
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

// The slot count is one past the highest slot in use, not the number of modules, so holes are
// counted until every slot above them is free as well.
TEST_F(ScanModuleTest, SlotsAreReusedAndKindsStayUnique) {
  ProbeScanModule* modules[kScanKindCount];
  for (int32_t kind = 0; kind < kScanKindCount; ++kind) ASSERT_NE(modules[kind] = AddProbe(*state, kind), nullptr);
  constexpr int32_t n = kScanKindCount;
  EXPECT_EQ(state->modules.moduleSlotCount, n);
  EXPECT_EQ(AddProbe(*state, 3), nullptr);  // one more than the slots, and a duplicate
  ScanModuleDone(modules[4]);
  EXPECT_EQ(state->modules.moduleSlotCount, n);  // a hole in the middle keeps the count
  EXPECT_EQ(AddProbe(*state, 2), nullptr);  // duplicate kind, although a slot is free
  EXPECT_EQ(AddProbe(*state, n), nullptr);
  EXPECT_EQ(AddProbe(*state, -1), nullptr);
  ProbeScanModule* again = AddProbe(*state, 4);
  EXPECT_EQ(state->modules.moduleSlots[4], again);  // the hole, not slot n
  // Slot n - 2 becomes a hole below the still used n - 1; releasing n - 1 then lowers the count by
  // two at once.
  ScanModuleDone(modules[n - 2]);
  ScanModuleDone(modules[n - 1]);
  EXPECT_EQ(state->modules.moduleSlotCount, n - 2);
  ScanModuleDone(modules[n - 3]);
  // This leaves a hole below the used slot n - 4, so the count rests at n - 3 until that slot goes
  // too.
  ScanModuleDone(modules[n - 5]);
  EXPECT_EQ(state->modules.moduleSlotCount, n - 3);
  ScanModuleDone(modules[n - 4]);
  EXPECT_EQ(state->modules.moduleSlotCount, n - 5);  // past every trailing hole
}

TEST_F(ScanModuleTest, InitResetsTheKindsStateWord) {
  // A leftover finished state from an earlier module of the kind must not make the new one look
  // done.
  state->modules.moduleStates[kFsKindD] = kModuleFinished;
  ProbeScanModule* probe = AddProbe(*state, kFsKindD);
  EXPECT_EQ(state->modules.moduleStates[kFsKindD], 0u);
  EXPECT_EQ(probe->progressValue, -1);
  EXPECT_EQ(probe->ownerState, state.get());
}

TEST_F(ScanModuleTest, ResultsNeedAPageAndStayInBounds) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindA);
  ScanItemValues v;
  v.start = 1;
  // No page has been added yet, so a valid index and valid values are still refused.
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 0, v, 0), -1);
  ScanModuleAddResultPage(*probe, 0, kMsgMainResults);
  // One byte more than an item can hold, so the lengths just above and exactly at the limit are
  // both backed by real memory.
  uint8_t data[kScanItemDataBytes + 1] = {};
  v.data = data;
  v.dataLength = kScanItemDataBytes + 1;
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 0, v, 0), -1);
  // The length is valid from here on, which leaves the index as the sole reason for the next two
  // refusals.
  v.dataLength = kScanItemDataBytes;
  EXPECT_EQ(ScanModuleSetResultItem(*probe, -1, v, 0), -1);
  EXPECT_EQ(ScanModuleSetResultItem(*probe, kScanMaxResultItems, v, 0), -1);
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 0, v, 0), 0);
  EXPECT_EQ(probe->resultCount, 1);
  // Storing one item reserves a whole step of capacity.
  EXPECT_EQ(probe->resultCapacity, kScanResultStep);
}

TEST_F(ScanModuleTest, SetResultItemFillsGapsAndReportsOnlyChanges) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindA);
  ScanModuleAddResultPage(*probe, 0, kMsgMainResults);
  ScanItemValues v;
  v.start = 4096;
  v.size = 8192;
  // Covers the range of a quality value: 500 and 1000 are kept, while -1 and 2000 are stored as
  // kScanQualityNone.
  v.quality = {500, -1, 1000, 2000};
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 0, v, 0), 0);
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 1, v, 1), 1);
  // The page word carries the page number and a flag bit together; here it splits into page 2 and
  // flag 1. Index 5 also skips items 2 to 4.
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 5, v, 2 | kScanPageWordFlag), 5);
  EXPECT_EQ(probe->resultCount, 6);
  // Skipped items are filled as hidden, but with owner, number and change mark set, so the list
  // has no uninitialised entries.
  for (int32_t n = 2; n < 5; ++n) {
    EXPECT_EQ(probe->resultItems[n].page, kScanPageHidden);
    EXPECT_TRUE(probe->resultItems[n].changed);
    EXPECT_EQ(probe->resultItems[n].owner, probe);
    EXPECT_EQ(probe->resultItems[n].itemNumber, n);
  }
  const ScanResultItem& five = probe->resultItems[5];
  EXPECT_EQ(five.page, 2);
  EXPECT_EQ(five.flag, 1);
  EXPECT_EQ(five.quality, (std::array<uint16_t, 4>{500, kScanQualityNone, 1000, kScanQualityNone}));

  // Publishing clears the change marks; without it the next call could not show that equal values
  // leave the item unmarked.
  ScanStatePublishResults(*state);
  EXPECT_FALSE(probe->resultItems[5].changed);
  // The return value is the item index when something changed and -1 when nothing did, so -1 does
  // not always mean bad input.
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 5, v, 2 | kScanPageWordFlag), -1);  // the same values
  EXPECT_FALSE(probe->resultListChanged);
  v.size = 16384;
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 5, v, -1), 5);  // values change, page and flag stay
  EXPECT_EQ(probe->resultItems[5].size, 16384);
  EXPECT_EQ(probe->resultItems[5].page, 2);
  EXPECT_EQ(probe->resultItems[5].flag, 1);
  EXPECT_TRUE(probe->resultItems[5].changed);
  // A page word of -1 means keep the present page, which an item that does not exist yet cannot
  // have.
  EXPECT_EQ(ScanModuleSetResultItem(*probe, 9, v, -1), -1);  // no page word: nothing new
  EXPECT_EQ(probe->resultCount, 6);
}

// The display list starts with three page headers in reverse order: page 0 at index 2, page 1 at
// index 1, page 2 at index 0. Result n follows at index 3 + n.
TEST_F(ScanModuleTest, PublishCopiesChangesBehindTheHeaders) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  ScanModuleAddResultPage(*probe, 0, kMsgMainResults);
  ScanModuleAddResultPage(*probe, 2, kMsgRestResults);
  ScanModuleAddResultPage(*probe, 3, kMsgRestResults);  // ignored
  EXPECT_EQ(probe->openPages, 1);
  EXPECT_EQ(probe->displayItems[2].start, kMsgMainResults);
  EXPECT_EQ(probe->displayItems[0].start, kMsgRestResults);
  EXPECT_EQ(probe->displayItems[0].page, 2);
  EXPECT_TRUE(probe->displayItems[1].header);
  EXPECT_EQ(probe->displayItems[1].owner, nullptr);  // page 1 not added
  EXPECT_EQ(state->results.resultPageModules, 1u << kFsKindB);
  ScanItemValues v;
  for (int32_t n = 0; n < 3; ++n) {
    v.start = n * 512;
    ScanModuleSetResultItem(*probe, n, v, 0);
  }
  // Cleared so that the true value checked below must come from the publish, which adds three
  // rows.
  state->results.rowsStructureChanged = false;
  ScanStatePublishResults(*state);
  EXPECT_EQ(probe->displayCount, 3);
  EXPECT_TRUE(state->results.rowsStructureChanged);
  EXPECT_FALSE(state->results.resultsChanged);
  // Item 2 was stored with start 2 * 512 = 1024 and lands behind the three headers.
  EXPECT_EQ(probe->displayItems[3 + 2].start, 1024);
  EXPECT_TRUE(probe->displayItems[3 + 2].updated);

  // Item 0 stays and items 1 and 2 are hidden rather than removed, so the indexes of the rows do
  // not move. The display list is checked after the next publish, which carries the change over.
  EXPECT_TRUE(ScanModuleFinishResults(*probe, 1, 0));
  EXPECT_EQ(probe->resultItems[2].page, kScanPageHidden);
  ScanStatePublishResults(*state);
  EXPECT_EQ(probe->displayItems[3 + 1].page, kScanPageHidden);
  EXPECT_EQ(probe->displayItems[3 + 0].page, 0);
  EXPECT_FALSE(ScanModuleFinishResults(*probe, 1, 0));  // already hidden
}

TEST_F(ScanModuleTest, PublishGrowsTheDisplayListWithTheResults) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  ScanModuleAddResultPage(*probe, 0, kMsgMainResults);
  ScanItemValues v;
  v.start = 7;
  // An index beyond the first step forces the result list to grow past one step, and publishing
  // must then grow the display list to match.
  ASSERT_EQ(ScanModuleSetResultItem(*probe, kScanResultStep + 10, v, 0), kScanResultStep + 10);
  ScanStatePublishResults(*state);
  EXPECT_GE(probe->displayCapacity, probe->resultCount + kScanHeaderRecords);
  // Item kScanResultStep + 10, moved up by the three headers.
  EXPECT_EQ(probe->displayItems[kScanResultStep + 13].start, 7);
  EXPECT_FALSE(state->modules.memoryShort);
}

TEST_F(ScanModuleTest, BaseNamesAndLinks) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindE);
  char16_t buffer[64];
  EXPECT_EQ(Text(buffer, probe->FormatItemName(12, buffer, true, 64)), u"Probe 12");
  EXPECT_EQ(Text(buffer, probe->FormatItemName(12, buffer, false, 64)), u"12");
  ScanResultItem item;
  item.itemNumber = 3;
  EXPECT_EQ(Text(buffer, probe->FormatColumn(item, 0, buffer, 64)), u"Probe 3");
  EXPECT_EQ(probe->FormatColumn(item, 1, buffer, 64), 0);
  // The flag is written on both paths: it starts false and must become true, then must be set back
  // to false by the second call.
  bool handled = false;
  EXPECT_FALSE(probe->OpenResult(0, true, handled));
  EXPECT_TRUE(handled);
  EXPECT_TRUE(probe->OpenResult(0, false, handled));
  EXPECT_FALSE(handled);
  ScanLinkRecord link;
  // A stale value, to show that the link is reset even though the call returns false.
  link.subIndex = 5;
  EXPECT_FALSE(probe->GetResultLink(4, kScanNoKey, 9, false, link));
  EXPECT_EQ(link.module, probe);
  EXPECT_EQ(link.item, 4);
  EXPECT_EQ(link.value, 9);
  EXPECT_EQ(link.subIndex, kScanLinkSubNone);
  EXPECT_EQ(link.table, nullptr);
  EXPECT_FALSE(probe->GetResultLink(-1, 77, 0, false, link));
  EXPECT_EQ(link.item, -1);  // the base finds no key
  EXPECT_EQ(std::string(ScanModuleKindName(kScanKindRaid)), "RAID Auto Detection");
  EXPECT_EQ(probe->Kind(), kFsKindE);
}

// Answers for a single message id; the flag tells the caller that the returned pointer is UTF-8
// text, not UTF-16.
const void* CalculatingText(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  return id == kMsgCalculating ? "Calculating" : nullptr;
}

TEST_F(ScanModuleTest, ResetStatusNamesTheModule) {
  SetMessageTextCallback(CalculatingText);
  ProbeScanModule* probe = AddProbe(*state, kFsKindD);
  // Leftovers of an earlier calculation that InitResults must clear.
  probe->calculatedBytes = 5;
  probe->ownCoverageActive = true;
  const int32_t length = probe->InitResults();
  EXPECT_EQ(Text(probe->statusText, length), u"Probe - Calculating");
  EXPECT_EQ(probe->calculatedBytes, 0);
  EXPECT_FALSE(probe->ownCoverageActive);
  // The callback is global and would otherwise stay in force for tests that run later.
  SetMessageTextCallback(nullptr);
}

TEST_F(ScanModuleTest, ProgressTickMarksPagesOnChange) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindD);
  ScanModuleAddResultPage(*probe, 0, kMsgMainResults);
  // Adding a page may leave its header marked, so the mark is cleared to make the tick its only
  // source.
  probe->displayItems[2].changed = false;
  ScanModuleProgressTick(*probe, 2595, nullptr, 10, 0);
  EXPECT_EQ(probe->progressPhase, 2595);
  EXPECT_EQ(probe->progressValue, 10);
  EXPECT_TRUE(probe->displayItems[2].changed);
  EXPECT_TRUE(probe->progressChanged);
  probe->displayItems[2].changed = false;
  // The phase does change here, from 2595 to 0 since -1 is stored as 0, yet the header stays
  // unmarked because the percentage is still 10.
  ScanModuleProgressTick(*probe, -1, nullptr, 10, 0);
  EXPECT_EQ(probe->progressPhase, 0);
  EXPECT_FALSE(probe->displayItems[2].changed);  // same percentage, no tick
}

TEST_F(ScanModuleTest, CompleteProgressNeedsAWindow) {
  ScriptedScanAsker asker;
  ProbeScanModule* probe = AddProbe(*state, kFsKindD);
  // Without a window to show progress in, the asker is not called.
  ScanModuleCompleteProgress(probe, *state);
  EXPECT_EQ(asker.completing, 0);
  TestWindowOf(*state).shown = reinterpret_cast<Progress*>(state.get());  // never touched by the scripted asker
  ScanModuleCompleteProgress(probe, *state);
  EXPECT_EQ(asker.completing, 1);
  state->window.link.reset();
}

// Supplies the size and the fields with codes 6 to 8, which the test sets directly; other codes go
// to the base. Both values start at 0, which the cells show as empty text.
class FieldModule : public ProbeScanModule {
 public:
  using ProbeScanModule::ProbeScanModule;
  using ScanModuleBase::ItemField;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override {
    if (code == kItemFieldSize) return size;
    if (code >= 6 && code <= 8) return extra;
    return ScanModuleBase::ItemField(table, entry, code);
  }
  int64_t size = 0;
  int64_t extra = 0;
};

class CellTextTest : public ScanModuleTest {
 protected:
  // The table must grow to two records before they are written. Entry 1 sits at byte 1537, which
  // is 3 * 512 + 1, so it is shown as sector 3, byte 1; entry 0 at 1536 falls exactly on sector 3
  // and is shown without a byte.
  void SetUp() override {
    module = static_cast<FieldModule*>(ScanModuleInit(std::make_unique<FieldModule>(*state, kFsKindA)));
    ASSERT_TRUE(ScanTableGrow(table, 2, 0));
    table.records[1] = {1537, 4096, 8, 0x12345678, -3, 0x9, 0};
    table.records[0] = {1536, 0, 0, 0, 0, 0xFFFF, 0};
  }
  std::u16string Cell(int32_t entry, int32_t column, const FsFragmentRow* row = nullptr, int32_t mode = 0,
                      int32_t sub = -1) {
    char16_t buffer[96];
    return Text(buffer, module->FragmentCellText(table, entry, column, row, mode, sub, buffer, 96));
  }
  ScanTable table;
  FieldModule* module = nullptr;
};

TEST_F(CellTextTest, FieldsOfTheEntry) {
  // The number is joined from two fields: 0x9 above the lower 32 bits 0x12345678, which is
  // 38960125560 in the column test below.
  EXPECT_EQ(module->ItemField(table, 1, kItemFieldNumber), 0x912345678LL);
  // An upper part of 0xFFFF stands for no number, whatever the lower part holds.
  EXPECT_EQ(module->ItemField(table, 0, kItemFieldNumber), -1);
  EXPECT_EQ(module->ItemField(table, 1, kItemFieldLength), -3);
  EXPECT_EQ(module->ItemField(table, 2, kItemFieldPosition), 0);  // no such entry
  EXPECT_EQ(module->ItemField(table, 1, kItemFieldEnd), 0);      // no size, no end
  module->size = 1023;
  // Position plus size, 1537 + 1023 = 2560, so the end is exclusive.
  EXPECT_EQ(module->ItemField(table, 1, kItemFieldEnd), 2560);
}

TEST_F(CellTextTest, ColumnsOfTheBase) {
  struct Case {
    int32_t entry, column;
    const char16_t* text;
  };
  // Zero length fields and absent sizes give empty text, while a missing number is still written
  // as -1.
  const Case cases[] = {
      {0, 1, u"3"},    {1, 1, u"3:1"},  {1, 0, u"1"},         {1, 2, u"4096"}, {1, 3, u"8"},
      {0, 3, u""},     {1, 4, u"38960125560"},                {0, 4, u"-1"},   {1, 5, u"-3"},
      {0, 5, u""},     {1, 14, u""},    {1, 12, u""},         {1, 9, u""},     {1, 6, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(c.entry, c.column), c.text) << c.entry << "/" << c.column;
  module->size = 1023;  // end 2560: sector 5 exactly, so the last sector is 4
  EXPECT_EQ(Cell(1, 14), u"4");
  module->size = 1024;  // end 2561: sector 5, byte 0
  // The column shows the last byte, one before the exclusive end: byte 2560 is sector 5, byte 0.
  EXPECT_EQ(Cell(1, 14), u"5:0");
  module->extra = 12;
  EXPECT_EQ(Cell(1, 6), u"12");
  EXPECT_EQ(Cell(1, 8), u"12");
}

TEST_F(CellTextTest, FragmentRows) {
  // The second piece starts 4 bytes into sector 2000, to bring out the form with a byte offset.
  const FsFragmentPiece pieces[] = {{512 * 1000, 3, 7, 0}, {512 * 2000 + 4, 5, 5, 9}};
  FsFragmentRow row;
  row.entry = 1;
  row.count = 4;
  row.total = 99;
  row.first = 2;
  row.second = 6;
  row.fragments = pieces;
  row.fragmentCount = 2;
  EXPECT_EQ(Cell(1, 6, &row, -1), u"4");
  EXPECT_EQ(Cell(1, 7, &row, -1), u"99");
  EXPECT_EQ(Cell(1, 8, &row, -1), u"2/4");
  // A sub index of -1 picks the first piece. Sector numbers here are grouped with a non-breaking
  // space, unlike the plain 4096 of the base columns.
  EXPECT_EQ(Cell(1, 9, &row, 0, -1), u"1\u00A0000");
  EXPECT_EQ(Cell(1, 9, &row, 0, 1), u"2\u00A0000::4");
  // Two different numbers in a piece, 3 and 7, give a two-part text; the equal 5 and 5 of the next
  // piece give one.
  EXPECT_EQ(Cell(1, 10, &row, 0, 0), u"3/4");
  EXPECT_EQ(Cell(1, 10, &row, 0, 1), u"5");
  // Column 11 gives the number of pieces and then the piece that column 9 does not show: piece 1
  // for sub index -1, piece 0 for sub index 1. The fourth field adds "/ 9" and is left out when 0.
  EXPECT_EQ(Cell(1, 11, &row, 0, -1), u"2: 2\u00A0000::4 / 9 (5)");
  EXPECT_EQ(Cell(1, 11, &row, 0, 1), u"2: 1\u00A0000 (3/4)");
  EXPECT_EQ(Cell(1, 9, &row, 1), u"");  // mode 1: the row does not count
  EXPECT_EQ(Cell(0, 9, &row, 0), u"");  // another entry's row
  // The piece pointer stays set, so the count alone must decide that there is nothing to read.
  row.fragmentCount = 0;
  EXPECT_EQ(Cell(1, 9, &row, 0), u"-");
  EXPECT_EQ(Cell(1, 10, &row, 0), u"");
  EXPECT_EQ(Cell(1, 11, &row, 0), u"");
}

TEST_F(ScanModuleTest, OptionsMenuAsksAgainUntilACalculationIsChosen) {
  ScriptedScanAsker asker;
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  // A value that is not a valid outcome, to show that the command is zeroed even when no box
  // appears.
  uint32_t command = 99;
  EXPECT_FALSE(ScanOptionsMenu(nullptr, *probe, command));  // nothing to calculate: no box
  EXPECT_EQ(command, 0u);
  EXPECT_TRUE(asker.presets.empty());

  probe->calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  // The answers use bit 1 for FS structures, 2 for raw signatures and 4 for the long calculation.
  // A bare 4 selects nothing to calculate, so the box comes up again and uses the second answer.
  asker.answers = {4, 4 | 1};  // long calculation alone, then with FS structures
  EXPECT_TRUE(ScanOptionsMenu(nullptr, *probe, command));
  EXPECT_EQ(command, kCalcOptionsChosen | kCalcOptFsStructures | kCalcOptionLong);
  EXPECT_EQ(asker.presets.size(), 2u);
  EXPECT_EQ(asker.presets[0], 1u);  // module flags 3: FS structures preset
  EXPECT_EQ(asker.offeredSeen, 1u | 4u);  // no raw files found: raw not offered

  // With raw files found the raw choice is offered too, so the offered bits go from 1 | 4 to 7.
  state->rawTypes.foundFiles = 3;
  state->modules.moduleFlags[kFsKindB] = kModuleCalcRawSignatures;
  // The asker collects presets across calls; emptying the list makes index 0 belong to the next
  // box.
  asker.presets.clear();
  asker.answers = {2};
  EXPECT_TRUE(ScanOptionsMenu(nullptr, *probe, command));
  EXPECT_EQ(command, kCalcOptionsChosen | kCalcOptRawSignatures);
  EXPECT_EQ(asker.presets[0], 2u);
  EXPECT_EQ(asker.offeredSeen, 7u);

  // An asker that has run out of answers acts as Cancel, which also clears the command.
  asker.answers = {};
  EXPECT_FALSE(ScanOptionsMenu(nullptr, *probe, command));  // Cancel
  EXPECT_EQ(command, 0u);
}

TEST_F(ScanModuleTest, RawOnlyModuleWithoutRawFilesGetsNoBox) {
  ScriptedScanAsker asker;
  ProbeScanModule* probe = AddProbe(*state, kScanKindRaw);
  probe->calcCapabilities = kCalcOptRawSignatures;
  uint32_t command = 0;
  // Answers are ready so that a box opened by mistake would be recorded. The raw choice falls away
  // without raw files, and the long option alone is no calculation.
  asker.answers = {4, 4, 4};
  EXPECT_FALSE(ScanOptionsMenu(nullptr, *probe, command));
  EXPECT_TRUE(asker.presets.empty());
}

}  // namespace
}  // namespace zova

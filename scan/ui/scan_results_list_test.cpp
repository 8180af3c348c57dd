/*
 * Checks the results list from cell text to drawn rows, sorting, focus messages and menu entries,
 * using probe modules with chosen records. The fixture binds a list to a state over a bare device
 * and puts it into an owner that logs what it receives. A test sets items, publishes and
 * refreshes, and then reads cells, list fields, the screen or the log. Records become rows only
 * through that refresh, so checks made before it would see the old ones.
 */
#include "scan/ui/scan_results_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/message_ids.h"
#include "base/msgtext.h"
#include "scan/cell_writer.h"
#include "scan/scan_settings.h"
#include "scan/scan_test_support.h"
#include "ui/glyphs.h"
#include "ui/menu.h"
#include "ui/ui_test_support.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

// Gives fixed English texts, so expected strings do not depend on a language file. Other ids give
// "?" rather than null.
const void* EnglishText(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  switch (id) {
    case kMsgMainResults: return "Main Results";
    case kMsgAdditionalResults: return "Additional Results";
    case kMsgCalculating: return "Calculating";
    case kMsgLoading: return "Loading";
    case kMsgOpenVolumeItem: return "&Open Volume";
    case kMsgFragmentsButton: return "Volume FS Fragments...";
    case kMsgAllFragments: return "All FS Fragments...";
    // Two titles in one text: the name column takes field 0, "Vol#", and the size column field 1,
    // "Min. Size".
    case kMsgScanColumnTitles: return "\t&Vol#\tMin. Size";
    case kMsgFilesColumn: return "Files";
    case kMsgIndicatorsColumn: return "Indicators";
    default: return "?";
  }
}

// Uses the returned length, so stale buffer contents behind a short or empty text do no harm.
std::u16string Cell(const ScanResultsList& list, int32_t row, int32_t column) {
  char16_t text[kListTextUnits];
  const int32_t n = ScanResultCellText(list, row, column, text, kListTextUnits);
  return std::u16string(text, size_t(n));
}

// A missing entry gives "(none)", so a failed comparison shows what is wrong instead of crashing
// on null.
std::u16string ItemText(const Menu* menu, uint16_t command) {
  const MenuItem* item = MenuFindItemByCommand(menu, int16_t(command), true);
  if (!item) return u"(none)";
  char16_t text[kListTextUnits];
  // Entries put together at run time are wide and others are not, so the flag has to travel with
  // the text.
  const int n = TextCopyConvert(text, item->text, kListTextUnits - 1, true, (item->flags & kMenuTextWide) != 0);
  return std::u16string(text, size_t(n));
}

// False for a missing entry as well as for a disabled one; a test for "disabled" must also show
// that the entry exists.
bool Enabled(const Menu* menu, uint16_t command) {
  const MenuItem* item = MenuFindItemByCommand(menu, int16_t(command), true);
  return item && item->Enabled();
}

class ScanResultsListTest : public UiTest {
 protected:
  ScanResultsListTest() {
    SetMessageTextCallback(EnglishText);
    // Set before Bind, which builds the columns from it.
    state->results.detailedView = false;
    owner = new Probe("owner", MakeRect(0, 0, 80, 20), &log, ' ', kEventCommand | kEventMessage);
    GroupAdd(ScreenRoot(), owner);
    list = new ScanResultsList(owner, MakeRect(0, 0, 80, 20), false);
    GroupAdd(owner, list);
    list->Bind(state);
  }
  // Expert mode and the text callback are global and would otherwise carry over into the next
  // test.
  ~ScanResultsListTest() override {
    ScanSettingsInForce().expertMode = false;
    SetMessageTextCallback(nullptr);
  }
  // Adds a module with one result page, so even without items it has a header row.
  ProbeScanModule* Module(int32_t kind) {
    ProbeScanModule* m = AddProbe(*state, kind);
    ScanModuleAddResultPage(*m, 0, kMsgMainResults);
    return m;
  }
  // Start and size are in bytes, so the tests multiply sectors by 512. A failed ASSERT leaves only
  // this helper, not the test that called it.
  static void Set(ProbeScanModule* m, int32_t item, int64_t start, int64_t size, std::array<int32_t, 4> quality = {},
                  int64_t files = 0, int64_t checks = 0) {
    ScanItemValues v;
    v.start = start;
    v.size = size;
    v.files = files;
    v.checks = checks;
    v.quality = quality;
    ASSERT_EQ(ScanModuleSetResultItem(*m, item, v, 0), item);
  }
  // Publishing must come first, as the refresh builds its rows from what was published.
  void Refresh() {
    ScanStatePublishResults(*state);
    ScanRowsRefresh(*list, true, false, true);
  }

  std::unique_ptr<DeviceObject> device = BareDevice(1 << 20, 512);
  // Must stay behind device: members are initialised in the order of their declaration, and this
  // one uses the device.
  DeviceScanState* state = DeviceScanStateCreate(device.get());
  std::vector<Seen> log;
  Probe* owner;
  ScanResultsList* list;
};

TEST_F(ScanResultsListTest, ItemCells) {
  ProbeScanModule* m = Module(kFsKindA);
  // start 1000 sectors + 100 bytes, 200 sectors long: the end keeps the bytes
  Set(m, 0, 1000 * 512 + 100, 200 * 512, {999, 1001, 500, 0}, 2'500'000, 150'000);
  // 99999 is the last count of checks written in full. The item covers sectors 0 to 99, so its end
  // cell is 99 and not 100.
  Set(m, 1, 0, 100 * 512, {1001, 300, 1001, 0}, 12, 99'999);
  // No position and no size, but qualities of 0, which are real values.
  Set(m, 2, -1, 0, {0, 0, 0, 0});
  // By number, item n stands in row n + 1 below the header, which the rows in the table rely on.
  state->results.sortMode = kSortByNumber;
  Refresh();
  ASSERT_EQ(state->results.resultRowCount, 4);  // header and three items
  struct Case {
    int32_t row;
    int32_t column;
    std::u16string text;
  };
  // Row 1 checks the cutting: 2500000 files give 2M, 999 thousandths give 99%. Its end is 614500
  // bytes, sector 1200 offset 100, and the last byte inside is 1200:99.
  const Case cases[] = {
      {1, kScanColName, u"0"},
      {1, kScanColFiles, u"2M"},
      {1, kScanColQuality1, u"99%"},
      {1, kScanColChecks, u"150K"},
      {1, kScanColQuality3, u"50%"},  // the third quality, not the second
      {1, kScanColStart, u"1000:100"},
      {1, kScanColEnd, u"1200:99"},
      {2, kScanColFiles, u"12"},
      {2, kScanColQuality1, u""},
      {2, kScanColChecks, u"99999"},
      {2, kScanColQuality3, u""},  // the second quality is set, the third is not
      {2, kScanColStart, u"0"},
      {2, kScanColEnd, u"99"},
      {3, kScanColSize, u""},  // no size, not the raw module
      {3, kScanColStart, u""},
      {3, kScanColEnd, u""},
      {0, kScanColSize, u""},  // a header has only its title
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(*list, c.row, c.column), c.text) << c.row << "/" << c.column;
  // Only tested for having a text, as its exact form belongs to the common size format.
  EXPECT_FALSE(Cell(*list, 1, kScanColSize).empty());
}

// A module that names a size it could not resolve.
class UnknownSizeModule : public ProbeScanModule {
 public:
  using ProbeScanModule::ProbeScanModule;
  // Makes the list ask FormatColumn for the size cell instead of leaving it empty.
  bool FormatsZeroSize() const override { return true; }
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override {
    // The other columns must still reach the base, or their cells would show "?" too.
    if (column != kScanColSize) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
    CellWriter w(buffer, capacity);
    w.Add("?");
    return w.Length();
  }
};

TEST_F(ScanResultsListTest, ZeroSizeCellsComeFromModulesThatFillThem) {
  auto* m = static_cast<ProbeScanModule*>(ScanModuleInit(std::make_unique<UnknownSizeModule>(*state, kFsKindA)));
  ScanModuleAddResultPage(*m, 0, kMsgMainResults);
  // The start is known but the size is 0, so the size cell comes from the module and the end stays
  // empty.
  Set(m, 0, 2048 * 512, 0);
  Set(m, 1, 4096 * 512, 100 * 512);
  state->results.sortMode = kSortByNumber;
  Refresh();
  ASSERT_EQ(state->results.resultRowCount, 3);
  EXPECT_EQ(Cell(*list, 1, kScanColSize), u"?");
  EXPECT_EQ(Cell(*list, 1, kScanColEnd), u"");
  EXPECT_NE(Cell(*list, 2, kScanColSize), u"?");  // a known size is the list's own
}

TEST_F(ScanResultsListTest, RaidStripesInKilobytes) {
  // Without a device a RAID result counts as a configuration, so no RAID members have to be set
  // up.
  DeviceScanState* bare = DeviceScanStateCreate(nullptr);
  std::unique_ptr<DeviceScanState> owned(bare);
  list->Bind(bare);
  ProbeScanModule* raid = AddProbe(*bare, kScanKindRaid);
  ScanModuleAddResultPage(*raid, 0, kMsgMainResults);
  // 1048576 is 1024 times 1024 and is shown in K; 1536 leaves a remainder of 512 and is written in
  // full.
  Set(raid, 0, 0, 1'048'576);
  Set(raid, 1, 0, 1536);
  ScanStatePublishResults(*bare);
  bare->results.sortMode = kSortByNumber;
  ScanRowsRefresh(*list, true, false, false);
  EXPECT_EQ(Cell(*list, 1, kScanColSize), u"1024K");
  EXPECT_EQ(Cell(*list, 2, kScanColSize), u"1536");
  EXPECT_EQ(Cell(*list, 1, kScanColEnd), u"");  // a configuration has no end
  // The list must let go of this state before the unique_ptr destroys it at the end of the test.
  list->Bind(state);
}

TEST_F(ScanResultsListTest, HeaderTextAndMarks) {
  ProbeScanModule* m = Module(kFsKindA);
  Module(kFsKindB);
  Set(m, 0, 0, 512);
  Set(m, 1, 0, 512);
  Refresh();
  ASSERT_EQ(state->results.resultRowCount, 5);  // NTFS header, 2 items, separator, FAT header
  EXPECT_EQ(Cell(*list, 0, kScanColName), u"Probe - Main Results (2)");
  m->progressPhase = 1;
  m->progressValue = 40;
  // Tick 0 blanks the first dot, so the percentage is followed by a blank and two dots.
  m->progressTick = 0;
  EXPECT_EQ(Cell(*list, 0, kScanColName), u"Probe - Main Results (2) - Calculating 40% ..");
  m->progressTick = 3;
  // With -1 the percentage is dropped. Tick 3 blanks the middle dot, just as tick 1 does.
  m->progressValue = -1;
  EXPECT_EQ(Cell(*list, 0, kScanColName), u"Probe - Main Results (2) - Calculating. .");
  m->progressPhase = 0;
  // The loading command, with no progress in the module; the text appears because of the
  // capabilities set next.
  state->window.windowCommand = 1026;
  m->calcCapabilities = kCalcOptFsStructures;
  EXPECT_EQ(Cell(*list, 0, kScanColName), u"Probe - Main Results (2) - Loading...");
  // Cleared so that the header goes back to its plain title for the rest of the test.
  state->window.windowCommand = 0;

  uint8_t marks[4] = {};
  ASSERT_EQ(list->GetMarkChars(0, marks, 3), 3);
  EXPECT_EQ(std::string(marks, marks + 3), "[-]");
  ASSERT_EQ(list->GetMarkChars(1, marks, 3), 2);
  EXPECT_EQ(marks[0], kEmptyCellChar);
  EXPECT_EQ(marks[1], UiGlyph(kGlyphHScroll, 2));
  ASSERT_EQ(list->GetMarkChars(4, marks, 3), 3);  // an empty page
  EXPECT_EQ(std::string(marks, marks + 3), "[ ]");
  ASSERT_EQ(list->GetMarkChars(3, marks, 3), 3);  // the separator
  EXPECT_EQ(std::string(marks, marks + 3), std::string(3, char(kEmptyCellChar)));

  // Collapsing through the list's group operation.
  EXPECT_FALSE(list->IsExpandable(4));
  EXPECT_TRUE(list->IsExpandable(0));
  EXPECT_EQ(list->ParentItem(2), 0);
  // The two items leave the list, and header, separator and second header remain. A second
  // collapse changes nothing and returns false.
  EXPECT_TRUE(list->ExpandItem(0, kCollapse));
  EXPECT_EQ(list->count, 3);
  ASSERT_EQ(list->GetMarkChars(0, marks, 3), 3);
  EXPECT_EQ(std::string(marks, marks + 3), "[+]");
  EXPECT_FALSE(list->ExpandItem(0, kCollapse));
  EXPECT_TRUE(list->ExpandItem(0, kExpandToggle));
  EXPECT_EQ(list->count, 5);
}

TEST_F(ScanResultsListTest, HeaderRowsAreDrawnAcrossTheRow) {
  ProbeScanModule* m = Module(kFsKindA);
  Set(m, 0, 2048 * 512, 512);
  Refresh();
  ViewRedraw(list);
  Pump();
  // Screen row 0 holds the column titles, so the group header is in row 1.
  const std::string header = Row(1);
  EXPECT_NE(header.find("[-] Probe - Main Results (1) "), std::string::npos) << header;
  // A line runs on after the title, not a row of corners.
  EXPECT_EQ(uint8_t(header[40]), UiGlyph(kGlyphFrame, 1));
  // The last screen column: the line must reach the right edge, past the last list column.
  EXPECT_EQ(uint8_t(header[79]), UiGlyph(kGlyphFrame, 1));
  EXPECT_NE(Row(2).find("2048"), std::string::npos) << Row(2);
  const std::string titles = Row(0);
  for (const char* title : {"Vol#", "Min. Size", "Files", "Check", "Start LBA", "Indicators"})
    EXPECT_NE(titles.find(title), std::string::npos) << title << " in " << titles;
}

TEST_F(ScanResultsListTest, ColumnsFollowTheViewAndHeaderClicksSort) {
  std::vector<int32_t> ids;
  for (int32_t k = 0; k < list->columnCount; ++k) ids.push_back(list->columns[k].id);
  // Id 7, End LBA, is missing in the plain view, so position 7 holds id 8.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 8}));
  list->HeaderClicked(7);  // "Indicators": sorts nothing
  // The sort mode the state started with is unchanged.
  EXPECT_EQ(state->results.sortMode, kSortByQuality);
  list->HeaderClicked(5);  // the second "%": quality3 first
  EXPECT_EQ(state->results.sortMode, kSortByQuality3);
  EXPECT_EQ(list->sortColumn, 5);
  // Qualities run from high to low by default, so the mark points down without being reversed.
  EXPECT_TRUE(list->sortMarkDown);
  list->HeaderClicked(6);
  // The second click on the same column reverses the order. Start runs upward by default, so only
  // the reversed order points down.
  list->HeaderClicked(6);
  EXPECT_EQ(state->results.sortMode, kSortByStart);
  EXPECT_TRUE(state->results.sortDescending);
  EXPECT_TRUE(list->sortMarkDown);

  state->results.detailedView = true;
  ScanSettingsInForce().expertMode = true;
  // The settings were changed directly, so the list does not know of them until its columns are
  // rebuilt.
  ScanResultsRebuildColumns(*list);
  EXPECT_EQ(list->columnCount, kScanLogicalColumns);
  for (int32_t k = 0; k < list->columnCount; ++k) EXPECT_EQ(list->columns[k].id, k);
  list->HeaderClicked(kScanColEnd);
  EXPECT_EQ(state->results.sortMode, kSortByLastSector);
  // Id 9 lies behind the sortable columns, so the mode set by the click before stays.
  list->HeaderClicked(kScanColFileSystem);
  EXPECT_EQ(state->results.sortMode, kSortByLastSector);
}

TEST_F(ScanResultsListTest, FocusEnterAndDoubleClickReachTheOwner) {
  ProbeScanModule* m = Module(kFsKindA);
  Set(m, 0, 0, 512);
  Set(m, 1, 0, 512);
  Refresh();
  log.clear();
  // Row 2 is the second result, below the header and item 0, so the state must name slot 0 and
  // item 1.
  ListFocusItem(list, 2, false);
  EXPECT_EQ(state->results.focusSlot, 0);
  EXPECT_EQ(state->results.focusItem, 1);
  auto seen = [&](uint16_t code) {
    for (const Seen& s : log)
      if (s.code == code) return true;
    return false;
  };
  EXPECT_TRUE(seen(kCmdListFocusChanged));
  log.clear();
  // A refresh that moves the focus does not tell the owner.
  Set(m, 2, 0, 512, {900, 0, 0, 0});
  Refresh();
  // The new item has the best quality and sorts first, which pushes the focused result from row 2
  // to row 3. The focus goes with it.
  EXPECT_EQ(list->focused, 3);
  EXPECT_FALSE(seen(kCmdListFocusChanged));

  EXPECT_TRUE(list->ItemDoubleClicked(true, false, false));
  EXPECT_TRUE(seen(kCmdScanOpenFocused));
  // A header row has a record and can be opened; with no focused row, -1, Enter is refused.
  list->focused = 0;
  EXPECT_TRUE(list->EnterItem());
  list->focused = -1;
  EXPECT_FALSE(list->EnterItem());
}

TEST_F(ScanResultsListTest, MenuEntries) {
  ProbeScanModule* ntfs = Module(kFsKindA);
  ProbeScanModule* raw = Module(kScanKindRaw);
  Set(ntfs, 0, 0, 512);
  Set(raw, 0, 0, 512);
  Refresh();
  // Set directly, since the menu reads the focus from the state and not from the list.
  state->results.focusSlot = 0;
  state->results.focusItem = 0;
  Menu* menu = ScanResultsMenu(*list, true);
  EXPECT_EQ(ItemText(menu, kCmdScanOpenFocused), u"&Open Volume Probe 0");
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanOpenFocusedParams), true), nullptr);
  EXPECT_EQ(ItemText(menu, kCmdScanVolumeFragments), u"Probe 0 - Volume FS Fragments...");
  // The text check above shows that the entry exists, so this one really means disabled.
  EXPECT_FALSE(Enabled(menu, kCmdScanVolumeFragments));  // no calculation options
  EXPECT_EQ(ItemText(menu, kCmdScanAllFragments), u"Probe - All FS Fragments...");
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanLoadLog), true), nullptr);
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanStart), true), nullptr);
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanStop), true), nullptr);
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanSortFirst + kSortByLastSector), true), nullptr);
  const MenuItem* quality = MenuFindItemByCommand(menu, int16_t(kCmdScanSortFirst + kSortByQuality), true);
  ASSERT_NE(quality, nullptr);
  EXPECT_TRUE(quality->flags & kMenuChecked);
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanRecalcVolume), true), nullptr);  // experts only
  MenuFree(menu);

  // Meets all the remaining conditions at once: capabilities enable the fragment entries, and with
  // expert mode they add the recalculation. The running scan swaps Start for Stop, and the
  // detailed view adds sorting by last sector.
  ntfs->calcCapabilities = kCalcOptFsStructures;
  ScanSettingsInForce().expertMode = true;
  state->run.runState = ScanRunState::kRunning;
  state->results.detailedView = true;
  menu = ScanResultsMenu(*list, true);
  EXPECT_TRUE(Enabled(menu, kCmdScanVolumeFragments));
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanRecalcVolume), true), nullptr);
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanStop), true), nullptr);
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanSortFirst + kSortByLastSector), true), nullptr);
  MenuFree(menu);

  // A raw result: only its own opening.
  state->results.focusSlot = 1;
  // The focused item is still 0, now in the raw module's slot, so the raw entry replaces the
  // general one and the fragment entries disappear.
  menu = ScanResultsMenu(*list, true);
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanOpenFocused), true), nullptr);
  EXPECT_NE(MenuFindItemByCommand(menu, int16_t(kCmdScanOpenRawOnly), true), nullptr);
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanAllFragments), true), nullptr);
  MenuFree(menu);

  // Not from the list: no focused module.
  menu = ScanResultsMenu(*list, false);
  // The state still has a focus, but it is ignored, so the entry carries no result name.
  EXPECT_EQ(ItemText(menu, kCmdScanOpenFocused), u"&Open Volume");
  EXPECT_EQ(MenuFindItemByCommand(menu, int16_t(kCmdScanOpenFocusedParams), true), nullptr);
  MenuFree(menu);
}

}  // namespace
}  // namespace zova

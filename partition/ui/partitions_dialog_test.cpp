// The partitions dialog over the real images: the rows it shows against the
// mmls listings, the keys of the full dialog and of the range picker.
#include "partition/ui/partitions_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/console_events.h"
#include "host/test_temp_folder.h"
#include "partition/listings.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_probes.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/menu.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;

using test::MemoryDisk;

int g_couldNotCreate = 0;

const void* Messages(uint32_t id, uint16_t* flags) {
  if (id == 1377) {
    *flags |= kMessageFlagUtf8;
    return "\tVolume\tPart.\tFSystem\tSize\tInd.\tStart~LBA\tEnd~LBA";
  }
  if (id == 1651) {
    ++g_couldNotCreate;
    *flags |= kMessageFlagUtf8;
    return "Could not create";
  }
  return test::PartitionMessages(id, flags);
}

// Cell texts without the thousands separators.
std::string Plain(const std::u16string& s) {
  std::string out;
  for (char16_t c : s)
    if (c != 0x00A0 && c != u' ') out += c < 0x80 ? char(c) : '?';
  return out;
}

class PartitionsDialogTest : public DialogRunTest {
 protected:
  PartitionsDialogTest() { SetMessageTextCallback(Messages); }
  explicit PartitionsDialogTest(const std::vector<std::string>& machineOptions) : DialogRunTest(machineOptions) {
    SetMessageTextCallback(Messages);
  }
  ~PartitionsDialogTest() override {
    PartDialogsFree();
    SetMessageTextCallback(nullptr);
  }

  void Load(const char* fixture) {
    std::vector<uint8_t> bytes = test::LoadXzFixture(fixture);
    ASSERT_FALSE(bytes.empty()) << fixture;
    disk = std::make_unique<MemoryDisk>(std::move(bytes));
    const std::string name = std::string(fixture).substr(6, std::string(fixture).size() - 9);
    for (size_t i = 0; i < name.size(); ++i) disk->Descriptor().widePath[i] = char16_t(name[i]);
  }
  // Runs the full dialog with the keys queued; the screen as the keys ran out.
  uint16_t Run(PartDialogRequest& request, const std::vector<uint16_t>& keys, bool full = true) {
    request.device = disk.get();
    app.onIdle = [&](View*) {
      shown = Screen();
      for (uint16_t k : keys) PostKey(k, k == kKeyEsc ? 0x1B : k == kKeyEnter ? 0x0D : 0);
    };
    return PartDialogRun(nullptr, full, request);
  }
  PartitionsDialog* Shown(bool full = true) {
    return PartDialogCreate(*disk, full, false, -1, 0, -1, -1, false);
  }
  std::u16string Cell(PartitionsListView* list, int row, int column) {
    char16_t text[kListTextUnits];
    const int32_t n = list->GetCellText(row, column, text, kListTextUnits);
    return std::u16string(text, size_t(n));
  }
  // Rows of the list whose start, end and file-system cells match.
  int RowsWith(PartitionsListView* list, int64_t start, int64_t end, const std::string& fs) {
    int n = 0;
    for (int r = 1; r < list->count; ++r)
      if (Plain(Cell(list, r, 5)) == std::to_string(start) && Plain(Cell(list, r, 6)) == std::to_string(end) &&
          Plain(Cell(list, r, 2)).find(fs) != std::string::npos)
        ++n;
    return n;
  }

  // The screen column where a text starts on a row, -1 when absent.
  int Column(int y, const char* text) {
    const int n = int(std::string(text).size());
    for (int x = 0; x + n <= 80; ++x) {
      int i = 0;
      while (i < n && Char(x + i, y) == uint8_t(text[i])) ++i;
      if (i == n) return x;
    }
    return -1;
  }

  std::unique_ptr<MemoryDisk> disk;
  std::vector<std::string> shown;
};

constexpr uint16_t kEsc = kKeyEsc;
constexpr uint16_t kEnter = kKeyEnter;
constexpr uint16_t kDown = kKeyDown;

TEST_F(PartitionsDialogTest, MbrDiskShowsTheRowsOfMmls) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}), kCmdCancel);
  PartitionsDialog* d = Shown();
  ASSERT_TRUE(d);
  PartitionsListView* list = d->list;
  ASSERT_GT(list->count, 1);
  EXPECT_EQ(Plain(Cell(list, 0, 2)), "MBR");

  // Every partition of the listing has its row: start, end and type byte.
  const auto mmls = test::ParseMmls(test::ReadText(test::FixturePath("local/mbr-disk.mmls.txt")));
  const std::regex typeText(R"(\(0x([0-9a-f]{2})\)$)");
  int partitions = 0;
  for (const test::MmlsRow& row : mmls) {
    std::smatch t;
    if (row.meta || !std::regex_search(row.description, t, typeText)) continue;
    ++partitions;
    std::string type = t[1];
    for (char& c : type) c = char(toupper(c));
    EXPECT_EQ(RowsWith(list, row.start, row.start + row.length - 1, "(" + type + ")"), 1)
        << row.description << " at " << row.start;
  }
  EXPECT_EQ(partitions, 4);

  // The screen shows the title, the column titles and the rows.
  EXPECT_GE(FindRow(shown, "Partitions"), 0);
  EXPECT_GE(FindRow(shown, "FSystem"), 0);
  EXPECT_GE(FindRow(shown, "mbr-disk.img"), 0);
  const int first = FindRow(shown, "18431");
  ASSERT_GE(first, 0);
  EXPECT_NE(shown[size_t(first)].find("2048"), std::string::npos);
  EXPECT_NE(shown[size_t(first)].find("Pri"), std::string::npos);
  const int second = FindRow(shown, "34815");
  ASSERT_EQ(second, first + 1);
  EXPECT_NE(shown[size_t(second)].find("Linux (83)"), std::string::npos);
  EXPECT_EQ(Cell(list, 0, 0), u"mbr-disk.img");
  EXPECT_GE(FindRow(shown, "71679"), 0);  // the second logical disk
}

// On the 80-column screen the dialog keeps its whole frame: no control and
// no row reaches over its right edge, and the kind of a gap row is not cut
// to the width of its column.
TEST_F(PartitionsDialogTest, TheWindowFitsTheScreenWithItsFrame) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}), kCmdCancel);
  const Rect b = ViewBounds(Shown());
  ASSERT_GE(b.a.x, 0);
  ASSERT_LE(b.b.x, 80);
  ASSERT_LE(size_t(b.b.y), shown.size());
  const auto at = [&](int x, int y) { return size_t(x) < shown[size_t(y)].size() ? shown[size_t(y)][size_t(x)] : 0; };
  const int right = b.b.x - 1;
  const char side = at(b.a.x, b.a.y + 1);
  EXPECT_NE(side, ' ');
  for (int y = b.a.y + 1; y < b.b.y - 1; ++y) EXPECT_EQ(at(right, y), side) << "row " << y;
  EXPECT_NE(at(right, b.a.y), ' ');
  const int gap = FindRow(shown, "71680");
  ASSERT_GE(gap, 0);
  EXPECT_NE(shown[size_t(gap)].find("unallocated"), std::string::npos) << shown[size_t(gap)];
}

TEST_F(PartitionsDialogTest, GptDiskShowsTheRowsOfMmls) {
  Load("local/gpt-disk.img.xz");
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}), kCmdCancel);
  PartitionsListView* list = Shown()->list;
  const auto mmls = test::ParseMmls(test::ReadText(test::FixturePath("local/gpt-disk.mmls.txt")));
  int partitions = 0;
  for (const test::MmlsRow& row : mmls) {
    if (row.meta || row.description == "Unallocated") continue;
    ++partitions;
    EXPECT_EQ(RowsWith(list, row.start, row.start + row.length - 1, ""), 1) << row.description;
  }
  EXPECT_EQ(partitions, 3);
  EXPECT_EQ(Plain(Cell(list, 0, 2)).substr(0, 3), "GPT");
  EXPECT_GE(FindRow(shown, "51199"), 0);
}

TEST_F(PartitionsDialogTest, EscapeLeavesTheRequestAlone) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  request.record = 7;
  request.start = 1234;
  EXPECT_EQ(Run(request, {kDown, kDown, kEsc}), kCmdCancel);
  EXPECT_EQ(request.record, 7);
  EXPECT_EQ(request.start, 1234);
}

TEST_F(PartitionsDialogTest, PickerEndsWithTheFocusedRowsRange) {
  Load("local/mbr-disk.img.xz");
  // Down from the device row; the rows are in disk order, so some row
  // below it is the first partition.
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}, false), kCmdCancel);
  PartitionsListView* list = Shown(false)->list;
  int firstPartition = -1;
  for (int r = 0; r < list->count && firstPartition < 0; ++r)
    if (Plain(Cell(list, r, 5)) == "2048") firstPartition = r;
  ASSERT_GT(firstPartition, 0);
  std::vector<uint16_t> keys(size_t(firstPartition), kDown);
  keys.insert(keys.begin(), kDown);  // the first Down focuses the device row
  keys.push_back(kEnter);
  request = PartDialogRequest{};
  ASSERT_EQ(Run(request, keys, false), kCmdOk);
  EXPECT_EQ(request.start, 2048 * 512);
  EXPECT_EQ(request.length, 16384 * 512);
  EXPECT_EQ(request.record, list->list->model.rows[size_t(firstPartition)].record);
}

TEST_F(PartitionsDialogTest, FullScanEndsForTheWholeDevice) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  app.onIdle = [&](View*) {
    UiPostEvent(PartDialogCreate(*disk, true, false, -1, 0, -1, -1, false), kEventCommand, kCmdPartFullScanButton,
                0);
  };
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kEndFullScan);
  EXPECT_EQ(request.start, -1);
  EXPECT_EQ(request.device, disk.get());
}

TEST_F(PartitionsDialogTest, AChangedDeviceMakesTheListStaleUntilUpdate) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}), kCmdCancel);
  EXPECT_LT(FindRow(shown, "Update"), 0);
  disk->directWrites = 5;  // written to behind the list's back
  std::vector<std::string> updated;
  PartitionsDialog* d = Shown();
  app.onIdle = [&](View*) {
    shown = Screen();
    UiPostEvent(d, kEventCommand, kCmdPartUpdate, 0);
    app.onIdle = [&](View*) {
      updated = Screen();
      PostKey(kKeyEsc, 0x1B);
    };
  };
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  EXPECT_GE(FindRow(shown, "Update"), 0);
  EXPECT_LT(FindRow(shown, "Advanced"), 0);
  EXPECT_LT(FindRow(updated, "Update"), 0);
  EXPECT_GE(FindRow(updated, "Advanced"), 0);
  EXPECT_GE(FindRow(updated, "18431"), 0);
}

TEST_F(PartitionsDialogTest, FoundBoxRunsTheExtendedSearchAndShowsItsLevel) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  PartitionsDialog* d = Shown();
  uint32_t before = 7, after = 7, back = 7;
  app.onIdle = [&](View*) {
    before = ClusterGetValue(d->found);
    ClusterSetValue(d->found, 1);
    UiPostEvent<kCmdValueChanged>(d, kEventCommand, d->found);
    app.onIdle = [&](View*) {
      after = ClusterGetValue(d->found);
      UiPostEvent<kCmdValueChanged>(d, kEventCommand, d->found);
      app.onIdle = [&](View*) {
        back = ClusterGetValue(d->found);
        PostKey(kKeyEsc, 0x1B);
      };
    };
  };
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  EXPECT_EQ(before, 0u);
  EXPECT_EQ(after, 1u);
  EXPECT_EQ(back, 0u);
  EXPECT_EQ(d->Model().completedLevel, 2);
  EXPECT_EQ(d->Model().requestedMode, 1);
}

TEST_F(PartitionsDialogTest, AdvancedModeAddsTheEditingRowAndSwitchingRebuilds) {
  Load("local/mbr-disk.img.xz");
  PartAdvancedSetting = true;
  PartDialogRequest request;
  PartitionsDialog* d = Shown();
  EXPECT_TRUE(d->advanced);
  app.onIdle = [&](View*) {
    shown = Screen();
    ClusterSetValue(d->advancedBox, 0);
    UiPostEvent<kCmdValueChanged>(d, kEventCommand, d->advancedBox);
  };
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kEndRebuild);
  EXPECT_FALSE(PartAdvancedSetting);
  const int row = FindRow(shown, "Insert");
  ASSERT_GE(row, 0);
  for (const char* control : {"..", "Tools", "Tables"})
    EXPECT_NE(shown[size_t(row)].find(control), std::string::npos) << control;
  // Apply only with pending changes, Detailed only in a detailed model.
  for (const char* control : {"Apply", "Detailed"}) EXPECT_LT(FindRow(shown, control), 0) << control;
  EXPECT_GE(FindRow(shown, "[x] Advanced"), 0);
  PartDialogsFree();
  EXPECT_FALSE(Shown()->advanced);
}

// In advanced mode the action button offers the recommended edit of the
// focused row, and the edit commands are enabled by the editing rules.
TEST_F(PartitionsDialogTest, TheActionButtonFollowsTheFocusedRow) {
  Load("local/mbr-disk.img.xz");
  PartAdvancedSetting = true;
  PartitionsDialog* d = Shown();
  struct Seen {
    uint16_t action = 0;
    bool bootable = false, create = false;
    std::string screen;
  };
  std::vector<Seen> seen;
  const int64_t starts[] = {0, 18432, 71680};  // the MBR, a primary partition, free space in the extended one
  app.onIdle = [&](View*) {
    const PartitionModel& m = d->Model();
    for (int64_t start : starts) {
      for (int32_t row = 0; row < int32_t(m.rows.size()); ++row) {
        const PartitionRecord& r = m.work[size_t(m.rows[size_t(row)].record)];
        if (r.start != start * 512 || (start != 0 && r.kind == kKindTable) || (start == 71680 && r.kind != kKindGap))
          continue;
        ListFocusItem(d->list, row, true);
        d->ReadFocus();
        d->UpdateButtons();
        seen.push_back({d->action->command, d->CommandEnabled(1080), d->CommandEnabled(1076), ""});
        seen.back().screen = Screen()[size_t(FindRow(Screen(), "Tools"))];
        break;
      }
    }
    PostKey(kKeyEsc, 0x1B);
  };
  PartDialogRequest request;
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  PartAdvancedSetting = false;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].action, 1079);  // the MBR's signature
  EXPECT_NE(seen[0].screen.find("MBR On/Off"), std::string::npos) << seen[0].screen;
  EXPECT_EQ(seen[1].action, 1075);
  EXPECT_TRUE(seen[1].bootable);
  EXPECT_FALSE(seen[1].create);
  EXPECT_EQ(seen[2].action, 1076);
  EXPECT_NE(seen[2].screen.find("Create"), std::string::npos) << seen[2].screen;
  EXPECT_FALSE(seen[2].bootable);
  EXPECT_TRUE(seen[2].create);
}

// The Tools button's menu leaves nothing behind when Esc closes it: the
// rows under it show as they did before.
TEST_F(PartitionsDialogTest, TheToolsMenuGoesWhenEscClosesIt) {
  Load("local/mbr-disk.img.xz");
  PartAdvancedSetting = true;
  PartitionsDialog* d = Shown();
  ASSERT_TRUE(d && d->tools);
  std::vector<std::string> before, after;
  app.onIdle = [&](View*) {
    before = Screen();
    // The menu takes the Esc queued behind the click.
    PostClickOn(d->tools);
    PostKey(kKeyEsc, 0x1B);
    app.onIdle = [&](View*) {
      after = Screen();
      PostKey(kKeyEsc, 0x1B);
    };
  };
  PartDialogRequest request;
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  PartAdvancedSetting = false;
  const int buttons = FindRow(before, "Tools");
  ASSERT_GT(buttons, 0);
  ASSERT_EQ(after.size(), before.size());
  // The rows above the buttons; the button itself keeps the focus.
  for (int y = 0; y < buttons; ++y) EXPECT_EQ(after[size_t(y)], before[size_t(y)]) << y;
}

// A disk without a partition table offers neither insert nor create, and
// has no partitioning to save; the button's menu adds the change items.
TEST_F(PartitionsDialogTest, TheToolsMenuFollowsTheTableStyle) {
  test::FatProbe fat;
  const test::ScopedFsModule module(kFat, &fat);
  for (const bool table : {true, false}) {
    SCOPED_TRACE(table);
    PartDialogsFree();
    Load(table ? "local/mbr-disk.img.xz" : "local/fat12.img.xz");
    PartitionsDialog* d = Shown();
    ASSERT_NE(d, nullptr);
    int checked = 0;
    app.onIdle = [&](View*) {
      EXPECT_EQ(d->Model().style, table ? kStyleMbr : kStyleNone);
      for (const bool all : {false, true}) {
        Menu* menu = d->ToolsMenu(all);
        ASSERT_NE(menu, nullptr);
        auto has = [&](int16_t command) { return MenuFindItemByCommand(menu, command, false) != nullptr; };
        EXPECT_EQ(has(1074), table);
        EXPECT_FALSE(has(1076)) << "no free space selected";
        EXPECT_TRUE(has(1083));
        EXPECT_TRUE(has(1037));
        EXPECT_EQ(has(6154), all);
        EXPECT_EQ(has(1104), all);
        MenuFree(menu);
      }
      EXPECT_EQ(d->CommandEnabled(1038), table);
      ++checked;
      PostKey(kKeyEsc, 0x1B);
    };
    PartDialogRequest request;
    request.device = disk.get();
    EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
    EXPECT_GE(checked, 1);
  }
}

TEST_F(PartitionsDialogTest, AFlaggedStartIsDrawnInLightRed) {
  Load("local/mbr-disk.img.xz");
  PartDialogRequest request;
  EXPECT_EQ(Run(request, {kEsc}), kCmdCancel);
  PartitionModel& m = Shown()->Model();
  for (PartitionRecord& r : m.records)
    if (r.start == 18432 * 512 && r.entry.isTableEntry) r.entry.startError = 1;
  std::vector<int> foregrounds;
  app.onIdle = [&](View*) {
    shown = Screen();
    const int y = FindRow(shown, "34815"), other = FindRow(shown, "18431");
    for (auto [row, text] : {std::pair{y, "18432"}, {y, "34815"}, {other, "2048"}}) {
      const int x = row < 0 ? -1 : Column(row, text);
      foregrounds.push_back(x < 0 ? -1 : Attr(x, row) & 0x0F);
    }
    PostKey(kKeyEsc, 0x1B);
  };
  request.device = disk.get();
  EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  ASSERT_EQ(foregrounds.size(), 3u);
  EXPECT_EQ(foregrounds[0], 12);
  EXPECT_NE(foregrounds[1], 12);
  EXPECT_GE(foregrounds[1], 0);
  EXPECT_NE(foregrounds[2], 12);
  EXPECT_GE(foregrounds[2], 0);
}

TEST_F(PartitionsDialogTest, NoModelGivesNoDialog) {
  disk = std::make_unique<MemoryDisk>(std::vector<uint8_t>());
  PartDialogRequest request;
  request.record = 3;
  request.device = nullptr;
  EXPECT_EQ(PartDialogRun(nullptr, true, request), 0);
  EXPECT_EQ(request.record, -1);
  EXPECT_EQ(request.start, -1);
}

// The embedded dialog is the list's own, apart from the modal one. Its
// endings go to the shell as a posted command, and it outlives a list that
// went first without touching it.
TEST_F(PartitionsDialogTest, TheEmbeddedDialogBelongsToItsListAndForgetsItWhenItGoes) {
  Load("local/mbr-disk.img.xz");
  PartitionsDialog* embedded = PartDialogCreate(*disk, true, true, -1, 0, -1, -1, false);
  ASSERT_NE(embedded, nullptr);
  EXPECT_TRUE(embedded->Embedded());
  EXPECT_EQ(PartDialogCreate(*disk, true, true, -1, 0, -1, -1, false), embedded);
  EXPECT_NE(Shown(), embedded);
  PartitionList* list = disk->partitionList;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->perDeviceDialog, embedded);

  embedded->EndModal(kEndRebuild);
  EXPECT_EQ(embedded->postedEnding, kEndRebuild);
  bool posted = false;
  for (int i = 0; i < EventQueueCount(); ++i)
    posted |= EventQueueSlot(i)->kind == kEventCommand && EventQueueSlot(i)->code() == kCmdPartitionAction;
  EXPECT_TRUE(posted);
  Drain();

  PartDialogForgetList(*list);
  EXPECT_EQ(list->perDeviceDialog, nullptr);
  PartListFree(*disk);
  EXPECT_EQ(embedded->HandleCommand(kCmdCloseQuery, 0), 0) << "without its list it lets the panel go";
  ViewDestroy(embedded);

  // A dialog destroyed with its panel leaves its list without it.
  PartitionsDialog* again = PartDialogCreate(*disk, true, true, -1, 0, -1, -1, false);
  ASSERT_NE(again, nullptr);
  ViewDestroy(again);
  EXPECT_EQ(disk->partitionList->perDeviceDialog, nullptr);
}

// A folder mapped as drive T: for the files the dialog writes.
class OutputFolder {
 protected:
  test::TempFolder out_{"zova-partitions"};
};

class PartitionsFileTest : public OutputFolder, public PartitionsDialogTest {
 protected:
  PartitionsFileTest() : PartitionsDialogTest({"--drive", "T=" + out_.path().string()}) {}

  // Shift+F10 opens the row menu on the first partition; Up from its
  // default item wraps to the last three (help, save, screenshot). The file
  // dialog gets the name; Esc leaves a box and the dialog.
  void SaveThroughTheRowMenu(const char* name) {
    bool queued = false;
    app.onIdle = [&, name](View*) {
      if (!queued) {
        for (uint16_t key : {kKeyDown, uint16_t(0x4403), kKeyUp, kKeyUp, kKeyUp}) PostKey(key);
        PostKey(kKeyEnter, 0x0D);
        PostText(name);
        PostKey(kKeyEnter, 0x0D);
        PostKey(kKeyEsc, 0x1B);  // a box the name raised
        queued = true;
      }
      PostKey(kKeyEsc, 0x1B);
    };
    PartDialogRequest request;
    request.device = disk.get();
    EXPECT_EQ(PartDialogRun(nullptr, true, request), kCmdCancel);
  }
};

// "Screenshot to Text File..." of the row menu writes every row of the list
// as partitions.txt does: UTF-16 without a byte-order mark, CR LF after each.
TEST_F(PartitionsFileTest, TheRowMenusScreenshotWritesTheRows) {
  Load("local/mbr-disk.img.xz");
  SaveThroughTheRowMenu("T:\\ROWS.TXT");
  std::ifstream in(out_.path() / "ROWS.TXT", std::ios::binary);
  ASSERT_TRUE(in) << "the file was written";
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PartitionModel& m = Shown()->Model();
  ASSERT_FALSE(m.rows.empty());
  ASSERT_EQ(bytes.size(), m.rows.size() * 128 * 2);
  EXPECT_NE(uint8_t(bytes[0]), 0xFF);
  std::u16string second;
  for (size_t i = 128 * 2; i < 128 * 4; i += 2) second += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  EXPECT_EQ(second.substr(33, 7), u"Primary");
}

// A file that cannot be made is named in an error box; nothing is written.
TEST_F(PartitionsFileTest, AFileThatCannotBeMadeIsNamed) {
  Load("local/mbr-disk.img.xz");
  g_couldNotCreate = 0;
  SaveThroughTheRowMenu("T:\\NOWHERE\\ROWS.TXT");
  EXPECT_GE(g_couldNotCreate, 1) << "the error box was shown";
  EXPECT_FALSE(std::filesystem::exists(out_.path() / "NOWHERE"));
}

}  // namespace
}  // namespace zova

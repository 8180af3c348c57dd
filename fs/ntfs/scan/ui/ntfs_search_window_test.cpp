#include "fs/ntfs/scan/ui/ntfs_search_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "fs/ntfs/ntfs_params.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "fs/ntfs/scan/ntfs_search_view.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/message_box.h"

namespace zova {
namespace {

std::u16string Cell(const NtfsVolCandidate& c, int32_t column) {
  char16_t buffer[64] = {};
  const int32_t n = NtfsSearchCellText(c, 3, column, 512, buffer, 64);
  return std::u16string(buffer, size_t(n));
}

TEST(NtfsSearchCells, StartsInSectorsWithTheirRemainder) {
  NtfsVolCandidate aligned;
  aligned.start = 1048576;
  aligned.quality = 12;
  aligned.clusterSize = 4096;
  aligned.fileSize = 1024;
  aligned.indexSize = 4096;
  aligned.coffs = 0;
  aligned.bootSize = 8 << 20;
  NtfsVolCandidate odd = aligned;
  odd.start = 1048832;
  NtfsVolCandidate unknown;
  struct Case {
    const NtfsVolCandidate* c;
    int32_t column;
    std::u16string text;
  };
  const Case cases[] = {
      {&aligned, kNtfsColNumber, u"   3"},     {&aligned, kNtfsColCheck, u"12"},
      {&aligned, kNtfsColStart, u"2\u00A0048"}, {&odd, kNtfsColStart, u"2048:256"},
      {&unknown, kNtfsColStart, u"?"},          {&aligned, kNtfsColSize, u"16384"},
      {&aligned, kNtfsColCluster, u"4096"},     {&aligned, kNtfsColFile, u"1024"},
      {&aligned, kNtfsColIndex, u"4096"},       {&aligned, kNtfsColMod, u"0"},
      {&unknown, kNtfsColMod, u"?"},
  };
  for (const Case& k : cases) EXPECT_EQ(Cell(*k.c, k.column), k.text) << k.column;
}

// By quality the best come first and equal ones keep their numbers' order;
// by start the unknown ones go last; the selected row follows its record.
TEST(NtfsSearchView, TheDisplayOrders) {
  auto s = NtfsScanStateCreate();
  for (const auto& [start, quality] : std::vector<std::pair<int64_t, int32_t>>{
           {4096, 3}, {-1, 7}, {1024, 3}, {2048, 9}}) {
    NtfsVolCandidate c;
    c.start = start;
    c.quality = quality;
    s->volumes.vols.push_back(c);
  }
  s->volumes.selected = 2;
  s->volumes.displaySort = kNtfsSortByQuality;
  EXPECT_TRUE(NtfsVolSortView(*s, true));
  EXPECT_EQ(s->volumes.display, (std::vector<int32_t>{3, 1, 0, 2}));
  EXPECT_EQ(s->volumes.selectedRow, 3);
  EXPECT_FALSE(NtfsVolSortView(*s, false));  // sorted already
  s->volumes.displaySort = kNtfsSortByStart;
  NtfsVolSortView(*s, false);
  EXPECT_EQ(s->volumes.display, (std::vector<int32_t>{2, 3, 0, 1}));
  EXPECT_EQ(s->volumes.selectedRow, 0);
  s->volumes.displaySort = kNtfsSortByNumber;
  NtfsVolSortView(*s, true);
  EXPECT_EQ(s->volumes.display, (std::vector<int32_t>{0, 1, 2, 3}));

  // INDX records: a group starts inside the range and takes its followers.
  const std::vector<IndxRecEntry> e = {{100, 5, 1}, {9000, 5, 1}, {200, 6, 1}, {50, 7, 2}, {300, 8, 1}};
  const IndxCount n = IndxRecCountInRange(e, 100, 250);
  EXPECT_EQ(n.groups, 2);
  EXPECT_EQ(n.records, 3);
}

// A disk with the NTFS fixture at an odd sector and no partition table.
constexpr int64_t kOffset = 12345;

const std::filesystem::path& Image() {
  static test::TempFolder folder("zova-ntfssearch-window");
  static const std::filesystem::path image = [] {
    const std::filesystem::path vol = folder.Unpack("local/ntfs.img.xz", "ntfs.img");
    const std::filesystem::path disk = folder.path() / "disk.img";
    test::RunTool("truncate -s 16M '" + disk.string() + "' && dd if='" + vol.string() + "' of='" + disk.string() +
                  "' bs=512 seek=" + std::to_string(kOffset) + " conv=notrunc status=none");
    return disk;
  }();
  return image;
}

// An mkntfs volume at the same sector whose boot sector is zeroed: only
// its backup at the volume's end is left. Empty without the tools.
const std::filesystem::path& DeadBootImage() {
  static test::TempFolder folder("zova-ntfssearch-deadboot");
  static const std::filesystem::path image = [] {
    test::MadeNtfs made;
    made.offsetSectors = kOffset;
    if (!test::HasNtfsTools() || !test::MakeNtfsDisk(folder, made)) return std::filesystem::path();
    test::ZeroBytes(folder, kOffset * 512, 512);
    return folder.path() / "disk.img";
  }();
  return image;
}

class NtfsSearchWindowTest : public DialogRunTest {
 protected:
  explicit NtfsSearchWindowTest(const std::filesystem::path& image = Image())
      : DialogRunTest({"--disk", image.empty() ? Image().string() : image.string()}) {
    device = test::OpenBiosDisk(0x80);
    UnattendedHook = [this](Dialog& d) {
      if (auto* w = dynamic_cast<NtfsSearchWindow*>(&d)) {
        ++windowRuns;
        if (onWindow) onWindow(*w);
        if (endWindow) endWindow(*w);
      } else if (dynamic_cast<ScanParamsDialog*>(&d)) {
        d.EndModal(kCmdOk);  // the range as proposed
      } else {
        ++otherDialogs;
        if (answer) d.EndModal(answer);
      }
    };
  }
  ~NtfsSearchWindowTest() override {
    NtfsScanDone();
    UnattendedHook = nullptr;
    device->ntfsScanState.reset();
    device.reset();
  }

  // Runs the search the window started to the range's end.
  static void RunSearch(NtfsSearchWindow& w) {
    for (int guard = 0; guard < 1000000 && w.state && w.state->search.phase != NtfsSearchPhase::kFinished; ++guard)
      w.LoopStep();
  }
  static int32_t RowAt(const NtfsSearchWindow& w, int64_t start) {
    const NtfsVolTable& v = w.state->volumes;
    for (int32_t r = 0; r < int32_t(v.display.size()); ++r)
      if (v.vols[size_t(v.display[size_t(r)])].start == start) return r;
    return -1;
  }

  test::DeviceLayerUp layer{m.machine()};
  test::DevicePtr device;
  std::function<void(NtfsSearchWindow&)> onWindow;
  // Enter on the list's row: Open Volume.
  std::function<void(NtfsSearchWindow&)> endWindow = [](NtfsSearchWindow& w) {
    w.list->ItemActivated(false, false, false);
  };
  int windowRuns = 0;
  int otherDialogs = 0;
  uint16_t answer = 0;
};

// The search runs in the window's loop; the volume picked there opens at
// the fixture's place with its geometry, from its boot sector.
TEST_F(NtfsSearchWindowTest, ThePickedVolumeOpensWhereTheSearchFoundIt) {
  ASSERT_NE(device, nullptr);
  onWindow = [&](NtfsSearchWindow& w) {
    ASSERT_NE(w.state, nullptr);
    EXPECT_TRUE(w.state->search.resumePending) << "started before the window was shown";
    RunSearch(w);
    EXPECT_TRUE(w.state->dataRead);
    const int32_t row = RowAt(w, kOffset * 512);
    ASSERT_GE(row, 0);
    ListFocusItem(w.list, row, false);
    w.state->dataRead = false;  // no save question
  };
  bool showParams = true;
  NtfsParams params{};
  ASSERT_TRUE(NtfsSearchAndOpen(nullptr, *device, showParams, params, 0, device->geometry.totalSectors - 1));
  EXPECT_EQ(windowRuns, 1);
  EXPECT_FALSE(showParams);
  EXPECT_EQ(params.startOffset, kOffset * 512);
  EXPECT_EQ(params.clusterSize, 4096u);
  EXPECT_EQ(params.mftRecordSize, 1024u);
  EXPECT_NE(params.bootSource, kNtfsVerdictNone);
  NtfsScanState* s = NtfsScanStateOf(device.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kIdle);
  EXPECT_FALSE(s->search.deviceOp) << "the device operation ended with the search";
  // A second search of the same range shows the first one as it was left.
  const int32_t found = s->volumes.Count();
  EXPECT_TRUE(NtfsSearchRun(nullptr, *device, 0, device->geometry.totalSectors - 1));
  EXPECT_EQ(NtfsScanStateOf(device.get()), s);
  EXPECT_EQ(s->volumes.Count(), found);
  EXPECT_EQ(s->search.phase, NtfsSearchPhase::kIdle);
  // The device's state going first leaves the window nothing to reach.
  device->ntfsScanState.reset();
  ASSERT_NE(NtfsSearchWindowOf(), nullptr);
  EXPECT_EQ(NtfsSearchWindowOf()->state, nullptr);
}

// Open Volume without volumes says so and keeps the window; Close with
// data read asks to save, and Cancel keeps the window and the data.
TEST_F(NtfsSearchWindowTest, OpeningWithoutVolumesAndTheSaveQuestion) {
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(NtfsSearchRun(nullptr, *device, 0, 63));  // the empty start of the disk
  onWindow = [](NtfsSearchWindow& w) { RunSearch(w); };
  endWindow = [this](NtfsSearchWindow& w) {
    w.list->ItemActivated(false, false, false);
    EXPECT_EQ(otherDialogs, 1);  // "No volumes found."
    w.state->dataRead = true;
    answer = kCmdCancel;
    w.EndModal(kCmdCancel);
    EXPECT_EQ(otherDialogs, 2);  // "Do you wish to save scan log?"
    EXPECT_TRUE(w.state->dataRead);
    answer = kCmdNo;
    w.EndModal(kCmdCancel);
    EXPECT_FALSE(w.state->dataRead);
  };
  bool withParams = false;
  EXPECT_FALSE(NtfsSearchPickVolume(nullptr, *device, withParams));
  EXPECT_EQ(NtfsScanStateOf(device.get())->volumes.Count(), 0);
  EXPECT_EQ(windowRuns, 1);
  EXPECT_EQ(otherDialogs, 3);
}

class NtfsSearchDeadBootTest : public NtfsSearchWindowTest {
 protected:
  NtfsSearchDeadBootTest() : NtfsSearchWindowTest(DeadBootImage()) {}
};

// With its boot sector gone (fsstat refuses it) the volume is found from
// its records and opens at the true start with its geometry, its MFT where
// the records say.
TEST_F(NtfsSearchDeadBootTest, AVolumeWithoutItsBootSectorOpensByItsBackup) {
  if (DeadBootImage().empty()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(test::RunTool("fsstat -o " + std::to_string(kOffset) + " '" + DeadBootImage().string() + "' 2>/dev/null")
                .find("NTFS"),
            std::string::npos);
  onWindow = [&](NtfsSearchWindow& w) {
    RunSearch(w);
    const int32_t row = RowAt(w, kOffset * 512);
    ASSERT_GE(row, 0);
    ListFocusItem(w.list, row, false);
    w.state->dataRead = false;
  };
  bool showParams = true;
  NtfsParams params{};
  ASSERT_TRUE(NtfsSearchAndOpen(nullptr, *device, showParams, params, -1, -1));
  EXPECT_EQ(params.startOffset, kOffset * 512);
  EXPECT_EQ(params.clusterSize, 4096u);
  EXPECT_EQ(params.mftRecordSize, 1024u);
  EXPECT_EQ(params.bootSource, kNtfsVerdictNone);
  EXPECT_GE(params.mftCluster, 0);
}

}  // namespace
}  // namespace zova

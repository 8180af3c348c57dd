#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/scan/fat_scan_state.h"
#include "fs/fat/scan/ui/fat_search_window.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"
#include "scan/ui/scan_params_dialog.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

std::string Cell(const FatScanCandidate& c, int32_t column, uint32_t unit = 512) {
  char16_t buffer[64] = {};
  const int32_t n = FatSearchCellText(c, 7, column, unit, buffer, 64);
  std::string out;
  for (int32_t i = 0; i < n; ++i) out += char(buffer[i]);
  return out;
}

TEST(FatSearchCells, TheLayoutColumnsReadTheCandidate) {
  FatScanCandidate resolved;
  resolved.Kind = kFatKind16;
  resolved.Resolved = true;
  resolved.FatStart = 100;
  resolved.Fat1Found = resolved.Fat2Found = true;
  resolved.RootStart = 300;
  resolved.DataStart = 332;
  resolved.BootSector = 99;
  resolved.ClusterSectors = 4;
  resolved.Hits = 12;
  FatScanCandidate backupOnly;
  backupOnly.BackupBoot = 6;
  backupOnly.DataStart = 1000;
  FatScanCandidate fat32;
  fat32.Kind = kFatKind32;
  fat32.RootCluster = 2;
  fat32.RootStart = 5000;
  fat32.DataStart = 6000;
  FatScanCandidate fat12 = resolved;
  fat12.Fat12 = true;
  struct Case {
    const FatScanCandidate* c;
    int32_t column;
    const char* text;
  };
  const Case cases[] = {
      {&resolved, kFatColNumber, "   7:"}, {&resolved, kFatColFound, "12"},   {&resolved, kFatColStart, "332"},
      {&resolved, kFatColCluster, "2048"}, {&resolved, kFatColFs, "FAT16"},   {&resolved, kFatColBoot, "1"},
      {&resolved, kFatColFat1, "100"},     {&resolved, kFatColFat2, "+"},     {&resolved, kFatColRoot, "32"},
      {&backupOnly, kFatColBoot, "(994)"}, {&backupOnly, kFatColFat1, "-"},   {&backupOnly, kFatColFs, ""},
      {&backupOnly, kFatColRoot, "-"},     {&fat32, kFatColRoot, "+"},        {&fat32, kFatColFs, "FAT32"},
      {&fat12, kFatColFs, "FAT12"},
  };
  for (const Case& k : cases) EXPECT_EQ(Cell(*k.c, k.column), k.text) << k.column;
}

// A disk with the FAT16 fixture at an odd sector and no partition table.
constexpr int64_t kOffset = 12345;

const std::filesystem::path& Image() {
  static test::TempFolder folder("zova-fatsearch-window");
  static const std::filesystem::path image = [] {
    const std::filesystem::path vol = folder.Unpack("local/fat16.img.xz", "fat16.img");
    const std::filesystem::path disk = folder.path() / "disk.img";
    test::RunTool("truncate -s 16M '" + disk.string() + "' && dd if='" + vol.string() + "' of='" + disk.string() +
                  "' bs=512 seek=" + std::to_string(kOffset) + " conv=notrunc status=none");
    return disk;
  }();
  return image;
}

class FatSearchWindowTest : public DialogRunTest {
 protected:
  FatSearchWindowTest() : DialogRunTest({"--disk", Image().string()}) {
    device = test::OpenBiosDisk(0x80);
    UnattendedHook = [this](Dialog& d) {
      if (auto* w = dynamic_cast<FatSearchWindow*>(&d)) {
        ++windowRuns;
        if (onWindow) onWindow(*w);
        // Enter on the list's row: Open Volume.
        w->list->ItemActivated(false, false, false);
      } else if (dynamic_cast<ScanParamsDialog*>(&d)) {
        d.EndModal(kCmdOk);  // the range as proposed
      } else {
        ++otherDialogs;
      }
    };
  }
  ~FatSearchWindowTest() override {
    FatScanDone();
    UnattendedHook = nullptr;
    device.reset();
  }

  // Runs the search the window started to the range's end.
  static void RunSearch(FatSearchWindow& w) {
    for (int guard = 0; guard < 100000 && (w.running || w.startPending); ++guard) w.LoopStep();
  }

  test::DeviceLayerUp layer{m.machine()};
  test::DevicePtr device;
  std::function<void(FatSearchWindow&)> onWindow;
  int windowRuns = 0;
  int otherDialogs = 0;
};

// The search runs in the window's loop; the volume picked there opens at
// the fixture's place.
TEST_F(FatSearchWindowTest, ThePickedVolumeOpensWhereTheSearchFoundIt) {
  ASSERT_NE(device, nullptr);
  const std::string listing =
      test::RunTool("cat '" + std::string(ZOVA_FIXTURES_DIR) + "/local/fat16.fsstat.txt'");
  const size_t at = listing.find("Cluster Area: ");
  ASSERT_NE(at, std::string::npos);
  const int64_t dataStart = kOffset + std::stoll(listing.substr(at + 14));
  onWindow = [&](FatSearchWindow& w) {
    ASSERT_TRUE(w.startPending || w.running);
    RunSearch(w);
    EXPECT_FALSE(w.running);
    ASSERT_NE(w.state, nullptr);
    EXPECT_TRUE(w.state->ReadBuffer.empty());
    int32_t row = -1;
    for (int32_t r = 0; r < int32_t(w.state->sortIndex.size()); ++r)
      if (w.state->candidates[size_t(w.state->sortIndex[size_t(r)])].Kind != kFatKindUnknown &&
          w.state->candidates[size_t(w.state->sortIndex[size_t(r)])].BootSector == kOffset)
        row = r;
    ASSERT_GE(row, 0);
    ListFocusItem(w.list, row, false);
    w.state->Unsaved = false;  // no save question
  };
  bool showParams = true;
  FatParams params;
  ASSERT_TRUE(FatSearchAndOpen(nullptr, *device, showParams, params, 0, device->geometry.totalSectors - 1));
  EXPECT_EQ(windowRuns, 1);
  EXPECT_FALSE(showParams);
  EXPECT_EQ(params.volumeStart, kOffset * 512);
  EXPECT_EQ(params.fatType, kFatType16);
  EXPECT_EQ(params.volumeStart / 512 + params.dataStartSector, dataStart);
  // The window keeps the search: a second run shows it as it was left.
  const FatScanState* s = FatScanStateOf(device.get());
  ASSERT_NE(s, nullptr);
  EXPECT_GT(s->CandidateCount(), 0);
  EXPECT_TRUE(FatSearchRun(nullptr, *device, -1, -1));
  EXPECT_FALSE(FatSearchWindowOf()->running || FatSearchWindowOf()->startPending);
}

// Open Volume without volumes says so and leaves the window open.
TEST_F(FatSearchWindowTest, OpeningWithoutVolumesKeepsTheWindow) {
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(FatSearchRun(nullptr, *device, 0, 63));  // the empty start of the disk
  onWindow = [](FatSearchWindow& w) { RunSearch(w); };
  const int before = otherDialogs;
  bool withParams = false;
  EXPECT_FALSE(FatSearchPickVolume(nullptr, *device, withParams));
  EXPECT_EQ(FatScanStateOf(device.get())->CandidateCount(), 0);
  EXPECT_EQ(windowRuns, 1);
  EXPECT_EQ(otherDialogs, before + 1);  // "No volumes found."
}

// The window shows a state it does not own: when the state goes (a full
// scan's FAT module frees the device's state when it is released, as when
// a log is loaded) the window stops its search and lets go of it, and the
// next search shows the new state.
TEST_F(FatSearchWindowTest, AStateThatGoesIsLetGoOf) {
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(FatSearchRun(nullptr, *device, 0, 63));
  FatSearchWindow* w = FatSearchWindowOf();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->state, FatScanStateOf(device.get()));
  EXPECT_TRUE(w->startPending || w->running);
  device->fatScanState.reset();
  EXPECT_EQ(w->state, nullptr);
  EXPECT_EQ(w->list->state, nullptr);
  EXPECT_FALSE(w->running || w->startPending);
  EXPECT_EQ(w->list->count, 0);

  ASSERT_TRUE(FatSearchRun(nullptr, *device, 0, 63));
  ASSERT_NE(FatScanStateOf(device.get()), nullptr);
  EXPECT_EQ(w->state, FatScanStateOf(device.get()));
  onWindow = [](FatSearchWindow& window) { RunSearch(window); };
  bool withParams = false;
  EXPECT_FALSE(FatSearchPickVolume(nullptr, *device, withParams));  // the empty start: no volume
  EXPECT_EQ(windowRuns, 1);
}

}  // namespace
}  // namespace zova

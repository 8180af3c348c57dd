// An HFS+ volume whose catalog lost its leaves, recovered in the program:
// xorriso makes the volume (a folder of 40 files and a text file), both
// volume headers are cut so that the catalog file ends after its index
// node, and the volume lies at an odd sector of an empty disk. After a Full
// Scan its result opens with no files of its own; All Found offers the
// scan's runs of catalog nodes and lists the volume's files from them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kVolumeSector = 4097;

// A sector number as the FS Fragments list shows it: "4 101".
std::u32string Grouped(int64_t n) {
  std::string digits = std::to_string(n);
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(size_t(i), " ");
  return std::u32string(digits.begin(), digits.end());
}

// The disk; empty when xorriso or python3 is missing.
fs::path MakeDisk(const test::TempFolder& folder) {
  if (test::RunTool("command -v python3 && command -v xorriso").find("xorriso") == std::string::npos) return {};
  const std::string dir = "'" + folder.path().string() + "'";
  test::RunTool("cd " + dir +
                " && mkdir -p tree/docs && for i in $(seq 1 40); do head -c $((3000 + i * 700)) /dev/urandom > "
                "tree/docs/f$i.bin; done && echo hello > tree/readme.txt && xorriso -as mkisofs -r -J -hfsplus "
                "-apm-block-size 512 -V HFSCAT -o iso tree > /dev/null 2>&1");
  // The Apple_HFS entry of the ISO's partition map is the volume; the
  // catalog fork of both headers is cut to its header and index nodes.
  const std::string cut = R"PY(
import struct, sys
iso = open('iso', 'rb').read()
volume = None
for i in range(1, 64):
    e = iso[i * 512:(i + 1) * 512]
    if e[:2] != b'PM':
        break
    if e[48:80].split(b'\0')[0] == b'Apple_HFS':
        start, count = struct.unpack('>II', e[8:16])
        volume = bytearray(iso[start * 512:(start + count) * 512])
if volume is None:
    sys.exit('no Apple_HFS entry')
block = struct.unpack_from('>I', volume, 1024 + 40)[0]
fork = 1024 + 0x110
first = struct.unpack_from('>I', volume, fork + 16)[0]
node = struct.unpack_from('>H', volume, first * block + 32)[0]
leaves = struct.unpack_from('>I', volume, first * block + 14 + 10)[0]
if leaves < 2 or node % block:
    sys.exit('the catalog has no index node before its leaves')
blocks = leaves * node // block
for h in (1024, len(volume) - 1024):
    struct.pack_into('>QII', volume, h + 0x110, blocks * block, 0, blocks)
    struct.pack_into('>II', volume, h + 0x110 + 16, first, blocks)
open('volume', 'wb').write(volume)
open('catalog.txt', 'w').write(str(first * block // 512))
)PY";
  folder.Write("cut.py", cut);
  test::RunTool("cd " + dir + " && python3 cut.py && truncate -s 24M disk.img && dd if=volume of=disk.img bs=512 seek=" +
                std::to_string(kVolumeSector) + " conv=notrunc status=none");
  return fs::exists(folder / "volume") ? folder / "disk.img" : fs::path();
}

// From the result's volume, which lists no files, to the assembly
// question of its All Found, which offers the found runs, not a scan again.
void AskAllFoundOfResult(TmuxSession& s) {
  ASSERT_TRUE(s.waitFor("HFS - Main Results (1)")) << ScreenText(s);
  ASSERT_TRUE(AskAllFoundOfEmptyResult(s, U"HFS - Main Results")) << ScreenText(s);
}

void AskAllFound(TmuxSession& s) {
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s)) << ScreenText(s);
  ASSERT_TRUE(RunScanWithoutLog(s)) << ScreenText(s);
  AskAllFoundOfResult(s);
}

// The default answer: the volume's folder from the catalog's run, and
// every file of the folder docs.
void ExpectFilesListed(TmuxSession& s) {
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("~=> [All Found")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("HFSCAT [0]")) << ScreenText(s);
  // The volume's root folder, found in run 0, the last row of the list.
  ASSERT_TRUE(PressUntilShows(s, {"End", "Enter"}, "readme.txt")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"docs")) << ScreenText(s);
  std::this_thread::sleep_for(kPastDoubleClick);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("f1.bin [0]")) << ScreenText(s);
  s.sendKeys({"End"});
  ASSERT_TRUE(s.waitFor("f40.bin [0]")) << ScreenText(s);
}

// Waits for the question and clicks the button.
bool Answer(TmuxSession& s, const std::string& question, const std::u32string& button) {
  return s.waitFor(question, 120s) && ClickOn(s, button);
}

class HfsAllFound : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = MakeDisk(folder_);
    if (disk_.empty()) GTEST_SKIP() << "python3 and xorriso are needed";
    folder_.Write("zova.ini", "");
  }
  std::vector<std::string> Command() const {
    return ZovaCommand(folder_.path().string(), "--disk '" + disk_.string() + "'");
  }

  test::TempFolder folder_{"zova-e2e-hfs"};
  fs::path disk_;
};

TEST_F(HfsAllFound, AVolumeWithoutItsCatalogLeavesListsItsFiles) {
  TmuxSession s(Command(), 100, 32);
  AskAllFound(s);
  if (HasFatalFailure()) return;
  ExpectFilesListed(s);
  QuitAnsweringNo(s);
}

// The scan saved to its log, and the log loaded in a new run: its runs
// are offered and read as the scan's own were.
TEST_F(HfsAllFound, TheRunsOfALoadedLogListTheFiles) {
  {
    TmuxSession s(Command(), 100, 32);
    ASSERT_TRUE(OpenBiosDisks(s));
    ASSERT_TRUE(OpenWholeDiskScan(s)) << ScreenText(s);
    s.sendKeys({"Enter"});  // Scan
    ASSERT_TRUE(s.waitFor("[ Start ]") && ClickOn(s, U"[ Start ]")) << ScreenText(s);
    ASSERT_TRUE(Answer(s, "Do you wish to save scan log?", U"Yes ")) << ScreenText(s);
    ASSERT_TRUE(s.waitFor("Save Scan Log")) << ScreenText(s);
    s.sendKeys({"Enter"});  // fullscan.log
    for (int i = 0; i < 50 && !fs::exists(folder_ / "fullscan.log"); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(folder_ / "fullscan.log"));
    QuitAnsweringNo(s);
    ASSERT_TRUE(s.exited());
  }
  folder_.Write("zova.ini", "");  // asks for the language again
  TmuxSession s(Command(), 100, 32);
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s)) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"Load...    ")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("Load Scan Log")) << ScreenText(s);
  s.sendKeys({"fullscan.log"}, true);
  s.sendKeys({"Enter"});
  AskAllFoundOfResult(s);
  if (HasFatalFailure()) return;
  ExpectFilesListed(s);
  QuitAnsweringNo(s);
}

// Custom mode: the question's "Volume FS Fragments..." lists the runs; the
// catalog's run unmarked, the assembly reads no leaf and lists no file.
TEST_F(HfsAllFound, TheRunsChosenInCustomModeAreTheOnesRead) {
  TmuxSession s(Command(), 100, 32);
  AskAllFound(s);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ClickOn(s, U"Additional")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("Volume FS Fragments...")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"Volume FS Fragments...")) << ScreenText(s);
  // Both runs, marked: the catalog's from its header node (4 KiB nodes)
  // and the extents file's.
  ASSERT_TRUE(s.waitFor("2 (2)")) << ScreenText(s);
  const std::string within = test::RunTool("cat '" + (folder_ / "catalog.txt").string() + "'");
  ASSERT_FALSE(within.empty());
  const std::u32string catalog = Grouped(kVolumeSector + std::stoll(within)) + U" 4096";
  size_t x = 0, y = 0;
  ASSERT_TRUE(FindCell(s, catalog, x, y)) << ScreenText(s);
  const size_t frame = Row(s, y).find(U'│');
  ASSERT_NE(frame, std::u32string::npos);
  EXPECT_EQ(Row(s, y)[frame + 1], U'+') << ScreenText(s);
  s.sendKeys({Click(frame + 1, y)}, true);
  ASSERT_TRUE(s.waitFor("1 (2)")) << ScreenText(s);
  ASSERT_TRUE(ClickOn(s, U"Close")) << ScreenText(s);
  // Back in the question, now in Custom mode.
  ASSERT_TRUE(s.waitFor("(Show Virtual Directory Tree)")) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(ClickOn(s, U" OK ")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("~=> [All Found")) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("$MetaData ($FSFragmen")) << ScreenText(s);
  std::this_thread::sleep_for(1000ms);
  EXPECT_FALSE(Shows(s, "HFSCAT")) << "the catalog's run was left out\n" << ScreenText(s);
  // $FSFragments lists both runs.
  ASSERT_TRUE(ClickOn(s, U"$MetaData ($FSFragmen")) << ScreenText(s);
  std::this_thread::sleep_for(kPastDoubleClick);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("$FSFragments")) << ScreenText(s);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(ClickOn(s, U"$FSFragments")) << ScreenText(s);
  std::this_thread::sleep_for(kPastDoubleClick);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor(".  1")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, ".  0")) << ScreenText(s);
  QuitAnsweringNo(s);
}

}  // namespace
}  // namespace zova::e2e

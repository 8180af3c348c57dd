#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

// An exFAT volume at the start of a large, mostly empty disk: long enough
// to stop a scan half-way.
constexpr uintmax_t kDiskBytes = uintmax_t(8) << 30;

class FullScanSession : public ::testing::Test {
 protected:
  FullScanSession() {
    const fs::path volume = folder_.Unpack("local/exfat.img.xz", "exfat.img");
    disk_ = folder_ / "disk.img";
    {
      std::ifstream in(volume, std::ios::binary);
      std::ofstream out(disk_, std::ios::binary);
      out << in.rdbuf();
    }
    fs::resize_file(disk_, kDiskBytes);
    std::ofstream(folder_.path() / "zova.ini");
  }
  std::vector<std::string> Command() const {
    return ZovaCommand(folder_.path().string(), "--disk '" + disk_.string() + "'");
  }
  // The partitions panel of the disk, then its Full Scan button.
  static bool OpenFullScan(TmuxSession& s, bool first) {
    if (first) {
      if (!OpenBiosDisks(s)) return false;
    } else {
      // The language chosen in the first run is kept.
      if (!s.waitFor("Disk  Tools  Windows  Editor  Help")) return false;
      s.sendKeys({"C-d"});
      if (!s.waitFor("Select Disk / Task")) return false;
      s.sendKeys({"Enter"});
      if (!s.waitFor("Drive 0x80")) return false;
    }
    return OpenWholeDiskScan(s);
  }
  static bool Answer(TmuxSession& s, const std::string& question, const std::u32string& button,
                     std::chrono::milliseconds wait = 20s) {
    return s.waitFor(question, wait) && ClickOn(s, button);
  }

  test::TempFolder folder_{"zova-e2e"};
  fs::path disk_;
};

// Started, stopped half-way, saved, quit; in a new run loaded and continued
// to its end: the volume is found as in one run.
TEST_F(FullScanSession, StoppedSavedLoadedAndContinuedToTheEnd) {
  {
    TmuxSession s(Command());
    ASSERT_TRUE(OpenFullScan(s, true));
    s.sendKeys({"Enter"});  // Scan
    ASSERT_TRUE(s.waitFor("[ Start ]"));
    ASSERT_TRUE(ClickOn(s, U"[ Start ]"));
    ASSERT_TRUE(s.waitFor("[ Stop  ]"));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(ClickOn(s, U"[ Stop  ]"));
    ASSERT_TRUE(s.waitFor("[Continue ]")) << "the scan ended before it was stopped";
    ASSERT_TRUE(ClickOn(s, U"[ Save...]"));
    ASSERT_TRUE(s.waitFor("Save Scan Log"));
    s.sendKeys({"Enter"});  // fullscan.log
    ASSERT_TRUE(Answer(s, "Continue updating the log file automatically?", U"No "));
    for (int i = 0; i < 50 && !fs::exists(folder_ / "fullscan.log"); ++i) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(fs::exists(folder_ / "fullscan.log"));
    QuitAnsweringNo(s);
    ASSERT_TRUE(s.exited());
  }
  const std::string saved = [this] {
    std::ifstream in(folder_ / "fullscan.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_NE(saved.find("[devscan]"), std::string::npos);
  TmuxSession s(Command());
  ASSERT_TRUE(OpenFullScan(s, false));
  ASSERT_TRUE(ClickOn(s, U"Load...    "));
  ASSERT_TRUE(s.waitFor("Load Scan Log"));
  s.sendKeys({"fullscan.log"}, true);
  s.sendKeys({"Enter"});
  ASSERT_TRUE(s.waitFor("[Continue ]"));
  ASSERT_TRUE(ClickOn(s, U"[Continue ]"));
  // The rest of the disk is read first (slowly in a sanitized build).
  ASSERT_TRUE(Answer(s, "Do you wish to save scan log?", U"No ", 300s));
  EXPECT_TRUE(s.waitFor("[ Start ]"));
  EXPECT_FALSE(Shows(s, "[Continue ]"));  // complete
  EXPECT_TRUE(Shows(s, "ExFAT - Main Results (1)"));
  EXPECT_TRUE(Shows(s, "8.39 MB"));
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

// An empty disk whose scan is loaded back into the window it ran in.
class ReloadedScanSession : public ::testing::Test {
 protected:
  void MakeDisk(uintmax_t bytes) {
    std::ofstream(disk_, std::ios::binary).close();
    fs::resize_file(disk_, bytes);
    std::ofstream(folder_.path() / "zova.ini");
  }
  std::vector<std::string> Command() const {
    return ZovaCommand(folder_.path().string(), "--disk '" + disk_.string() + "'");
  }
  std::string LogText() const {
    std::ifstream in(folder_ / "fullscan.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Answers what a save or a load asks until the window shows again: Yes
  // to saving, replacing and overwriting, No to updating automatically,
  // Enter on the file dialogs' names (fullscan.log).
  static bool Settle(TmuxSession& s) {
    for (int quiet = 0, i = 0; i < 300 && quiet < 5 && !s.exited(); ++i) {
      std::this_thread::sleep_for(100ms);
      if (Shows(s, "Continue updating the log file automatically?")) {
        ClickOn(s, U"No ");
      } else if (Shows(s, "Do you wish to save scan log?") || Shows(s, "Do you wish to replace it?") ||
                 Shows(s, "Do you wish to overwrite it?")) {
        ClickOn(s, U"Yes ");
      } else if (Shows(s, "Save Scan Log") || Shows(s, "Load Scan Log")) {
        s.sendKeys({"Enter"});
      } else {
        quiet = Shows(s, "[ Save...]") ? quiet + 1 : 0;
        continue;
      }
      quiet = 0;
    }
    return !s.exited() && Shows(s, "[ Save...]");
  }
  // The scan window of the whole disk, its scan started.
  static bool StartWholeDiskScan(TmuxSession& s) {
    if (!OpenBiosDisks(s) || !OpenWholeDiskScan(s)) return false;
    s.sendKeys({"Enter"});  // Scan
    return s.waitFor("[ Start ]") && ClickOn(s, U"[ Start ]");
  }
  static bool Save(TmuxSession& s) {
    return ClickOn(s, U"[ Save...]") && s.waitFor("Save Scan Log") && Settle(s);
  }
  static bool Load(TmuxSession& s) {
    if (!ClickOn(s, U"[ Load...]") || !s.waitFor("Load Scan Log")) return false;
    // The name of the last log stands in the field.
    return s.waitFor("fullscan.log") && Settle(s);
  }

  test::TempFolder folder_{"zova-e2e"};
  fs::path disk_ = folder_ / "disk.img";
};

// Saved, loaded back in the same window and saved over: the scanners of
// the scan that was replaced share nothing with those of the loaded one.
TEST_F(ReloadedScanSession, ALogLoadedIntoItsOwnWindowSavesAgain) {
  MakeDisk(uintmax_t(40) << 20);
  TmuxSession s(Command());
  ASSERT_TRUE(StartWholeDiskScan(s));
  ASSERT_TRUE(s.waitFor("Do you wish to save scan log?", 120s));
  ASSERT_TRUE(Settle(s)) << ScreenText(s);
  const std::string saved = LogText();
  ASSERT_NE(saved.find("[fatscan]"), std::string::npos) << saved.substr(0, 400);
  ASSERT_TRUE(Load(s)) << ScreenText(s);
  ASSERT_TRUE(Save(s)) << ScreenText(s);
  EXPECT_NE(LogText().find("[fatscan]"), std::string::npos);
  ASSERT_TRUE(Load(s)) << ScreenText(s);
  ASSERT_TRUE(Save(s)) << ScreenText(s);
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

// Stopped, saved, loaded in the same window, continued to its end and
// saved: the continued scan is the one saved.
TEST_F(ReloadedScanSession, AStoppedScanLoadedIntoItsOwnWindowContinuesAndSaves) {
  // Long enough to stop half-way, short enough to read to the end in a
  // sanitized build beside other tests.
  MakeDisk(uintmax_t(4) << 30);
  TmuxSession s(Command());
  ASSERT_TRUE(StartWholeDiskScan(s));
  ASSERT_TRUE(s.waitFor("[ Stop  ]"));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(ClickOn(s, U"[ Stop  ]"));
  ASSERT_TRUE(s.waitFor("[Continue ]")) << "the scan ended before it was stopped";
  ASSERT_TRUE(Save(s)) << ScreenText(s);
  const std::string stopped = LogText();
  ASSERT_TRUE(Load(s)) << ScreenText(s);
  ASSERT_TRUE(s.waitFor("[Continue ]"));
  ASSERT_TRUE(ClickOn(s, U"[Continue ]"));
  // The rest of the disk is read first (slowly in a sanitized build).
  ASSERT_TRUE(s.waitFor("Do you wish to save scan log?", 300s)) << ScreenText(s);
  ASSERT_TRUE(Settle(s)) << ScreenText(s);
  EXPECT_TRUE(s.waitFor("[ Start ]"));
  EXPECT_FALSE(Shows(s, "[Continue ]"));  // complete
  const std::string done = LogText();
  EXPECT_NE(done, stopped);
  EXPECT_NE(done.find("[fatscan]"), std::string::npos);
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

// A No to the save question at the scan's end stands: opening a result
// afterwards asks nothing more and shows the volume.
TEST(FullScanAnswered, NoAtTheEndIsNotAskedAgainWhenAResultOpens) {
  test::TempFolder folder("zova-e2e");
  const fs::path disk = folder.Unpack("local/exfat.img.xz", "exfat.img");
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s));
  ASSERT_TRUE(RunScanWithoutLog(s));
  ASSERT_TRUE(s.waitFor("ExFAT - Main Results (1)"));
  ASSERT_TRUE(OpenResultBelow(s, U"ExFAT - Main Results (1)"));
  bool asked = false;
  for (int i = 0; i < 100 && !Shows(s, "docs"); ++i) {
    asked = asked || Shows(s, "Do you wish to save scan log?");
    if (asked) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(asked) << "the question was answered No at the end of the scan";
  EXPECT_TRUE(s.waitFor("docs")) << "the volume opens from its result";
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

// A FAT16 partition made by sfdisk and mkfs.fat that holds one empty folder:
// its result opens, and the program says that the volume lists no files
// rather than leaving an empty tree without a word.
TEST(FullScanOpened, AVolumeWithoutFilesSaysSo) {
  test::TempFolder folder("zova-e2e");
  if (test::RunTool("command -v sfdisk && command -v mkfs.fat && command -v mmd").find("mmd") == std::string::npos)
    GTEST_SKIP() << "sfdisk, dosfstools and mtools are needed";
  constexpr int kStart = 2048, kSectors = 65536;
  const fs::path disk = folder / "disk.img";
  const std::string d = "'" + disk.string() + "'";
  test::RunTool("truncate -s 40M " + d + " && printf 'start=" + std::to_string(kStart) + ", size=" +
                std::to_string(kSectors) + ", type=6\\n' | sfdisk -q " + d + " && mkfs.fat -F 16 --offset=" +
                std::to_string(kStart) + " " + d + " " + std::to_string(kSectors / 2) + " && mmd -i " + d + "@@" +
                std::to_string(int64_t(kStart) * 512) + " ::EMPTY");
  ASSERT_NE(test::RunTool("mdir -i " + d + "@@" + std::to_string(int64_t(kStart) * 512) + " ::").find("EMPTY"),
            std::string::npos)
      << "mtools could not make the volume";
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk " + d));
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s));
  ASSERT_TRUE(RunScanWithoutLog(s));
  ASSERT_TRUE(s.waitFor("Main Results (1)"));
  ASSERT_TRUE(OpenResultBelow(s, U"Main Results (1)"));
  EXPECT_TRUE(s.waitFor("The volume lists no files.", 30s));
  s.sendKeys({"Enter"});
  for (int i = 0; i < 50 && Shows(s, "The volume lists no files."); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(Shows(s, "The volume lists no files."));
  EXPECT_TRUE(s.waitFor("EMPTY")) << "the volume stays open with its folder";
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

// An exFAT made by mkfs.exfat and exfat-fuse with its files in the root
// only, whose boot regions are lost, on a disk without a table: the Full
// Scan shows it as the one main result, and it opens with its files.
TEST(FullScanOpened, AnExfatWithoutBootRegionsOrFoldersOpensWithItsFiles) {
  test::TempFolder folder("zova-e2e");
  const std::string tools = test::RunTool(
      "PATH=$PATH:/usr/sbin:/sbin; command -v mkfs.exfat && command -v mount.exfat-fuse && command -v losetup");
  if (tools.find("losetup") == std::string::npos) GTEST_SKIP() << "exfatprogs, exfat-fuse and losetup are needed";
  const std::string made = test::RunTool(
      "PATH=$PATH:/usr/sbin:/sbin; cd '" + folder.path().string() +
      "' && truncate -s 32M v.img && mkfs.exfat -L ROOTONLY v.img > /dev/null && mkdir mnt && "
      "loop=$(losetup -f --show v.img) && { mount.exfat-fuse $loop mnt && printf 'kept' > mnt/ROOTFILE.TXT && "
      "head -c 70000 /dev/urandom > mnt/second.bin && umount mnt; rc=$?; losetup -d $loop; [ $rc -eq 0 ]; } && "
      "truncate -s 40M disk.img && dd if=v.img of=disk.img bs=512 seek=2048 conv=notrunc status=none && "
      "dd if=/dev/zero of=disk.img bs=512 seek=2048 count=24 conv=notrunc status=none && echo made");
  ASSERT_NE(made.find("made"), std::string::npos) << made;
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + (folder / "disk.img").string() + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  ASSERT_TRUE(OpenWholeDiskScan(s));
  ASSERT_TRUE(RunScanWithoutLog(s));
  ASSERT_TRUE(s.waitFor("ExFAT - Main Results (1)"));
  ASSERT_TRUE(OpenResultBelow(s, U"ExFAT - Main Results (1)"));
  EXPECT_TRUE(s.waitFor("ROOTFILE.TXT", 30s));
  EXPECT_TRUE(Shows(s, "second.bin"));
  QuitAnsweringNo(s);
  EXPECT_TRUE(s.exited());
}

}  // namespace
}  // namespace zova::e2e

// A scan that saves its log at every block and is killed (SIGKILL) at any
// moment leaves a log that is whole, the last one put in place, and loads:
// the disk work of the automatic save runs beside the scan, but the new log
// only ever takes the old one's place in one rename, once on the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/file_systems.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module_makers.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kImageBytes = int64_t(96) << 20;

std::string Text(const fs::path& path) {
  const std::vector<uint8_t> b = test::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// The log's lines with their values left out: the section headers and the
// keys in order.
std::vector<std::string> Keys(const std::string& text) {
  std::vector<std::string> keys;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    keys.push_back(line.substr(0, line.find('=')));
    at = end + 2;
  }
  return keys;
}

// A log is whole when it loads, ends with its last line, and has every key
// that the scan it loads into saves again (values may differ: a loaded
// scan is marked as loaded). A log cut anywhere fails one of these. Empty,
// or what is wrong.
std::string WholeLogProblem(const fs::path& image, const test::TempFolder& folder, const std::string& name) {
  test::ScanDisk disk(image, folder);
  if (!disk.device()) return "no disk";
  const std::u16string log = u"T:\\" + std::u16string(name.begin(), name.end());
  if (!ScanLogLoadFile(nullptr, *disk.device(), nullptr, log.c_str())) return "does not load";
  DeviceScanState* s = DeviceScanStateOf(*disk.device());
  const int h = DosCreateWide(u"T:\\again.log", 0);
  if (!s || h == kDosNoHandle) return "cannot save it again";
  const bool saved = WriteDevScanSection(*s, u"T:\\again.log", uint16_t(h), false);
  if (!DosCloseHandle(uint16_t(h)) || !saved) return "cannot save it again";
  const std::string text = Text(folder / name);
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return "ends mid-line";
  if (Keys(text) != Keys(Text(folder / "again.log"))) return "keys missing";
  return {};
}

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until a new log takes the name (a save renames a new file over
// it); false when the child ended first, which is then reaped.
bool AwaitNewLog(pid_t pid, const fs::path& log, ino_t before) {
  for (;;) {
    const ino_t now = InodeOf(log);
    if (now != 0 && now != before) return true;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// fsdump scanning the image with its log saved as often as it can be; the
// child's output goes nowhere.
pid_t StartScan(const fs::path& image, const fs::path& log) {
  const std::string fsdump = std::string(ZOVA_BINARY_DIR) + "/fsdump";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  execl(fsdump.c_str(), "fsdump", image.c_str(), "scan", "--autosave", log.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

TEST(FsDumpAutosaveKill, AKilledScanLeavesAWholeLogThatLoads) {
  ASSERT_TRUE(fs::exists(std::string(ZOVA_BINARY_DIR) + "/fsdump"));
  test::TempFolder folder;
  {
    std::mt19937_64 random(48);
    std::vector<uint64_t> bytes(size_t(kImageBytes / 8));
    for (uint64_t& b : bytes) b = random();
    folder.WriteBytes("disk.img", std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                        reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size())));
  }
  const fs::path image = folder / "disk.img";
  const fs::path log = folder / "kill.log";
  const ScanModuleMakers saved = ScanModuleMakersInstalled();
  ScanModuleMakersInstall(ScanModuleMakerTable());
  std::mt19937 random(11);
  int killed = 0;
  for (int round = 0; round < 8; ++round) {
    const ino_t before = InodeOf(log);
    const pid_t pid = StartScan(image, log);
    ASSERT_GT(pid, 0);
    // Once this run has put a log in place, at a random moment of the
    // saves that follow.
    if (AwaitNewLog(pid, log, before)) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
      kill(pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      killed += WIFSIGNALED(status) ? 1 : 0;
    }
    EXPECT_EQ(WholeLogProblem(image, folder, "kill.log"), "") << "round " << round;
  }
  // And a scan that runs to its end leaves the log of the whole range.
  const pid_t pid = StartScan(image, log);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(WholeLogProblem(image, folder, "kill.log"), "");
  {
    test::ScanDisk disk(image, folder);
    ASSERT_TRUE(ScanLogLoadFile(nullptr, *disk.device(), nullptr, u"T:\\kill.log"));
    const DeviceScanState* s = DeviceScanStateOf(*disk.device());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(ScanStateRangeDone(*s));
  }
  // The check itself tells a cut log.
  const std::string whole = Text(log);
  for (const size_t cut : {whole.size() / 3, whole.size() - 40, whole.size() - 1}) {
    folder.WriteBytes("cut.log", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(cut)));
    EXPECT_NE(WholeLogProblem(image, folder, "cut.log"), "") << cut;
  }
  ScanModuleMakersInstall(saved);
  EXPECT_GT(killed, 0) << "every scan ended before it was killed";
}

}  // namespace
}  // namespace zova

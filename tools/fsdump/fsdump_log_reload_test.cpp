// A finished scan saved, loaded back (as the user loads a log, with the
// calculations it runs) and saved again: the loaded scan shows its rows as
// the scan did, every column, and writes the volumes it found as the scan
// wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "app/language.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/utf.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_entry.h"
#include "scan/scan_log_load.h"
#include "scan/scan_module_makers.h"
#include "scan/ui/scan_results_list.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The "volumes=" lines of a log with their continuation lines.
std::vector<std::string> VolumeLines(const std::string& log) {
  std::vector<std::string> out;
  bool going = false;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    if (going || line.rfind("volumes=", 0) == 0) out.push_back(line);
    going = (going || line.rfind("volumes=", 0) == 0) && !line.empty() && line.back() == '\\';
    at = end + 2;
  }
  return out;
}

// Each result row as `scan` prints it, then every column of the results
// list as the row shows it.
std::vector<std::string> ResultRows(DeviceScanState& s) {
  std::vector<std::string> rows;
  for (const ScanResultItem* item : FsDumpResultRows(s)) {
    std::string row = FsDumpResultLine(*item, s.sectorBytes);
    for (int32_t column = 0; column < kScanLogicalColumns; ++column) {
      char16_t text[256] = {};
      const int32_t n = item->owner->FormatColumn(*item, column, text, 256);
      std::string cell(size_t(std::max(n, 0)) * 3 + 1, '\0');
      cell.resize(size_t(std::max(WideToUtf8(text, cell.data(), std::max(n, 0), int(cell.size()) - 1), 0)));
      row += " | " + cell;
    }
    rows.push_back(row);
  }
  return rows;
}

bool Save(DeviceScanState& s, const char16_t* path) {
  const int h = DosCreateWide(path, 0);
  if (h == kDosNoHandle) return false;
  const bool saved = WriteDevScanSection(s, path, uint16_t(h), false);
  return DosCloseHandle(uint16_t(h)) && saved;
}

class FsDumpLogReloadTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    LoadBuiltinLanguage();
    SetMessageTextCallback(LookupMsgText);
    saved_ = ScanModuleMakersInstalled();
    ScanModuleMakersInstall(ScanModuleMakerTable());
    InstallFileSystems();
  }
  void TearDown() override {
    ScanModuleMakersInstall(saved_);
    std::fclose(err_);
  }
  ScanModuleMakers saved_ = {};
  test::TempFolder folder_;
  std::FILE* err_ = std::tmpfile();
};

TEST_P(FsDumpLogReloadTest, ALoadedLogShowsAndSavesWhatTheScanFound) {
  const std::string fixture = GetParam();
  const fs::path image = folder_.Unpack(fixture, "disk.img");
  test::ScanDisk disk(image, folder_);
  ASSERT_NE(disk.device(), nullptr);
  FsDumpOptions o;
  o.command = FsDumpCommand::Scan;
  DeviceScanState* s = FsDumpRunScan(o, *disk.device(), err_);
  ASSERT_NE(s, nullptr);
  const std::vector<std::string> scanned = ResultRows(*s);
  EXPECT_FALSE(scanned.empty()) << "the scan found nothing";
  ASSERT_TRUE(Save(*s, u"T:\\scan.log"));
  DevScanReleaseResults(*disk.device());

  ASSERT_TRUE(ScanLogLoadFile(nullptr, *disk.device(), nullptr, u"T:\\scan.log"));
  DeviceScanState* loaded = DeviceScanStateOf(*disk.device());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(ResultRows(*loaded), scanned);
  ASSERT_TRUE(Save(*loaded, u"T:\\again.log"));
  DevScanReleaseResults(*disk.device());
  EXPECT_EQ(VolumeLines(Text(folder_ / "again.log")), VolumeLines(Text(folder_ / "scan.log")));
}

// A volume of each file system, alone and in partition tables.
INSTANTIATE_TEST_SUITE_P(Fixtures, FsDumpLogReloadTest,
                         ::testing::Values("local/ntfs.img.xz", "external/dftt/7-ntfs-undel.dd.xz",
                                           "local/fat12.img.xz", "local/fat16.img.xz", "local/fat32.img.xz",
                                           "local/exfat.img.xz", "local/ext2.img.xz", "local/ext3.img.xz",
                                           "local/ext4.img.xz", "local/hfsplus.img.xz", "local/apfs-empty.img.xz", "local/btrfs.img.xz",
                                           "local/mbr-disk.img.xz",
                                           "local/gpt-disk.img.xz"));

}  // namespace
}  // namespace zova

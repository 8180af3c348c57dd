// Recovery from real FAT and exFAT images through the program's own FAT
// volume, the Recover command's dialogs scripted (app/recovery_shell_test_support.h).
// What comes out is checked against The Sleuth Kit's md5 lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/recovery_shell_test_support.h"
#include "app/settings_test_support.h"
#include "app/shell_test_support.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "app/volume_services.h"
#include "base/digest.h"
#include "base/endian.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/io_hooks.h"
#include "device/layer.h"
#include "device/test_open_device.h"
#include "device/ui/device_ui.h"
#include "device/ui/error_dialog.h"
#include "fs/fat/fat_entry_builders.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "host/test_temp_folder.h"
#include "recovery/recovery_destination.h"
#include "recovery/recovery_event_policy.h"
#include "recovery/recovery_front.h"
#include "recovery/recovery_front_test_support.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_report.h"
#include "ui/dialog_test_support.h"
#include "ui/op_stack.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/item_filter.h"
#include "volume/panel_commands.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

namespace fs = std::filesystem;

using RecoveryFatTest = test::RecoveryShellTest;
using test::Md5Of;
using test::OutputTree;
using test::MatchingOutput;

constexpr int32_t kReadRetry = 0, kReadIgnore = 1, kReadMoveAllToBad = 4, kReadSkip = 5;  // read-error lines
constexpr int32_t kLineAutoRenameAll = 5;  // the file-exists box's "rename all" line
constexpr int32_t kLineMergeAll = 3;       // the directory-exists box's "merge all" line
constexpr int64_t kFat16Stamp = 1710506096;  // 2024-03-15 12:34:56, as the fixtures were made (TZ=UTC)
constexpr char kBigFile[] = "$Root/photos/random-big.bin";

void AllCategories(RecoveryRun& run) { run.options->selection |= kRecoveryBaseCategories; }

int64_t ModifiedTime(const fs::path& file) {
  struct stat st {};
  return stat(file.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

TEST_F(RecoveryFatTest, Fat16FilesComeOutWithTheirListedDigestsTimesAndNames) {
  FsVolume* volume = Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  // gap.tmp's clusters were taken by fragmented.bin: the reader refuses
  // them, and the user skips the file.
  asker.Answer(kMsgErrorReading, {kReadSkip});
  RecoverRoot(*volume, AllCategories);
  EXPECT_EQ(asker.Count(kMsgErrorReading), 1);
  ExpectListedFiles("local/fat16.md5.txt", {"deleted/deleted-file.txt", "deleted/Deleted long name document.txt",
                                            "deleted/old folder/_nner.txt"},
                    {"Ünïcödé файл 日本.txt"});
  EXPECT_FALSE(fs::exists(out_.path() / "$Root/frag/_ap.tmp")) << "skipped";
  // The code page holds the Latin letters; the others are substituted.
  EXPECT_EQ(Md5Of(out_.path() / "$Root/Ünïcödé ____ __.txt"), "fb81147abf67db39294d3484dd5c9fa9");
  for (const char* file : {"$Root/README.TXT", "$Root/docs/report-2024.md", kBigFile})
    EXPECT_EQ(ModifiedTime(out_.path() / file), kFat16Stamp) << file;
  ASSERT_EQ(front.summaries.size(), 1u);
}

TEST_F(RecoveryFatTest, ASecondRunIntoTheSameFolderOverwritesNothing) {
  FsVolume* volume = Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  RecoverRoot(*volume, nullptr);
  const auto first = OutputTree(out_.path());
  std::ofstream(out_.path() / "$Root/README.TXT", std::ios::trunc) << "the user's own";
  asker.Answer(kMsgDirectoryExists, {kLineMergeAll});
  asker.Answer(kMsgFileExists, {kLineAutoRenameAll});
  RecoverRoot(*volume, nullptr);
  EXPECT_EQ(asker.Count(kMsgFileExists), 1) << "asked once, then renamed";
  const auto second = OutputTree(out_.path());
  std::ifstream own(out_.path() / "$Root/README.TXT");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(own)), {}), "the user's own");
  EXPECT_EQ(second.at("$Root/README(1).TXT"), "bf11eb2b6c9f0b93d6fff19e45694e99");
  EXPECT_EQ(second.at("$Root/docs/nested/deeper/deep-file(1).bin"), first.at("$Root/docs/nested/deeper/deep-file.bin"));
  EXPECT_EQ(second.size(), 2 * first.size());
}

// Applies LRENAME.BAT as a shell would, refusing any line that is not a
// comment, a code-page switch, an attribute change or a plain rename
// (`ren PATH "NAME"` with nothing a shell would expand). False on such a
// line.
bool ApplyRenameBatch(const fs::path& root, std::string& refused) {
  std::ifstream in(root / "LRENAME.BAT", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.back() != '\r') return refused = line, false;
    line.pop_back();
    if (line.rfind("rem ", 0) == 0 || line == "chcp 65001" || line.rfind("attrib \"", 0) == 0) continue;
    const size_t quote = line.find(" \"");
    if (line.rfind("ren ", 0) != 0 || quote == std::string::npos || line.back() != '"') return refused = line, false;
    std::string from = line.substr(4, quote - 4), to = line.substr(quote + 2, line.size() - quote - 3);
    if (from.find_first_of("\"%&|<>^ ") != std::string::npos || to.find('"') != std::string::npos)
      return refused = line, false;
    for (size_t p; (p = to.find("%%")) != std::string::npos;) to.replace(p, 2, "%");
    if (to.find('%') != std::string::npos) return refused = line, false;
    std::replace(from.begin(), from.end(), '\\', '/');
    const fs::path source = root / from;
    fs::rename(source, source.parent_path() / to);
  }
  return true;
}

TEST_F(RecoveryFatTest, SubstitutedNamesComeBackThroughTheRenameBatchFile) {
  FsVolume* volume = Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  RecoverRoot(*volume, [](RecoveryRun& run) { run.options->substituteNames = run.options->utf8Names = 1; });
  std::ifstream in(out_.path() / "LRENAME.BAT", std::ios::binary);
  const std::string bat((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bat.rfind("rem usecodepage=utf8\r\nchcp 65001\r\n", 0), 0u) << bat;
  EXPECT_NE(bat.find("\r\nrem namecounter="), std::string::npos) << "the trailer";
  const size_t unicode = bat.find("\"Ünïcödé файл 日本.txt\"");
  ASSERT_NE(unicode, std::string::npos) << bat;
  EXPECT_LT(unicode, bat.find("\"$Root\"")) << "contents before their folder";
  EXPECT_EQ(bat.find("\"deleted\""), std::string::npos) << "a folder with nothing chosen is not made";
  std::string refused;
  ASSERT_TRUE(ApplyRenameBatch(out_.path(), refused)) << refused;
  ExpectListedFiles("local/fat16.md5.txt", {}, {});
}

TEST(RecoveryExfatTest, ExfatFilesComeOutWithTheirListedDigests) {
  struct Run final : RecoveryFatTest {
    Run() : RecoveryFatTest("local/exfat.img.xz") {}
    void TestBody() override {}
  } r;
  FsVolume* volume = r.Open(kFsExfat);
  ASSERT_NE(volume, nullptr);
  r.RecoverRoot(*volume, nullptr);
  r.ExpectListedFiles("local/exfat.md5.txt", {}, {"Ünïcödé файл 日本.txt"});
  EXPECT_EQ(Md5Of(r.Output() / "$Root/Ünïcödé ____ __.txt"), "fb81147abf67db39294d3484dd5c9fa9");
}

// The Digital Forensics Tool Testing image of deleted FAT files: the
// published digests of the files whose clusters are intact.
TEST(RecoveryDfttTest, DeletedFilesMatchThePublishedDigests) {
  struct Run final : RecoveryFatTest {
    Run() : RecoveryFatTest("external/dftt/6-fat-undel.dd.xz") {}
    void TestBody() override {}
  } r;
  FsVolume* volume = r.Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  r.asker.Answer(kMsgErrorReading, {kReadSkip, kReadSkip, kReadSkip, kReadSkip});
  r.RecoverRoot(*volume, AllCategories);
  const auto tree = OutputTree(r.Output());
  const std::pair<const char*, const char*> published[] = {
      {"$Root/_ing.dat", "59b20779f69ff9f0ac5fcd2c38835a79"},
      {"$Root/_ult1.dat", "ffd27bd782bdce67750b6b9ee069d2ef"},
      {"$Root/_ir1/mult2.dat", "59cf0e9cd107bc1e75afb7374f6e05bb"},
  };
  for (const auto& [path, md5] : published) {
    const std::string* out = MatchingOutput(tree, path);
    ASSERT_NE(out, nullptr) << path;
    EXPECT_EQ(tree.at(*out), md5) << path;
  }
}

// A machine whose disk reads fat16.img through a fault map.
struct FaultRun final : RecoveryFatTest {
  explicit FaultRun(const std::string& faults) : RecoveryFatTest("local/fat16.img.xz", faults) {}
  void TestBody() override {}
};

// The first sector and the count of the big file, from the sector list of
// a run without faults; and its clean contents.
struct BigFile {
  int64_t first = -1;
  std::string data;
};
BigFile CleanBigFile() {
  BigFile big;
  FaultRun r("");
  FsVolume* volume = r.Open(kFsFat);
  if (!volume) return big;
  r.front.listPath = u"D:\\sectors.txt";
  r.front.sectorList.paths = true;
  r.RecoverRoot(*volume, nullptr, kRecoverDialogSectorList);
  r.RecoverRoot(*volume, nullptr);
  std::ifstream list(r.Output() / "sectors.txt");
  std::string line;
  while (std::getline(list, line))
    if (line.find("random-big.bin") != std::string::npos && std::getline(list, line)) big.first = std::stoll(line);
  std::ifstream in(r.Output() / kBigFile, std::ios::binary);
  big.data.assign(std::istreambuf_iterator<char>(in), {});
  return big;
}

std::string FaultLine(int64_t first, int64_t count, const char* kind) {
  return std::to_string(first) + " " + std::to_string(count) + " " + kind + "\n";
}

TEST(RecoveryFaultsTest, ReadErrorsInsideAFileAsTheUserChooses) {
  const BigFile clean = CleanBigFile();
  ASSERT_GE(clean.first, 0) << "the sector list names the file's first run";
  ASSERT_EQ(clean.data.size(), 307200u);
  {
    // Ignore fills exactly the bad sectors; the report names the range.
    FaultRun r(FaultLine(clean.first + 10, 2, "unc"));
    FsVolume* volume = r.Open(kFsFat);
    ASSERT_NE(volume, nullptr);
    r.asker.Answer(kMsgErrorReading, {kReadIgnore});
    r.front.reportPaths.push_back(u"D:\\rreport.txt");
    r.front.errorPositions = true;
    r.RecoverRoot(*volume, [](RecoveryRun& run) { run.options->createReport = 1; });
    std::ifstream in(r.Output() / kBigFile, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(got.size(), clean.data.size());
    for (size_t s = 0; s < got.size() / 512; ++s) {
      const bool bad = s == 10 || s == 11;
      EXPECT_EQ(got.compare(s * 512, 512, clean.data, s * 512, 512) != 0, bad) << "sector " << s;
    }
    const std::string report = test::ReadUtf16Ascii(r.Output() / "rreport.txt");
    // The range reaches from the start of the read that failed to the end
    // of the bad sectors.
    const size_t at = report.find("I/O error @");
    ASSERT_NE(at, std::string::npos) << report;
    long long start = -1, bytes = -1;
    ASSERT_EQ(std::sscanf(report.c_str() + at, "I/O error @%lld, bytes: %lld", &start, &bytes), 2);
    EXPECT_EQ(start, 10 * 512) << "the bad range, not the clean sectors read before it";
    EXPECT_EQ(bytes, 2 * 512);
    EXPECT_EQ(r.asker.Count(kMsgErrorReading), 1);
  }
  {
    FaultRun r(FaultLine(clean.first + 10, 2, "unc"));
    FsVolume* volume = r.Open(kFsFat);
    ASSERT_NE(volume, nullptr);
    r.asker.Answer(kMsgErrorReading, {kReadMoveAllToBad});
    r.RecoverRoot(*volume, nullptr);
    const auto tree = OutputTree(r.Output());
    EXPECT_EQ(tree.count(kBigFile), 0u);
    size_t inBad = 0;
    for (const auto& [path, md5] : tree) inBad += path.find("$Bad") != std::string::npos;
    EXPECT_EQ(inBad, 1u) << "the file with errors, and only it";
  }
  {
    // Sectors that fail twice read after the device's retries or the user's.
    FaultRun r(FaultLine(clean.first + 10, 2, "flaky=2"));
    FsVolume* volume = r.Open(kFsFat);
    ASSERT_NE(volume, nullptr);
    r.asker.Answer(kMsgErrorReading, {kReadRetry, kReadRetry, kReadRetry});
    r.RecoverRoot(*volume, nullptr);
    EXPECT_EQ(Md5Of(r.Output() / kBigFile), "f8b5260288e3efecb215d58b90080a53");
  }
}

// The device's own error box, shown and answered as the user would: each
// box that comes up is noted with the sector its report names, and Enter
// presses its default answer, Ignore.
struct DeviceBoxes {
  static inline std::map<int64_t, int> asked;
  static inline int shown = 0;
  static void Show(DeviceObject& device) {
    IoErrorDialogShow(device);
    ++shown;
    const std::u16string report(device.reportText);
    const size_t at = report.find(u"LBA: ");
    int64_t lba = 0;
    for (size_t i = at == std::u16string::npos ? report.size() : at + 5; i < report.size(); ++i) {
      if (report[i] >= u'0' && report[i] <= u'9')
        lba = lba * 10 + (report[i] - u'0');
      else if (report[i] != u' ')
        break;
    }
    ++asked[lba];
  }
  static void Pump(DeviceObject& device, bool wait) {
    if (wait && EventQueueCount() == 0) PostKey(kKeyEnter, 0x0D);
    IoErrorDialogPump(device, wait);
  }
  static constexpr DevIoHooks kHooks = {IoErrorDialogAvailable, Show, IoErrorDialogRefresh, IoErrorDialogHide,
                                        IoErrorDialogFree, IoErrorDialogRetryEnable, Pump};
};

// Bad sectors spread over the big file, recovered through the program's own
// dialogs with the device's error box up: each sector is asked about once,
// though the reads of the other files reach them too, and the answer holds
// for the rest of the recovery.
TEST(RecoveryFaultsTest, EachBadSectorIsAskedOnceInARecovery) {
  const BigFile clean = CleanBigFile();
  ASSERT_GE(clean.first, 0);
  const std::vector<std::pair<int64_t, int64_t>> runs = {{10, 2}, {40, 1}, {100, 3}, {128, 2}, {250, 1},
                                                         {333, 4}, {500, 1}};
  std::string faults;
  std::set<int64_t> bad;
  for (const auto& [at, count] : runs) {
    faults += FaultLine(clean.first + at, count, "unc");
    for (int64_t s = 0; s < count; ++s) bad.insert(clean.first + at + s);
  }
  ASSERT_EQ(bad.size(), 14u);
  FaultRun r(faults);
  FsVolume* volume = r.Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  InstallDeviceUi();
  SetDevIoHooks(&DeviceBoxes::kHooks);
  DeviceBoxes::asked.clear();
  DeviceBoxes::shown = 0;
  test::ScreenDriver driver;
  driver.On("Recover to a directory on another disk:", {test::kEnter});
  driver.On("different disk?", {test::kYes});
  driver.On("Error reading", {test::kEnter}, 20);  // ignore the file's errors
  driver.On("Total files recovered:", {test::kEnter});
  r.RecoverThroughDialogs(*volume, driver);
  DevFreeErrorDialog(*r.device);  // made on first use, it goes before its hooks
  RemoveDeviceUi();
  EXPECT_TRUE(driver.unanswered.empty()) << driver.unanswered.front();
  EXPECT_EQ(driver.Answered("Total files recovered:"), 1);
  EXPECT_EQ(driver.Answered("Error reading"), 1) << "asked for the one file with errors";
  EXPECT_GT(DeviceBoxes::shown, 0) << "the device asked";
  EXPECT_LE(DeviceBoxes::shown, int(bad.size()));
  for (const auto& [lba, times] : DeviceBoxes::asked) {
    EXPECT_EQ(times, 1) << "LBA " << lba;
    EXPECT_TRUE(bad.count(lba)) << "LBA " << lba << " is no bad sector";
  }
  // What could be read came out; the bad sectors hold fillers.
  std::ifstream in(r.Output() / kBigFile, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(got.size(), clean.data.size());
  for (size_t s = 0; s < got.size() / 512; ++s) {
    if (bad.count(clean.first + int64_t(s))) continue;
    EXPECT_EQ(got.compare(s * 512, 512, clean.data, s * 512, 512), 0) << "sector " << s;
  }
}

// Long names that no destination may take as they stand, each in an entry
// of the root directory that shares README.TXT's data, written into the
// root's free slots as a disk could hold them.
const std::u16string kCraftedNames[] = {u"..", u"a/b", u"CON.txt", u"x:y", u"\x01", u"name.",
                                        std::u16string(300, u'n')};

void CraftNames(const fs::path& image) {
  std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
  uint8_t boot[512] = {};
  f.read(reinterpret_cast<char*>(boot), sizeof boot);
  const uint32_t bytesPerSector = LoadLe16(boot + 11), reserved = LoadLe16(boot + 14), fats = boot[16];
  const uint32_t rootEntries = LoadLe16(boot + 17), sectorsPerFat = LoadLe16(boot + 22);
  const int64_t rootAt = int64_t(reserved + fats * sectorsPerFat) * bytesPerSector;
  std::vector<uint8_t> root(size_t(rootEntries) * kFatDirEntryBytes);
  f.seekg(rootAt);
  f.read(reinterpret_cast<char*>(root.data()), std::streamsize(root.size()));
  uint32_t cluster = 0, size = 0;
  size_t free = root.size();
  for (size_t at = 0; at < root.size(); at += kFatDirEntryBytes) {
    if (std::memcmp(&root[at], "README  TXT", kFatShortNameBytes) == 0) {
      cluster = LoadLe16(&root[at] + fat_entry::kClusterLow);
      size = LoadLe32(&root[at] + fat_entry::kSize);
    }
    if (root[at] == 0 && free == root.size()) free = at;
  }
  std::vector<uint8_t> entries;
  char shortName[] = "CRAFT0  TXT";
  for (const std::u16string& name : kCraftedNames) {
    ++shortName[5];
    const std::vector<uint8_t> e = test::NamedEntries(name, test::ShortEntry(shortName, 0x20, cluster, size));
    entries.insert(entries.end(), e.begin(), e.end());
  }
  ASSERT_NE(cluster, 0u);
  ASSERT_LE(free + entries.size(), root.size());
  f.seekp(rootAt + int64_t(free));
  f.write(reinterpret_cast<const char*>(entries.data()), std::streamsize(entries.size()));
}

constexpr int32_t kLineAutoRenameAllCreates = 5;  // "could not create": "Auto rename all"

TEST(RecoveryNamesTest, CraftedNamesStayInTheFolderAndReachNoDevice) {
  struct Run final : RecoveryFatTest {
    Run() : RecoveryFatTest("local/fat16.img.xz", "", CraftNames) {}
    void TestBody() override {}
  } r;
  FsVolume* volume = r.Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  r.front.destination = u"D:\\out";
  r.front.reportPaths.push_back(u"D:\\rreport.txt");
  r.asker.Answer(kMsgCouldNotCreateFile, {kLineAutoRenameAllCreates});
  r.RecoverRoot(*volume, [](RecoveryRun& run) { run.options->createReport = 1; });
  const auto all = OutputTree(r.Output());
  for (const auto& [path, md5] : all)
    EXPECT_TRUE(path == "rreport.txt" || path.rfind("out/$Root/", 0) == 0) << path << " left the folder";
  const std::string readme = all.at("out/$Root/README.TXT");
  for (const char* renamed : {"__", "a_b", "_CON.txt", "x_y", "_", "name_"})
    EXPECT_EQ(all.count(std::string("out/$Root/") + renamed) ? all.at(std::string("out/$Root/") + renamed) : "",
              readme)
        << renamed;
  size_t copies = 0;
  for (const auto& [path, md5] : all) copies += md5 == readme;
  EXPECT_EQ(copies, 1 + std::size(kCraftedNames)) << "every crafted entry came out, the long one renamed";
  const std::string report = test::ReadUtf16Ascii(r.Output() / "rreport.txt");
  EXPECT_NE(report.find("$Root\\CON.txt"), std::string::npos) << "the report names the disk's name\n" << report;
  EXPECT_EQ(report.find("\x01"), std::string::npos) << "control characters are escaped";
}

// A FAT32 volume made by mkfs.fat and mtools: three files in each folder of
// deep/a/b, the whole tree then deleted (mdeltree), and one live file. The
// written contents stay beside the image as src/N.
constexpr int kDeletedTreeFiles = 9;

void MakeDeletedTree(const fs::path& image) {
  const fs::path dir = image.parent_path();
  fs::create_directories(dir / "src");
  std::string script = "cd '" + dir.string() + "' && rm -f made.img && mkfs.fat -F 32 -n DEEP -C made.img 40960" +
                       " && export MTOOLS_SKIP_CHECK=1 && mmd -i made.img ::deep ::deep/a ::deep/a/b";
  const char* folders[] = {"deep", "deep/a", "deep/a/b"};
  for (int n = 0; n < kDeletedTreeFiles; ++n) {
    std::ofstream(dir / "src" / std::to_string(n), std::ios::binary)
        << std::string(size_t(700 + 1000 * n), char('A' + n));
    script += " && mcopy -i made.img src/" + std::to_string(n) + " ::" + folders[n / 3] + "/file" +
              std::to_string(n) + ".bin";
  }
  std::ofstream(dir / "src" / "keep", std::ios::binary) << "kept";
  script += " && mcopy -i made.img src/keep ::keep.bin && mdeltree -i made.img ::deep && mv made.img '" +
            image.string() + "'";
  ASSERT_EQ(std::system(("{ " + script + " ; } >/dev/null 2>&1").c_str()), 0) << script;
}

// The removed folders are read by the walk as opening them would read
// them: every deleted file of the deleted tree comes out.
TEST(RecoveryDeletedTreeTest, FilesOfDeletedFoldersNotOpenedBeforeComeOut) {
  for (const char* tool : {"mkfs.fat", "mmd", "mcopy", "mdeltree"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " is not installed (Debian packages dosfstools, mtools)";
  struct Run final : RecoveryFatTest {
    Run() : RecoveryFatTest("local/fat16.img.xz", "", MakeDeletedTree) {}
    void TestBody() override {}
    fs::path Source() const { return fs::path(disk_).parent_path() / "src"; }
  } r;
  FsVolume* volume = r.Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  r.RecoverRoot(*volume, AllCategories);
  std::map<std::string, std::string> byMd5;  // md5 → output path
  for (const auto& [path, md5] : OutputTree(r.Output())) byMd5[md5] = path;
  for (int n = 0; n < kDeletedTreeFiles; ++n) {
    const std::string md5 = Md5Of(r.Source() / std::to_string(n));
    ASSERT_TRUE(byMd5.count(md5)) << "file" << n << ".bin is missing";
    EXPECT_EQ(std::count(byMd5[md5].begin(), byMd5[md5].end(), '/'), 2 + n / 3) << byMd5[md5];
  }
  EXPECT_TRUE(fs::exists(r.Output() / "$Root/KEEP.BIN") || fs::exists(r.Output() / "$Root/keep.bin"));
}

// The same recovery over the NTFS fixture that mkntfs and ntfs-3g made.
struct NtfsRun final : RecoveryFatTest {
  explicit NtfsRun(const std::string& faults = "") : RecoveryFatTest("local/ntfs.img.xz", faults) {}
  void TestBody() override {}
};

// The output path that ends with the listed one (the root's folder aside).
const std::string* OutputEndingWith(const std::map<std::string, std::string>& tree, const std::string& listed) {
  for (const auto& [path, md5] : tree)
    if (path.size() > listed.size() && path.compare(path.size() - listed.size() - 1, std::string::npos,
                                                    "/" + listed) == 0)
      return &path;
  return nullptr;
}

// A record on sectors that cannot be read takes its file with it: the
// report names the record and why, and counts it, as does the summary.
TEST(RecoveryNtfsTest, ARecordThatCannotBeReadIsCountedAndNamedInTheReport) {
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  ASSERT_TRUE(v);
  constexpr int64_t kReportRecord = 68;  // docs/report-2024.md
  NtfsRun r(FaultLine(v->RecordPosition(kReportRecord) / 512, v->recordSize / 512, "unc"));
  r.opening.On("Error reading MFT", {test::kEnter});
  FsVolume* volume = r.Open(kFsNtfs);
  ASSERT_NE(volume, nullptr);
  r.front.reportPaths.push_back(u"D:\\rreport.txt");
  r.RecoverRoot(*volume, [](RecoveryRun& run) { run.options->createReport = 1; });
  const auto tree = OutputTree(r.Output());
  EXPECT_EQ(OutputEndingWith(tree, "docs/report-2024.md"), nullptr);
  const std::string* readme = OutputEndingWith(tree, "README.TXT");
  ASSERT_NE(readme, nullptr);
  EXPECT_EQ(*readme, "$Root/README.TXT") << "the root by its name, as on FAT";
  EXPECT_EQ(tree.at(*readme), "bf11eb2b6c9f0b93d6fff19e45694e99");
  const std::string report = test::ReadUtf16Ascii(r.Output() / "rreport.txt");
  EXPECT_NE(report.find("ERR\t\t\t\t\t\t\tMFT #68\tNot read (I/O error)\tERR\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Records not read: 1"), std::string::npos) << report;
  EXPECT_EQ(r.front.Value("Records not read:"), u"1");
}

}  // namespace
}  // namespace zova

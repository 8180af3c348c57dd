#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/language.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "host/test_temp_folder.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_test_support.h"
#include "scan/ui/scan_results_list.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"
#include "volume/sector_range_reader.h"
#include "volume/test_device.h"

namespace zova {
namespace {

constexpr char kMark[] = "ZOVAVOL!";
// Leaves out the terminating null of kMark, which is not written to the image.
constexpr int32_t kMarkBytes = 8;

// A scanner that finds "ZOVAVOL!" at a sector start: a FAT16 volume of the
// sector count that follows, with the quality after that.
class FinderModule : public ScanModuleBase {
 public:
  // Takes FAT's scan kind and type so that its results are opened by the module in FAT's slot.
  // Page 0 must exist because ProcessBlock files its items there.
  explicit FinderModule(DeviceScanState& state) : ScanModuleBase(state, kFatScanKind) {
    fsType = kFsFat;
    ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  }
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override {
    if (column != kScanColFileSystem) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
    const char16_t name[] = u"FAT16";
    // Copies six units, the terminator included, while the returned length counts the five
    // letters. KindOf lowers them to "fat16", which is what the expected lines hold.
    std::copy(std::begin(name), std::end(name), buffer);
    return 5;
  }
  bool ProcessBlock(const ScanBlock& block) override {
    const uint8_t* b = block.data;
    const uint32_t valid = block.valid;
    const int64_t sector = block.sector;
    // A block without data is skipped, and so is a tail shorter than a sector, which keeps the
    // reads below inside the valid bytes.
    for (uint32_t at = 0; b && at + 512 <= valid; at += 512) {
      if (std::memcmp(b + at, kMark, kMarkBytes) != 0) continue;
      ScanItemValues v;
      // Start and size are kept in bytes. The mark at sector 100 with 50 sectors gives 51200 and
      // 25600, which the result line divides back to 100 and 50.
      v.start = (sector + at / 512) * 512;
      v.size = int64_t(LoadLe32(b + at + 8)) * 512;
      v.quality = {int32_t(LoadLe32(b + at + 12)), -1, -1, -1};
      // Items are numbered in the order they are met on the disk: sector 100 gets 0 and sector
      // 3000 gets 1.
      ScanModuleSetResultItem(*this, int32_t(found++), v, 0);
    }
    return false;
  }
  int64_t FoundCount() override { return found; }
  int64_t found = 0;
};

ScanModuleBase* MakeFinder(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<FinderModule>(state));
}

// The file system that opens a found volume; its tree is one no volume
// class takes.
class OpeningModule : public FsModule {
 public:
  // Publishes the address and size of record, so OpenResult copies these four bytes as the
  // volume's parameters.
  OpeningModule() {
    facts = &kFatFacts;
    paramsSize = sizeof record;
    params = &record;
  }
  // Keeps the item number it is given, which shows the test which result was really opened.
  bool ParamsFromScanResult(DeviceObject&, ScanModule*, bool, int32_t volumeIndex, bool, void*) override {
    record = volumeIndex;
    return true;
  }
  bool EditParamsDialog(View*, bool, DeviceObject&, void*, ParamsEdit& edit) override {
    edit.changed = false;
    return true;
  }
  std::unique_ptr<FsReader> CreateReader(DeviceObject& device, const void*) override {
    // Counts how often an opening got as far as the reader.
    ++readers;
    // Of a type no volume class takes (the APFS container's).
    auto reader = std::make_unique<SectorRangeReader>(&device);
    reader->type = kFsApfsContainer;
    return reader;
  }
  int32_t record = -1;
  int readers = 0;
};

// Reads from the start whatever the position, so the same file can be searched several times.
std::string Text(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += char(c);
  return s;
}

// The parser takes arguments as main does, so the program name goes in front.
bool Parse(std::vector<const char*> words, FsDumpOptions& o) {
  words.insert(words.begin(), "fsdump");
  std::string error;
  return ParseFsDumpArgs(int(words.size()), words.data(), o, error);
}

TEST(FsDumpScanArgsTest, CommandLines) {
  FsDumpOptions o;
  ASSERT_TRUE(Parse({"disk.img", "-o", "63", "scan", "--kinds", "raw,ntfs,btrfs"}, o));
  EXPECT_EQ(o.command, FsDumpCommand::Scan);
  EXPECT_EQ(o.startSector, 63);
  // One bit for each of the three names, 515 in all.
  EXPECT_EQ(o.scanKinds, 1u | 2u | (1u << 9));
  EXPECT_EQ(o.openResult, 0);
  ASSERT_TRUE(Parse({"disk.img", "scan", "--open", "2", "list", "--all"}, o));
  EXPECT_EQ(o.openResult, 2);
  EXPECT_EQ(o.openCommand, FsDumpCommand::List);
  EXPECT_TRUE(o.all);
  ASSERT_TRUE(Parse({"disk.img", "scan", "--open", "1", "cat", "/a.txt"}, o));
  EXPECT_EQ(o.openCommand, FsDumpCommand::Cat);
  EXPECT_EQ(o.path, "/a.txt");
  EXPECT_FALSE(o.foldedPages);
  ASSERT_TRUE(Parse({"disk.img", "scan", "--folded", "--open", "1", "list"}, o));
  EXPECT_TRUE(o.foldedPages);
  EXPECT_TRUE(o.autoSavePath.empty());
  ASSERT_TRUE(Parse({"disk.img", "scan", "--autosave", "scan.log"}, o));
  EXPECT_EQ(o.autoSavePath, "scan.log");
  // Scan's own options are refused before the command word or without their value. One unknown
  // kind spoils the whole list, results count from 1, and --open needs a command after it.
  const std::vector<std::vector<const char*>> bad = {
      {"disk.img", "--folded", "scan"},
      {"disk.img", "scan", "--kinds", "ntfs,zfs"}, {"disk.img", "scan", "--kinds"},
      {"disk.img", "scan", "--open", "0", "list"}, {"disk.img", "scan", "--open", "1"},
      {"disk.img", "--kinds", "ntfs", "scan"},     {"disk.img", "list", "--open", "1", "list"},
      {"disk.img", "scan", "--autosave"},          {"disk.img", "scan", "--autosave", ""},
      {"disk.img", "--autosave", "a.log", "scan"}};
  // The failure text reads words[2], so each entry needs at least three words.
  for (const auto& words : bad) EXPECT_FALSE(Parse(words, o)) << words[2] << " " << words.back();
}

class FsDumpScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadBuiltinLanguage();
    SetMessageTextCallback(LookupMsgText);
    saved_ = ScanModuleMakersInstalled();
    ScanModuleMakers makers = {};
    // The other entries stay empty, so the finder is the one scanner that can be made. Asking for
    // NTFS alone therefore finds nothing.
    makers[kFatScanKind] = {MakeFinder, nullptr};
    ScanModuleMakersInstall(makers);
    // FAT's facts make the default scan look for it.
    savedFat_ = FsModuleByType(kFsFat);
    fat_.facts = &kFatFacts;
    FsModuleRegister(kFsFat, &fat_);
    std::vector<uint8_t> image(4096 * 512, 0);
    // The volume found first has the lower quality, so disk order and order by quality differ.
    Mark(image, 100, 50, 700);
    Mark(image, 3000, 200, 900);
    folder_.WriteBytes("disk.img", image);
  }
  void TearDown() override {
    FsModuleRegister(kFsFat, savedFat_);
    ScanModuleMakersInstall(saved_);
  }
  // The layout ProcessBlock reads: the mark at byte 0, the sector count at 8 and the quality at
  // 12, both little-endian.
  static void Mark(std::vector<uint8_t>& image, int64_t sector, uint32_t sectors, uint32_t quality) {
    uint8_t* at = image.data() + sector * 512;
    std::memcpy(at, kMark, kMarkBytes);
    StoreLe32(at + 8, sectors);
    StoreLe32(at + 12, quality);
  }
  // Opens the image anew for each run, so no scan state carries over. The check for a released
  // state also covers runs that fail.
  int Run(FsDumpOptions o) {
    test::ImageDisk disk(folder_ / "disk.img");
    EXPECT_NE(disk.device(), nullptr);
    if (!disk.device()) return -1;
    const int code = FsDumpScan(o, *disk.device(), out_, err_);
    EXPECT_EQ(DeviceScanStateOf(*disk.device()), nullptr);  // released after the run
    return code;
  }
  ~FsDumpScanTest() override {
    std::fclose(out_);
    std::fclose(err_);
  }
  ScanModuleMakers saved_ = {};
  FsModule fat_;
  PartFsModule* savedFat_ = nullptr;
  test::TempFolder folder_;
  std::FILE* out_ = std::tmpfile();
  std::FILE* err_ = std::tmpfile();
};

TEST_F(FsDumpScanTest, OneLineAResultBestFirstAndTheDefaultsSaid) {
  FsDumpOptions o;
  o.command = FsDumpCommand::Scan;
  ASSERT_EQ(Run(o), kFsDumpOk);
  // 900 comes before 700. The last column carries the item number, 1 for the mark met second.
  EXPECT_EQ(Text(out_), "fat16\t3000\t200\t900\t1\nfat16\t100\t50\t700\t0\n");
  EXPECT_NE(Text(err_).find("question: Scan Parameters -> Scan"), std::string::npos) << Text(err_);
}

TEST_F(FsDumpScanTest, TheKindsAndTheStartNarrowTheScan) {
  FsDumpOptions o;
  o.command = FsDumpCommand::Scan;
  o.startSector = 1000;
  ASSERT_EQ(Run(o), kFsDumpOk);
  // The sector is still counted from the start of the disk, but the item number is 0, as this scan
  // meets no earlier mark.
  EXPECT_EQ(Text(out_), "fat16\t3000\t200\t900\t0\n");
  // Empties the output, or the second comparison would still see the first run's line.
  std::freopen(nullptr, "w+", out_);
  o.startSector = 0;
  o.scanKinds = 1u << kNtfsScanKind;  // no FAT scanner: nothing found
  ASSERT_EQ(Run(o), kFsDumpOk);
  EXPECT_EQ(Text(out_), "");
}

TEST_F(FsDumpScanTest, OpeningAResultGoesThroughItsFileSystem) {
  FsModule* before = FsModuleOf(kFsFat);
  OpeningModule fs;
  FsModuleRegister(kFsFat, &fs);
  FsDumpOptions o;
  o.command = FsDumpCommand::Scan;
  // The second line is the volume at sector 100, whose item number is 0; line and item numbers run
  // in opposite order here.
  o.openResult = 2;
  const int code = Run(o);
  o.openResult = 3;
  const int beyond = Run(o);
  // Put back before the checks, as fs is a local object and the table must not keep its address.
  FsModuleRegister(kFsFat, before);
  EXPECT_EQ(code, kFsDumpFailed);
  EXPECT_EQ(fs.record, 0);  // the second line: the volume found first
  // The run for result 3 ends before it reaches a module, so the count stays at one.
  EXPECT_EQ(fs.readers, 1);
  EXPECT_NE(Text(err_).find("the volume tree is not available"), std::string::npos) << Text(err_);
  EXPECT_EQ(beyond, kFsDumpFailed);
  EXPECT_NE(Text(err_).find("no result 3 (the scan found 2)"), std::string::npos) << Text(err_);
}

// The log goes where the command line says, though the scan saves it
// through DOS: the working folder is elsewhere.
TEST_F(FsDumpScanTest, TheAutosavedLogLandsAtAnAbsolutePath) {
  test::TempFolder logs;
  const std::string log = (logs.path() / "scan.log").string();
  const std::string image = (folder_.path() / "disk.img").string();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  int code = -1;
  test::Dump({"fsdump", image, "scan", "--autosave", log}, code);
  // The working folder belongs to the whole process, so it is restored before an assertion can
  // leave the test.
  std::filesystem::current_path(before);
  EXPECT_EQ(code, kFsDumpOk);
  std::FILE* f = std::fopen(log.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "no log at " << log;
  char head[64] = {};
  const size_t n = std::fread(head, 1, sizeof head - 1, f);
  std::fclose(f);
  EXPECT_GT(n, 0u);
}

}  // namespace
}  // namespace zova

/*
 * Runs scan logs through a full round trip: an image disk is scanned for a few steps, its state is
 * written as a log, and the log is loaded back, unchanged or edited, and compared with the state
 * saved before. The fixture owns the disk, the scanners' makers and a recording user interface;
 * its helpers prepare, run, write and load, and a step needs the buffers and running state that
 * Run sets. A successful load replaces the device's state, so tests copy the numbers they need
 * beforehand and fetch the state again afterwards. Damaged logs come from replacing parts of a
 * good log's text by regular expression. The last test stands outside the fixture because it needs
 * a disk with larger sectors.
 */
#include "scan/scan_log_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/message_ids.h"
#include "scan/scan_controller.h"
#include "scan/scan_controller_test_support.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using test::ProbeOf;

// Installs itself as the load interface for as long as it lives and keeps what a load reports, so
// a test can tell a quiet load from one that warned or failed. The destructor leaves no interface
// installed, so two of these must not overlap.
class RecordingLoadUi : public ScanLogLoadUi {
 public:
  RecordingLoadUi() { SetScanLogLoadUi(this); }
  ~RecordingLoadUi() override { SetScanLogLoadUi(nullptr); }
  void Warnings(View*, const std::vector<uint16_t>& messages) override { warnings.push_back(messages); }
  void SectorSizeDiffers(View*, uint32_t bytes) override { sectorSizes.push_back(bytes); }
  // The file name is dropped; tests look at the message number and search the reason for a key
  // word.
  void Failed(View*, uint16_t message, const char16_t*, const std::string& why) override {
    failures.push_back({message, why});
  }
  std::vector<std::vector<uint16_t>> warnings;
  std::vector<uint32_t> sectorSizes;
  std::vector<std::pair<uint16_t, std::string>> failures;
};

// Binary mode keeps the "\r\n" line ends, which the patterns of the tests below match literally.
std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Expands the probe's blocks into single sector numbers. Each piece is half open, so a piece
// 64..128 adds 64 to 127.
std::set<int64_t> Sectors(const std::vector<ProbeScanModule::Block>& blocks) {
  std::set<int64_t> out;
  for (const auto& [first, end] : test::PiecesOf(blocks, 512))
    for (int64_t x = first; x < end; ++x) out.insert(x);
  return out;
}

// Member order matters here: folder_ is built before disk_, whose image lies in it, and ui_ goes
// first at destruction, before the disk and its state.
class ScanLogLoadTest : public ::testing::Test {
 protected:
  // Image() writes the file while disk_ is being initialised, so the image exists before the disk
  // is opened.
  ScanLogLoadTest() : disk_(Image(folder_), folder_) {}
  static fs::path Image(const test::TempFolder& folder) {
    // 4096 sectors of 512 bytes are 0x200000 bytes, the range end that the logs below carry in
    // "scan_range=".
    folder.WriteBytes("disk.img", std::vector<uint8_t>(4096 * 512, 0x5A));
    return folder / "disk.img";
  }
  void SetUp() override {
    ScanSettingsInForce().recalcStep = 64 * 512;  // a block of 64 sectors
    // A fatal failure in SetUp makes the framework skip the test body, so no test goes on with a
    // null device.
    ASSERT_NE(disk_.device(), nullptr);
  }
  // The settings are shared by the whole process; a step changed by one test must not reach the
  // next.
  void TearDown() override { ScanSettingsInForce().recalcStep = kDefaultRecalcStep; }
  // A jumping FAT scan as the controller prepares it, running.
  DeviceScanState* Prepared() {
    // The last sector is inclusive, and the mask selects a single file system kind. The raw
    // scanner joins it without being asked for, as the selected modules after a load show.
    EXPECT_TRUE(DevScanPrepare(nullptr, *disk_.device(), nullptr, 0, 4095, 1u << kFsKindB, 0));
    DeviceScanState* s = DeviceScanStateOf(*disk_.device());
    Run(*s);
    return s;
  }
  // Puts a state into running by hand, without the controller's start. Loaded states need it as
  // well before they can be stepped.
  static void Run(DeviceScanState& s) {
    test::GiveBuffers(s, s.run.scanBufferSize);
    s.run.readEnabled = true;
    s.run.runState = ScanRunState::kRunning;
  }
  bool Write(DeviceScanState& s, const std::string& name) {
    // Widens the name character by character, which is enough for the plain ASCII names used here.
    // Drive T: leads to folder_, so a log written here can be read back through the folder's path.
    const std::u16string path = u"T:\\" + std::u16string(name.begin(), name.end());
    const int h = DosCreateWide(path.c_str(), 0);
    if (h == kDosNoHandle) return false;
    const bool ok = WriteDevScanSection(s, path.c_str(), uint16_t(h), false);
    // The close comes first in the expression so that the handle is released even when writing the
    // section failed.
    return DosCloseHandle(uint16_t(h)) && ok;
  }
  bool Load(const std::string& name) {
    const std::u16string path = u"T:\\" + std::u16string(name.begin(), name.end());
    return ScanLogLoadFile(nullptr, *disk_.device(), nullptr, path.c_str());
  }
  // Asks the device each time, because a successful load releases the state an earlier pointer
  // referred to.
  DeviceScanState* State() { return DeviceScanStateOf(*disk_.device()); }

  test::ProbeMakers makers_;
  test::TempFolder folder_;
  test::ScanDisk disk_;
  RecordingLoadUi ui_;
};

TEST_F(ScanLogLoadTest, ALoadedLogIsTheScanItWas) {
  DeviceScanState* s = Prepared();
  ProbeOf(s, kFsKindB)->found = 7;
  for (int i = 0; i < 9; ++i) FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  s->results.sortMode = 4;
  ASSERT_TRUE(Write(*s, "scan.log"));
  // Copied before the load: afterwards s points to a released state and serves only for comparing
  // addresses.
  const int64_t position = s->run.scanPosition, step = s->run.jumpStep, shift = s->run.passShift;
  const uint32_t block = s->run.blockSectors;
  // Today's setting differs: the log's block stays with its grid.
  ScanSettingsInForce().recalcStep = 256 * 512;
  ASSERT_TRUE(Load("scan.log")) << (ui_.failures.empty() ? "" : ui_.failures[0].second);
  DeviceScanState* back = State();
  ASSERT_NE(back, s);
  EXPECT_EQ(back->run.scanPosition, position);
  EXPECT_EQ(back->run.jumpStep, step);
  EXPECT_EQ(back->run.passShift, shift);
  // Still the 64 sectors of the saved grid, not the 256 that the changed setting would give.
  EXPECT_EQ(back->run.blockSectors, block);
  EXPECT_EQ(back->results.sortMode, 4);
  EXPECT_EQ(back->modules.selectedModules, kScanMaskRaw | (1u << kFsKindB));
  ASSERT_NE(ProbeOf(back, kFsKindB), nullptr);
  EXPECT_EQ(ProbeOf(back, kFsKindB)->found, 7);
  EXPECT_TRUE(ProbeOf(back, kFsKindB)->active);
  // The loaded file becomes the name for later autosaves.
  EXPECT_EQ(std::u16string(back->save.autoSavePath), u"T:\\scan.log");
  EXPECT_TRUE(back->pendingTrackFlags & kTrackLoaded);
  EXPECT_TRUE(ui_.warnings.empty()) << ui_.warnings[0][0];
  EXPECT_TRUE(LastFullScanLog().set);
}

// Stopped, saved, loaded and continued three times, the scan reads every
// sector an uninterrupted one reads, each once.
TEST_F(ScanLogLoadTest, ThreeReloadsEndWithTheUninterruptedResult) {
  DeviceScanState* s = Prepared();
  // The uninterrupted run comes first as the reference. Its blocks are then cleared and the same
  // state is set up for a new scan, so the legs below collect only their own reads.
  ASSERT_TRUE(test::RunToStop(*s));
  const std::set<int64_t> whole = Sectors(ProbeOf(s, kFsKindB)->blocks);
  ASSERT_EQ(whole.size(), 4096u);
  ProbeOf(s, kFsKindB)->blocks.clear();
  {
    FullScanRequest again;
    again.firstSector = 0;
    again.lastSector = 4095;
    again.selectedModules = s->modules.selectedModules;
    again.moduleFlags = s->modules.moduleFlags;
    again.newScan = true;
    DevScanApplyParams(s, again);
  }
  Run(*s);
  // A multiset, so that a sector read in two different legs is counted twice and shows up in the
  // size check at the end.
  std::multiset<int64_t> got;
  for (int leg = 0; leg < 3; ++leg) {
    // The legs take 5, 8 and 11 steps, so the scan is stopped at different points of its jumping
    // order. The assertion after them makes sure it has not finished yet, since a finished scan
    // would leave nothing to resume.
    for (int i = 0; i < 5 + leg * 3; ++i) FullScanStep(*s);
    ASSERT_EQ(s->run.runState, ScanRunState::kRunning) << leg;
    s->run.runState = ScanRunState::kIdle;
    // Collected before the load, which replaces the state and with it the probe that holds these
    // blocks.
    for (int64_t x : Sectors(ProbeOf(s, kFsKindB)->blocks)) got.insert(x);
    ASSERT_TRUE(Write(*s, "resume.log"));
    ASSERT_TRUE(Load("resume.log")) << leg;
    s = State();
    Run(*s);
  }
  ASSERT_TRUE(test::RunToStop(*s));
  for (int64_t x : Sectors(ProbeOf(s, kFsKindB)->blocks)) got.insert(x);
  // Equal sets prove that no sector was missed, and equal sizes that none came back in a later
  // leg.
  EXPECT_EQ(std::set<int64_t>(got.begin(), got.end()), whole);
  EXPECT_EQ(got.size(), whole.size());
  EXPECT_TRUE(ScanStateModulesComplete(*s, 0));
}

// Each damaged log: a clear reason, the current scan kept, nothing written.
TEST_F(ScanLogLoadTest, BadLogsLeaveTheCurrentScan) {
  DeviceScanState* s = Prepared();
  for (int i = 0; i < 4; ++i) FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  ASSERT_TRUE(Write(*s, "good.log"));
  const std::string good = FileText(folder_ / "good.log");
  const int64_t position = s->run.scanPosition;
  struct Case {
    const char* name;
    std::string from, to;  // regular expression and replacement
    const char* why;       // part of the reason
  } cases[] = {
      {"reversed", "scan_range=\"0x0-0x200000\"", "scan_range=\"0x200000-0x0\"", "reversed"},
      {"lbps0", "scan_lbps=512", "scan_lbps=0", "sector size"},
      {"lbps3", "scan_lbps=512", "scan_lbps=3", "sector size"},
      {"lbpsbig", "scan_lbps=512", "scan_lbps=2147483648", "scan_lbps="},
      {"sort", "volsortcol=3", "volsortcol=99", "volsortcol="},
      {"step", "inc:0x([0-9a-f]+);", "inc:0x30;", "step"},
      {"shift", "shift:0x[0-9a-f]+;", "shift:0x5;", "shift"},
      {"truncated", "", "", "scan_state_sec="},  // cut before the grid
      {"nostate", "*", "[other]\r\nkey=1\r\n", "no [devscan]"},
  };
  for (const Case& c : cases) {
    // An empty pattern cuts the log before its grid line, "*" replaces the whole text, and
    // anything else is a pattern applied to the good log.
    const std::string text =
        c.from.empty() ? good.substr(0, good.find("scan_state_sec="))
        : c.from == "*" ? c.to
                        : std::regex_replace(good, std::regex(c.from), c.to);
    // regex_replace returns its input unchanged when nothing matches; this catches a pattern that
    // no longer fits the log's wording.
    ASSERT_NE(text, good) << c.name;
    folder_.Write(std::string(c.name) + ".log", text);
    // Counted after the damaged log itself was written, so a difference later can only come from
    // the load.
    const auto before = std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator());
    ui_.failures.clear();
    EXPECT_FALSE(Load(std::string(c.name) + ".log")) << c.name;
    ASSERT_EQ(ui_.failures.size(), 1u) << c.name;
    EXPECT_EQ(ui_.failures[0].first, kMsgErrorReadingFile) << c.name;
    EXPECT_NE(ui_.failures[0].second.find(c.why), std::string::npos) << c.name << ": " << ui_.failures[0].second;
    // The same pointer, not just equal content: the state was never exchanged.
    EXPECT_EQ(State(), s) << c.name;
    EXPECT_EQ(s->run.scanPosition, position) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), before) << c.name;
    EXPECT_EQ(FileText(folder_ / (std::string(c.name) + ".log")), text) << c.name;
  }
  ui_.failures.clear();
  EXPECT_FALSE(Load("missing.log"));
  ASSERT_EQ(ui_.failures.size(), 1u);
  // A file that cannot be opened has a message of its own, apart from one that opens but cannot be
  // used.
  EXPECT_EQ(ui_.failures[0].first, kMsgCouldNotOpen);
  EXPECT_TRUE(ui_.warnings.empty());
}

// Once its state section is usable a log loads whatever its scanners'
// sections hold: the old scan is gone by then, so a section that cannot be
// read leaves only its scanner out, and a second section of a kind is
// passed over.
TEST_F(ScanLogLoadTest, DamagedScannerSectionsLeaveOnlyTheirScannerOut) {
  DeviceScanState* s = Prepared();
  ProbeOf(s, kFsKindB)->found = 7;
  for (int i = 0; i < 4; ++i) FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  ASSERT_TRUE(Write(*s, "good.log"));
  const std::string good = FileText(folder_ / "good.log");
  // A section for a kind the scan did not select, placed last. Finding its scanner after the load
  // proves that reading went on past the damaged section.
  const std::string after = "[probe3]\r\nprobe_found=4\r\n";
  const int64_t position = s->run.scanPosition;
  struct Case {
    const char* name;
    std::string with;   // replaces the probe's header
    int64_t found;      // of probe 2 after the load, -1: no probe 2
  } cases[] = {
      {"unreadable", "[probe2]\r\nprobe_fail=1", -1},
      {"twice", "[probe2]\r\nprobe_found=1\r\n\r\n[probe2]", 1},
  };
  for (const Case& c : cases) {
    // Only the header is replaced, so the probe's original lines stay behind the new text. In
    // "twice" the first section says 1 and the original one still says 7; the expected 1 shows
    // that the first wins.
    const std::string text = std::regex_replace(good, std::regex("\\[probe2\\]"), c.with) + after;
    folder_.Write(std::string(c.name) + ".log", text);
    ui_.failures.clear();
    // The streamed text is evaluated only when the assertion fails, so at(0) does not run on the
    // empty list of a successful load.
    ASSERT_TRUE(Load(std::string(c.name) + ".log")) << c.name << ": " << ui_.failures.at(0).second;
    DeviceScanState* back = State();
    ASSERT_NE(back, nullptr) << c.name;
    if (c.found < 0) {
      EXPECT_EQ(ProbeOf(back, kFsKindB), nullptr) << c.name;
    } else {
      ASSERT_NE(ProbeOf(back, kFsKindB), nullptr) << c.name;
      EXPECT_EQ(ProbeOf(back, kFsKindB)->found, c.found) << c.name;
    }
    ASSERT_NE(ProbeOf(back, kFsKindC), nullptr) << c.name << ": the section behind it is read";
    EXPECT_EQ(ProbeOf(back, kFsKindC)->found, 4) << c.name;
    EXPECT_NE(ScanStateFindModule(back, kScanKindRaw), nullptr) << c.name;
    EXPECT_EQ(back->run.scanPosition, position) << c.name;
  }
}

TEST_F(ScanLogLoadTest, WarningsOfAnOldOrForeignLogAndAFocusItCannotShow) {
  DeviceScanState* s = Prepared();
  FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  s->results.focusSlot = 1;
  s->results.focusItem = 0;  // the probe has no results: the count 0 is no item
  ASSERT_TRUE(Write(*s, "good.log"));
  const std::string good = FileText(folder_ / "good.log");
  // Removes both the "scan_ltrack=" and "scan_ltrackorg=" lines; a log without them counts as one
  // of an older version.
  folder_.Write("notrack.log", std::regex_replace(good, std::regex("scan_ltrack(org)?=[^\r]*\r\n"), ""));
  ASSERT_TRUE(Load("notrack.log"));
  ASSERT_EQ(ui_.warnings.size(), 1u);
  EXPECT_EQ(ui_.warnings[0], (std::vector<uint16_t>{kMsgLogOlderVersion}));
  // The focus is dropped as a whole: slot and row both become -1 instead of pointing to an item
  // that does not exist.
  EXPECT_EQ(State()->results.focusSlot, -1);
  EXPECT_EQ(State()->results.focusRow, -1);
  folder_.Write("other.log", std::regex_replace(good, std::regex("scan_dev=[^\r]*"), "scan_dev=\"BIOS:0x81\""));
  ASSERT_TRUE(Load("other.log"));
  ASSERT_EQ(ui_.warnings.size(), 2u);
  EXPECT_EQ(ui_.warnings[1][0], kMsgLogOtherDevice);
  EXPECT_TRUE(State()->pendingTrackFlags & kTrackOtherDevice);
}

// A log of a larger disk loads with the other-device warning; the range
// ends at this disk's end.
TEST_F(ScanLogLoadTest, ALogOfALargerDiskLoadsAndWarns) {
  DeviceScanState* s = Prepared();
  FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  ASSERT_TRUE(Write(*s, "good.log"));
  std::string text = FileText(folder_ / "good.log");
  // 0x400000 bytes are 8192 sectors of 512, twice what this disk has.
  text = std::regex_replace(text, std::regex("scan_range=\"0x0-0x200000\""), "scan_range=\"0x0-0x400000\"");
  text = std::regex_replace(text, std::regex("scan_dev=[^\r]*"), "scan_dev=\"BIOS:0x81\"");
  folder_.Write("larger.log", text);
  ASSERT_TRUE(Load("larger.log")) << ui_.failures.at(0).second;
  ASSERT_EQ(ui_.warnings.size(), 1u);
  EXPECT_EQ(ui_.warnings[0][0], kMsgLogOtherDevice);
  EXPECT_EQ(State()->run.rangeEndSector, 4096);
  EXPECT_EQ(State()->run.rangeEndByte, 4096 * 512);
}

// The read-back check of an autosave never touches the device's state; it
// warns of what a load warns of.
TEST_F(ScanLogLoadTest, TheProbeLeavesTheDeviceAndWarnsAsALoadDoes) {
  DeviceScanState* s = Prepared();
  ProbeOf(s, kFsKindB)->found = 5;
  FullScanStep(*s);
  s->run.runState = ScanRunState::kIdle;
  ASSERT_TRUE(Write(*s, "auto.log"));
  const std::string good = FileText(folder_ / "auto.log");
  EXPECT_TRUE(ScanLogProbe(nullptr, *s, u"T:\\auto.log"));
  folder_.Write("old.log", std::regex_replace(good, std::regex("scan_ltrack(org)?=[^\r]*\r\n"), ""));
  EXPECT_TRUE(ScanLogProbe(nullptr, *s, u"T:\\old.log"));
  // The log still loads, but its count of 4 disagrees with the 5 in the state, which is what makes
  // the check fail.
  folder_.Write("lost.log", std::regex_replace(good, std::regex("probe_found=5"), "probe_found=4"));
  EXPECT_FALSE(ScanLogProbe(nullptr, *s, u"T:\\lost.log"));
  EXPECT_FALSE(ScanLogProbe(nullptr, *s, u"T:\\none.log"));
  EXPECT_EQ(State(), s);
  // Exactly two warnings in this order: the intact log gives none, and neither does the missing
  // one, which also reports no failure.
  EXPECT_EQ(ui_.warnings, (std::vector<std::vector<uint16_t>>{{kMsgLogOlderVersion}, {kMsgLogSavedIncorrectly}}));
  EXPECT_TRUE(ui_.failures.empty());
}

// A log without "scan_lbps=" counts in the sectors of the device its
// "scan_dev=" line describes, not in those of a default.
TEST(ScanLogSectorSizeTest, ALogWithoutItsSectorSizeTakesTheDescribedDevices) {
  constexpr uint32_t kSector = 4096;
  test::ProbeMakers makers;
  test::TempFolder folder;
  // 512 sectors of 4096 bytes, the same 0x200000 bytes as the other tests' disk, so only the
  // sector size tells the two apart.
  folder.WriteBytes("big.img", std::vector<uint8_t>(size_t(kSector) * 512, 0x5A));
  test::ScanDisk disk((folder / "big.img").string() + ",sector=" + std::to_string(kSector), folder);
  ASSERT_NE(disk.device(), nullptr);
  ASSERT_EQ(disk.device()->geometry.bytesPerSector, kSector);
  ASSERT_TRUE(DevScanPrepare(nullptr, *disk.device(), nullptr, 0, 511, 1u << kFsKindB, 0));
  DeviceScanState* s = DeviceScanStateOf(*disk.device());
  ASSERT_NE(s, nullptr);
  const int h = DosCreateWide(u"T:\\big.log", 0);
  ASSERT_NE(h, kDosNoHandle);
  EXPECT_TRUE(WriteDevScanSection(*s, u"T:\\big.log", uint16_t(h), false));
  DosCloseHandle(uint16_t(h));
  const std::string text = std::regex_replace(FileText(folder / "big.log"), std::regex("scan_lbps=[^\r]*\r\n"), "");
  ASSERT_NE(text.find("scan_dev="), std::string::npos);
  folder.Write("nolbps.log", text);
  const int handle = DosOpenWide(u"T:\\nolbps.log", 0);
  ASSERT_NE(handle, kDosNoHandle);
  TextReader reader{};
  // One byte more than the 16384 given to the reader, for the terminating zero.
  std::vector<char> line(16385, 0);
  TextReaderOpenBuf(&reader, uint16_t(handle), nullptr, 0, '[', 16384);
  // The loader expects the reader to stand on the first line already, with that line in the
  // buffer.
  ASSERT_TRUE(TextReaderReadLineEx(&reader, line.data(), true));
  DeviceScanState* loaded = nullptr;
  std::string why;
  // Without a device the new state is handed out through loaded, and the caller has to free it.
  EXPECT_TRUE(DevScanLoadLog(nullptr, true, nullptr, loaded, line.data(), &reader, u"T:\\nolbps.log", nullptr, &why))
      << why;
  TextReaderClose(&reader);
  ASSERT_NE(loaded, nullptr);
  const std::unique_ptr<DeviceScanState> hold(loaded);
  EXPECT_EQ(loaded->sectorBytes, kSector);
  // Counted in 512-byte sectors, the same byte range would end at 4096 instead.
  EXPECT_EQ(loaded->run.rangeEndSector, 512);
  EXPECT_EQ(loaded->deviceBytes, int64_t(kSector) * 512);
  // Releases what the state holds; the object itself is deleted by hold afterwards.
  DeviceScanStateFree(*loaded);
}

}  // namespace
}  // namespace zova

#include "scan/scan_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "device/io_log.h"
#include "host/test_file_size_limit.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_log_test_support.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using test::PiecesOf;

class LogAsker : public ScriptedScanAsker {
 public:
  bool SavePath(View*, char16_t* path, uint16_t title) override {
    titles.push_back(title);
    proposed.push_back(std::u16string(path));
    if (paths.empty()) return false;
    const std::u16string p = paths.front();
    paths.erase(paths.begin());
    std::copy(p.begin(), p.end(), path);
    path[p.size()] = 0;
    return true;
  }
  void FileMessage(View*, uint16_t message, const char16_t* path) override {
    messages.push_back({message, std::u16string(path)});
  }
  bool AutoSaveContinue(View*, bool& keep) override {
    keepPreset = keep;
    keep = keepAnswer;
    return continueAnswer;
  }
  bool IoDumpPath(View*, char16_t* path) override {
    dumpProposed = path;
    return false;
  }
  SaveAnswer SaveLog(View*, bool cancelAllowed) override {
    ++saveQuestions;
    cancelSeen = cancelAllowed;
    return saveAnswer;
  }
  std::vector<std::u16string> paths;  // the answers of the file dialog; none left: Cancel
  std::vector<uint16_t> titles;
  std::vector<std::u16string> proposed;
  std::vector<std::pair<uint16_t, std::u16string>> messages;
  bool keepPreset = false, keepAnswer = true, continueAnswer = true;
  SaveAnswer saveAnswer = SaveAnswer::kNo;
  int saveQuestions = 0;
  std::u16string dumpProposed;
  bool cancelSeen = false;
};

void SetPath(char16_t* path, const char16_t* text) { WStrLCopy(path, text, kScanPathUnits - 1); }

std::string FileText(const fs::path& p) {
  const std::vector<uint8_t> b = test::ReadBytes(p);
  return std::string(b.begin(), b.end());
}

// A state with a device, written into T:.
class ScanLogTest : public ::testing::Test {
 protected:
  ScanLogTest() : disk_(Image(folder_), folder_) {}
  static fs::path Image(const test::TempFolder& folder) {
    folder.WriteBytes("disk.img", std::vector<uint8_t>(2048 * 512, 0x11));
    return folder / "disk.img";
  }
  DeviceScanState* Scan() {
    DeviceScanState* s = test::StartScan(disk_.device(), {8, 2000, 64, 0, 4, false});
    probe_ = test::AddActiveProbe(*s, kFsKindB);
    probe_->found = 12;
    return s;
  }
  bool Write(DeviceScanState& s, const char16_t* path) {
    const int h = DosCreateWide(path, 0);
    if (h == kDosNoHandle) return false;
    const bool ok = WriteDevScanSection(s, path, uint16_t(h), false);
    return DosCloseHandle(uint16_t(h)) && ok;
  }
  test::TempFolder folder_;
  test::ScanDisk disk_;
  ProbeScanModule* probe_ = nullptr;
};

TEST_F(ScanLogTest, AStateWithoutDeviceStartsWithTheRange) {
  auto s = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
  s->run.rangeEndByte = 1 << 20;
  s->run.blockSectors = 8;
  s->results.sortMode = 3;
  s->results.sortDescending = true;
  const int h = DosCreateWide(u"T:\\nodev.log", 0);
  ASSERT_NE(h, kDosNoHandle);
  ASSERT_TRUE(WriteDevScanSection(*s, u"T:\\nodev.log", uint16_t(h), false));
  DosCloseHandle(uint16_t(h));
  const std::string text = FileText(folder_ / "nodev.log");
  EXPECT_EQ(text.rfind("scan_range=\"0x0-0x100000\"\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nscan_state_sec=\"block:0x8;inc:0x0;first:0x0;shift:0x0;sec:0x0;set:0x0\"\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nvolsortcol=-3\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nmodule_flags=\"10;0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,0x3,\"\r\n"), std::string::npos);
  EXPECT_EQ(text.find("scan_autosave="), std::string::npos);  // no automatic saving
  EXPECT_EQ(text.find("volselected="), std::string::npos);
  // Back: linear (no step), sort order descending by column 3.
  LogLines lines("[devscan]\r\n" + text);
  auto back = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
  DevScanKeysRead keys;
  ASSERT_TRUE(TextReaderReadLineEx(lines.Reader(), lines.Line(), true));
  ReadDevScanSection(*back, lines.Reader(), lines.Line(), keys, false);
  EXPECT_TRUE(back->run.scanFlags & kScanFlagLinear);
  EXPECT_EQ(back->results.sortMode, 3);
  EXPECT_TRUE(back->results.sortDescending);
  EXPECT_EQ(back->run.rangeEndByte, 1 << 20);
  EXPECT_TRUE(keys.problems.empty()) << keys.problems.front();
}

// The word lists by kind hold the ten kinds every log has held, and grow to
// a later kind only when it has a state to keep; each is read back by its
// number.
TEST_F(ScanLogTest, TheKindListsGrowOnlyToALaterKindWithAState) {
  constexpr int32_t kLaterKind = 12;
  static_assert(kLaterKind < kScanKindCount);
  for (const bool later : {false, true}) {
    auto s = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
    s->run.rangeEndByte = 1 << 20;
    s->modules.moduleStates[size_t(kScanKindRaw)] = kModuleCalcComplete;
    if (later) s->modules.moduleStates[size_t(kLaterKind)] = kModuleFinished;
    const int h = DosCreateWide(u"T:\\kinds.log", 0);
    ASSERT_NE(h, kDosNoHandle);
    ASSERT_TRUE(WriteDevScanSection(*s, u"T:\\kinds.log", uint16_t(h), false));
    DosCloseHandle(uint16_t(h));
    const std::string text = FileText(folder_ / "kinds.log");
    const std::string states = later ? "module_states=\"13;0x1,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x10,\""
                                     : "module_states=\"10;0x1,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,\"";
    EXPECT_NE(text.find("\r\n" + states + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(later ? "\r\nexpgrp=\"13;" : "\r\nexpgrp=\"10;"), std::string::npos) << text;
    LogLines lines("[devscan]\r\n" + text);
    auto back = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
    DevScanKeysRead keys;
    ASSERT_TRUE(TextReaderReadLineEx(lines.Reader(), lines.Line(), true));
    ReadDevScanSection(*back, lines.Reader(), lines.Line(), keys, false);
    EXPECT_EQ(keys.moduleStates[size_t(kScanKindRaw)], kModuleCalcComplete);
    EXPECT_EQ(keys.moduleStates[size_t(kLaterKind)], later ? kModuleFinished : 0u);
  }
}

TEST_F(ScanLogTest, ALogWrittenLoadedAndWrittenAgainIsTheSame) {
  DeviceScanState* s = Scan();
  test::AddActiveProbe(*s, kFsKindA)->openPages = 5;
  for (int i = 0; i < 7; ++i) FullScanStep(*s);
  s->save.autoSaveInterval = 4096 * 512;
  s->save.autoSaveAtStopFrom = 77;
  s->save.autoSaveKeepPrevious = true;
  s->save.dumpIoBinary = true;
  s->results.focusSlot = 1;
  s->results.focusItem = 4;
  s->results.sortMode = 2;
  s->modules.moduleStates[kFsKindB] = 0x13;
  s->modules.moduleFlags[kFsKindA] = 7;
  ASSERT_TRUE(Write(*s, u"T:\\first.log"));
  const int64_t position = s->run.scanPosition, shift = s->run.passShift;
  DevScanKeysRead keys;  // the load replaces the device's state
  DeviceScanState* back = test::LoadScanLog(disk_.device(), u"T:\\first.log", &keys);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(keys.problems.empty()) << keys.problems.front();
  EXPECT_TRUE(keys.device);
  EXPECT_EQ(back->run.scanPosition, position);
  EXPECT_EQ(back->run.passShift, shift);
  EXPECT_EQ(back->save.autoSaveAtStopFrom, 77);
  EXPECT_TRUE(back->save.autoSaveKeepPrevious && back->save.dumpIoBinary && !back->save.autoSaveVerify);
  ASSERT_TRUE(Write(*back, u"T:\\second.log"));
  const std::string first = FileText(folder_ / "first.log");
  EXPECT_NE(first.find("\r\n\r\n[probe2]\r\nprobe_found=12\r\n"), std::string::npos) << first;
  // Loading marks the range to be begun again ("set:"), as a loaded scan
  // is; from then on the log stays the same.
  std::string second = FileText(folder_ / "second.log");
  const size_t set = second.find(";set:0x1\"");
  ASSERT_NE(set, std::string::npos);
  EXPECT_EQ(std::string(second).replace(set, 9, ";set:0x0\""), first);
  DeviceScanState* again = test::LoadScanLog(disk_.device(), u"T:\\second.log");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(Write(*again, u"T:\\third.log"));
  EXPECT_EQ(FileText(folder_ / "third.log"), second);
}

// Stopped at random steps, saved, loaded into a new state and continued:
// the scan hands over the blocks of an uninterrupted one, each once. With
// automatic saving on, a scan that ends unexpectedly and goes on from its
// last automatic save reads no block fewer.
TEST_F(ScanLogTest, AResumedScanReadsWhatAnUninterruptedOneReads) {
  auto sectors = [](const std::vector<ProbeScanModule::Block>& blocks, std::multiset<int64_t>& out) {
    for (const auto& [first, end] : PiecesOf(blocks, 512))
      for (int64_t x = first; x < end; ++x) out.insert(x);
  };
  DeviceScanState* s = test::StartScan(disk_.device(), {8, 2000, 64, 3000, 4, false});
  ProbeScanModule* whole = test::AddActiveProbe(*s, kFsKindB);
  ASSERT_TRUE(test::RunToStop(*s));
  std::multiset<int64_t> once;
  sectors(whole->blocks, once);
  const std::set<int64_t> all(once.begin(), once.end());
  ASSERT_EQ(all.size(), once.size());
  ASSERT_EQ(all.size(), 1992u);
  std::mt19937 random(47);
  for (int round = 0; round < 12; ++round) {
    const bool autosave = round % 2 == 1;
    const bool crash = round % 4 == 3;  // go on from the last automatic save
    std::multiset<int64_t> got;
    s = test::StartScan(disk_.device(), {8, 2000, 64, 3000, 4, false});
    ProbeScanModule* probe = test::AddActiveProbe(*s, kFsKindB);
    if (autosave) {
      SetPath(s->save.autoSavePath, u"T:\\auto.log");
      s->save.autoSaveInterval = 100 * 512;
      s->save.autoSaveNextAt = s->save.autoSaveInterval;
    }
    for (int leg = 0; s->run.runState == ScanRunState::kRunning && leg < 40; ++leg) {
      const int steps = int(random() % 9) + 1;
      for (int i = 0; i < steps && s->run.runState == ScanRunState::kRunning; ++i) FullScanStep(*s);
      if (s->run.runState != ScanRunState::kRunning) break;
      const char16_t* log = u"T:\\resume.log";
      if (crash && fs::exists(folder_ / "auto.log")) {
        log = u"T:\\auto.log";  // what was read after that save is read again
      } else {
        ASSERT_TRUE(Write(*s, log));
      }
      sectors(probe->blocks, got);
      DeviceScanState* next = test::LoadScanLog(disk_.device(), log);
      ASSERT_NE(next, nullptr);
      s = next;
      test::GiveBuffers(*s, 3000);
      s->run.overlapSectors = 4;
      s->run.readEnabled = true;
      s->run.runState = ScanRunState::kRunning;
      if (autosave) SetPath(s->save.autoSavePath, u"T:\\auto.log");
      probe = static_cast<ProbeScanModule*>(ScanStateFindModule(s, kFsKindB));
      ASSERT_NE(probe, nullptr);
    }
    ASSERT_TRUE(test::RunToStop(*s));
    sectors(probe->blocks, got);
    const std::set<int64_t> seen(got.begin(), got.end());
    EXPECT_EQ(seen, all) << "round " << round;
    if (!crash) {
      EXPECT_EQ(got.size(), once.size()) << "round " << round << ": a sector twice";
    }
    fs::remove(folder_ / "auto.log");
  }
}

TEST_F(ScanLogTest, ASaveThatFailsLeavesTheOldLog) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  FullScanStep(*s);
  SetPath(s->save.autoSavePath, u"T:\\scan.log");
  folder_.WriteBytes("scan.log", {'o', 'l', 'd'});
  s->save.changedSinceSave = true;
  // Every name the new log could be written under is someone's file.
  const std::vector<std::string> taken = {"scan.tmp", "scan.tm0", "scan.tm1", "scan.tm2", "scan.tm3", "scan.tm4",
                                          "scan.tm5", "scan.tm6", "scan.tm7", "scan.tm8", "scan.tm9"};
  for (const std::string& name : taken) folder_.WriteBytes(name, {'x'});
  EXPECT_FALSE(ScanAutoSave(nullptr, *s, 0));
  for (const std::string& name : taken) {
    EXPECT_EQ(FileText(folder_ / name), "x");
    fs::remove(folder_ / name);
  }
  EXPECT_EQ(FileText(folder_ / "scan.log"), "old");
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0].first, kMsgCouldNotCreate);
  EXPECT_TRUE(s->save.changedSinceSave);
  for (rlim_t room : {0, 100, 400}) {
    test::FileSizeLimit full(room);  // the disk fills while the log is written
    EXPECT_FALSE(ScanAutoSave(nullptr, *s, 0)) << room;
    EXPECT_EQ(asker.messages.back().first, kMsgCouldNotWriteTo);
    EXPECT_EQ(asker.messages.back().second, u"T:\\scan.log");
  }
  EXPECT_EQ(FileText(folder_ / "scan.log"), "old");
  EXPECT_FALSE(fs::exists(folder_ / "scan.tmp"));
  // A check that fails after the write: the old log again.
  s->save.autoSaveVerify = true;
  int checked = 0;
  SetAutoSaveVerifyHook([&](View*, DeviceScanState&, const char16_t* name) {
    EXPECT_EQ(std::u16string(name), u"T:\\scan.tmp");
    return ++checked > 1;
  });
  EXPECT_FALSE(ScanAutoSave(nullptr, *s, 0));
  EXPECT_EQ(FileText(folder_ / "scan.log"), "old");
  EXPECT_FALSE(fs::exists(folder_ / "scan.tmp"));
  // Then it passes: the new log takes the old one's place, no leftovers.
  s->save.autoSaveNextAt = 0;
  EXPECT_TRUE(ScanAutoSave(nullptr, *s, 0));
  SetAutoSaveVerifyHook(nullptr);
  EXPECT_EQ(FileText(folder_ / "scan.log").rfind("[devscan]\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(folder_ / "scan.tmp"));
  // A file that has the temporary name is someone's: it stays.
  folder_.WriteBytes("scan.tmp", {'m', 'i', 'n', 'e'});
  s->save.autoSaveVerify = false;
  s->save.changedSinceSave = true;
  EXPECT_TRUE(ScanAutoSave(nullptr, *s, 0));
  EXPECT_EQ(FileText(folder_ / "scan.tmp"), "mine");
  EXPECT_FALSE(fs::exists(folder_ / "scan.tm0"));
  EXPECT_FALSE(s->save.changedSinceSave);
  EXPECT_EQ(s->save.autoSaveNextAt, s->run.scannedBytes + s->save.autoSaveInterval);
}

TEST_F(ScanLogTest, KeepingThePreviousLog) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  s->save.autoSaveKeepPrevious = true;
  SetPath(s->save.autoSavePath, u"T:\\keep.log");
  folder_.WriteBytes("keep.log", {'o', 'n', 'e'});
  folder_.WriteBytes("keep.~", {'z', 'e', 'r', 'o'});
  s->save.changedSinceSave = true;
  ASSERT_TRUE(ScanAutoSave(nullptr, *s, 0));
  EXPECT_EQ(FileText(folder_ / "keep.~"), "one");
  const std::string two = FileText(folder_ / "keep.log");
  EXPECT_EQ(two.rfind("[devscan]", 0), 0u);
  // A path that is its own backup name: refused before anything is written.
  SetPath(s->save.autoSavePath, u"T:\\self.~");
  s->save.changedSinceSave = true;
  EXPECT_FALSE(ScanAutoSave(nullptr, *s, 0));
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0], std::make_pair(kMsgCouldNotCreate, std::u16string(u"T:\\self.~")));
  EXPECT_FALSE(fs::exists(folder_ / "self.~"));
  // Nothing changed: nothing written, success.
  s->save.changedSinceSave = false;
  EXPECT_TRUE(ScanAutoSave(nullptr, *s, 0));
  // Off: false, and no file is touched.
  SetPath(s->save.autoSavePath, u"-");
  s->save.changedSinceSave = true;
  EXPECT_FALSE(ScanAutoSave(nullptr, *s, 0));
  EXPECT_EQ(asker.messages.size(), 1u);
}

TEST_F(ScanLogTest, TheSiblingNames) {
  char16_t out[kScanPathUnits];
  struct Case {
    const char16_t* path;
    const char16_t* want;
  };
  for (const Case c : {Case{u"T:\\a\\scan.log", u"T:\\a\\scan.~"}, Case{u"T:\\a.b\\scan", u"T:\\a.b\\scan.~"},
                       Case{u"scan.x.log", u"scan.x.~"}}) {
    ASSERT_TRUE(ScanLogSiblingName(c.path, u".~", out));
    EXPECT_EQ(std::u16string(out), c.want);
  }
  std::u16string longName(256, u'n');
  ASSERT_TRUE(ScanLogSiblingName(longName.c_str(), u".~", out));
  EXPECT_EQ(std::u16string(out), std::u16string(252, u'n') + u".~");
  std::u16string longExt = u"a." + std::u16string(255, u'e');
  EXPECT_TRUE(ScanLogSiblingName(longExt.c_str(), u".tmp", out));
}

TEST_F(ScanLogTest, AutomaticSavesOfTheStep) {
  LogAsker asker;
  // Automatic saving off: a stop writes nothing and asks nothing.
  DeviceScanState* s = Scan();
  s->save.autoSaveAtStopFrom = 0;
  s->run.runState = ScanRunState::kStopPending;
  FullScanStep(*s);
  EXPECT_TRUE(asker.titles.empty());
  EXPECT_FALSE(fs::exists(folder_ / "scanauto.log"));
  // On, with the path still to be asked: a cancelled dialog leaves the path
  // as it was, and automatic saving is switched off; the scan goes on.
  s = Scan();
  s->save.autoSaveInterval = 32 * 512;
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  for (int i = 0; i < 5 && asker.titles.empty(); ++i) FullScanStep(*s);
  ASSERT_EQ(asker.titles.size(), 1u);
  EXPECT_EQ(asker.titles[0], kMsgAutoSavePath);
  EXPECT_EQ(asker.proposed[0], u"scanauto.log");
  EXPECT_EQ(std::u16string(s->save.autoSavePath), u"-");
  EXPECT_EQ(s->save.autoSaveInterval, 0);
  EXPECT_EQ(s->run.runState, ScanRunState::kRunning);
  EXPECT_FALSE(fs::exists(folder_ / "scanauto.log"));
  // A log in a folder that is not there: one question for another path.
  s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\gone\\ro.log");
  s->save.autoSaveInterval = 32 * 512;
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  asker.titles.clear();
  asker.paths = {u"T:\\gone\\other.log"};  // refused as well
  for (int i = 0; i < 5 && asker.titles.empty(); ++i) FullScanStep(*s);
  EXPECT_EQ(asker.titles.size(), 1u);
  EXPECT_EQ(s->run.runState, ScanRunState::kStopPending);
  EXPECT_EQ(s->save.autoSaveNextAt, s->run.scannedBytes + s->save.autoSaveInterval) << "the next save point moved on";
  EXPECT_TRUE(s->save.changedSinceSave) << "nothing was saved";
  // Resumed with the folder there: no question and no stop.
  fs::create_directory(folder_ / "gone");
  s->run.runState = ScanRunState::kRunning;
  FullScanStep(*s);
  EXPECT_EQ(s->run.runState, ScanRunState::kRunning);
  EXPECT_EQ(asker.titles.size(), 1u);
  // No other path: automatic saving goes off and the scan goes on.
  s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\absent\\ro.log");
  s->save.autoSaveInterval = 32 * 512;
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  for (int i = 0; i < 5 && s->save.autoSaveInterval != 0; ++i) FullScanStep(*s);  // asked, cancelled: off
  EXPECT_EQ(std::u16string(s->save.autoSavePath), u"-");
  EXPECT_EQ(s->run.runState, ScanRunState::kRunning);
}

// A running scan's automatic save is written beside it: the log it leaves
// is the one a save on the scan's thread writes, byte for byte, and the
// scan's end waits for the last one.
TEST_F(ScanLogTest, AutomaticSavesWrittenBesideTheScan) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\beside.log");
  s->save.autoSaveInterval = 8 * 512;  // every block
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  for (int i = 0; i < 20 && !s->save.logWriter; ++i) FullScanStep(*s);
  ASSERT_TRUE(s->save.logWriter) << "no save beside the scan";
  EXPECT_FALSE(s->save.changedSinceSave);
  ASSERT_TRUE(ScanLogWriteWait(nullptr, *s));
  ASSERT_TRUE(Write(*s, u"T:\\serial.log"));
  EXPECT_EQ(FileText(folder_ / "beside.log"), FileText(folder_ / "serial.log"));
  ASSERT_TRUE(test::RunToStop(*s));
  ASSERT_TRUE(Write(*s, u"T:\\serial.log"));
  EXPECT_EQ(FileText(folder_ / "beside.log"), FileText(folder_ / "serial.log"));
  EXPECT_FALSE(s->save.changedSinceSave);
  EXPECT_TRUE(asker.messages.empty());
  for (const auto& e : fs::directory_iterator(folder_.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << "left behind: " << e.path();
  DeviceScanState* back = test::LoadScanLog(disk_.device(), u"T:\\beside.log");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(ScanStateRangeDone(*back));
}

// A save that fails beside the scan says so at a following step with the
// message a failed save shows, is not taken for done, and asks for another
// path as a failed save does (declined here: saving goes off, the scan on).
TEST_F(ScanLogTest, AFailedSaveBesideTheScanIsReportedAtALaterStep) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  folder_.WriteBytes("full.log", {'o', 'l', 'd'});
  SetPath(s->save.autoSavePath, u"T:\\full.log");
  s->save.autoSaveInterval = 8 * 512;
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  {
    test::FileSizeLimit full(64);
    for (int i = 0; i < 20 && !s->save.logWriter; ++i) FullScanStep(*s);
    ASSERT_TRUE(s->save.logWriter);
    EXPECT_TRUE(asker.messages.empty()) << "reported before the write ended";
    // A few steps at most: the write ends at once, the step looks at it.
    for (int i = 0; i < 2000 && asker.messages.empty() && s->run.runState == ScanRunState::kRunning; ++i) {
      FullScanStep(*s);
      if (asker.messages.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ASSERT_EQ(asker.messages.size(), 1u);
  EXPECT_EQ(asker.messages[0], std::make_pair(kMsgCouldNotWriteTo, std::u16string(u"T:\\full.log")));
  ASSERT_EQ(asker.titles.size(), 1u);
  EXPECT_EQ(asker.titles[0], kMsgAutoSavePath);
  EXPECT_EQ(std::u16string(s->save.autoSavePath), u"-");
  EXPECT_EQ(s->run.runState, ScanRunState::kRunning);
  EXPECT_TRUE(s->save.changedSinceSave);
  EXPECT_EQ(FileText(folder_ / "full.log"), "old");
  EXPECT_FALSE(fs::exists(folder_ / "full.tmp"));
  // The end of a scan waits for its save and hears of a failure there.
  s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\full.log");
  s->save.autoSaveInterval = 8 * 512;
  s->save.autoSaveNextAt = s->save.autoSaveInterval;
  asker.messages.clear();
  {
    test::FileSizeLimit full(64);
    for (int i = 0; i < 20 && !s->save.logWriter; ++i) FullScanStep(*s);
    s->run.runState = ScanRunState::kStopPending;
    FullScanStep(*s);
  }
  ASSERT_FALSE(asker.messages.empty());
  EXPECT_EQ(asker.messages[0].first, kMsgCouldNotWriteTo);
  EXPECT_EQ(FileText(folder_ / "full.log"), "old");
}

TEST_F(ScanLogTest, TheDeviceDumpAfterAnAutomaticSave) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\dumped.log");
  SetPath(s->save.dumpIoPath, u"T:\\io.dat");
  s->save.dumpIoOnce = true;
  s->save.autoSaveInterval = 64 * 512;
  s->save.autoSaveNextAt = 1;
  for (int i = 0; i < 5 && s->save.dumpIoOnce; ++i) FullScanStep(*s);
  EXPECT_FALSE(s->save.dumpIoOnce);
  EXPECT_TRUE(fs::exists(folder_ / "dumped.log"));
  EXPECT_TRUE(fs::exists(folder_ / "io.dat"));
  EXPECT_EQ(s->run.runState, ScanRunState::kRunning);
  DevIoLogFinish(*disk_.device());
  // Beside the log, under the name the dialog confirms; declined: the scan
  // stops.
  s = Scan();
  SetPath(s->save.autoSavePath, u"T:\\dumped.log");
  s->save.dumpIoOnce = true;
  s->save.dumpIoBinary = true;
  s->save.autoSaveInterval = 64 * 512;
  s->save.autoSaveNextAt = 1;
  for (int i = 0; i < 5 && s->save.dumpIoOnce; ++i) FullScanStep(*s);
  EXPECT_FALSE(s->save.dumpIoOnce);
  EXPECT_EQ(s->run.runState, ScanRunState::kStopPending);
  EXPECT_FALSE(fs::exists(folder_ / "dumpio.bin"));
  EXPECT_EQ(asker.dumpProposed, u"T:\\dumpio.bin");
}

TEST_F(ScanLogTest, TheManualSaveAndTheOfferThatFollows) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  FullScanStep(*s);
  LastFullScanLog() = {};
  asker.paths = {u"T:\\manual.log"};
  asker.continueAnswer = true;
  asker.keepAnswer = false;
  ASSERT_TRUE(SaveScanLogDialog(nullptr, *s, false, true));
  EXPECT_EQ(asker.proposed[0], u"fullscan.log");
  EXPECT_EQ(asker.titles[0], kMsgSaveScanLog);
  EXPECT_EQ(std::u16string(LastFullScanLog().path), u"T:\\manual.log");
  EXPECT_TRUE(asker.keepPreset);
  EXPECT_EQ(std::u16string(s->save.autoSavePath), u"T:\\manual.log");
  // 1992 sectors: 20 saves of 99 sectors.
  EXPECT_EQ(s->save.autoSaveInterval, 99 * 512);
  EXPECT_FALSE(s->save.autoSaveKeepPrevious);
  EXPECT_EQ(s->save.autoSaveNextAt, s->run.scannedBytes + 99 * 512);
  EXPECT_EQ(FileText(folder_ / "manual.log").rfind("[devscan]", 0), 0u);
  // Cancelled: false, nothing remembered.
  EXPECT_FALSE(SaveScanLogDialog(nullptr, *s, false, false));
  EXPECT_EQ(asker.proposed.back(), u"T:\\manual.log");
}

TEST(AutoSaveCountTest, SavesOverTheRange) {
  LogAsker asker;
  auto device = BareDevice(int64_t(2) << 30, 512);
  DeviceScanState* s = DeviceScanStateCreate(device.get());
  s->run.rangeEndSector = 1000000000;
  AskAutoSaveContinue(nullptr, *s, u"x.log");
  EXPECT_EQ(s->save.autoSaveInterval, int64_t(10000000) * 512);
  s->run.rangeEndSector = 1000;
  AskAutoSaveContinue(nullptr, *s, u"x.log");
  EXPECT_EQ(s->save.autoSaveInterval, 50 * 512);
  s->run.rangeEndSector = 3;
  AskAutoSaveContinue(nullptr, *s, u"x.log");
  EXPECT_EQ(s->save.autoSaveInterval, 512);  // at least a sector
  device->scanState.reset();
  EXPECT_EQ(AutoSaveCount(512000000000), 100);
  EXPECT_EQ(AutoSaveCount(1024000000000), 1000);
  EXPECT_EQ(AutoSaveCount(10240000000000), 10000);
  EXPECT_EQ(AutoSaveCount(1000 * 512), 20);
  EXPECT_EQ(AutoSaveCount(0), 20);
}

TEST_F(ScanLogTest, SavingBeforeResultsAreLost) {
  LogAsker asker;
  DeviceScanState* s = Scan();
  bool asked = true;
  EXPECT_TRUE(ScanLogSaveIfChanged(nullptr, *s, true, &asked, false));  // nothing changed yet
  EXPECT_FALSE(asked);
  FullScanStep(*s);
  ASSERT_TRUE(s->save.changedSinceSave);
  asker.saveAnswer = ScanAsker::SaveAnswer::kNo;
  EXPECT_TRUE(ScanLogSaveIfChanged(nullptr, *s, true, &asked, false));
  EXPECT_TRUE(asked && asker.cancelSeen);
  EXPECT_TRUE(s->save.unsavedChanges && s->save.saveHandled && !s->save.changedSinceSave);
  // Declined once: asked again only with the unsaved-too flag.
  EXPECT_TRUE(ScanLogSaveIfChanged(nullptr, *s, true, &asked, false));
  EXPECT_FALSE(asked);
  asker.saveAnswer = ScanAsker::SaveAnswer::kCancel;
  EXPECT_FALSE(AskSaveScanLog(nullptr, *s, true, true));
  // Yes, then the file dialog.
  asker.saveAnswer = ScanAsker::SaveAnswer::kYes;
  asker.paths = {u"T:\\asked.log"};
  EXPECT_TRUE(AskSaveScanLog(nullptr, *s, false, true));
  EXPECT_TRUE(fs::exists(folder_ / "asked.log"));
  EXPECT_FALSE(s->save.unsavedChanges);
  // Without a user: declined when it cannot be cancelled, never waiting.
  SetScanAsker(nullptr);
  s->save.changedSinceSave = true;
  EXPECT_TRUE(AskSaveScanLog(nullptr, *s, false, false));
  EXPECT_FALSE(AskSaveScanLog(nullptr, *s, true, true));
}

// Lines a damaged or crafted log may hold: each is refused or clamped, named
// by its line, and the state keeps what it had.
TEST(DevScanReaderTest, CraftedLines) {
  struct Case {
    const char* line;
    const char* problem;  // null: accepted
  };
  static_assert(kScanKindCount == 16, "modselected=16 below names the first kind past the space");
  const Case cases[] = {
      {"scan_range=\"0x200-0x100\"", "reversed"},
      {"scan_range=\"-5-0x100\"", "reversed"},
      {"scan_range=0x10", "two numbers"},
      {"scan_lbps=0", "no sector size"},
      {"scan_lbps=2147483647", "no sector size"},
      {"scan_state_sec=\"block:0x100000000;inc:0;first:0;shift:0;sec:0;set:0\"", "out of bounds"},
      {"scan_state_sec=\"block:0x8;inc:-16;first:0;shift:0;sec:0;set:0\"", "out of bounds"},
      {"scan_state_sec=\"block:0x8;inc:0x7FFFFFFFFFFFFFFF;first:0;shift:0;sec:0;set:0\"", "out of bounds"},
      {"scan_state_sec=\"block:0x8;inc:0x10;first:0;shift:0;sec:0x400000000001;set:0\"", "out of bounds"},
      {"scan_state_sec=\"block:8;inc:16\"", "malformed"},
      {"scan_autosave=-1,0x100,0,0", "negative"},
      {"scan_autosave=0x10", "malformed"},
      {"scan_modules=0xFFFFFFFF", "unknown kinds"},
      {"modselected=16", "no module kind"},  // the first kind past kScanKindCount
      {"volsortcol=-2147483648", "no column"},
      {"scan_ltrack=1.1:0", "malformed"},
      {"module_flags=\"2147483647;1,2,", nullptr},  // a count is only a bound
      {"startcommand=7", nullptr},
      {"nonsense=1", nullptr},
  };
  for (const Case& c : cases) {
    auto s = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
    s->run.rangeEndByte = 4096;
    s->run.blockSectors = 8;
    s->modules.selectedModules = 0;
    LogLines lines(std::string("[devscan]\r\nscan_lbps=512\r\n") + c.line + "\r\n");
    ASSERT_TRUE(TextReaderReadLineEx(lines.Reader(), lines.Line(), true));
    DevScanKeysRead keys;
    ReadDevScanSection(*s, lines.Reader(), lines.Line(), keys, false);
    if (!c.problem) {
      EXPECT_TRUE(keys.problems.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(keys.problems.size(), 1u) << c.line;
    EXPECT_EQ(keys.problems[0].rfind("line 3: ", 0), 0u) << keys.problems[0];
    EXPECT_NE(keys.problems[0].find(c.problem), std::string::npos) << keys.problems[0];
    EXPECT_EQ(s->run.rangeEndByte, 4096) << c.line;
    EXPECT_EQ(s->run.blockSectors, 8u) << c.line;
    EXPECT_EQ(s->run.jumpStep, 0) << c.line;
    EXPECT_LE(s->modules.selectedModules, (1u << kScanKindCount) - 1) << c.line;
  }
}

TEST(DevScanReaderTest, SectionsAndCommands) {
  // A second "[devscan]" section is skipped; a truncated list keeps what it
  // read; the window command of the log.
  auto s = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
  LogLines lines(
      "[devscan]\r\nscan_modules=0x6\r\nstartcommand=3\r\nmodule_states=\"10;0x1,0x2,\\\r\n"
      "[devscan]\r\nscan_modules=0x1\r\n[fatscan]\r\nx=1\r\n");
  ASSERT_TRUE(TextReaderReadLineEx(lines.Reader(), lines.Line(), true));
  DevScanKeysRead keys;
  ReadDevScanSection(*s, lines.Reader(), lines.Line(), keys, false);
  EXPECT_EQ(s->modules.selectedModules, 6u);
  EXPECT_EQ(s->window.windowCommand, 1145);
  EXPECT_TRUE(keys.moduleStatesRead);
  EXPECT_EQ(keys.moduleStates[0], 1u);
  EXPECT_EQ(keys.moduleStates[1], 2u);
  EXPECT_EQ(std::string(lines.Line()), "[fatscan]");
  // The older five numbers of "scan_autosave=": the interval in two halves.
  LogLines five("[devscan]\r\nscan_autosave=1,2,3,4,5\r\n");
  ASSERT_TRUE(TextReaderReadLineEx(five.Reader(), five.Line(), true));
  DevScanKeysRead k5;
  ReadDevScanSection(*s, five.Reader(), five.Line(), k5, false);
  EXPECT_EQ(s->save.autoSaveAtStopFrom, 1);
  EXPECT_EQ(s->save.autoSaveInterval, int64_t(4) << 32 | 3);
  EXPECT_EQ(s->save.autoSaveSpare, 5);
  ASSERT_EQ(keys.problems.size(), 1u);
  EXPECT_NE(keys.problems[0].find("second [devscan]"), std::string::npos);
  // An old search log stops once its device, range and grid are known.
  LogLines old("[ntfsscan]\r\nscan_dev=\"a \"\"b\"\"\"\r\nscan_range=63-1000\r\n"
               "scan_state=\"block:8;inc:0;first:63;shift:0;sec:100;set:1\"\r\nrest=1\r\n");
  ASSERT_TRUE(TextReaderReadLineEx(old.Reader(), old.Line(), true));
  auto o = std::unique_ptr<DeviceScanState>(DeviceScanStateCreate(nullptr));
  DevScanKeysRead k2;
  ReadDevScanSection(*o, old.Reader(), old.Line(), k2, true);
  EXPECT_EQ(k2.deviceText, "a \"b\"");
  EXPECT_EQ(o->run.rangeStartByte, 63);
  EXPECT_EQ(o->run.scanPosition, 100);
  EXPECT_EQ(o->run.scanFlags, 0u);  // an old search log's step 0 is not the linear flag
  EXPECT_EQ(std::string(old.Line()).rfind("scan_state=", 0), 0u);
}

}  // namespace
}  // namespace zova

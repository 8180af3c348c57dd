/*
 * Runs the engine on a simulated machine whose disk is an image of random bytes with planted
 * faults, copying to a file and a log in a temporary folder. The tests judge a run by three
 * things: the bytes of the output, the ranges read back from the log, and the sectors the disk was
 * asked for. The fixture writes the image and the fault map, and its helpers turn log ranges into
 * sets of sector numbers that can be compared. Resume tests start counting reads just before the
 * second run, so that the first one's reads do not blur the result.
 */
#include "copy/copy_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/realmode.h"
#include "copy/copy_export.h"
#include "copy/copy_log_read.h"
#include "copy/copy_resolve.h"
#include "copy/copy_test_support.h"
#include "device/transfer_size.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::kSs;
using test::TempFolder;

constexpr int64_t kSectors = 131072;  // 64 MiB
// The run's blocks are one read-ahead buffer: 2048 sectors.
constexpr int64_t kChunkSectors = 2048;

// A run of count sectors from first; kind is the word written to the fault map.
struct Fault {
  int64_t first;
  int64_t count;
  const char* kind;
};

// Unreadable: the first and last sector, both sides of the first block
// edge, a run of 17 and a lost sector; readable in the end: a sector that
// fails twice and a slow one.
const std::vector<Fault> kFaults = {
    {0, 1, "unc"},         {kChunkSectors - 1, 2, "unc"}, {kChunkSectors + 1, 1, "unc"},
    {10000, 17, "unc"},    {kSectors - 1, 1, "unc"},      {40000, 1, "idnf"},
    {20000, 1, "flaky=2"}, {30000, 1, "slow=50"},
};

// The sectors a copy must report as read errors: 1 + 2 + 1 + 17 + 1 + 1 = 23. The flaky and the
// slow sector are left out, as they are expected to be read in the end.
std::set<int64_t> BadSectors() {
  std::set<int64_t> bad;
  for (const Fault& f : kFaults)
    if (std::string(f.kind) == "unc" || std::string(f.kind) == "idnf")
      for (int64_t s = f.first; s < f.first + f.count; ++s) bad.insert(s);
  return bad;
}

// One line per fault, such as "10000 17 unc".
std::string FaultMap() {
  std::string map;
  for (const Fault& f : kFaults)
    map += std::to_string(f.first) + " " + std::to_string(f.count) + " " + f.kind + "\n";
  return map;
}

// Compares four bytes at a time, low byte first, the order in which the engine's own filler is
// laid down.
bool HoldsFiller(const uint8_t* sector) {
  for (uint32_t i = 0; i < kSs; i += 4)
    if (LoadLe32(sector + i) != kBadFillerDefault) return false;
  return true;
}

class CopyEngineTest : public ::testing::Test {
 protected:
  CopyEngineTest() : source_(test::RandomBytes(size_t(kSectors * kSs), 34)) {
    folder_.WriteBytes("source.img", source_);
    folder_.Write("faults.txt", FaultMap());
    // The hook is set outside the fixture, so the destructor has to take it out again. The
    // questions noted so far are cleared, so that a test starts with none.
    SetCopyAskHook(test::NoteAsk);
    test::Asked() = {};
  }
  ~CopyEngineTest() override { SetCopyAskHook(nullptr); }

  // The image path with the fault map attached to it, as ImageMachine takes it.
  std::string SourceDisk() const {
    return (folder_ / "source.img").string() + ",faults=" + (folder_ / "faults.txt").string();
  }
  // The source disk with retries enough for the flaky sector and no jumps.
  test::DevicePtr OpenSource() {
    IoParams params;
    params.retries = params.seekRetries = 3;
    params.jumpSectors = 0;
    return test::OpenBiosDisk(0x80, 0, params);
  }

  // Sectors the source disk was asked for from now on.
  void CountReads(ImageMachine& machine) {
    Machine& m = machine.machine();
    machine.HookDisk([this, &m](RealModeRegs& r) {
      // Function 42h is the BIOS extended read, and drive 80h is the first hard disk. Its address
      // packet holds the sector count at offset 2 and the first sector at offset 8, of which the
      // low 32 bits are enough for this disk.
      if (r.ah() == 0x42 && r.dl() == 0x80) {
        const uint32_t dap = LinearOf(r.ds, r.si());
        const int64_t lba = int64_t(m.memory().read32(dap + 8));
        for (int64_t s = lba; s < lba + m.memory().read16(dap + 2); ++s) read_.insert(s);
      }
      return false;
    });
  }
  // The log read back as the dialog reads it.
  static bool ReadLog(CopyParams& p) {
    CopyRangeListFree(p.logranges);
    if (DosSeekIfOpen(uint16_t(p.loghandle), kDosSeekStart, 0) != 0) return false;
    return CopyLogRead(nullptr, false, p.loghandle, CopySourceBase(p), p.srcsize, p.logunit, p.logsummary,
                       p.logranges);
  }
  // The device's read-ahead reads on up to one buffer past each request:
  // every sector read beyond the wanted ones lies just after one of them.
  static std::string ReadBeyond(const std::set<int64_t>& read, const std::set<int64_t>& wanted, int64_t ahead) {
    std::string t;
    for (int64_t w : wanted)
      if (!read.count(w)) t += "unread " + std::to_string(w) + " ";
    for (int64_t x : read) {
      const auto below = wanted.lower_bound(x);
      if (below == wanted.begin() && !wanted.count(x)) {
        t += "extra " + std::to_string(x) + " ";
        continue;
      }
      // A wanted sector ends the condition early, so std::prev is never taken from the beginning
      // of the set.
      if (!wanted.count(x) && x - *std::prev(below) > ahead) t += "extra " + std::to_string(x) + " ";
    }
    return t;
  }
  // Log ranges are byte offsets within the copied range with an exclusive end; base turns them
  // into sectors of the disk. With a base of sector 2048, a range that starts at byte 1024 begins
  // at sector 2050.
  static std::set<int64_t> Sectors(const CopyRangeList& list, CopyRangeKind kind, int64_t base) {
    std::set<int64_t> out;
    for (uint32_t i = 0; i < list.count(); ++i)
      if (list.at(i).kind == kind)
        for (int64_t b = list.at(i).start; b < list.at(i).end; b += kSs) out.insert((base + b) / kSs);
    return out;
  }
  // Sectors of the disk from first on that the log neither has as copied nor as read errors.
  // Recorded errors count as covered, because a plain resume does not read them again.
  std::set<int64_t> Missing(const CopyParams& p, int64_t first, int64_t count) const {
    std::set<int64_t> covered = Sectors(p.logranges, CopyRangeKind::kCopied, p.srcofs);
    for (int64_t s : Sectors(p.logranges, CopyRangeKind::kReadError, p.srcofs)) covered.insert(s);
    std::set<int64_t> missing;
    for (int64_t s = first; s < first + count; ++s)
      if (!covered.count(s)) missing.insert(s);
    return missing;
  }
  std::vector<uint8_t> Out() const { return test::ReadBytes(folder_ / "out.img"); }
  // Changes the image and source_ alike, so later comparisons with source_ match what the disk now
  // delivers. The file is opened for reading and writing so that the rest of it is kept.
  void ChangeSource(int64_t sector, int64_t count) {
    std::vector<uint8_t> changed(size_t(count * kSs), 0x5A);
    std::copy(changed.begin(), changed.end(), source_.begin() + sector * kSs);
    std::fstream f(folder_ / "source.img", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(sector * kSs);
    f.write(reinterpret_cast<const char*>(changed.data()), std::streamsize(changed.size()));
  }
  // Stops a run after some blocks, then continues it from its log: what the
  // first run copied is never read again, and the rest is.
  void StopAndResume(bool reverse, int64_t first, int64_t count);
  // A whole copy of the faulted disk to a file with a log.
  void CopyFaultedDisk(bool reverse);

  TempFolder folder_;
  std::vector<uint8_t> source_;
  // Given to the runs that are expected to reach their end.
  test::StopAtPoll progress_;
  std::set<int64_t> read_;
};

TEST_F(CopyEngineTest, AFaultedDiskCopiesToAFileWithTheFillerInItsBadSectors) { CopyFaultedDisk(false); }

TEST_F(CopyEngineTest, AFaultedDiskCopiedInReverseGivesTheSameFile) { CopyFaultedDisk(true); }

void CopyEngineTest::CopyFaultedDisk(bool reverse) {
  ImageMachine machine({SourceDisk()}, folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr source = OpenSource();
  ASSERT_TRUE(source);
  // The faults around the first block edge depend on this size. With another one they would fall
  // inside a block and test nothing special.
  ASSERT_EQ(DevTransferChunkBytes(*source, kSs), kChunkSectors * kSs);
  CopyParams p;
  test::SourceDevice(p, *source);
  p.copyback = reverse;
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  p.progress = &progress_;
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  ASSERT_TRUE(ReadLog(p));
  test::CloseFiles(p);

  // The read errors are exactly the unreadable sectors; the rest equals the
  // source and the bad ones hold the filler.
  const std::set<int64_t> bad = Sectors(p.logranges, CopyRangeKind::kReadError, 0);
  // The set must match exactly, so a good sector lost to a neighbour's error fails here, as does a
  // flaky or slow sector given up too early.
  EXPECT_EQ(bad, BadSectors());
  EXPECT_TRUE(p.logsummary.complete);
  EXPECT_EQ(p.statbad, int64_t(bad.size()) * kSs);
  EXPECT_EQ(p.statgood, (kSectors - int64_t(bad.size())) * kSs);
  // No write fails here, so the good bytes and the copied bytes are the same.
  EXPECT_EQ(p.statcopied, p.statgood);
  EXPECT_EQ(p.statwriteerr, 0);
  const std::vector<uint8_t> out = Out();
  ASSERT_EQ(out.size(), source_.size());
  for (int64_t s = 0; s < kSectors; ++s) {
    const uint8_t* got = out.data() + s * kSs;
    if (BadSectors().count(s)) {
      ASSERT_TRUE(HoldsFiller(got)) << s;
    } else {
      ASSERT_EQ(std::memcmp(got, source_.data() + s * kSs, kSs), 0) << s;
    }
  }
  EXPECT_EQ(test::ReadBytes(folder_ / "source.img"), source_) << "the source is never written";
}

void CopyEngineTest::StopAndResume(bool reverse, int64_t first, int64_t count) {
  ImageMachine machine({SourceDisk()}, folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr source = OpenSource();
  CopyParams p;
  test::SourceDevice(p, *source);
  if (first != 0 || count != kSectors) {
    // For a part of the disk the source is first an object with offset 0; resolving it must turn
    // that into the offset on the disk, which the engine then reads from directly.
    ASSERT_TRUE(SectorRangeObjectInit(*source, p.srcobjbuf, first * kSs, count * kSs));
    p.srcobj = &p.srcobjbuf;
    p.srcofs = 0;
    p.srcsize = count * kSs;
    CopyResolved r;
    ASSERT_TRUE(CopyObjectResolveRange(p, true, true, r));
    EXPECT_EQ(p.srcofs, first * kSs);
  }
  p.copyback = reverse;
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  // Loop polls after a block. The whole disk is 64 blocks and the part of 40000 sectors is 20, so
  // a stop at 12 leaves something uncopied in all three tests.
  test::StopAtPoll stopSoon(12);
  p.progress = &stopSoon;
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kAborted);
  test::CloseFiles(p);
  std::ifstream in(folder_ / "copy.log", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the log ends with a whole line";
  EXPECT_NE(text.find("STOP"), std::string::npos);

  // A resume is a new run of the program: the device is opened afresh.
  source.reset();
  test::DevicePtr resumed = OpenSource();
  // The record still points at the closed device, so it must get the new one before anything uses
  // it.
  p.srcdev = resumed.get();
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  ASSERT_TRUE(ReadLog(p));
  const std::set<int64_t> copied = Sectors(p.logranges, CopyRangeKind::kCopied, p.srcofs);
  ASSERT_FALSE(copied.empty());
  // Picks two sectors the first run surely passed, near the end it started from. On the whole disk
  // going forward, sector 0 is bad, the first copied one is 1, and sectors 4 and 5 are changed.
  const int64_t changed = reverse ? *copied.rbegin() - 3 : *copied.begin() + 3;
  // Taken before the change, because ChangeSource also alters source_.
  const std::vector<uint8_t> before(source_.begin() + changed * kSs, source_.begin() + (changed + 2) * kSs);
  ChangeSource(changed, 2);
  const std::set<int64_t> missing = Missing(p, first, count);
  p.copylogread = true;
  p.progress = &progress_;
  read_.clear();
  // Counting starts only now, so the reads of the first run and of opening the device are not in
  // the set.
  CountReads(machine);
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  test::CloseFiles(p);
  EXPECT_EQ(ReadBeyond(read_, missing, resumed->readAhead.capacity), "") << "only what the log lacks is read";
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  ASSERT_TRUE(ReadLog(p));
  test::CloseFiles(p);
  const std::set<int64_t> bad = Sectors(p.logranges, CopyRangeKind::kReadError, p.srcofs);
  const std::vector<uint8_t> out = Out();
  const int64_t base = first * kSs;
  // The output must still hold the old bytes. The new ones would show that a copied sector was
  // read and written a second time.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin() + (changed * kSs - base)))
      << "what the first run copied stays";
  // Sectors in error hold filler and can't equal the source. The output begins with the first
  // sector of the range, hence the base taken off its offsets.
  for (int64_t s : missing) {
    if (bad.count(s)) continue;
    ASSERT_EQ(std::memcmp(out.data() + (s * kSs - base), source_.data() + s * kSs, kSs), 0) << s;
  }
  EXPECT_TRUE(p.logsummary.complete);
}

TEST_F(CopyEngineTest, AStoppedCopyResumesFromItsLog) { StopAndResume(false, 0, kSectors); }

TEST_F(CopyEngineTest, AStoppedReverseCopyResumesFromItsLog) { StopAndResume(true, 0, kSectors); }

TEST_F(CopyEngineTest, AStoppedCopyOfAPartitionResumesFromItsLog) { StopAndResume(false, 2048, 40000); }

// The log of a reverse copy killed inside the block [8192, 10240), which
// holds the run of 17 bad sectors: the block's sectors were recorded upwards
// from its bottom up to 10020, so the top of the block lies unclaimed above
// the offset the log suggests to continue from. One resume from there
// copies everything the log lacks, and nothing else.
TEST_F(CopyEngineTest, AReverseResumeFromTheSuggestedOffsetLeavesNothingUnclaimed) {
  const std::string lines = "START 2026-12-30 10:00:00.00\r\nlogsec=512\r\nC 1 < < 10240 : " +
                            std::to_string(kSectors - 10240) +
                            "\r\nC 1 < > 8192 : 1808\r\nE 1 < > 10000 : 17\r\nC 1 < > 10017 : 4\r\n";
  folder_.Write("copy.log", lines);
  ImageMachine machine({SourceDisk()}, folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr source = OpenSource();
  CopyParams p;
  test::SourceDevice(p, *source);
  p.copyback = true;
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  ASSERT_TRUE(ReadLog(p));
  const std::set<int64_t> missing = Missing(p, 0, kSectors);
  // 8192 sectors lie below the block. Inside it the records reach 8192 + 1808 + 17 + 4 = 10021,
  // which leaves 10240 - 10021 = 219 at the top, 8411 in total.
  ASSERT_EQ(missing.size(), size_t(8192 + 10240 - 10021));
  ASSERT_TRUE(p.logsummary.gapleft);
  ASSERT_EQ(p.logsummary.suggestofs, 8192 * kSs);
  // The run goes down from 8192 to 0 first. It then starts again at the top of the range and takes
  // the 219 sectors above its starting point.
  p.contofs = p.logsummary.suggestofs;
  p.copylogread = true;
  p.progress = &progress_;
  CountReads(machine);
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  test::CloseFiles(p);
  EXPECT_EQ(ReadBeyond(read_, missing, source->readAhead.capacity), "") << "only what the log lacks is read";
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  ASSERT_TRUE(ReadLog(p));
  test::CloseFiles(p);
  EXPECT_TRUE(p.logsummary.complete);
  EXPECT_EQ(Missing(p, 0, kSectors), std::set<int64_t>{});
  const std::vector<uint8_t> out = Out();
  // The output file is new, and the highest missing sector is 10239, so the file ends right after
  // it. The log claims what lies above, although this file never received it, so only the missing
  // sectors are compared below.
  ASSERT_EQ(out.size(), size_t(10240 * kSs)) << "nothing is written above what the log lacks";
  for (int64_t s : missing) {
    if (BadSectors().count(s)) continue;
    ASSERT_EQ(std::memcmp(out.data() + s * kSs, source_.data() + s * kSs, kSs), 0) << s;
  }
}

TEST_F(CopyEngineTest, RetryingBadRangesReadsNothingElse) {
  ImageMachine machine({SourceDisk()}, folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr source = OpenSource();
  CopyParams p;
  test::SourceDevice(p, *source);
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  p.progress = &progress_;
  ASSERT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  ASSERT_TRUE(ReadLog(p));
  EXPECT_TRUE(p.logsummary.complete);
  const std::set<int64_t> bad = Sectors(p.logranges, CopyRangeKind::kReadError, 0);
  EXPECT_EQ(bad, BadSectors());
  // Together these make the second run take the ranges with read errors again. It works from the
  // ranges ReadLog has just left in the record, and the files stay open between the runs.
  p.copylogread = p.copylogbads = true;
  CopyStatsClear(p);
  // The assignment closes the first device, so the record's pointer has to be renewed on the next
  // line.
  source = OpenSource();
  p.srcdev = source.get();
  read_.clear();
  CountReads(machine);
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  test::CloseFiles(p);
  // The wanted sectors are now the bad ones, so reading good data elsewhere beyond the read-ahead
  // would be listed.
  EXPECT_EQ(ReadBeyond(read_, bad, source->readAhead.capacity), "");
}

TEST_F(CopyEngineTest, TheMapfileExportPassesDdrescuelog) {
  ImageMachine machine({SourceDisk()}, folder_.path().string());
  ASSERT_TRUE(machine.ok());
  test::DevicePtr source = OpenSource();
  CopyParams p;
  test::SourceDevice(p, *source);
  ASSERT_TRUE(test::FileDestination(p, "T:\\out.img"));
  ASSERT_TRUE(test::OpenLog(p, "T:\\copy.log"));
  p.progress = &progress_;
  ASSERT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  ASSERT_TRUE(ReadLog(p));
  test::CloseFiles(p);
  std::string map;
  CopyExportSource from{p.srcofs, p.srcsize, kSs, p.logunit};
  ASSERT_TRUE(CopyLogExportWrite(CopyExportFormat::kMapfile, from, p.logranges, p.logsummary,
                                 [&](std::string_view t) { return map.append(t), true; }, nullptr));
  folder_.Write("mapfile", map);
  // The copy has ended: its status is "finished", not "copying".
  const size_t second = map.find('\n') + 1;
  EXPECT_EQ(map.substr(second, map.find('\n', second) - second), "0x00000000     +");
  // The map made from the fault list: its unreadable sectors are bad.
  std::string bad;
  for (int64_t s : BadSectors()) bad += std::to_string(s) + "\n";
  folder_.Write("bad.txt", bad);
  const std::string dir = folder_.path().string();
  // Needs ddrescuelog on the path. A missing program gives a result other than 0 and fails the
  // test as well.
  EXPECT_EQ(std::system(("ddrescuelog -q -t '" + dir + "/mapfile' >/dev/null").c_str()), 0) << map;
  // Builds a second map from the list of bad sectors: in blocks of 512 bytes over the size of the
  // disk, the listed ones are marked - and the others +. The comparison below then checks the
  // exported map against one that never went through the engine.
  const std::string expected = "ddrescuelog -q -b512 -s" + std::to_string(kSectors * kSs) + " -c-+ '" + dir +
                               "/expected' < '" + dir + "/bad.txt'";
  ASSERT_EQ(std::system(expected.c_str()), 0);
  EXPECT_EQ(std::system(("ddrescuelog -q -p '" + dir + "/expected' '" + dir + "/mapfile'").c_str()), 0) << map;
}

}  // namespace
}  // namespace zova

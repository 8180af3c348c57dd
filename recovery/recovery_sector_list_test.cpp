/*
 * Drives the export and the item writer through a scripted dialog and reader, then compares the
 * resulting file byte for byte with the expected lines. ListRun builds a new machine, reader and
 * run for each list, so no state passes from one case to the next; it keeps only the recovered
 * byte count for the caller to check.
 */
#include "recovery/recovery_sector_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/strings.h"
#include "recovery/recovery_front_test_support.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_test_support.h"
#include "volume/file_ref.h"
#include "volume/reader.h"

namespace zova {
namespace {

// A file whose runs are given as the reader would report them.
class ScriptedRuns : public FsReader {
 public:
  ScriptedRuns() : FsReader(nullptr, kFsRaw) {}
  bool FsReaderGetRun(FsHandle*, int32_t index, ReaderRun& run) override {
    // False past the last run is what ends the writer's loop.
    if (index < 0 || index >= int32_t(runs.size())) return false;
    run = runs[size_t(index)];
    return true;
  }
  std::vector<ReaderRun> runs;
};

ReaderRun AtRun(int64_t devPos, int64_t length, bool inlineData = false, int64_t gap = 0) {
  ReaderRun r;
  r.devPos = devPos;
  r.length = length;
  r.inlineData = inlineData;
  r.gap = gap;
  r.status = kFsOk;
  return r;
}

// The list one file gives with the options chosen in the dialog.
struct ListRun {
  std::string List(const std::vector<ReaderRun>& runs, const SectorListOptions& options) {
    test::RecoveryMachine machine(std::vector<uint8_t>(64 * 512));
    test::ScriptedAsker asker;
    test::ScriptedFront front;
    front.listPath = u"T:\\list.txt";
    front.sectorList = options;
    ScriptedRuns reader;
    reader.runs = runs;
    FileRef file;
    file.reader = &reader;
    RecoveryOptions o;
    o.fileRef = &file;
    RecoveryRun run;
    run.options = &o;
    run.blockSize = 512;
    EXPECT_TRUE(SectorListExport(run));
    // A nonzero size is enough here: with zero the writer would return before asking the reader
    // for runs.
    run.copySize = 1;
    WStrLCopy(run.entry.name, u"a.bin", kItemFileNameMax);
    EXPECT_TRUE(SectorListWriteItem(run));
    RecoveryListClose(run);
    bytesRecovered = run.totals.bytesRecovered;
    return machine.ReadT("list.txt");
  }
  int64_t bytesRecovered = 0;
};

TEST(SectorListTest, RunsInSectorsOrBytesAndInlineDataOnlyWhenAsked) {
  // The first run begins 100 bytes into sector 7 and reaches into sector 9, hence "7 3". The
  // second is inline data at sector 8. The third has no data, only a gap of 1500 bytes, which
  // rounds up to 3 sectors.
  const std::vector<ReaderRun> runs = {AtRun(7 * 512 + 100, 1000), AtRun(4096, 1024, true), AtRun(-1, 0, false, 1500)};
  struct Case {
    bool bytes, inlineData, virtualRuns;
    const char* list;
  } const cases[] = {
      {false, false, false, "7 3\r\n"},
      {true, false, false, "3684 1000\r\n"},
      {false, true, false, "7 3\r\n#inline 8 2\r\n"},
      {true, true, true, "3684 1000\r\n#inline 4096 1024\r\n#virtual 1500\r\n"},
      {false, false, true, "7 3\r\n#virtual 3\r\n"},
  };
  for (const Case& c : cases) {
    SectorListOptions o;
    o.bytes = c.bytes;
    o.inlineData = c.inlineData;
    o.virtualRuns = c.virtualRuns;
    ListRun l;
    EXPECT_EQ(l.List(runs, o), c.list) << c.bytes << c.inlineData << c.virtualRuns;
    EXPECT_EQ(l.bytesRecovered, 1000) << "inline bytes are not the file's own clusters";
  }
}

TEST(SectorListTest, LoadedRangesKeepOnlyTheRunsTouchingThem) {
  const std::vector<ReaderRun> runs = {AtRun(7 * 512, 512), AtRun(20 * 512, 1024)};
  SectorListOptions o;
  o.paths = true;
  // One byte of sector 21 touches only the second run, which covers sectors 20 and 21 and is
  // listed whole.
  o.ranges.entries = {{21 * 512, 21 * 512 + 1}};
  ListRun l;
  EXPECT_EQ(l.List(runs, o), "#  a.bin\r\n20 2\r\n") << "the path comes before the first run listed";
  // Range ends are exclusive: the first run ends at sector 8, where the range starts, and the
  // second starts at sector 20, where it ends.
  o.ranges.entries = {{8 * 512, 20 * 512}};
  EXPECT_EQ(l.List(runs, o), "") << "no run touches the ranges: not even the path";
  // An empty set means no filter, so both runs come back.
  o.ranges.entries.clear();
  EXPECT_EQ(l.List(runs, o), "#  a.bin\r\n7 1\r\n20 2\r\n");
}

}  // namespace
}  // namespace zova

/*
 * Tests the track records and the calculation schedule against a ProbeScanModule, whose found
 * count and versions each test sets directly. The track tests provoke changes, edits and loads,
 * then compare flags and digests. The line tests write a module track through the DOS test machine
 * and parse it back. The schedule tests move scannedBytes by hand and play the caller's part by
 * advancing the calculated marks themselves.
 */
#include "scan/scan_track.h"

#include <gtest/gtest.h>

#include <string>

#include "base/dos_file.h"
#include "base/dos_test_machine.h"
#include "base/dos_wide.h"
#include "scan/scan_test_support.h"

namespace zova {
namespace {

constexpr int64_t kGiB = 1LL << 30;
constexpr int64_t kMiB = 1LL << 20;

// Googletest builds a new fixture for each test, so every test starts with a fresh scan state.
class ScanTrackTest : public ::testing::Test {
 protected:
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
};

TEST_F(ScanTrackTest, DigestCoversEveryField) {
  DeviceScanTrack track;
  const TrackDigest base = ScanTrackDigest(track);
  EXPECT_EQ(ScanTrackDigest(track), base);
  track.positionBytes = 1;
  EXPECT_NE(ScanTrackDigest(track), base);
  // Back to defaults, so that startSelection alone differs from the base.
  track = {};
  track.startSelection = 1;
  EXPECT_NE(ScanTrackDigest(track), base);
  ScanModuleTrack module;
  const TrackDigest shortBase = ScanTrackDigestShort(module);
  // The reserved word is among the 40 digested bytes, so even this field may not change unnoticed.
  module.reserved = 1;
  EXPECT_NE(ScanTrackDigestShort(module), shortBase);
  module.reserved = 0;
  module.digest = {1, 2, 3, 4, 5, 6, 7, 8};  // not covered
  EXPECT_EQ(ScanTrackDigestShort(module), shortBase);
}

TEST_F(ScanTrackTest, ModuleTrackFillsItsStartPartOnceAndFollowsTheCount) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  probe->sectionVersion = 0x20003;
  probe->dataVersion = 0x10000;
  ScanTrackUpdate(*probe);
  // A reference, so the later expectations see each update; the copy named before keeps the old
  // digest.
  const ScanModuleTrack& t = probe->moduleTrack;
  EXPECT_EQ(t.startPartVersion, 0x20003u);
  EXPECT_EQ(t.startPartBuild, state->buildStamp);
  EXPECT_EQ(t.dataVersion, 0x10000u);
  EXPECT_EQ(t.digest, ScanTrackDigestShort(t));
  const ScanModuleTrack before = t;
  ScanTrackUpdate(*probe);  // nothing changed
  EXPECT_EQ(t.digest, before.digest);
  // Only the count moves. No pending flag is set, so the renewal has to come from comparing
  // FoundCount() with the track.
  probe->found = 17;
  ScanTrackUpdate(*probe);
  EXPECT_EQ(t.foundCount, 17);
  EXPECT_EQ(t.digest, ScanTrackDigestShort(t));
  EXPECT_EQ(probe->pendingModuleTrackFlags, 0u);
}

TEST_F(ScanTrackTest, StateTrackUnchangedTwiceInARow) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  probe->found = 3;
  state->sectorBytes = 512;
  state->run.jumpStep = 64;
  state->run.scanPosition = 10;
  // Also updates the probe's own track, from which the total of 3 is taken.
  ScanStateTrackUpdate(*state);
  EXPECT_EQ(state->track.foundTotal, 3);
  EXPECT_EQ(state->track.stepBytes, 64 * 512);
  EXPECT_EQ(state->track.positionBytes, 10 * 512);
  EXPECT_EQ(state->trackDigest, ScanTrackDigest(state->track));
  const TrackDigest digest = state->trackDigest;
  // With the same count, step and position, and nothing pending, this call takes the early return.
  ScanStateTrackUpdate(*state);
  EXPECT_EQ(state->trackDigest, digest);
}

// A track edited after it was saved: the next update after loading adds
// 0x02, also when the track already holds every other pending bit.
TEST_F(ScanTrackTest, EditedTracksAreFlaggedAtTheNextUpdate) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindB);
  probe->found = 5;
  // Gives both tracks valid digests before the first edit.
  ScanStateTrackUpdate(*state);
  for (int round = 0; round < 2; ++round) {
    probe->moduleTrack.foundCount += 1;  // the edit
    // The probe and the state total follow the edited count, so kTrackFoundDiffers stays out and
    // the stale digest is the only sign of the edit.
    probe->found = probe->moduleTrack.foundCount;
    state->track.foundTotal = probe->found;
    state->track.startRangeEnd += 4096;
    uint32_t loadWord = 0;
    ScanModuleTrackCheck(*probe, loadWord);
    // ScanModuleTrackCheck marks only the module as loaded; the state's bit has to be set by hand.
    state->pendingTrackFlags |= kTrackLoaded;
    // In the second round the tracks already carry kTrackLoaded, so the mismatch bit alone must
    // make the update count as changed.
    ScanStateTrackUpdate(*state);
    EXPECT_TRUE(probe->moduleTrack.accumulatedFlags & kTrackDigestMismatch) << round;
    EXPECT_TRUE(state->track.accumulatedFlags & kTrackDigestMismatch) << round;
    EXPECT_EQ(probe->moduleTrack.digest, ScanTrackDigestShort(probe->moduleTrack));
    EXPECT_EQ(state->trackDigest, ScanTrackDigest(state->track));
    // The digest flag is folded in; clear it to see it again next round.
    probe->moduleTrack.accumulatedFlags &= ~kTrackDigestMismatch;
    state->track.accumulatedFlags &= ~kTrackDigestMismatch;
    // The flags are part of the digested bytes. Without new digests, the next round would mismatch
    // because of the cleared flag and not because of the edit.
    probe->moduleTrack.digest = ScanTrackDigestShort(probe->moduleTrack);
    state->trackDigest = ScanTrackDigest(state->track);
  }
}

TEST_F(ScanTrackTest, LoadedStateWithoutTrackTakesItsStartPart) {
  state->pendingTrackFlags = kTrackLoaded | kTrackNoTrack;
  state->modules.selectedModules = 0x16;
  state->run.rangeStartByte = 4096;
  state->run.rangeEndByte = 1 << 20;
  state->run.blockSectors = 8;
  state->sectorBytes = 512;
  // The start block is stored in bytes: 8 sectors of 512 bytes give 4096.
  ScanStateTrackUpdate(*state);
  EXPECT_EQ(state->track.startSelection, 0x16u);
  EXPECT_EQ(state->track.startRangeStart, 4096);
  EXPECT_EQ(state->track.startBlock, 4096);
  // No mismatch bit appears, because the digest is not compared when the track is absent.
  EXPECT_EQ(state->track.accumulatedFlags, kTrackLoaded | kTrackNoTrack);
  EXPECT_EQ(state->pendingTrackFlags, 0u);
}

TEST_F(ScanTrackTest, TrackCheckAfterLoad) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindD);
  uint32_t loadWord = 0;
  // The new probe's track has a zero digest, count and start part, which together mean that there
  // is none.
  ScanModuleTrackCheck(*probe, loadWord);  // no track at all
  EXPECT_EQ(probe->pendingModuleTrackFlags, kTrackLoaded | kTrackNoTrack);
  EXPECT_EQ(loadWord, 3u);
  // An absent module track with no results is never digest-checked.
  ScanTrackUpdate(*probe);
  EXPECT_FALSE(probe->moduleTrack.accumulatedFlags & kTrackDigestMismatch);

  // The first three fields describe the loaded track; the last two are the pending bits and the
  // load word expected for it.
  struct Case {
    uint32_t trackFlags;
    uint32_t trackSection;
    int64_t trackFound;
    uint32_t pending;
    uint32_t word;
  };
  // The second and third cases differ only in kTrackLoaded: another build's mark is accepted on a
  // track that was loaded before and is inconsistent on one that was not.
  const Case cases[] = {
      {0, 0x10001, 4, kTrackLoaded, 0},
      {kTrackOtherBuild, 0x10001, 4, kTrackLoaded | kTrackParamsMismatch, 0},
      {kTrackOtherBuild | kTrackLoaded, 0x10001, 4, kTrackLoaded, 0},
      {0, 0x10001, 5, kTrackLoaded | kTrackFoundDiffers, 0},
      {0, 0x10000, 4, kTrackLoaded | kTrackOlderVersion, 1},
      {0, 0x10002, 4, kTrackLoaded | kTrackNewerVersion, 2},
  };
  for (const Case& c : cases) {
    probe->sectionVersion = 0x10001;
    probe->found = 4;
    probe->moduleTrack = {};
    probe->moduleTrack.accumulatedFlags = c.trackFlags;
    probe->moduleTrack.sectionVersion = c.trackSection;
    // The digest and start part are zero here, so it is the nonzero count that makes the track
    // count as present.
    probe->moduleTrack.foundCount = c.trackFound;
    // The check only ORs bits in, so those of the previous case have to be cleared.
    probe->pendingModuleTrackFlags = 0;
    uint32_t word = 0;
    ScanModuleTrackCheck(*probe, word);
    EXPECT_EQ(probe->pendingModuleTrackFlags, c.pending) << c.trackFlags << " " << c.trackSection;
    EXPECT_EQ(word, c.word);
  }
}

TEST(ScanTrackLines, WrittenLinesReadBack) {
  DosTestMachine machine;
  ScanModuleTrack t;
  t.dataVersion = 0x20001;
  t.accumulatedFlags = 0x241;
  t.sectionVersion = 0x30004;
  t.buildStamp = 20261228;
  // Needs more than 32 bits, so a count cut short on the way out or in would show.
  t.foundCount = 123456789012LL;
  t.startPartVersion = 0x30002;
  // This value and the next have their top bit set, which shows that they survive as unsigned
  // numbers.
  t.startPartBuild = 0xFFFFFFF0u;
  t.startPartWord = 0x80000001u;
  t.digest = ScanTrackDigestShort(t);
  const int handle = DosCreateWide(u"T:\\track.log", 0);
  ASSERT_GE(handle, 0);
  ASSERT_TRUE(ScanLogWriteModuleTrack(uint16_t(handle), t));
  DosCloseHandle(uint16_t(handle));
  const std::string text = machine.readHostFile("track.log");
  // The extra line carries the start version, 0x30002, as 3.2 and not the section version, 3.4.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "scan_vorg=3.2\r\n");

  ScanModuleTrack back;
  size_t at = 0;
  int lines = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    if (ScanLogReadModuleTrack(line.c_str(), back)) ++lines;
    at = end + 2;
  }
  // Three lines were written, but the reader does not recognise "scan_vorg=", so two match.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(back.dataVersion, t.dataVersion);
  EXPECT_EQ(back.accumulatedFlags, t.accumulatedFlags);
  EXPECT_EQ(back.sectionVersion, t.sectionVersion);
  EXPECT_EQ(back.buildStamp, t.buildStamp);
  EXPECT_EQ(back.foundCount, t.foundCount);
  EXPECT_EQ(back.digest, t.digest);
  EXPECT_EQ(back.startPartVersion, t.startPartVersion);
  EXPECT_EQ(back.startPartBuild, t.startPartBuild);
  EXPECT_EQ(back.startPartWord, t.startPartWord);
}

TEST(ScanTrackLines, PartialOrForeignLinesAreNoMatch) {
  ScanModuleTrack t;
  // The 9 is a marker: it must still be there after all the failed lines, which shows that a
  // rejected line stores nothing in the count.
  t.foundCount = 9;
  const char* lines[] = {"scan_modltrack=1.1:0x0:1.1:5:7", "scan_modltrackorg=1.1:5", "scan_ltrack=1.1:0",
                         "scan_modltrack=x", ""};
  for (const char* line : lines) EXPECT_FALSE(ScanLogReadModuleTrack(line, t)) << line;
  EXPECT_EQ(t.foundCount, 9);
  // Reading does not verify the digest, so an arbitrary one is accepted here; comparing it is left
  // to the update.
  EXPECT_TRUE(ScanLogReadModuleTrack("scan_modltrack=1.1:0x40:2.0:17:-1:0x1234", t));
  EXPECT_EQ(t.sectionVersion, 0x20000u);
  EXPECT_EQ(t.foundCount, -1);
}

// Sets the range in bytes and in sectors together, as the span uses the former and the
// end-of-range setup the latter.
void SetRange(DeviceScanState& state, int64_t bytes) {
  state.run.rangeStartByte = 0;
  state.run.rangeEndByte = bytes;
  state.sectorBytes = 512;
  state.run.blockSectors = 8192;
  state.run.rangeEndSector = bytes / 512;
  state.run.jumpStep = 1LL << 40;  // far from done
}

TEST_F(ScanTrackTest, CalcSpan) {
  // Starts as true so that the first call has to clear it.
  bool doubled = true;
  SetRange(*state, 48 * kGiB);
  EXPECT_EQ(ScanCalcSpan(*state, doubled), 6 * kGiB);
  EXPECT_FALSE(doubled);
  SetRange(*state, 4 * kGiB);
  // An eighth is 512 MiB, which doubles to 1, 2 and then 4 GiB, the first value not below the 3
  // GiB floor.
  EXPECT_EQ(ScanCalcSpan(*state, doubled), 4 * kGiB);
  EXPECT_TRUE(doubled);
  SetRange(*state, 0);
  EXPECT_EQ(ScanCalcSpan(*state, doubled), -1);  // no span, no endless doubling
  EXPECT_FALSE(doubled);
  state->run.rangeStartByte = 100;
  // The start now lies beyond the end, and a negative range gives no span either.
  EXPECT_EQ(ScanCalcSpan(*state, doubled), -1);
}

// Walks the scanned amount up in 256 MiB steps, calculating whenever due,
// and lists the complete points with their milestone option.
std::vector<std::pair<int64_t, bool>> CompletePoints(DeviceScanState& state, ProbeScanModule& module, int64_t upTo) {
  std::vector<std::pair<int64_t, bool>> points;
  for (int64_t scanned = 0; scanned <= upTo; scanned += 256 * kMiB) {
    state.run.scannedBytes = scanned;
    int32_t mode = 0;
    uint32_t options = 0;
    // The null table and the count of -1 rule out partial passes, leaving the complete points
    // only.
    if (ScanModuleCheckCalcDue(module, nullptr, mode, options, -1) && mode == kCalcModeComplete) {
      points.push_back({scanned, (options & kCalcOptMilestone) != 0});
      // Does what ScanModuleTakeRange would do; without it the same point would be due again at
      // the next step.
      module.calculatedBytes = scanned;
    }
  }
  return points;
}

TEST_F(ScanTrackTest, CompleteCalculationPoints) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindA);
  probe->calcCapabilities = kCalcOptFsStructures;
  SetRange(*state, 48 * kGiB);
  // The span is 6 GiB: a quarter, a half, then multiples one to eight, with milestones at the
  // first, second, fourth and eighth. All points are multiples of 256 MiB, so the walk meets each
  // one exactly.
  const std::vector<std::pair<int64_t, bool>> big = {{1536 * kMiB, false}, {3 * kGiB, false}, {6 * kGiB, true},
                                                     {12 * kGiB, true},   {18 * kGiB, false}, {24 * kGiB, true},
                                                     {30 * kGiB, false},  {36 * kGiB, false}, {42 * kGiB, false},
                                                     {48 * kGiB, true}};
  EXPECT_EQ(CompletePoints(*state, *probe, 48 * kGiB), big);
  probe->calculatedBytes = 0;
  SetRange(*state, 4 * kGiB);
  // The span was doubled to 4 GiB, so there is no quarter point at 1 GiB.
  const std::vector<std::pair<int64_t, bool>> small = {{2 * kGiB, false}, {4 * kGiB, true}};
  EXPECT_EQ(CompletePoints(*state, *probe, 4 * kGiB), small);
}

TEST_F(ScanTrackTest, CalculationAtTheEndAndWhenSwitchedOff) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindA);
  probe->calcCapabilities = kCalcOptFsStructures;
  SetRange(*state, 48 * kGiB);
  int32_t mode = 0;
  uint32_t options = 0;
  state->run.scannedBytes = 2 * kGiB;
  state->modules.moduleFlags[kFsKindA] = kModuleCalcFsStructures;  // not during the scan
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, nullptr, mode, options, -1));
  // The options are filled in although nothing is due.
  EXPECT_EQ(options, kCalcOptFsStructures | kCalcOptDuringScan);
  state->run.jumpStep = 0;
  state->run.scanPosition = state->run.rangeEndSector;  // the range is done
  EXPECT_TRUE(ScanModuleCheckCalcDue(*probe, nullptr, mode, options, -1));
  EXPECT_EQ(mode, kCalcModeComplete);
  EXPECT_TRUE(options & kCalcOptMilestone);
  ScanModuleTakeRange(*probe, kCalcModeComplete);
  // The range is still done, but all that was scanned now counts as calculated.
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, nullptr, mode, options, -1));
  probe->calcPending = true;
  // One more byte would make a final pass due again, so only calcPending can cause the refusal.
  state->run.scannedBytes += 1;
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, nullptr, mode, options, -1));
}

TEST_F(ScanTrackTest, PartialCalculations) {
  ProbeScanModule* probe = AddProbe(*state, kFsKindA);
  probe->calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  SetRange(*state, 48 * kGiB);
  ScanTable table;
  int32_t mode = 0;
  uint32_t options = 0;
  // Past the 245760000 bytes a partial pass needs, yet below the first complete point at 1.5 GiB.
  state->run.scannedBytes = 300 * kMiB;
  // Without groups and candidate keys: none.
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 100));
  table.groupCount = 1;
  table.keys.count = 1;
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, &table, mode, options, -1));  // no count
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 63));  // too few
  EXPECT_TRUE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 64));
  EXPECT_EQ(mode, kCalcModePartial);
  EXPECT_EQ(probe->calcItemCount, 64);
  // The check does not move this mark, so the test does it after each partial pass.
  probe->partialCalcBytes = state->run.scannedBytes;
  state->run.scannedBytes += 245760000;
  // The last pass stored 64 items, so 127 is one short of the 64 new ones required.
  EXPECT_FALSE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 127));
  EXPECT_TRUE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 128));
  // Raw files count with raw calculations on.
  state->modules.moduleFlags[kFsKindA] |= kModuleCalcRawSignatures;
  state->rawTypes.foundFiles = 1000;
  probe->partialCalcBytes = state->run.scannedBytes;
  state->run.scannedBytes += 245760000;
  // The count of 128 has not grown, but the 1000 raw files raise it to 1128, well above the 192
  // needed.
  EXPECT_TRUE(ScanModuleCheckCalcDue(*probe, &table, mode, options, 128));
  EXPECT_EQ(probe->calcItemCount, 1128);
  table.groupCount = 0;
  table.keys.count = 0;
}

}  // namespace
}  // namespace zova

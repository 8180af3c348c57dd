/*
 * Checks the change overlay against a fake sector device, comparing the bytes it hands out with
 * the bytes the device holds. Writes go through VirtualWrite, which captures partial sectors
 * before it edits, and reads through ReadBytes, which asks for either the user's version or the
 * device's. Apply is the helper that moves changes to the device and feeds the result back as a
 * confirmation. The device's read and write counters show whether an answer came from the overlay
 * or from the device. Fixed cases share one fixture, and a closing random test follows a model of
 * views and undo history.
 */
#include "device/change_overlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/device_settings.h"
#include "device/fake_sector_device.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;
// In sectors. At 1048576 this is far above the 4096 sectors of the fixture's device, so the
// capacity limit cannot be what refuses a write in tests that use it.
constexpr int32_t kRoomy = 1 << 20;

// The virtual write path: partial first and last sectors are read first as
// changes of the set, then the bytes go into the overlay.
bool VirtualWrite(ChangeOverlay& o, FakeSectorDevice& disk, uint64_t position, const std::vector<uint8_t>& bytes,
                  uint16_t tag, int32_t setId = kDefaultChangeSet, OverlayWriteResult* result = nullptr) {
  const uint64_t first = position / kSs;
  const uint32_t offset = uint32_t(position % kSs);
  // Rounds up over the offset as well as the length. 30 bytes at offset 500 give (500 + 30 + 511)
  // / 512 = 2 sectors, although 30 bytes alone would fit in one.
  const uint32_t count = uint32_t((offset + bytes.size() + kSs - 1) / kSs);
  std::vector<uint8_t> scratch(kSs);
  ReadThroughOptions capture;
  // With a set id the sectors read become changes of that set, so the edit that follows finds them
  // with their surrounding bytes in place.
  capture.setId = setId;
  if (offset != 0) ReadThrough(o, disk, first, 1, scratch.data(), capture);
  // The end is tested apart from the start, since either can be partial alone. For one byte at
  // offset 1 both tests hold and count is 1, so the same sector is asked for twice.
  if ((offset + bytes.size()) % kSs != 0) ReadThrough(o, disk, first + count - 1, 1, scratch.data(), capture);
  OverlayWrite w;
  w.start = first;
  w.count = count;
  w.byteOffset = offset;
  w.data = bytes.data();
  w.byteCount = uint32_t(bytes.size());
  w.tag = tag;
  w.setId = setId;
  OverlayWriteResult local;
  // The result is optional for callers, so a local one takes its place. A false return alone does
  // not tell a full overlay from another refusal; createFailed does.
  return o.OverlayWriteBytes(w, result ? result : &local);
}

std::vector<uint8_t> ReadBytes(ChangeOverlay& o, FakeSectorDevice& disk, uint64_t sector, uint32_t count,
                               bool visible = false, DevStatus* status = nullptr) {
  std::vector<uint8_t> out(size_t(count) * kSs);
  ReadThroughOptions options;
  // False returns the user's current version, true what the device is known to hold.
  options.visible = visible;
  const DevStatus s = ReadThrough(o, disk, sector, count, out.data(), options);
  if (status) *status = s;
  return out;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

// Takes the bytes from the fake device without passing through the overlay, so it can serve as the
// expected value for what the overlay returns.
std::vector<uint8_t> DeviceBytes(const FakeSectorDevice& disk, uint64_t sector, uint32_t count) {
  return std::vector<uint8_t>(disk.at(sector), disk.at(sector) + size_t(count) * kSs);
}

// Applying as the change handling does: write every unconfirmed run's
// current version, read it back with the confirm flag.
void Apply(ChangeOverlay& o, FakeSectorDevice& disk) {
  int32_t unconfirmed = 0;
  // Changes never have set 0, so the range 0 to 0 selects none by set and the last argument alone
  // brings in the unconfirmed ones. The list is returned by value, so the stores made inside the
  // loop do not disturb the iteration.
  for (const ChangeListItem& item : o.OverlayListChanges(&unconfirmed, 0, 0, true)) {
    if (!item.unconfirmed || item.noCurrentData) continue;
    // Sectors never read get their device contents as the base first, so
    // that undo can still go back to them.
    ReadBytes(o, disk, item.start, item.count, true);
    std::vector<uint8_t> data = ReadBytes(o, disk, item.start, item.count);
    disk.Write(item.start, item.count, data.data());
    OverlayStore back;
    back.start = item.start;
    back.count = item.count;
    // The set id stays 0 because this is device data and not a new edit. The flag makes the
    // overlay compare it with the current version and confirm the change when both are equal.
    back.flags = kStoreConfirm;
    back.data = disk.at(item.start);
    int32_t first;
    // ASSERT_TRUE can only be used in a function returning void, and a failure leaves just this
    // helper. Callers therefore check the resulting state themselves.
    ASSERT_TRUE(o.OverlayStoreRange(back, &first));
  }
}

class ChangeOverlayTest : public ::testing::Test {
 protected:
  // A 4096-byte block holds 8 sectors of 512 bytes, so 2048 sectors make 256 blocks, half of the
  // fixture's device.
  ChangeOverlayTest() { o.OverlayInit(kSs, 2048, kRoomy); }

  ChangeOverlay o;
  FakeSectorDevice disk{kSs, 4096};
};

TEST_F(ChangeOverlayTest, WritesStayVirtualAndReadsShowThem) {
  const std::vector<uint8_t> original = DeviceBytes(disk, 0, 4096);
  ASSERT_TRUE(VirtualWrite(o, disk, 10 * kSs + 500, Bytes(30, 0xAB), 1));  // across two sectors
  EXPECT_EQ(disk.writes, 0);
  EXPECT_EQ(disk.bytes(), original);

  std::vector<uint8_t> expect = DeviceBytes(disk, 10, 2);
  // The 30 bytes fall as 12 at the end of sector 10 and 18 at the start of sector 11.
  std::fill(expect.begin() + 500, expect.begin() + 530, 0xAB);
  EXPECT_EQ(ReadBytes(o, disk, 10, 2), expect);
  EXPECT_EQ(ReadBytes(o, disk, 10, 2, true), DeviceBytes(disk, 10, 2));  // the device state
  EXPECT_TRUE(o.OverlayHasUnconfirmed());
  EXPECT_TRUE(o.OverlayRangeUnconfirmed(11, 1));
  EXPECT_FALSE(o.OverlayRangeUnconfirmed(12, 100));
  EXPECT_TRUE(o.OverlaySetsUnconfirmed(kDefaultChangeSet, kDefaultChangeSet));
  EXPECT_FALSE(o.OverlaySetsUnconfirmed(512, 515));
  EXPECT_EQ(o.OverlayLevelAt(), kDefaultChangeSet);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, SameBytesMakeNoLevelAndOnlyChangedBytesCount) {
  const std::vector<uint8_t> same = DeviceBytes(disk, 5, 1);
  // Both sectors must be held before the writes. Whole-sector writes capture nothing, and a sector
  // never read would become a change without a base to compare with.
  ReadBytes(o, disk, 5, 2);
  ASSERT_TRUE(VirtualWrite(o, disk, 5 * kSs, same, 1));
  EXPECT_FALSE(o.HasUndoLevels());
  EXPECT_FALSE(o.OverlayHasUnconfirmed());

  // One byte differs in a two-sector write: only its sector gets a version.
  std::vector<uint8_t> two = DeviceBytes(disk, 5, 2);
  // This is byte 515 of the write, so it lies at offset 3 of sector 6. The level must name that
  // sector only, not the whole range written.
  two[kSs + 3] ^= 0xFF;
  ASSERT_TRUE(VirtualWrite(o, disk, 5 * kSs, two, 2));
  ASSERT_EQ(o.Levels().size(), 1u);
  EXPECT_EQ(o.Levels()[0].start, 6u);
  EXPECT_EQ(o.Levels()[0].count, 1u);
  // The position is in bytes from the start of the device: 6 * 512 + 3 = 3075, the first byte that
  // differs, not the start of its sector.
  EXPECT_EQ(o.OverlayStepPosition(0), int64_t(6 * kSs + 3));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, EditsOfOneTagInOneSectorShareALevel) {
  ASSERT_TRUE(VirtualWrite(o, disk, 20 * kSs + 1, Bytes(1, 1), 7));
  ASSERT_TRUE(VirtualWrite(o, disk, 20 * kSs + 2, Bytes(1, 2), 7));
  ASSERT_EQ(o.Levels().size(), 1u);
  // Same sector, but another tag, which is enough to start a second level.
  ASSERT_TRUE(VirtualWrite(o, disk, 20 * kSs + 3, Bytes(1, 3), 8));
  ASSERT_EQ(o.Levels().size(), 2u);
  EXPECT_EQ(o.CurrentLevelNumber(), 2);

  ASSERT_TRUE(o.OverlayStepOne(true));
  std::vector<uint8_t> s = ReadBytes(o, disk, 20, 1);
  EXPECT_EQ(s[1], 1);
  EXPECT_EQ(s[2], 2);
  EXPECT_EQ(s[3], disk.at(20)[3]);
  ASSERT_TRUE(o.OverlayStepOne(true));
  EXPECT_EQ(ReadBytes(o, disk, 20, 1), DeviceBytes(disk, 20, 1));
  EXPECT_FALSE(o.OverlayStepOne(true));  // nothing left to undo
  // One redo step brings back both bytes written with tag 7, because they share the first level.
  EXPECT_TRUE(o.OverlayStepOne(false));
  EXPECT_EQ(ReadBytes(o, disk, 20, 1)[2], 2);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, UndoToTheStartShowsTheBaseAndRedoReturnsInOrder) {
  ReadBytes(o, disk, 0, 64);
  // The writes start in sectors 0, 9, 18, 27 and 36. Each covers offset 7 up to 607 and so spills
  // into a second sector, which makes undo restore more than one sector per write.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(VirtualWrite(o, disk, uint64_t(i) * 9 * kSs + 7, Bytes(600, uint8_t(i + 1)), uint16_t(i)));
  const std::vector<uint8_t> edited = ReadBytes(o, disk, 0, 64);
  const int32_t last = o.CurrentLevelNumber();
  ASSERT_GE(last, 5);

  ASSERT_TRUE(o.OverlayStepTo(0));
  EXPECT_EQ(ReadBytes(o, disk, 0, 64), DeviceBytes(disk, 0, 64));
  // The versions still exist for redo, but the current one is the base again and equals what the
  // device holds, so nothing waits to be applied.
  EXPECT_FALSE(o.OverlayHasUnconfirmed());
  EXPECT_EQ(o.OverlayLevelAt(), 0);

  std::vector<uint8_t> view = DeviceBytes(disk, 0, 64);
  // Goes up one number at a time instead of jumping to the last, so every level in between has to
  // be reachable and become the current one.
  for (int32_t n = 1; n <= last; ++n) {
    o.OverlayStepTo(n);
    EXPECT_EQ(o.CurrentLevelNumber(), n);
  }
  EXPECT_EQ(ReadBytes(o, disk, 0, 64), edited);
  EXPECT_EQ(disk.writes, 0);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, NewEditAfterUndoDropsTheRedoLevels) {
  ASSERT_TRUE(VirtualWrite(o, disk, 30 * kSs, Bytes(kSs, 1), 1));
  ASSERT_TRUE(VirtualWrite(o, disk, 31 * kSs, Bytes(kSs, 2), 2));
  ASSERT_TRUE(VirtualWrite(o, disk, 32 * kSs, Bytes(kSs, 3), 3));
  o.SetHeldByUser(true);  // the user chose to hold: until the next edit or step
  ASSERT_TRUE(o.OverlayStepTo(1));
  EXPECT_FALSE(o.HeldByUser());
  EXPECT_TRUE(o.IsCurrentLevel(kDefaultChangeSet));
  EXPECT_FALSE(o.IsCurrentLevel(0));
  EXPECT_TRUE(o.IsNextLevel(kDefaultChangeSet));
  // Set again because the step above ended it; this time the edit has to end it.
  o.SetHeldByUser(true);
  ASSERT_TRUE(VirtualWrite(o, disk, 40 * kSs, Bytes(kSs, 4), 4));
  EXPECT_FALSE(o.HeldByUser());
  // Level 1 and the new edit remain. The new edit takes number 2 over from the dropped level, so
  // numbers are reused after an undo.
  ASSERT_EQ(o.Levels().size(), 2u);
  EXPECT_EQ(o.CurrentLevelNumber(), 2);
  EXPECT_FALSE(o.OverlayStepOne(false));  // nothing to redo
  EXPECT_EQ(ReadBytes(o, disk, 31, 2), DeviceBytes(disk, 31, 2));
  EXPECT_EQ(ReadBytes(o, disk, 40, 1), Bytes(kSs, 4));
  // The dropped versions are gone: no entry has more than its current one.
  for (uint64_t s : {31, 32}) {
    // Entry does not check its argument, so both sectors must still be held here. A sector whose
    // edits were dropped has chain length and current version both back at 0.
    const OverlayEntry& e = o.Entry(o.EntryAt(s));
    EXPECT_EQ(e.chainLength, e.current) << s;
  }
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, HeldSetIsOneLevelAndCancellingRemovesExactlyIt) {
  ASSERT_TRUE(VirtualWrite(o, disk, 1 * kSs, Bytes(kSs, 9), 1));
  const int32_t before = o.CurrentLevelNumber();
  const int32_t set = o.OverlayNewSetId();
  EXPECT_EQ(set, kFirstNewSetId);
  EXPECT_EQ(o.OverlayNewSetId(), kFirstNewSetId + 1);
  o.OverlayHoldStart(set, true);
  EXPECT_EQ(o.HeldSetId(), set);
  ASSERT_TRUE(VirtualWrite(o, disk, 100 * kSs, Bytes(kSs, 1), 1, set));
  // A partial write inside the held set: the sector is captured under the same set id first, so
  // cancelling has to cover captured sectors as well.
  ASSERT_TRUE(VirtualWrite(o, disk, 900 * kSs + 5, Bytes(3, 2), 2, set));
  ASSERT_TRUE(VirtualWrite(o, disk, 101 * kSs, Bytes(kSs, 3), 3, set));
  // Three writes with different tags and sectors would make three levels on their own. While the
  // set is held they share one number.
  EXPECT_EQ(o.CurrentLevelNumber(), before + 1);
  // One number may stand in several level records, as each names a single range of sectors, so all
  // records of the set are checked.
  for (const ChangeLevel& l : o.Levels()) {
    if (l.setId != set) continue;
    EXPECT_EQ(l.changeNumber, before + 1);
  }

  EXPECT_TRUE(o.OverlayHoldCancel(set));
  EXPECT_EQ(o.HeldSetId(), 0);
  EXPECT_EQ(o.CurrentLevelNumber(), before);
  // Only the record of the first write is left; all those of the held set are gone, however many
  // there were.
  EXPECT_EQ(o.Levels().size(), 1u);
  EXPECT_EQ(ReadBytes(o, disk, 100, 2), DeviceBytes(disk, 100, 2));
  EXPECT_EQ(ReadBytes(o, disk, 900, 1), DeviceBytes(disk, 900, 1));
  EXPECT_EQ(ReadBytes(o, disk, 1, 1), Bytes(kSs, 9));  // the earlier change stays
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, HeldSetEndedKeepsItsLevel) {
  const int32_t set = o.OverlayNewSetId();
  o.OverlayHoldStart(set, true);
  ASSERT_TRUE(VirtualWrite(o, disk, 3 * kSs, Bytes(kSs, 1), 1, set));
  ASSERT_TRUE(VirtualWrite(o, disk, 8 * kSs, Bytes(kSs, 2), 2, set));
  // The id must match the held set, so a late or mistaken end cannot close a set someone else
  // holds.
  o.OverlayHoldEnd(set + 1, true);  // not the held set: nothing
  EXPECT_EQ(o.HeldSetId(), set);
  o.OverlayHoldEnd(set, true);
  EXPECT_EQ(o.HeldSetId(), 0);
  ASSERT_TRUE(VirtualWrite(o, disk, 12 * kSs, Bytes(kSs, 3), 3));  // a new level again
  EXPECT_EQ(o.CurrentLevelNumber(), 2);
  int32_t neighbourSet = 0;
  // Undo passes over the whole run of levels sharing the current level's set. Here that is level 2
  // alone, so the target is 1 and the set reported is that of level 2.
  EXPECT_EQ(o.LevelNeighbour(true, &neighbourSet), 1);
  EXPECT_EQ(neighbourSet, kDefaultChangeSet);
  o.OverlayStepTo(1);
  // Both held writes carry number 1, so undo skips them together and lands on 0.
  EXPECT_EQ(o.LevelNeighbour(true, &neighbourSet), 0);
  EXPECT_EQ(neighbourSet, set);
  EXPECT_EQ(o.LevelNeighbour(false, &neighbourSet), 2);
  EXPECT_EQ(o.OverlayLevelAt(), kDefaultChangeSet);  // after an undo: the next level's set
  o.OverlayStepTo(0);
  // Sectors 3 to 8 take in both writes of the held set and the untouched sectors between them.
  EXPECT_EQ(ReadBytes(o, disk, 3, 6), DeviceBytes(disk, 3, 6));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, NeverReadSectorsBecomeAChangeWithoutBase) {
  ASSERT_TRUE(VirtualWrite(o, disk, 50 * kSs, Bytes(2 * kSs, 0x77), 1));
  // Whole sectors need no capture, so the write reaches the overlay without any device read.
  EXPECT_EQ(disk.reads, 0);
  const OverlayEntry& e = o.Entry(o.EntryAt(50));
  // The status describes the missing device contents, not the user's bytes. Reading the current
  // version below still reports kDevOk.
  EXPECT_EQ(e.status, kDevErrSkipped);
  EXPECT_EQ(e.statusFlags, kRunStatusAll);
  EXPECT_EQ(e.base, nullptr);

  // Starts at a value other than kDevOk, so the check passes only if the read really set it.
  DevStatus status = -1;
  EXPECT_EQ(ReadBytes(o, disk, 50, 2, false, &status), Bytes(2 * kSs, 0x77));
  EXPECT_EQ(status, kDevOk);
  EXPECT_EQ(disk.reads, 0);

  // The device state is not held: it is read, and then kept as the base.
  EXPECT_EQ(ReadBytes(o, disk, 50, 2, true, &status), DeviceBytes(disk, 50, 2));
  EXPECT_EQ(disk.reads, 1);
  EXPECT_EQ(ReadBytes(o, disk, 50, 2, true, &status), DeviceBytes(disk, 50, 2));
  EXPECT_EQ(status, kDevOk);
  EXPECT_EQ(disk.reads, 1);
  int32_t unconfirmed = 0;
  const std::vector<ChangeListItem> list = o.OverlayListChanges(&unconfirmed, 0, 0, true);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].noVisibleData, 0);
  // Filling in the base must not touch the current version.
  EXPECT_EQ(ReadBytes(o, disk, 50, 2), Bytes(2 * kSs, 0x77));  // still the user's bytes
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, CapacityLimitRefusesTheFifthSector) {
  ChangeOverlay small;
  const uint32_t limit = MaxModSizeFromSetting(kDefaultMaxModBytes, 2048);
  small.OverlayInit(kSs, 2048, int32_t(limit / kSs));
  // Sectors 0, 2, 4 and 6 are used, so no two changes are neighbours and each takes one sector of
  // the limit.
  for (uint64_t s = 0; s < 4; ++s) ASSERT_TRUE(VirtualWrite(small, disk, s * 2 * kSs, Bytes(kSs, 1), uint16_t(s)));
  EXPECT_FALSE(small.OverlayFits(1));
  OverlayWriteResult result;
  EXPECT_FALSE(VirtualWrite(small, disk, 20 * kSs, Bytes(kSs, 1), 9, kDefaultChangeSet, &result));
  EXPECT_TRUE(result.createFailed);
  EXPECT_EQ(small.Counters().changedSectors, 4u);
  // A cached run cannot become a change either, and it stays cached.
  ReadBytes(small, disk, 30, 1);
  // Cleared because the refusal above left createFailed set, which would hide a missing report
  // here.
  result = {};
  EXPECT_FALSE(VirtualWrite(small, disk, 30 * kSs, Bytes(kSs, 1), 10, kDefaultChangeSet, &result));
  EXPECT_TRUE(result.createFailed);
  EXPECT_FALSE(small.Entry(small.EntryAt(30)).IsChange());
  // Edits inside what is changed already need no room.
  EXPECT_TRUE(VirtualWrite(small, disk, 2 * kSs + 9, Bytes(4, 5), 11));
  EXPECT_TRUE(small.CheckInvariants());
}

TEST_F(ChangeOverlayTest, EvictionNeverDropsAChange) {
  ChangeOverlay tiny;
  tiny.OverlayInit(kSs, 16, kRoomy);  // two blocks
  ReadBytes(tiny, disk, 0, 8);
  ASSERT_TRUE(VirtualWrite(tiny, disk, 2 * kSs, Bytes(kSs, 0xC3), 1));  // a cached run becomes a change
  // 113 reads of 8 sectors go through a cache of 16, so each plain run from the first read is
  // pushed out. A change belongs to no block and is outside this turnover.
  for (uint64_t s = 100; s < 1000; s += 8) ReadBytes(tiny, disk, s, 8);
  EXPECT_EQ(ReadBytes(tiny, disk, 2, 1), Bytes(kSs, 0xC3));
  EXPECT_EQ(ReadBytes(tiny, disk, 2, 1, true), DeviceBytes(disk, 2, 1));  // its base stayed too
  EXPECT_TRUE(tiny.CheckInvariants());
}

TEST_F(ChangeOverlayTest, ApplyingConfirmsAndResetKeepsTheNewContents) {
  ASSERT_TRUE(VirtualWrite(o, disk, 70 * kSs + 10, Bytes(20, 0x11), 1));
  const std::vector<uint8_t> edited = ReadBytes(o, disk, 70, 1);
  Apply(o, disk);
  EXPECT_EQ(disk.writes, 1);
  EXPECT_EQ(DeviceBytes(disk, 70, 1), edited);
  EXPECT_FALSE(o.OverlayHasUnconfirmed());
  EXPECT_TRUE(o.HasUndoLevels());  // the history stays after writing

  // Once the history ends, reads must show what the device now holds, not
  // the contents from before the write.
  EXPECT_TRUE(o.OverlayResetHistory());
  EXPECT_FALSE(o.HasUndoLevels());
  // Taken after the reset, so the comparison below covers only the read that follows it.
  const int reads = disk.reads;
  EXPECT_EQ(ReadBytes(o, disk, 70, 1), edited);
  EXPECT_EQ(disk.reads, reads);  // served from the cache
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, ReadBackThatDiffersBecomesTheVisibleVersion) {
  ASSERT_TRUE(VirtualWrite(o, disk, 80 * kSs, Bytes(kSs, 0x22), 1));
  // The device took something else.
  std::vector<uint8_t> other = Bytes(kSs, 0x33);
  // The fake device is never written in this test. The 0x33 bytes exist only in the overlay, so a
  // visible read that went to the device would return something else and fail.
  OverlayStore back;
  back.start = 80;
  back.count = 1;
  back.flags = kStoreConfirm;
  back.data = other.data();
  int32_t first;
  ASSERT_TRUE(o.OverlayStoreRange(back, &first));
  EXPECT_TRUE(o.OverlayHasUnconfirmed());
  EXPECT_EQ(ReadBytes(o, disk, 80, 1), Bytes(kSs, 0x22));
  EXPECT_EQ(ReadBytes(o, disk, 80, 1, true), other);
  // A further edit keeps that visible copy behind the chain.
  ASSERT_TRUE(VirtualWrite(o, disk, 80 * kSs, Bytes(4, 0x44), 2));
  EXPECT_EQ(ReadBytes(o, disk, 80, 1, true), other);
  // Now the device shows the current version: confirmed.
  std::vector<uint8_t> now = ReadBytes(o, disk, 80, 1);
  // The current version is four bytes of 0x44 followed by 0x22. Equal contents make it the visible
  // version too, which ends the unconfirmed state.
  back.data = now.data();
  ASSERT_TRUE(o.OverlayStoreRange(back, &first));
  EXPECT_FALSE(o.OverlayHasUnconfirmed());
  EXPECT_EQ(ReadBytes(o, disk, 80, 1, true), now);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, DeviceReadsNeverReplaceAUsersChange) {
  ASSERT_TRUE(VirtualWrite(o, disk, 90 * kSs, Bytes(kSs, 0x55), 1));
  // A later read stores device data over the same sector.
  ASSERT_TRUE(o.OverlayStoreRead(88, 4, 0, 0, kDevOk, 0, disk.at(88)));
  EXPECT_EQ(ReadBytes(o, disk, 90, 1), Bytes(kSs, 0x55));
  EXPECT_EQ(ReadBytes(o, disk, 88, 4, true), DeviceBytes(disk, 88, 4));
  // Unless it is told to overwrite.
  ASSERT_TRUE(o.OverlayStoreRead(90, 1, 0, kStoreOverwrite, kDevOk, 0, Bytes(kSs, 0x66).data()));
  EXPECT_EQ(ReadBytes(o, disk, 90, 1, true), Bytes(kSs, 0x66));
  EXPECT_EQ(ReadBytes(o, disk, 90, 1), Bytes(kSs, 0x55));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, CapturedReadsAndDiscardingSets) {
  ReadThroughOptions capture;
  capture.setId = 513;
  std::vector<uint8_t> out(4 * kSs);
  ReadThrough(o, disk, 200, 4, out.data(), capture);  // read and kept as changes of 513
  const OverlayEntry& captured = o.Entry(o.EntryAt(201));
  EXPECT_EQ(captured.setId, 513);
  EXPECT_TRUE(captured.keep);
  int32_t unconfirmed = 0;
  // The maximum set comes before the minimum in this call. Without the unconfirmed flag the set
  // range alone selects.
  EXPECT_EQ(o.OverlayListChanges(&unconfirmed, 515, 513, false).size(), 1u);
  EXPECT_TRUE(o.OverlayListChanges(&unconfirmed, 0, 0, true).empty());  // nothing unconfirmed
  // Edits one sector inside the captured run under another set, which splits the run. The reset
  // then has to drop the edit and give sector 202 back to set 513.
  ASSERT_TRUE(VirtualWrite(o, disk, 202 * kSs, Bytes(kSs, 1), 1, 512));

  // Reset keeps captured runs as they are on the device.
  EXPECT_TRUE(o.OverlayResetHistory());
  EXPECT_EQ(ReadBytes(o, disk, 200, 4), DeviceBytes(disk, 200, 4));
  EXPECT_EQ(o.Entry(o.EntryAt(202)).setId, 513);
  // With the last argument true, the device contents move into the cache as plain runs instead of
  // being forgotten, and they no longer count against the capacity.
  o.OverlayDiscardSets(513, 513, true);
  EXPECT_EQ(o.Counters().changedSectors, 0u);
  EXPECT_FALSE(o.Entry(o.EntryAt(201)).IsChange());  // back to a cached run
  EXPECT_EQ(ReadBytes(o, disk, 200, 4), DeviceBytes(disk, 200, 4));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, DiscardingASetWithHistoryWaitsForTheReset) {
  ASSERT_TRUE(VirtualWrite(o, disk, 300 * kSs, Bytes(kSs, 1), 1, 700));
  o.OverlayDiscardSets(700, 700, true);
  // The level still refers to this change, so it stays in force; discarding it at once would leave
  // undo without its versions.
  EXPECT_EQ(ReadBytes(o, disk, 300, 1), Bytes(kSs, 1));
  o.OverlayResetHistory();  // unconfirmed edits are lost here
  EXPECT_EQ(ReadBytes(o, disk, 300, 1), DeviceBytes(disk, 300, 1));
  EXPECT_EQ(o.Counters().changedEntries, 0);
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, EditInsideALargeChangeSplitsItAndKeepsTheRest) {
  ASSERT_TRUE(VirtualWrite(o, disk, 400 * kSs, Bytes(8 * kSs, 0x10), 1));  // one entry of 8 sectors
  ASSERT_TRUE(VirtualWrite(o, disk, 403 * kSs + 100, Bytes(kSs, 0x20), 2));  // sectors 403 and 404
  std::vector<uint8_t> expect = Bytes(8 * kSs, 0x10);
  std::fill(expect.begin() + 3 * kSs + 100, expect.begin() + 4 * kSs + 100, 0x20);
  EXPECT_EQ(ReadBytes(o, disk, 400, 8), expect);
  // The partial sectors were read as runs of their own; the rest is untouched.
  EXPECT_EQ(o.Entry(o.EntryAt(403)).count, 1u);
  EXPECT_EQ(o.Entry(o.EntryAt(400)).count, 3u);
  EXPECT_EQ(o.Entry(o.EntryAt(405)).chainLength, 1);
  o.OverlayStepTo(1);
  EXPECT_EQ(ReadBytes(o, disk, 400, 8), Bytes(8 * kSs, 0x10));
  o.OverlayStepTo(0);
  // The large write never read the device, so version 0 of the outer pieces has no contents of its
  // own and the read must still show the device's.
  EXPECT_EQ(ReadBytes(o, disk, 400, 8, false), DeviceBytes(disk, 400, 8));
  EXPECT_TRUE(o.CheckInvariants());
}

TEST_F(ChangeOverlayTest, OpenLevelCancelledBeforeAnyEditChangesNothing) {
  ASSERT_TRUE(VirtualWrite(o, disk, 5 * kSs, Bytes(kSs, 1), 1));
  o.OverlayOpenLevel(true);
  // Opening a level makes no record until an edit arrives, so there is nothing to take back and
  // the call returns false.
  EXPECT_FALSE(o.OverlayCancelOpenLevel());
  EXPECT_EQ(o.CurrentLevelNumber(), 1);
  EXPECT_EQ(ReadBytes(o, disk, 5, 1), Bytes(kSs, 1));
}

TEST_F(ChangeOverlayTest, EditRefusals) {
  EXPECT_FALSE(o.OverlayEditBytes(-1, 0, Bytes(1, 0).data(), 0, 256, 1));
  ReadBytes(o, disk, 0, 1);
  const int32_t plain = o.EntryAt(0);
  EXPECT_FALSE(o.OverlayEditBytes(plain, 0, Bytes(1, 0).data(), 0, 256, 1));  // not a change
  ASSERT_TRUE(VirtualWrite(o, disk, 0, Bytes(kSs, 1), 1));
  // Looked up again, since turning the cached run into a change may give the sector another entry
  // number.
  const int32_t change = o.EntryAt(0);
  // Offset 511 plus 2 bytes ends at 513, one past the single sector of the entry.
  EXPECT_FALSE(o.OverlayEditBytes(change, kSs - 1, Bytes(2, 0).data(), 0, 256, 2));  // past its end
  // Set 0 marks plain cached runs, so an edit under it could not be told from cached data.
  EXPECT_FALSE(o.OverlayEditBytes(change, 0, Bytes(1, 0).data(), 0, 0, 1));         // no set
  OverlayWrite w;
  OverlayWriteResult r;
  EXPECT_FALSE(o.OverlayWriteBytes(w, &r));  // no data
  EXPECT_TRUE(o.CheckInvariants());
}

// Random writes, reads, undo, redo, held sets, applying and resets against
// a model: the user's view after every step, the device only written by
// applying.
TEST(ChangeOverlayModelTest, MatchesAModelOfViewsAndDevice) {
  // Fixed seeds make a failure repeatable. Each one starts with a new overlay and device.
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    ChangeOverlay o;
    o.OverlayInit(kSs, 32, kRoomy);  // four blocks: eviction all the time
    FakeSectorDevice disk(kSs, 64);
    // The overlay's number is kept beside the view because numbers need not match positions in the
    // history.
    struct Snapshot {
      int32_t number;
      std::vector<uint8_t> view;
    };
    std::vector<Snapshot> history{{0, disk.bytes()}};
    // Index of the snapshot the user sees now. Later snapshots are the ones redo can reach.
    size_t at = 0;
    int applied = 0, held = 0;
    int32_t heldSet = 0;
    // The snapshot in force when the held set began, to which cancelling returns.
    size_t heldFrom = 0;
    // The multiplier is odd, so a nonzero seed gives a nonzero start. The shifts and xors below
    // would stay at zero forever from a zero state.
    uint32_t x = seed * 2654435761u;
    auto next = [&x](uint32_t n) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x % n;
    };
    for (int step = 0; step < 4000; ++step) {
      const uint32_t op = next(100);
      if (op < 35) {
        const uint64_t pos = next(64 * kSs - 1);
        // The length never passes the end of the device. At the highest position, 32766, two bytes
        // are left, so it is 1 or 2, and the modulus is never zero.
        const size_t len = 1 + next(std::min<uint32_t>(3 * kSs, uint32_t(64 * kSs - pos)));
        std::vector<uint8_t> bytes(len);
        for (uint8_t& b : bytes) b = uint8_t(next(4));  // small values: many equal bytes
        std::vector<uint8_t> view = history[at].view;
        std::copy(bytes.begin(), bytes.end(), view.begin() + long(pos));
        const int32_t set = heldSet != 0 ? heldSet : kDefaultChangeSet;
        // The step serves as the tag and stays below 4000, so no two writes of a run share one and
        // are merged because of it.
        ASSERT_TRUE(VirtualWrite(o, disk, pos, bytes, uint16_t(step), set)) << step;
        const int32_t number = o.CurrentLevelNumber();
        // The number tells what the write did. A new one means a new level, and the snapshots
        // after the current one are cut off as the overlay drops its redo levels.
        if (number != history[at].number) {
          history.resize(at + 1);
          history.push_back({number, view});
          ++at;
        } else if (heldSet != 0 && at > heldFrom) {
          history[at].view = view;  // the held set's one level grows
        } else {
          // No new level and no held level to grow: the write must have repeated the bytes already
          // there.
          ASSERT_EQ(view, history[at].view) << "a change without a level at step " << step;
        }
      } else if (op < 40) {
        if (heldSet == 0) {
          heldSet = o.OverlayNewSetId();
          o.OverlayHoldStart(heldSet, true);
          heldFrom = at;
          ++held;
        } else if (next(2) == 0) {
          o.OverlayHoldEnd(heldSet, true);
          heldSet = 0;
        } else {
          o.OverlayHoldCancel(heldSet);
          heldSet = 0;
          // Also gives up any redo snapshots left from before the hold, so the model asks for no
          // redo after a cancel.
          history.resize(heldFrom + 1);
          at = heldFrom;
          ASSERT_EQ(ReadBytes(o, disk, 0, 64), history[at].view) << "cancelled set, step " << step;
        }
      } else if (heldSet != 0 && op < 52) {
        continue;  // a held set is not undone, applied or reset half-way
      } else if (op < 46 && at > 0) {
        o.OverlayStepTo(history[--at].number);
      } else if (op < 52 && at + 1 < history.size()) {
        o.OverlayStepTo(history[++at].number);
      } else if (op < 80) {
        const uint64_t s = next(64);
        const uint32_t n = 1 + next(uint32_t(64 - s));
        const std::vector<uint8_t> want(history[at].view.begin() + long(s * kSs),
                                        history[at].view.begin() + long((s + n) * kSs));
        ASSERT_EQ(ReadBytes(o, disk, s, n), want) << "current view, step " << step;
      } else if (op < 92) {
        const uint64_t s = next(64);
        const uint32_t n = 1 + next(uint32_t(64 - s));
        // The expected bytes come from the device itself, so pending edits must not leak into this
        // view, whatever the undo position.
        ASSERT_EQ(ReadBytes(o, disk, s, n, true), DeviceBytes(disk, s, n)) << "device view, step " << step;
      } else if (heldSet != 0) {
        continue;
      } else if (op < 97) {
        Apply(o, disk);
        ++applied;
        ASSERT_EQ(disk.bytes(), history[at].view) << step;
        ASSERT_FALSE(o.OverlayHasUnconfirmed()) << step;
      } else {
        o.OverlayResetHistory();  // what was not applied is dropped
        // The overlay's own number after the reset is the new starting point, and the device
        // contents are the only view left.
        history = {{o.CurrentLevelNumber(), disk.bytes()}};
        at = 0;
        ASSERT_EQ(ReadBytes(o, disk, 0, 64), disk.bytes()) << step;
      }
      ASSERT_TRUE(o.CheckInvariants()) << step;
    }
    // Guards against a random sequence that never reached these branches and so proved nothing
    // about them.
    EXPECT_GT(applied, 0);
    EXPECT_GT(held, 0);
    // Each item applied covers at least one of the 64 sectors and no two overlap, so one round can
    // make at most 64 writes.
    EXPECT_LE(disk.writes, 64 * applied);  // only applying wrote
  }
}

}  // namespace
}  // namespace zova

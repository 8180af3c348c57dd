/*
 * Checks that FsModuleFor turns the untyped calls of PartFsModule into typed calls on a Record.
 * PlainModule shows what FsModule answers when asked through the typed forms; CountingModule
 * counts what reaches its own overrides. Calls through a PartFsModule reference take the untyped
 * path, where a null record is answered before an override that takes references can run. Added
 * stands at the far end of a VolumeAdder to show which bytes a found volume carries.
 */
#include "volume/fs_module_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "device/device.h"
#include "partition/model.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

struct Record {
  int64_t size = 0;
  uint8_t stats[4] = {1, 2, 3, 4};
};
// FsModuleSaveParams has an overload for const Record* and one for const void*; a bare nullptr
// fits both equally and would not compile, while this typed null picks the first.
constexpr Record* kNoRecord = nullptr;

// Overrides nothing: every answer is the base's.
class PlainModule : public FsModuleFor<Record> {};

// Counts the typed calls that take a record by reference.
class CountingModule : public FsModuleFor<Record> {
 public:
  int calls = 0;

  bool SameVolume(const Record&, const Record&) override {
    ++calls;
    return true;
  }
  bool MergeParams(const Record&, const Record&, bool) override {
    ++calls;
    return true;
  }
  void SetParam(Record& r, bool, bool, bool, int64_t value, CopyState) override {
    ++calls;
    r.size = value;
  }
  int IdText(const Record&, uint8_t, char*, int) override {
    ++calls;
    return 3;
  }
  int64_t GuessTotalSectors(const Record& r) override {
    ++calls;
    return r.size;
  }
  bool VerifyParamsOnDevice(PartDevice& device, Record* r, const VolumeAdder& add, uint8_t& abort, int32_t, CopyState&,
                            CopyState&) override {
    // The record of this operation may be null, as the untyped form passes it on unchecked, so the
    // test comes before *r.
    if (!add || !r) return true;
    FoundVolume found;
    found.v1 = kCopyValid;
    add(device, found, *r, abort);
    return true;
  }

 protected:
  // Gets the copy that FsModuleSaveParams made, so the source record keeps its stats.
  void LeaveOutOfSave(Record& saved) override { std::fill(std::begin(saved.stats), std::end(saved.stats), 0); }
};

TEST(FsModuleForTest, TheRecordIsTheModulesOwnAndItsDefaultsAreTheBases) {
  PlainModule m;
  EXPECT_EQ(m.params, &m.record);
  EXPECT_EQ(m.paramsSize, sizeof(Record));
  Record r;
  EXPECT_TRUE(m.HasBackupRecord(0, &r));
  EXPECT_TRUE(m.MergeParams(r, r, true));
  EXPECT_TRUE(m.IsUsable(&r, false));
  EXPECT_FALSE(m.SameVolume(r, r));
  DeviceObject device;
  VolumeProbe probe;
  // Starts nonzero so that the 0 expected below shows the base cleared it.
  probe.bytesNeeded = 77;
  EXPECT_FALSE(m.ProbeBootRecord(nullptr, 0, &r, probe, kProbeSlotPrimary, 512, 0, kDevOk));
  EXPECT_EQ(probe.bytesNeeded, 0u);
  ParamsEdit edit{true, true, 1, 2};
  EXPECT_FALSE(m.EditParamsDialog(nullptr, true, device, &r, edit));
  EXPECT_FALSE(edit.search || edit.changed);
  EXPECT_EQ(m.CreateReader(device, &r), nullptr);
  char16_t label[4] = {u'x', u'x'};
  bool own = true;
  uint8_t abort = 0;
  test::MemoryDisk disk(std::vector<uint8_t>(4096));
  EXPECT_LT(m.GetVolumeLabel(disk, &r, 0, abort, own, label, 4), 0);
  EXPECT_EQ(label[0], 0);
}

// The layers that hold records as bytes reach the typed operations through
// the bases; a record they lack is answered there.
TEST(FsModuleForTest, AMissingRecordNeverReachesTheTypedOperations) {
  CountingModule m;
  // Through this reference the names find the untyped virtuals; on m itself the typed overrides
  // hide them.
  PartFsModule& base = m;
  Record r;
  EXPECT_FALSE(base.SameVolume(&r, nullptr));
  EXPECT_FALSE(base.MergeParams(nullptr, &r, false)) << "no file system merges with a missing record";
  base.SetParam(nullptr, true, false, false, 9, kCopyAbsent);
  EXPECT_EQ(base.IdText(nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(base.GuessTotalSectors(nullptr), 0);
  GuessGeometry geometry;
  base.GuessSetGeometry(nullptr, geometry);
  EXPECT_FALSE(base.GuessParamsFromBoot(nullptr, 0, kCopyAbsent, kCopyAbsent, 0, 0, nullptr));
  EXPECT_EQ(m.calls, 0);

  EXPECT_TRUE(base.SameVolume(&r, &r));
  EXPECT_TRUE(base.MergeParams(&r, &r, false));
  // Writes 9 into r.size, which GuessTotalSectors reads back next, so these two lines keep their
  // order.
  base.SetParam(&r, true, false, false, 9, kCopyAbsent);
  EXPECT_EQ(base.GuessTotalSectors(&r), 9);
  EXPECT_EQ(base.IdText(&r, 0, nullptr, 0), 3);
  EXPECT_EQ(m.calls, 5);
  EXPECT_EQ(m.GuessTotalSectors(r), 9) << "the typed form is the same operation";
}

TEST(FsModuleForTest, ASavedRecordLeavesOutWhatTheModuleClears) {
  CountingModule m;
  m.record.size = 0x1122;
  SavedParams blob;
  ASSERT_TRUE(m.FsModuleSaveParams(kFsRaw, &m.record, blob));
  Record saved;
  // Stops the test on a wrong size, since the memcpy below reads sizeof saved bytes from the blob.
  ASSERT_EQ(blob.data.size(), sizeof saved);
  std::memcpy(&saved, blob.data.data(), sizeof saved);
  EXPECT_EQ(saved.size, 0x1122);
  EXPECT_EQ(saved.stats[0] | saved.stats[3], 0);
  EXPECT_EQ(m.record.stats[3], 4) << "the module's record keeps them";
  // The blob still holds the first save here, so its being empty afterwards shows that a null
  // record clears it.
  ASSERT_TRUE(m.FsModuleSaveParams(kFsRaw, kNoRecord, blob));
  EXPECT_TRUE(blob.data.empty());
}

// Keeps what reaches it of the one volume a module adds.
struct Added final : VolumeSink {
  const void* params = nullptr;
  size_t size = 0;
  CopyState v1 = kCopyAbsent;
  int calls = 0;

  int32_t AddVolume(PartDevice&, const FoundVolume& volume, uint8_t&) override {
    params = volume.params.data();
    size = volume.params.size();
    v1 = volume.v1;
    ++calls;
    return 0;
  }
};

TEST(FsModuleForTest, AFoundVolumeReachesTheCallersSinkWithItsRecordAndSize) {
  CountingModule m;
  test::MemoryDisk disk(std::vector<uint8_t>(4096));
  Record r;
  Added added;
  uint8_t abort = 0;
  CopyState v1 = kCopyAbsent, v2 = kCopyAbsent;
  PartFsModule& base = m;
  ASSERT_TRUE(base.VerifyParamsOnDevice(disk, &r, VolumeAdder(&added), abort, 0, v1, v2));
  EXPECT_EQ(added.calls, 1);
  // The same address, not just equal bytes: the sink sees the caller's record in place, so a sink
  // that needs it after the record is gone has to copy it.
  EXPECT_EQ(added.params, &r);
  EXPECT_EQ(added.size, sizeof(Record));
  EXPECT_EQ(added.v1, kCopyValid);
}

}  // namespace
}  // namespace zova

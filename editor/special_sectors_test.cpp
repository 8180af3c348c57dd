#include "editor/special_sectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/transfer_size.h"
#include "editor/editor_state.h"
#include "fs/fat/fat_module.h"
#include "fs/ntfs/ntfs_module.h"
#include "host/test_temp_folder.h"
#include "partition/test_probes.h"
#include "volume/test_device.h"

namespace zova {
namespace {

class SpecialSectorTest : public ::testing::Test {
 protected:
  void Open(const std::filesystem::path& image) {
    disk_.reset();
    disk_ = std::make_unique<test::ImageDisk>(image);
    ASSERT_NE(disk_->device(), nullptr);
  }
  void Fixture(const std::string& name) { Open(folder.Unpack("local/" + name + ".img.xz", name + ".img")); }
  // A walk from start; the request it filled, cursorLba -1 when nothing was found.
  SectorOpenRequest Walk(uint32_t kinds, int64_t start, bool backward = false) {
    SectorOpenRequest r;
    SpecialSectorSearch s;
    s.device = disk_->device();
    s.kinds = kinds;
    s.startSector = start;
    s.backward = backward;
    s.request = &r;
    s.progress = [this](int64_t sector, int32_t) {
      passes.push_back(sector);
      return passes.size() <= stopAfter;
    };
    SpecialSectorWalk(s);
    stopped = s.stopped;
    if (!s.found) r.cursorLba = -1;
    return r;
  }

  test::TempFolder folder{"zova-special"};
  std::vector<int64_t> passes;
  size_t stopAfter = 1 << 30;
  bool stopped = false;
  NtfsModule ntfs;
  FatModule fat;
  test::ScopedFsModule ntfsRegistered{kFsNtfs, &ntfs};
  test::ScopedFsModule fatRegistered{kFsFat, &fat};

 private:
  std::unique_ptr<test::ImageDisk> disk_;
};

// mmls: NTFS / exFAT (0x07) from 36864; its MFT begins 32 sectors on.
TEST_F(SpecialSectorTest, OnTheMbrDiskTheNtfsBootSectorAndThenItsFirstRecord) {
  Fixture("mbr-disk");
  const SectorOpenRequest boot = Walk(KindBit(kSpecialNtfsBoot), 0);
  EXPECT_EQ(boot.cursorLba, 36864);
  EXPECT_EQ(boot.viewMode, 11) << "the NTFS boot-sector view";
  EXPECT_EQ(boot.firstLba, 0);
  EXPECT_GT(boot.sectorCount, 36864) << "the whole device";
  const SectorOpenRequest record = Walk(KindBit(kSpecialMftRecord), 36864);
  EXPECT_EQ(record.cursorLba, 36896);
  EXPECT_EQ(record.viewMode, 17);
  const SectorOpenRequest table = Walk(KindBit(kSpecialPartitionTable) | KindBit(kSpecialBootSignature), 1, true);
  EXPECT_EQ(table.cursorLba, 0);
  EXPECT_EQ(table.viewMode, 7) << "a table before a bare signature";
}

TEST_F(SpecialSectorTest, TheWipedTableLeavesTheFatBootSector) {
  Fixture("mbr-disk-table-wiped");
  const SectorOpenRequest r = Walk(KindBit(kSpecialFatBoot), 0);
  EXPECT_EQ(r.cursorLba, 2048);
  EXPECT_EQ(r.viewMode, 8) << "FAT16";
  EXPECT_EQ(Walk(KindBit(kSpecialPartitionTable), 1, true).cursorLba, -1) << "sector 0 holds only the signature";
  EXPECT_EQ(Walk(KindBit(kSpecialBootSignature), 1, true).cursorLba, 0);
}

TEST_F(SpecialSectorTest, AFat32TableHitOpensTheFatFromItsFirstSector) {
  Fixture("fat32");
  // Sector 37 is the first after 35 whose chains end in it (the
  // recogniser's rule); its values make it the FAT's sixth sector.
  const SectorOpenRequest r = Walk(KindBit(kSpecialFat32Table), 35);
  EXPECT_EQ(r.cursorLba, 37);
  EXPECT_EQ(r.firstLba, 32) << "FAT 0: 32 - 598";
  EXPECT_EQ(r.viewMode, 16);
  EXPECT_EQ(r.offsetInSector, 0u);
}

// A crafted disk: signatures at sectors 2 and 9, a non-zero byte at 20.
class CraftedSpecialTest : public SpecialSectorTest {
 protected:
  static constexpr int64_t kSectors = 64;
  CraftedSpecialTest() {
    std::vector<uint8_t> bytes(kSectors * 512);
    StoreLe16(bytes.data() + 2 * 512 + 510, 0xAA55);
    StoreLe16(bytes.data() + 9 * 512 + 510, 0xAA55);
    StoreLe16(bytes.data() + (kSectors - 1) * 512 + 510, 0xAA55);
    folder.WriteBytes("crafted.img", bytes);
    Open(folder.path() / "crafted.img");
  }
};

TEST_F(CraftedSpecialTest, TheStartSectorIsNeverTestedInEitherDirection) {
  const uint32_t sig = KindBit(kSpecialBootSignature);
  EXPECT_EQ(Walk(sig, 2).cursorLba, 9);
  const SectorOpenRequest r = Walk(sig, 9, true);
  EXPECT_EQ(r.cursorLba, 2);
  EXPECT_EQ(r.viewMode, int32_t(EditorDefaultRawMode()));
  EXPECT_EQ(Walk(sig, 2, true).cursorLba, -1) << "sectors 1 and 0";
  EXPECT_FALSE(stopped);
  EXPECT_EQ(Walk(sig, 9).cursorLba, kSectors - 1) << "the device's last sector";
  EXPECT_EQ(Walk(sig, kSectors - 1).cursorLba, -1);
}

TEST_F(CraftedSpecialTest, TheFirstDifferentSectorAndAStoppedWalk) {
  const uint32_t different = KindBit(kSpecialDifferentSector);
  EXPECT_EQ(Walk(different, 3).cursorLba, 9) << "zeros up to the next signature";
  EXPECT_EQ(Walk(different, 2).cursorLba, 3) << "from a signed sector the next zero one differs";
  EXPECT_EQ(Walk(different, 8, true).cursorLba, 2);
  EXPECT_EQ(Walk(different, 0, true).cursorLba, -1) << "nothing before sector 0";
  stopAfter = 0;
  EXPECT_EQ(Walk(KindBit(kSpecialBootSignature), 2).cursorLba, -1);
  EXPECT_TRUE(stopped);
}

// A disk with an unreadable sector near its start and a signature in its
// last sector; the error question is answered with Abort.
class AbortedReadTest : public ::testing::Test {
 protected:
  static constexpr int64_t kSectors = 4096;
  static constexpr int64_t kBad = 5;
  AbortedReadTest() {
    std::vector<uint8_t> bytes(kSectors * 512);
    StoreLe16(bytes.data() + (kSectors - 1) * 512 + 510, 0xAA55);
    folder.WriteBytes("disk.img", bytes);
    folder.Write("faults.txt", std::to_string(kBad) + " 1 unc\n");
    machine = std::make_unique<test::ImageMachine>(
        std::vector<std::string>{(folder / "disk.img").string() + ",faults=" + (folder / "faults.txt").string()}, "");
    DevLayerInit();
    SetDevIoHooks(&kAbortHooks);
    device = test::OpenBiosDisk(0x80);
  }
  ~AbortedReadTest() override {
    device.reset();
    SetDevIoHooks(nullptr);
    DevLayerDone();
  }
  // A walk whose progress answers the abort question with confirm.
  void Walk(int64_t start, bool backward, bool withHook) {
    SpecialSectorSearch s;
    s.device = device.get();
    s.kinds = KindBit(kSpecialBootSignature);
    s.startSector = start;
    s.backward = backward;
    s.request = &request;
    s.progress = [this](int64_t, int32_t) {
      if (!abortRequested) return true;
      abortRequested = false;
      ++asked;
      return !confirm;
    };
    if (withHook) s.requestAbort = [this] { abortRequested = true; };
    SpecialSectorWalk(s);
    found = s.found;
    stopped = s.stopped;
  }

  static constexpr DevIoHooks kAbortHooks = {
      [] { return true; },
      [](DeviceObject&) {},
      [](DeviceObject&) {},
      [](DeviceObject&) {},
      [](DeviceObject&) {},
      [](DeviceObject&, bool) {},
      [](DeviceObject& d, bool) { DevSetPendingAction(d, kActionAbort, false, true); },
  };
  test::TempFolder folder{"zova-special-abort"};
  std::unique_ptr<test::ImageMachine> machine;
  test::DevicePtr device;
  SectorOpenRequest request;
  bool abortRequested = false;
  bool confirm = false;
  int asked = 0;
  bool found = false;
  bool stopped = false;
};

TEST_F(AbortedReadTest, AnAbortedReadAsksBeforeTheWalkStops) {
  ASSERT_TRUE(device);
  ASSERT_LT(int64_t(DevTransferChunkBytes(*device, 512)), (kSectors - kBad) * 512)
      << "the bad sector's chunk is not the last";
  const struct {
    const char* what;
    int64_t start;
    bool backward;
    bool confirm;
    bool found;
  } cases[] = {
      {"forward, confirmed at the next pass", 0, false, true, false},
      {"forward, declined: the walk goes on", 0, false, false, true},
      {"backward, confirmed at once", kBad + 2, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    confirm = c.confirm;
    asked = 0;
    Walk(c.start, c.backward, true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(stopped, !c.found);
    if (c.found) {
      EXPECT_EQ(request.cursorLba, kSectors - 1);
    }
  }
  // Nobody to ask: the aborted read ends the walk.
  asked = 0;
  Walk(0, false, false);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(found);
  EXPECT_EQ(asked, 0);
}

TEST(SpecialSectorKindsTest, KindsAndFileSystemCodesMatch) {
  EXPECT_EQ(SpecialSectorKindForFsType(kFsFat), kSpecialFatBoot);
  EXPECT_EQ(SpecialSectorKindForFsType(kFsApfsVolume), kSpecialNoKind);
  EXPECT_EQ(SpecialSectorFsTypeForKind(kSpecialBtrfsSuperblock), kFsBtrfs);
  EXPECT_EQ(SpecialSectorFsTypeForKind(kSpecialMftRecord), kFsRaw);
  EXPECT_STREQ(SpecialSectorKindName(kSpecialDifferentSector), "Different Sector");
  EXPECT_STREQ(SpecialSectorKindName(19), "");
}

}  // namespace
}  // namespace zova

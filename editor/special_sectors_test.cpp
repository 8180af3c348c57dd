/*
 * Runs walks over crafted disk images and checks which sector they end on, and whether they ended
 * by a hit, by running out of sectors or by a stop. One fixture uses the shared walk support. The
 * other builds a machine with a bad sector itself, so that it can install device hooks that answer
 * the read error with an abort and watch how this reaches the walk's progress callback. The last
 * test needs no disk and checks the mapping between kinds and registered file system types.
 */
#include "editor/special_sectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"
#include "device/error_questions.h"
#include "device/io_hooks.h"
#include "device/transfer_size.h"
#include "editor/editor_state.h"
#include "editor/special_sectors_test_support.h"
#include "host/test_temp_folder.h"
#include "partition/fs_module.h"
#include "partition/test_probes.h"
#include "volume/test_device.h"

namespace zova {
namespace {

// A crafted disk: signatures at sectors 2 and 9, a non-zero byte at 20.
class CraftedSpecialTest : public test::SpecialSectorWalkTest {
 protected:
  static constexpr int64_t kSectors = 64;
  CraftedSpecialTest() {
    std::vector<uint8_t> bytes(kSectors * 512);
    // The value is stored low byte first, so bytes 510 and 511 of the sector become 55 and AA.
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
  // Only the zero sectors 1 and 0 lie before sector 2, so the walk runs out of sectors. That
  // leaves stopped false, which tells this ending from a cancelled walk.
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
  // The progress callback records a pass before it compares, so the count is at least 1 and even
  // the first pass is refused.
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
  // The device is released first, while the hooks and the device layer it was opened under are
  // still in place.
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
    // Stands in for the dialog: requestAbort only raises a flag, and the next progress call takes
    // the flag down, counts one question and answers it. Returning !confirm means that a confirmed
    // abort stops the walk and a declined one lets it go on.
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

  // The entries are matched by position. The last one supplies the answer to the error by setting
  // the abort as the device's pending action.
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
  // The chunk must be shorter than 4091 sectors, so that a first chunk holding sector 5 cannot
  // also reach the signature in sector 4095. Otherwise the declined case would have no later pass
  // to find it in.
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
    // A walk that merely ran out of sectors would leave both flags false, so this also proves that
    // the unsuccessful cases ended by a stop.
    EXPECT_EQ(stopped, !c.found);
    if (c.found) {
      EXPECT_EQ(request.cursorLba, kSectors - 1);
    }
  }
  // Nobody to ask: the aborted read ends the walk.
  asked = 0;
  Walk(0, false, false);
  // The flag is never raised without the hook, so progress keeps returning true and the stop can
  // only come from the read.
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(found);
  EXPECT_EQ(asked, 0);
}

// A stand-in file system whose header is the Btrfs superblock kind, and
// one whose facts name no kind, registered under two module types.
TEST(SpecialSectorKindsTest, KindsAndFileSystemCodesMatchThroughTheFacts) {
  constexpr FsTypeCode kListed = kFsLastModule;
  constexpr FsTypeCode kUnlisted = kFsLastModule - 1;
  FsFacts listedFacts;
  listedFacts.type = kListed;
  listedFacts.specialSectorKind = kSpecialBtrfsSuperblock;
  FsFacts unlistedFacts;
  unlistedFacts.type = kUnlisted;
  PartFsModule listed;
  PartFsModule unlisted;
  listed.facts = &listedFacts;
  unlisted.facts = &unlistedFacts;
  // This must run before the registrations below, which would make the lookup succeed.
  EXPECT_EQ(SpecialSectorFsTypeForKind(kSpecialBtrfsSuperblock), kFsRaw) << "nothing registered";
  test::ScopedFsModule listedRegistered{kListed, &listed};
  test::ScopedFsModule unlistedRegistered{kUnlisted, &unlisted};
  EXPECT_EQ(SpecialSectorKindForFsType(kListed), kSpecialBtrfsSuperblock);
  // A registered type whose facts leave the kind at its default gives the same answer as kFsRaw on
  // the next line.
  EXPECT_EQ(SpecialSectorKindForFsType(kUnlisted), kSpecialNoKind);
  EXPECT_EQ(SpecialSectorKindForFsType(kFsRaw), kSpecialNoKind);
  EXPECT_EQ(SpecialSectorFsTypeForKind(kSpecialBtrfsSuperblock), kListed);
  EXPECT_EQ(SpecialSectorFsTypeForKind(kSpecialMftRecord), kFsRaw);
  EXPECT_STREQ(SpecialSectorKindName(kSpecialDifferentSector), "Different Sector");
  // 18 is the last real kind; 19 equals kSpecialKindCount and has no text.
  EXPECT_STREQ(SpecialSectorKindName(19), "");
}

}  // namespace
}  // namespace zova

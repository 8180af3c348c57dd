#include "fs/ntfs/ntfs_found_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "base/command_ids.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "host/test_temp_folder.h"
#include "volume/vfs_assembly_options.h"
#include "volume/volume_panel.h"

namespace zova {
namespace {

constexpr uint32_t kQuickAndDefault = (1u << kNtfsModeQuick) | (1u << kNtfsModeDefault);

// More fragments adds the classes in their order, each with those before
// it; fewer takes them away from the end, down to the MFT alone when that
// mode is offered.
TEST(NtfsFoundChoiceTest, FewerAndMoreStepThroughTheClasses) {
  NtfsAssemblyChoice c;
  c.availableModes = kQuickAndDefault;
  const uint32_t steps[] = {0x200, 0x208, 0x228, 0x22C, 0x23C, 0x23E};
  for (const uint32_t want : steps) {
    NtfsChoiceMoreLess(c, kCmdClassStepUp, 0);
    EXPECT_EQ(c.classes, want);
    EXPECT_EQ(c.mode, kNtfsModeCustom);
    EXPECT_FALSE(c.tableBuilt) << "the table is chosen again for new classes";
  }
  NtfsChoiceMoreLess(c, kCmdClassStepUp, 0);
  EXPECT_EQ(c.classes, 0x23Eu) << "all there: nothing more";
  for (auto s = std::rbegin(steps) + 1; s != std::rend(steps); ++s) {
    NtfsChoiceMoreLess(c, kCmdClassStepDown, 0);
    EXPECT_EQ(c.classes, *s);
  }
  NtfsChoiceMoreLess(c, kCmdClassStepDown, 0);
  EXPECT_EQ(c.classes, 0u);
  EXPECT_EQ(c.mode, kNtfsModeQuick);

  NtfsAssemblyChoice noMft;
  noMft.availableModes = 1u << kNtfsModeDefault;
  noMft.classes = kNtfsFragBest;
  noMft.mode = kNtfsModeDefault;
  NtfsChoiceMoreLess(noMft, kCmdClassStepDown, 0);
  EXPECT_EQ(noMft.classes, kNtfsFragBest) << "without the quick mode the last class stays";
  EXPECT_EQ(noMft.mode, kNtfsModeDefault);

  // Only the classes the volume's fragments have are stepped through.
  NtfsAssemblyChoice some;
  some.availableClasses = kNtfsFragCorrect | kNtfsFragUnknown;
  NtfsChoiceMoreLess(some, kCmdClassStepUp, 0);
  EXPECT_EQ(some.classes, kNtfsFragCorrect);
  NtfsChoiceMoreLess(some, kCmdClassStepUp, 0);
  EXPECT_EQ(some.classes, kNtfsFragCorrect | kNtfsFragUnknown);

  // A mode chosen directly clears the classes; Include Shifted follows
  // whether it can be changed.
  NtfsAssemblyChoice direct;
  direct.classes = 0x22C;
  direct.enabledOptions = kNtfsOptShifted;
  NtfsChoiceMoreLess(direct, 0, kNtfsModeDefault);
  EXPECT_EQ(direct.classes, 0u);
  EXPECT_EQ(direct.mode, kNtfsModeDefault);
  EXPECT_EQ(direct.values & kNtfsOptShifted, kNtfsOptShifted);
}

// The level shows how much of what was found takes part; with an MFT the
// volume has half of it already.
TEST(NtfsFoundChoiceTest, TheLevelValuesFollowTheClasses) {
  struct Case {
    const char* what;
    int32_t mode;
    uint32_t classes;
    bool mft;
    int32_t first;
  };
  const Case cases[] = {
      {"quick mode: no level", kNtfsModeQuick, 0, true, 0},
      {"default mode takes the default classes", kNtfsModeDefault, 0, false, 70},
      {"all classes", kNtfsModeCustom, kNtfsFragAllClasses, false, 100},
      {"The best alone", kNtfsModeCustom, kNtfsFragBest, false, 20},
      {"with an MFT, never below 50", kNtfsModeCustom, kNtfsFragBest, true, 60},
  };
  for (const Case& k : cases) {
    NtfsAssemblyChoice c;
    c.mode = k.mode;
    c.classes = k.classes;
    c.foundResults = true;
    c.mftHasRecords = k.mft;
    NtfsChoiceLevel(c);
    EXPECT_EQ(c.level[0], k.first) << k.what;
    if (k.mft && k.mode != kNtfsModeQuick) {
      for (const int32_t v : c.level) EXPECT_GE(v, 50) << k.what;
    }
  }
  NtfsAssemblyChoice custom;
  custom.mode = kNtfsModeCustom;
  custom.classes = kNtfsFragCorrect;
  NtfsChoiceLevel(custom);
  EXPECT_TRUE(custom.availableModes & (1u << kNtfsModeCustom)) << "custom mode stays offered";
  custom.mode = kNtfsModeDefault;
  NtfsChoiceLevel(custom);
  EXPECT_FALSE(custom.availableModes & (1u << kNtfsModeCustom));
}

TEST(NtfsFoundChoiceTest, OptionBitsRoundTrip) {
  for (uint32_t bits = 0; bits < 0x40; ++bits) {
    NtfsVfsOptions o;
    NtfsStoreOptionBits(o, bits);
    uint32_t want = bits;
    if (want & kNtfsOptFullIndx) want |= kNtfsOptAutoIndx;  // full processing is processing
    EXPECT_EQ(NtfsOptionBits(o), want) << bits;
  }
}

// Slots of a found fragment that the MFT maps to the same records are
// passed over a whole MFT run at a time; a copy elsewhere, a slot whose
// number the MFT puts elsewhere, and a place before the volume are read.
TEST(NtfsFoundChoiceTest, TheMftHoldsOnlyItsOwnRecords) {
  test::NtfsTestReader probe(test::kNtfsImage);
  ASSERT_NE(probe.reader, nullptr);
  NtfsReader& r = *probe.reader;
  const int64_t size = r.mftRecordSize;
  const int64_t mft = r.volumeStart + r.params.mftCluster * r.clusterSize;
  const int64_t mirror = r.volumeStart + r.params.mftMirrCluster * r.clusterSize;
  bool held = false;
  const int64_t all = NtfsMftHeldStretch(r, mft, 0, 0, r.mftRecordCount + 5, held);
  EXPECT_TRUE(held);
  EXPECT_GE(all, 1);
  EXPECT_LE(all, r.mftRecordCount) << "never past the MFT's records";
  EXPECT_EQ(NtfsMftHeldStretch(r, mft + 3 * size, -1, 0, 2, held), 2);
  EXPECT_TRUE(held) << "a fragment of unknown numbers";
  NtfsMftHeldStretch(r, mft + 3 * size, 7, 0, 2, held);
  EXPECT_FALSE(held) << "the MFT holds record 3 there, not 7";
  NtfsMftHeldStretch(r, mirror, 0, 0, 4, held);
  EXPECT_FALSE(held) << "$MFTMirr is a copy";
  NtfsMftHeldStretch(r, mft + size / 2, -1, 0, 4, held);
  EXPECT_FALSE(held) << "not on a record boundary of the MFT";
  EXPECT_EQ(NtfsMftHeldStretch(r, r.volumeStart - 2 * size, 0, 0, 10, held), 2);
  EXPECT_FALSE(held);
}

// A fragment the MFT wholly holds is not read again; the mirror's copy of
// the first records is read where it lies and shows as found.
TEST(NtfsFoundChoiceTest, FoundFragmentsJoinTheTreeAsFound) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  NtfsReader& r = *over.reader();
  const int64_t mft = r.volumeStart + r.params.mftCluster * r.clusterSize;
  const int64_t mirror = r.volumeStart + r.params.mftMirrCluster * r.clusterSize;
  v.foundTable.found = {{mft, 0, int32_t(std::min<int64_t>(r.mftRecordCount, 16))}, {mirror, 0, 4}};
  v.foundTablePresent = true;
  v.vfsOptions.fragmentTableBuilt = 1;
  v.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
  ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, 0));
  EXPECT_EQ(v.vfsOptions.foundFragmentChoice, kNtfsModeDefault) << "found results: the default mode";
  ASSERT_EQ(v.foundRuns.size(), 1u);
  EXPECT_EQ(v.foundRuns[0].position, mirror);
  EXPECT_TRUE(v.walk.walkComplete);
  // The metafiles' copies go where the metafiles are.
  int32_t found = 0;
  for (int32_t n = 0; n < v.NodeCount(); ++n) {
    for (int32_t e = 0; e < v.Row(n).entries.Count(); ++e) {
      const VfsListEntry entry = v.Row(n).entries.At(e);
      if (!(entry.word & kVfsEntryFound)) continue;
      ++found;
      EXPECT_EQ(VfsCodeOf(int32_t(entry.word)), kNtfsSourceFoundFirst);
      const NtfsRecordRef ref = RecordSourceLocate(v, VfsCodeOf(int32_t(entry.word)), entry.value);
      EXPECT_EQ(ref.position, mirror + int64_t(entry.value) * r.mftRecordSize);
    }
  }
  EXPECT_EQ(found, 4) << "$MFT, $MFTMirr, $LogFile and $Volume of the copy";

  // Without found results the MFT alone is walked.
  test::NtfsVolumeOver plain(test::kNtfsImage);
  ASSERT_TRUE(plain.volume);
  ASSERT_TRUE(plain.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
  EXPECT_EQ(plain.volume->vfsOptions.foundFragmentChoice, kNtfsModeQuick);
  EXPECT_TRUE(plain.volume->foundRuns.empty());

  // A quick assembly of a volume whose MFT was read whole needs no found
  // records: the table is dropped after the MFT and no copy joins.
  test::NtfsVolumeOver quick(test::kNtfsImage);
  ASSERT_TRUE(quick.volume);
  NtfsVolume& q = *quick.volume;
  q.foundTable.found = {{mirror, 0, 4}};
  q.foundTablePresent = true;
  q.vfsOptions.fragmentTableBuilt = 1;
  q.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
  ASSERT_TRUE(q.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  EXPECT_TRUE(q.walk.walkComplete);
  EXPECT_TRUE(q.foundRuns.empty());
  EXPECT_FALSE(q.foundTablePresent);
  EXPECT_EQ(q.vfsOptions.releaseTableAfterWalk, 0);
  EXPECT_EQ(q.walk.foundDone, 0);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// An MFT record that cannot be read is looked for in the rest fragments
// near its place (Include Shifted): the records there are taken with the
// number their header gives, as found. Without the option they are not.
TEST(NtfsFoundChoiceTest, UnreadableRecordsAreLookedForInTheRestFragmentsNearThem) {
  for (const bool shifted : {true, false}) {
    SCOPED_TRACE(shifted ? "Include Shifted" : "without");
    test::TempFolder folder("zova-ntfsrest");
    const std::filesystem::path image = folder.Unpack(test::kNtfsImage.file, "ntfs.img");
    int64_t mft = 0, size = 0;
    {
      test::NtfsTestReader probe(image, 0);
      ASSERT_NE(probe.reader, nullptr);
      mft = probe.reader->params.mftCluster * probe.reader->clusterSize;
      size = probe.reader->mftRecordSize;
    }
    // Record 78 (the folder "deleted") is overwritten with garbage.
    {
      std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
      const std::vector<char> garbage(static_cast<size_t>(size), char(0x55));
      ASSERT_TRUE(f.seekp(mft + 78 * size).write(garbage.data(), size));
    }
    test::NtfsVolumeOver over(image, 0);
    ASSERT_TRUE(over.volume);
    NtfsVolume& v = *over.volume;
    // The rest fragment just before it: record 77 (spacer.bin) where the MFT
    // has it, of no known number.
    v.foundTable.rest = {{mft + 77 * size, -1, 1}};
    v.foundTablePresent = true;
    v.vfsOptions.fragmentTableBuilt = 1;
    v.vfsOptions.chosenClasses = kNtfsFragDefaultClasses;
    v.hasScanResults = !shifted;  // linked scan results keep Include Shifted as it is
    ASSERT_TRUE(v.VolumeAssembleVfs(nullptr, kAssembleUpdate));
    EXPECT_EQ(v.vfsOptions.includeShifted, shifted ? 1 : 0);
    EXPECT_GE(v.walk.unreadableRecords, 1);
    int32_t rest = 0;
    for (int32_t n = 0; n < v.NodeCount(); ++n) {
      for (int32_t e = 0; e < v.Row(n).entries.Count(); ++e) {
        const VfsListEntry entry = v.Row(n).entries.At(e);
        if (VfsCodeOf(int32_t(entry.word)) != kNtfsSourceRestFirst) continue;
        ++rest;
        EXPECT_TRUE(entry.word & kVfsEntryFound);
        EXPECT_EQ(RecordSourceLocate(v, kNtfsSourceRestFirst, entry.value).position, mft + 77 * size);
      }
    }
    EXPECT_EQ(rest, shifted ? 1 : 0) << "spacer.bin's record once";
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The custom mode left the options dialog through its mode choice or its
// fragments button: the fragments are chosen, and the dialog comes back
// until it is accepted, with the custom mode and the classes chosen.
class ScriptedChoice : public NtfsVolumeQuestions {
 public:
  int32_t AssemblyOptions(View*, NtfsVfsOptions&, NtfsAssemblyChoice& c, bool) override {
    ++asked;
    modes.push_back(c.mode);
    if (asked == 1) {
      c.classes = kNtfsFragAllClasses;
      c.mode = kNtfsModeCustom;
    }
    c.acceptedWithOk = asked > 2;
    return c.mode;
  }
  bool ChooseFragments(View*, NtfsVolume& v, uint32_t classes, bool) override {
    chosen.push_back(classes);
    if (chosen.size() == 1) return false;  // left without a choice
    v.foundTable = NtfsFoundFragments{};
    v.foundTable.found = {run};
    v.foundTablePresent = true;
    v.vfsOptions.chosenClasses = classes & ~kNtfsFragSmall;
    v.vfsOptions.availableClasses = kNtfsFragDefaultClasses;
    return true;
  }
  NtfsFoundRun run;
  int32_t asked = 0;
  std::vector<int32_t> modes;
  std::vector<uint32_t> chosen;
};

TEST(NtfsFoundChoiceTest, TheCustomModeChoosesItsFragmentsAndOffersTheOptionsAgain) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  NtfsReader& r = *over.reader();
  const int64_t mirror = r.volumeStart + r.params.mftMirrCluster * r.clusterSize;
  v.foundTable.found = {{mirror, 0, 4}};
  v.foundTablePresent = true;
  ScriptedChoice questions;
  questions.run = {mirror, 0, 4};
  SetNtfsQuestions(&questions);
  const bool assembled = v.VolumeAssembleVfs(nullptr, 0);
  SetNtfsQuestions(nullptr);
  ASSERT_TRUE(assembled);
  ASSERT_EQ(questions.asked, 3);
  ASSERT_EQ(questions.chosen.size(), 2u) << "a choice left without one asks again";
  EXPECT_EQ(questions.chosen[0], kNtfsFragAllClasses);
  EXPECT_EQ(questions.modes[1], kNtfsModeCustom) << "offered again as it was left";
  EXPECT_EQ(questions.modes[2], kNtfsModeCustom) << "the table holds fragments";
  EXPECT_EQ(v.vfsOptions.foundFragmentChoice, kNtfsModeCustom);
  EXPECT_EQ(v.vfsOptions.includeExtraFound, 0) << "no rest fragments to take in";
  EXPECT_EQ(v.vfsOptions.chosenClasses, kNtfsFragAllClasses & ~kNtfsFragSmall);
  ASSERT_EQ(v.foundRuns.size(), 1u);
  EXPECT_EQ(v.foundRuns[0].position, mirror);
}

}  // namespace
}  // namespace zova

// The NTFS dialogs run headless with queued keys: the parameters dialog
// gives back the values it was given and the ones typed, with the MFT
// file name; the assembly options come back as chosen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/msgtext.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyEnd = 0x4F00;

const void* Lookup(uint32_t id, uint16_t* flags) {
  static const std::map<uint32_t, const char*> texts = {
      {1529, "Open Volume"}, {2139, "MFT numbers:"}, {2143, "Assemble Virtual FS"}, {3140, "Main"},
      {3142, "Advanced"}, {1713, "Include records not in use"}, {2140, "Include Extra Found"},
      {2141, "Include Tech. Records"}, {2142, "Include Shifted"}, {3454, "advanced INDX merging"},
      {3455, "auto INDX processing"}, {3456, "full INDX processing"}, {2130, "Do not show this message again"},
      {2134, "Error reading MFT~#%l-%l"}, {2171, "Quick volume scan"}, {2172, "Default virtual FS"},
      {2176, "Custom mode"}, {2489, "Volume FS Fragments..."},
  };
  const auto it = texts.find(id);
  if (it == texts.end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

// A volume's MFT alone: only the INDX processing and the technical records
// can be chosen.
NtfsAssemblyChoice MftAlone() {
  NtfsAssemblyChoice c;
  c.availableModes = 1u << kNtfsModeQuick;
  c.mode = kNtfsModeQuick;
  c.enabledOptions = kNtfsOptAutoIndx | kNtfsOptFullIndx | kNtfsOptTechRecords;
  return c;
}

// Found results beside an MFT with records, the default mode chosen.
NtfsAssemblyChoice Found() {
  NtfsAssemblyChoice c = MftAlone();
  c.availableModes |= 1u << kNtfsModeDefault;
  c.mode = kNtfsModeDefault;
  c.foundResults = true;
  c.mftHasRecords = true;
  c.enabledOptions |= kNtfsOptAdvancedMerge | kNtfsOptShifted | kNtfsOptExtraFound;
  return c;
}

class NtfsDialogsTest : public DialogRunTest {
 protected:
  NtfsDialogsTest() { SetMessageTextCallback(Lookup); }
  ~NtfsDialogsTest() override { SetMessageTextCallback(nullptr); }

  NtfsParamsQuestionsUi params;
  NtfsVolumeQuestionsUi volume;
};

TEST_F(NtfsDialogsTest, TheParametersComeBackAsGivenAndAsTyped) {
  NtfsParams p{};
  p.bytesPerSector = 512;
  p.clusterSize = 4096;
  p.mftRecordSize = 1024;
  p.indexRecordSize = 4096;
  p.mftCluster = 5461;
  p.mftMirrCluster = 2;
  p.totalSectors = 16384;
  p.startOffset = 36864 * 512;
  const char16_t file[] = u"C:\\MFT.BIN";
  std::copy(std::begin(file), std::end(file), p.mftFileName);
  NtfsParamsDialogData d = NtfsParamsToDialog(p, 512);
  PostKey(kKeyEnter);
  ASSERT_TRUE(params.ParamsDialog(nullptr, d));
  NtfsParams back = p;
  NtfsParamsFromDialog(d, 512, back);
  EXPECT_EQ(back.bytesPerSector, 512u);
  EXPECT_EQ(back.clusterSize, 4096u);
  EXPECT_EQ(back.mftCluster, 5461);
  EXPECT_EQ(back.mftMirrCluster, 2);
  EXPECT_EQ(back.totalSectors, 16384);
  EXPECT_EQ(back.startOffset, 36864 * 512);
  EXPECT_EQ(std::u16string(back.mftFileName), u"C:\\MFT.BIN");
  EXPECT_EQ(back.mftSource, kNtfsUseNeither) << "an MFT file is read instead of the volume's MFT";

  // From the sector size past the cluster size to the MFT record size.
  for (int i = 0; i < 2; ++i) PostKey(kKeyTab);
  PostKey(kKeyEnd);
  for (int i = 0; i < 5; ++i) PostKey(kKeyBackspace);
  PostText("2048");
  PostKey(kKeyEnter);
  ASSERT_TRUE(params.ParamsDialog(nullptr, d));
  EXPECT_EQ(d.mftRecordSize, 2048u);
  EXPECT_EQ(d.clusterSize, 4096u);

  PostKey(kKeyEsc);
  EXPECT_FALSE(params.ParamsDialog(nullptr, d));
}

TEST_F(NtfsDialogsTest, TheAssemblyOptionsComeBackAsChosen) {
  NtfsAssemblyChoice alone = MftAlone();
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  o.mftFirst = 16;
  o.mftEnd = 4096;
  PostKey(kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, alone, false), 0);
  EXPECT_EQ(o.recordSelection, kNtfsSelectAll);
  EXPECT_EQ(o.mftFirst, 16);
  EXPECT_EQ(o.mftEnd, 4096);
  EXPECT_EQ(o.advancedIndxMerging, 1);
  EXPECT_EQ(o.indxProcessing, 1);
  EXPECT_EQ(o.fullIndxProcessing, 0);
  PostKey(kKeyEsc);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, alone, false), -1);
}

// The record selection is one three-state check box; without found results
// only the INDX processing and the technical records can be changed.
TEST_F(NtfsDialogsTest, TheAssemblyOptionsOfferWhatTheMftAloneCanUse) {
  NtfsAssemblyChoice alone = MftAlone();
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  Steps({{"Include records not in use", {}, nullptr},
         {"Advanced", {}, nullptr},
         {"advanced INDX merging", {}, nullptr},
         {"Include Shifted", {}, nullptr},
         {"Include Extra Found", {}, nullptr},
         {"Include Tech. Records", {}, nullptr},
         {"full INDX processing", {}, nullptr}},
        kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, alone, false), 0);
  EXPECT_EQ(o.recordSelection, kNtfsSelectFreeAndDirs) << "the third state";
  EXPECT_EQ(o.advancedIndxMerging, 1) << "not changeable";
  EXPECT_EQ(o.includeShifted, 0) << "not changeable";
  EXPECT_EQ(o.includeExtraFound, 0) << "not changeable";
  EXPECT_EQ(o.includeTechRecords, 1);
  EXPECT_EQ(o.fullIndxProcessing, 1);
  EXPECT_EQ(o.indxProcessing, 1);
}

// From its third state the box is cleared: records in use only.
TEST_F(NtfsDialogsTest, TheRecordSelectionClearsFromItsThirdState) {
  NtfsAssemblyChoice alone = MftAlone();
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  o.recordSelection = kNtfsSelectFreeAndDirs;
  Steps({{"Include records not in use", {}, nullptr}}, kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, alone, false), 0);
  EXPECT_EQ(o.recordSelection, kNtfsSelectInUse);
}

// With found results the mode is chosen: the MFT alone or with the found
// fragments, and what takes the found records in can be changed.
TEST_F(NtfsDialogsTest, FoundResultsOfferTheirModeAndIncludeOptions) {
  NtfsAssemblyChoice found = MftAlone();
  found.availableModes |= 1u << kNtfsModeDefault;
  found.mode = kNtfsModeDefault;
  found.enabledOptions |= kNtfsOptAdvancedMerge | kNtfsOptShifted | kNtfsOptExtraFound;
  found.foundResults = true;
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  o.includeShifted = 1;
  PostKey(kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeDefault) << "offered first";
  // Include Extra Found takes the small fragments in: a custom choice.
  Steps({{"Advanced", {}, nullptr}, {"Include Extra Found", {}, nullptr}}, kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeCustom);
  EXPECT_TRUE(found.acceptedWithOk);
  EXPECT_EQ(found.classes, kNtfsFragDefaultClasses | kNtfsFragSmall);
  EXPECT_EQ(o.includeExtraFound, 1);
  // The MFT alone merges nothing found: merging, Include Shifted and
  // Include Extra Found cannot be changed there.
  found.mode = kNtfsModeDefault;
  found.classes = 0;
  o.includeExtraFound = 0;
  o.advancedIndxMerging = 0;
  Steps({{"Quick volume scan", {}, nullptr},
         {"Advanced", {}, nullptr},
         {"advanced INDX merging", {}, nullptr},
         {"Include Shifted", {}, nullptr},
         {"Include Extra Found", {}, nullptr}},
        kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeQuick);
  EXPECT_EQ(o.advancedIndxMerging, 0);
  EXPECT_EQ(o.includeShifted, 1) << "follows whether it can be changed";
  EXPECT_EQ(o.includeExtraFound, 0);
  // The pure-FS assembly shows no mode choice and keeps the mode given.
  found.mode = kNtfsModeQuick;
  PostKey(kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, true), kNtfsModeQuick);
}

// "++" and "--" beside the level step the classes: more fragments make
// the choice a custom one, fewer below the best end with the MFT alone.
TEST_F(NtfsDialogsTest, FewerAndMoreFragmentsStepTheClasses) {
  NtfsAssemblyChoice found = Found();
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  Steps({{"++", {}, nullptr}, {"++", {}, nullptr}}, kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeCustom);
  EXPECT_TRUE(found.acceptedWithOk);
  EXPECT_EQ(found.classes, kNtfsFragAllClasses);
  EXPECT_FALSE(found.tableBuilt) << "the table is asked anew for the classes";
  EXPECT_EQ(o.includeExtraFound, 1) << "the small fragments are chosen";
  for (const int32_t level : found.level) EXPECT_GE(level, 50) << "the MFT has records";

  found = Found();
  found.mode = kNtfsModeCustom;
  found.classes = kNtfsFragBest;
  Steps({{"--", {}, nullptr}}, kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeQuick);
  EXPECT_EQ(found.classes, 0u);
  // Without the MFT alone to fall back to, the best stays.
  found = Found();
  found.availableModes = 1u << kNtfsModeDefault;
  found.mode = kNtfsModeCustom;
  found.classes = kNtfsFragBest;
  Steps({{"--", {}, nullptr}}, kKeyEnter);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeCustom);
  EXPECT_EQ(found.classes, kNtfsFragBest);
}

// "Volume FS Fragments..." ends the dialog for the fragment choice: the
// custom mode, not accepted, with the options taken.
TEST_F(NtfsDialogsTest, TheFragmentsButtonLeavesForTheFragmentChoice) {
  NtfsAssemblyChoice found = Found();
  NtfsVfsOptions o;
  NtfsVfsOptionsInit(o);
  Steps({{"Include records not in use", {}, nullptr},
         {"Advanced", {}, nullptr},
         {"Volume FS Fragments...", {}, nullptr}},
        kKeyEsc);
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, false), kNtfsModeCustom);
  EXPECT_FALSE(found.acceptedWithOk);
  EXPECT_EQ(o.recordSelection, kNtfsSelectFreeAndDirs);
  // The pure-FS assembly has no such button.
  Drain();
  std::vector<std::string> advanced;
  Steps({{"Advanced", {}, nullptr}}, 0);
  const auto clickAdvanced = app.onIdle;
  app.onIdle = [&, clickAdvanced](View* v) {
    clickAdvanced(v);
    app.onIdle = [&](View*) {
      advanced = Screen();
      PostKey(kKeyEnter);
    };
  };
  found.mode = kNtfsModeQuick;
  EXPECT_EQ(volume.AssemblyOptions(nullptr, o, found, true), kNtfsModeQuick);
  EXPECT_TRUE(found.acceptedWithOk);
  EXPECT_GE(FindRow(advanced, "Include Tech. Records"), 0) << "the advanced page was shown";
  EXPECT_EQ(FindRow(advanced, "Volume FS Fragments..."), -1);
}

// A run of unreadable MFT records is reported until the user ticks "Do not
// show this message again"; the tail past the mapped MFT has no such box.
TEST_F(NtfsDialogsTest, UnreadableRecordsAreReportedUntilSilenced) {
  PostKey(kKeyEnter);
  EXPECT_TRUE(volume.UnreadableRecords(nullptr, 11, 13, true));
  Drain();
  Steps({{"Do not show this message again", {}, nullptr}}, kKeyEnter);
  EXPECT_FALSE(volume.UnreadableRecords(nullptr, 11, 13, true));
  Drain();
  Steps({{"Do not show this message again", {}, nullptr}}, kKeyEnter);
  EXPECT_TRUE(volume.UnreadableRecords(nullptr, 100, 400, false));
}

}  // namespace
}  // namespace zova

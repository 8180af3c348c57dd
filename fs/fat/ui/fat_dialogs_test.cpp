// The FAT dialogs run headless with queued keys: the parameters dialog
// gives back exactly the values it was given and the ones typed, and the
// tables dialog shows each copy's figures and returns the choice.
#include <gtest/gtest.h>

#include <map>

#include "base/msgtext.h"
#include "fs/fat/ui/fat_questions_ui.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kAltA = 0x1E08;

// Stands in for the program's message texts, under the ids the dialogs ask for. The expected
// screen rows below depend on these formats: with 16384 for %l, text 1600 becomes "FAT table size
// in bytes: 16384", and %% prints one percent sign.
const std::map<uint32_t, const char*>& Texts() {
  static const std::map<uint32_t, const char*> texts = {
      {1529, "Open Volume"},
      {1593, "use FAT1"},
      {1594, "use FAT2"},
      {1595, "do not use"},
      {1596, "test and select"},
      {1597, "auto select"},
      {1599, "FAT Tables Use Settings"},
      {1600, "FAT table size in bytes: %l"},
      {1602, "do not use FAT tables"},
      {1603, "check (do not use bad sectors)"},
      {1884, "Rescan current file system"},
      {1887, "FAT%l: %l-%l: %l%% OK; %l%% OK, %l%% bad, %l%% empty, %l%% unknown"},
      {2143, "Assemble Virtual FS (Show Virtual Directory Tree)"},
      {2170, "Continue assembling virtual FS"},
      {2171, "Quick volume scan (pure FS results)"},
      {2175, "Full volume scan"},
      {2178, "Other Results + Full Scan..."},
      {3452, "Continue Scan"},
      {3140, "Main"},
  };
  return texts;
}

// An id outside the table gives null. The flag is or-ed in so that bits the caller already set
// survive, and flags itself may be null. The returned pointer is to a string literal, so it stays
// valid after the call.
const void* Lookup(uint32_t id, uint16_t* flags) {
  const auto it = Texts().find(id);
  if (it == Texts().end()) return nullptr;
  if (flags) *flags |= kMessageFlagUtf8;
  return it->second;
}

class FatDialogsTest : public DialogRunTest {
 protected:
  // The destructor takes the callback back, so that this table does not stay installed for tests
  // that run after the fixture is gone.
  FatDialogsTest() { SetMessageTextCallback(Lookup); }
  ~FatDialogsTest() override { SetMessageTextCallback(nullptr); }

  FatQuestionsUi questions;
};

// The layout figures agree with each other: 32 reserved sectors plus 2 tables of 567 sectors put
// the first data sector at 1166. Keep that sum when changing one of them.
FatParamsDialogData Sample() {
  FatParamsDialogData d;
  d.fileSystem = kFatType32;
  d.bytesPerSector = 512;
  d.sectorsPerCluster = 8;
  d.rootEntries = 0;
  d.totalSectors = 16384;
  d.firstDataSector = 1166;
  d.rootCluster = 2;
  d.startOffset = 2048;
  d.startUnit = kFatStartInBlocks;
  d.fatTables = kFatUseAutoSelect;
  d.reservedSectors = 32;
  d.fatCount = 2;
  d.sectorsPerFat = 567;
  return d;
}

// Compares field by field with EXPECT, so one run reports each field that differs. A field added
// to the dialog data goes unchecked until it gets a line here.
void ExpectSame(const FatParamsDialogData& a, const FatParamsDialogData& b) {
  EXPECT_EQ(a.fileSystem, b.fileSystem);
  EXPECT_EQ(a.bytesPerSector, b.bytesPerSector);
  EXPECT_EQ(a.sectorsPerCluster, b.sectorsPerCluster);
  EXPECT_EQ(a.rootEntries, b.rootEntries);
  EXPECT_EQ(a.totalSectors, b.totalSectors);
  EXPECT_EQ(a.firstDataSector, b.firstDataSector);
  EXPECT_EQ(a.rootCluster, b.rootCluster);
  EXPECT_EQ(a.startOffset, b.startOffset);
  EXPECT_EQ(a.startUnit, b.startUnit);
  EXPECT_EQ(a.fatTables, b.fatTables);
  EXPECT_EQ(a.reservedSectors, b.reservedSectors);
  EXPECT_EQ(a.fatCount, b.fatCount);
  EXPECT_EQ(a.sectorsPerFat, b.sectorsPerFat);
}

TEST_F(FatDialogsTest, TheParametersComeBackAsGivenAndAsTyped) {
  FatParamsDialogData d = Sample();
  // The key is queued before the call because the dialog returns only once it is closed.
  PostKey(kKeyEnter);
  ASSERT_TRUE(questions.ParamsDialog(nullptr, d));
  ExpectSame(d, Sample());

  // The focus starts on the first input (the sector size): past the
  // cluster size and the root entries to the total.
  for (int i = 0; i < 3; ++i) PostKey(kKeyTab);
  PostKey(kKeyEnd);
  // The old total, 16384, has five digits. End puts the caret behind them, and five backspaces
  // empty the field before the new number is typed.
  for (int i = 0; i < 5; ++i) PostKey(kKeyBackspace);
  PostText("12345");
  PostKey(kKeyEnter);
  ASSERT_TRUE(questions.ParamsDialog(nullptr, d));
  FatParamsDialogData want = Sample();
  // The total is the one field allowed to change; the first data sector, for one, must still be
  // 1166.
  want.totalSectors = 12345;
  ExpectSame(d, want);

  PostKey(kKeyEsc);
  EXPECT_FALSE(questions.ParamsDialog(nullptr, d));
}

TEST_F(FatDialogsTest, TheTablesDialogShowsEachCopy) {
  FatTableTestStats stats[2];
  // Shares are taken of the 16384 table bytes: 8192 is 50% OK, 2048 is 12.5% and shows as 13% bad,
  // 4096 is 25% empty. The remaining 2048 bytes show as 13% unknown, so the rounded figures add up
  // to 101.
  stats[0] = {8192, 2048, 4096, 0, 8192, 0, 0};
  // A copy that is wholly empty, with the range 0-0: its share of OK within the range must print
  // as 0% although the range has no length.
  stats[1] = {0, 0, 16384, 0, 0, 0, 0};
  FatTablesChoice choice;
  choice.tableBytes = 16384;
  choice.tableCount = 2;
  choice.stats = stats;
  choice.checkEnabled = true;
  choice.selected = 0;
  bool shown = false;
  // The screen can be read only while the dialog is up, so the handler stores what it saw in a
  // local and the test checks it after the call.
  app.onIdle = [&](View*) {
    const std::vector<std::string> rows = Screen();
    shown = FindRow(rows, "FAT Tables Use Settings") >= 0 && FindRow(rows, "FAT table size in bytes: 16384") >= 0 &&
            FindRow(rows, "FAT1: 0-8192: 100% OK; 50% OK, 13% bad, 25% empty, 13% unknown") >= 0 &&
            FindRow(rows, "FAT2: 0-0: 0% OK; 0% OK, 0% bad, 100% empty, 0% unknown") >= 0 &&
            FindRow(rows, "do not use FAT tables") >= 0;
    // Two steps down from row 0 pass the second copy and reach row 2, the choice that follows both
    // tables.
    PostKey(kKeyDown);
    PostKey(kKeyDown);
    PostKey(kKeyEnter);
  };
  ASSERT_TRUE(questions.TablesDialog(nullptr, choice));
  EXPECT_TRUE(shown);
  EXPECT_EQ(choice.selected, 2u) << "do not use FAT tables";
  // The check was offered, but no key here turns it on.
  EXPECT_FALSE(choice.check);
}

TEST_F(FatDialogsTest, TheAssemblyQuestionListsItsChoicesAndOffersAdvanced) {
  FatAssemblyChoices offer;
  offer.enabled[0] = offer.enabled[1] = offer.enabled[2] = true;
  offer.preset = FatAssemblyChoice::kContinue;
  bool listed = false;
  app.onIdle = [&](View*) {
    const std::vector<std::string> rows = Screen();
    listed = FindRow(rows, "Assemble Virtual FS (Show Virtual Directory Tree)") >= 0 &&
             FindRow(rows, "Continue assembling virtual FS") >= 0 && FindRow(rows, "Rescan current file system") >= 0 &&
             FindRow(rows, "Quick volume scan (pure FS results)") >= 0 && FindRow(rows, "Advanced") >= 0;
    app.onIdle = nullptr;
    PostKey(kKeyShiftTab);  // from OK to the list
    // The list starts on the preset, Continue, so one step down lands on Rescan.
    PostKey(kKeyDown);
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kRescan);
  EXPECT_TRUE(listed);

  PostKey(kAltA);
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kAdvanced);
  PostKey(kKeyEsc);
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kCancel);

  // One choice: no list, OK takes the preset.
  FatAssemblyChoices single;
  // The preset is left at its default, and the answer must still be the one choice that is
  // enabled.
  single.enabled[2] = true;
  app.onIdle = [&](View*) {
    listed = FindRow(Screen(), "Quick volume scan") >= 0;
    app.onIdle = nullptr;
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, single), FatAssemblyChoice::kQuick);
  // The first question left this true, so false here also shows that the handler ran and read the
  // screen.
  EXPECT_FALSE(listed);
}

// All Found's scan row: its caption follows the device scan, "&Advanced" is
// off while it is chosen, and moving onto it ends the box at once.
TEST_F(FatDialogsTest, TheFullScanRowTurnsAdvancedOffAndEndsTheBoxWhenChosen) {
  struct Case {
    FatFullScanText text;
    const char* caption;
  };
  const Case cases[] = {{FatFullScanText::kFullVolumeScan, "Full volume scan"},
                        {FatFullScanText::kContinueScan, "Continue Scan"},
                        {FatFullScanText::kOtherResults, "Other Results + Full Scan..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    FatAssemblyChoices offer;
    // These slots stand for Rescan, Quick and the full scan, in that order.
    offer.enabled[1] = offer.enabled[2] = offer.enabled[3] = true;
    // Starting on the scan row does not end the box; it waits for Enter. The end without Enter
    // comes only from moving onto the row, as tested further down.
    offer.preset = FatAssemblyChoice::kFullScan;
    offer.fullScanText = c.text;
    bool listed = false;
    app.onIdle = [&](View*) {
      listed = FindRow(Screen(), c.caption) >= 0;
      app.onIdle = nullptr;
      // Were the button on, this key would answer kAdvanced before Enter is read, so the kFullScan
      // result shows that it is off.
      PostKey(kAltA);  // off: nothing happens
      PostKey(kKeyEnter);
    };
    EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kFullScan);
    EXPECT_TRUE(listed);
    Drain();
  }

  FatAssemblyChoices offer;
  offer.enabled[1] = offer.enabled[2] = offer.enabled[3] = true;
  offer.preset = FatAssemblyChoice::kRescan;
  app.onIdle = [&](View*) {
    app.onIdle = nullptr;
    PostKey(kKeyShiftTab);  // from OK to the list
    PostKey(kKeyDown);
    PostKey(kKeyDown);  // onto the scan: the box ends here
    // The box has ended by the time this key would be read, so it must not change the answer. The
    // Drain after the question keeps it from reaching the next one.
    PostKey(kKeyUp);
  };
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kFullScan);
  Drain();
  // Away from the scan row, Advanced answers again.
  offer.preset = FatAssemblyChoice::kQuick;
  PostKey(kAltA);
  EXPECT_EQ(questions.AssemblyQuestion(nullptr, offer), FatAssemblyChoice::kAdvanced);
}

}  // namespace
}  // namespace zova

// The custom choice of found fragments as the shell asks it: a volume the
// scan's results hold gets the FS Fragments dialog; one they do not hold
// gets the MFT Fragments window, whose OK takes the fragments checked there
// and whose Cancel leaves the volume's fragments as they were.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/answers.h"
#include "fs/ntfs/ntfs_found_choice.h"
#include "fs/ntfs/ntfs_found_volumes.h"
#include "fs/ntfs/ntfs_test_image.h"
#include "fs/ntfs/ntfs_volume_test_support.h"
#include "fs/ntfs/ui/ntfs_questions_ui.h"
#include "volume/scan_results_test_support.h"

namespace zova {
namespace {

// The NTFS scan of the device: a result link when linked, the fragments
// of each pick, and the window's answer.
class FakeNtfsScan : public ScanModule, public NtfsFoundVolumes {
 public:
  class Selection : public FsFragmentSelection {
   public:
    explicit Selection(FakeNtfsScan& m) : m_(m) {}
    int32_t ItemCount() const override { return 1; }
    Item ItemLookup(int32_t i) const override { return {i, true}; }
    int32_t CellText(int32_t, int32_t, char16_t* out, int32_t capacity) const override {
      if (capacity > 0) out[0] = 0;
      return 0;
    }
    ScanModule* Module() const override { return &m_; }
    int32_t ViewMode() const override { return 0; }
    void SaveMarks() override {}
    void RestoreMarks() override {}

   private:
    FakeNtfsScan& m_;
  };

  int32_t Kind() const override { return kNtfsScanKind; }
  bool ResultLink(int32_t, ScanResultLink& link) override {
    link.count = 1;
    return linked;
  }
  int64_t ItemField(int32_t, int32_t) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override {
    return std::make_unique<Selection>(*this);
  }
  void ClearFragmentMarks() override {}
  bool FoundVolume(int32_t, NtfsFoundVolume&) const override { return false; }
  bool FoundRuns(int64_t, uint32_t, uint32_t, std::vector<NtfsFoundRun>&) const override { return false; }
  bool FoundFragments(const NtfsFoundQuery& q, NtfsFoundFragments& out) override {
    picks.push_back(q.pick);
    out = NtfsFoundFragments{};
    out.found = {q.pick == NtfsFoundPick::kChecked ? checkedRun : classRun};
    out.available = kNtfsFragCorrect;
    return true;
  }
  bool CheckInFragmentsWindow(View*, const NtfsFoundQuery& q) override {
    ++windows;
    windowStart = q.start;
    return answer;
  }

  bool linked = false;
  bool answer = false;
  int32_t windows = 0;
  int64_t windowStart = -1;
  std::vector<NtfsFoundPick> picks;
  NtfsFoundRun classRun{0x10000, 40, 4};
  NtfsFoundRun checkedRun{0x20000, 80, 8};
};

class ScanOfDevice : public test::FakeScan {
 public:
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kNtfsScanKind ? module : nullptr;
  }
  ScanModule* module = nullptr;
};

int32_t g_dialogs = 0;
int32_t ConfirmDialog(View*, FsFragmentSelection&) {
  ++g_dialogs;
  return kAnswerOk;
}

class NtfsFragmentsChoiceUiTest : public testing::Test {
 protected:
  NtfsFragmentsChoiceUiTest() {
    scan.module = &module;
    SetNtfsFragmentsDialogRunner(ConfirmDialog);
    g_dialogs = 0;
  }
  ~NtfsFragmentsChoiceUiTest() override { SetNtfsFragmentsDialogRunner(nullptr); }

  // The volume's fragments as an earlier choice left them.
  void ChosenBefore(NtfsVolume& v) {
    v.foundTable = NtfsFoundFragments{};
    v.foundTable.found = {before};
    v.foundTablePresent = true;
    v.vfsOptions.fragmentTableBuilt = 1;
    v.vfsOptions.chosenClasses = kNtfsFragCorrect;
  }

  FakeNtfsScan module;
  ScanOfDevice scan;
  NtfsVolumeQuestionsUi ui;
  NtfsFoundRun before{0x30000, 120, 2};
};

TEST_F(NtfsFragmentsChoiceUiTest, AVolumeOfNoResultChoosesInTheFragmentsWindow) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  ASSERT_NE(v.device, nullptr);

  // Cancelled: no choice, and the fragments as they were.
  ChosenBefore(v);
  EXPECT_FALSE(ui.ChooseFragments(nullptr, v, kNtfsFragDefaultClasses, true));
  EXPECT_EQ(module.windows, 1);
  EXPECT_EQ(module.windowStart, over.reader()->volumeStart);
  EXPECT_EQ(g_dialogs, 0);
  EXPECT_TRUE(module.picks.empty()) << "nothing asked of the scan";
  ASSERT_TRUE(v.foundTablePresent);
  ASSERT_EQ(v.foundTable.found.size(), 1u);
  EXPECT_EQ(v.foundTable.found[0].position, before.position);
  EXPECT_EQ(v.vfsOptions.chosenClasses, kNtfsFragCorrect);

  // OK: the fragments checked there.
  module.answer = true;
  EXPECT_TRUE(ui.ChooseFragments(nullptr, v, kNtfsFragDefaultClasses, true));
  EXPECT_EQ(module.windows, 2);
  ASSERT_EQ(module.picks.size(), 1u);
  EXPECT_EQ(module.picks[0], NtfsFoundPick::kChecked);
  ASSERT_EQ(v.foundTable.found.size(), 1u);
  EXPECT_EQ(v.foundTable.found[0].position, module.checkedRun.position);
  EXPECT_EQ(v.vfsOptions.fragmentTableBuilt, 1);

  // A volume the results hold gets the FS Fragments dialog and its marks.
  module.linked = true;
  module.picks.clear();
  ChosenBefore(v);
  EXPECT_TRUE(ui.ChooseFragments(nullptr, v, kNtfsFragDefaultClasses, true));
  EXPECT_EQ(g_dialogs, 1);
  EXPECT_EQ(module.windows, 2);
  ASSERT_EQ(module.picks.size(), 1u);
  EXPECT_EQ(module.picks[0], NtfsFoundPick::kMarked);
  EXPECT_EQ(v.foundTable.found[0].position, module.classRun.position);

  // Without the shell's dialog the classes alone choose.
  SetNtfsFragmentsDialogRunner(nullptr);
  module.linked = false;
  module.picks.clear();
  EXPECT_TRUE(ui.ChooseFragments(nullptr, v, kNtfsFragDefaultClasses, true));
  EXPECT_EQ(module.windows, 2);
  ASSERT_EQ(module.picks.size(), 1u);
  EXPECT_EQ(module.picks[0], NtfsFoundPick::kClasses);
}

// Without a scan of the device there is nothing to choose from: no choice,
// and the volume's fragments stay.
TEST_F(NtfsFragmentsChoiceUiTest, WithoutAScanNothingChanges) {
  test::NtfsVolumeOver over(test::kNtfsImage);
  ASSERT_TRUE(over.volume);
  NtfsVolume& v = *over.volume;
  scan.module = nullptr;
  ChosenBefore(v);
  EXPECT_FALSE(ui.ChooseFragments(nullptr, v, kNtfsFragDefaultClasses, true));
  EXPECT_EQ(module.windows, 0);
  ASSERT_EQ(v.foundTable.found.size(), 1u);
  EXPECT_EQ(v.foundTable.found[0].position, before.position);
}

}  // namespace
}  // namespace zova

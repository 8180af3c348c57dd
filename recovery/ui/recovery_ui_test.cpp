#include "recovery/ui/recovery_ui.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "device/device.h"
#include "host/test_temp_folder.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_asker.h"
#include "recovery/recovery_front_hooks.h"
#include "recovery/recovery_messages.h"
#include "recovery/recovery_run.h"
#include "recovery/ui/event_handler_dialog.h"
#include "recovery/ui/recovery_front_ui.h"
#include "recovery/ui/sector_list_dialog.h"
#include "ui/progress.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr uint16_t kKeyBackspace = 0x0E00;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyCtrlA = 0x1E04;

// Every message has a text (the language table is the shell's).
const void* AnyText(uint32_t id, uint16_t* flags) {
  *flags |= kMessageFlagUtf8;
  return id == kMsgActionButton ? "Action..." : "Text";
}

class RecoveryUiTest : public DialogRunTest {
 protected:
  RecoveryUiTest() {
    SetMessageTextCallback(AnyText);
    InstallRecoveryUi();
  }
  ~RecoveryUiTest() override {
    RemoveRecoveryUi();
    SetMessageTextCallback(nullptr);
  }
};

TEST_F(RecoveryUiTest, AChoiceBoxEndsWithALineOrGoesToTheActions) {
  const uint16_t lines[] = {kMsgRetry, kMsgSkip, kMsgSkipAll};
  RecoveryChoiceBox box;
  box.message = kMsgErrorOpening;
  box.detail = u"dir\\file";
  box.lines = lines;
  box.count = 3;
  box.enabled = 0x7;
  box.chosen = 1;
  box.actionButton = true;
  PostKey(0x0300, '2');  // the number of the third line
  PostKey(kKeyEnter);
  EXPECT_EQ(RecoveryChoose(box), RecoveryBoxEnd::kOk);
  EXPECT_EQ(box.chosen, 2);
  Drain();
  PostKey(kKeyEsc);
  EXPECT_EQ(RecoveryChoose(box), RecoveryBoxEnd::kOther);
}

// The progress window of a recovery offers the action menu; those of a
// count and of a sector list only stop.
TEST_F(RecoveryUiTest, OnlyARecoveryRunOffersTheActionButton) {
  struct Case {
    const char* what;
    bool counting;
    bool listMode;
    bool offered;
  };
  const Case cases[] = {
      {"recovery", false, false, true},
      {"count", true, false, false},
      {"sector list", false, true, false},
  };
  for (const Case& c : cases) {
    DeviceObject device;
    RecoveryRun run;
    run.counting = c.counting;
    run.listMode = c.listMode;
    bool offered = false;
    RecoveryFrontUi().RunGuarded(device, run, [&] {
      ProgressPump(ProgressCurrent(), true);
      offered = FindRow(Screen(), "Action...") >= 0;
      return 1;
    });
    EXPECT_EQ(offered, c.offered) << c.what;
  }
}

TEST_F(RecoveryUiTest, TheRenameDialogEditsTheProposedName) {
  char16_t name[260] = u"a(1).txt";
  PostKey(kKeyEnd);
  for (int i = 0; i < 4; ++i) PostKey(kKeyBackspace);
  PostText(".bin");
  PostKey(kKeyEnter);
  EXPECT_TRUE(RecoveryRenameDialog(kMsgRenameFile, u"a.txt", name, 260));
  EXPECT_EQ(std::u16string(name), u"a(1).bin");
  Drain();
  PostKey(kKeyEsc);
  EXPECT_FALSE(RecoveryRenameDialog(kMsgRenameFile, u"a.txt", name, 260));
}

TEST_F(RecoveryUiTest, TheEventHandlerChangesThePolicyOnlyWithOk) {
  RecoveryEventPolicy policy;
  RecoveryEventPolicyReset(policy);
  for (int k = 0; k < 3; ++k) PostKey(kKeyTab);
  PostKey(kKeyDown);  // "Fail to open file:" becomes Skip
  PostKey(kKeyEsc);
  EventHandlerDialogRun(nullptr, policy);
  EXPECT_EQ(policy[kPolicyOpenError], -1);
  EXPECT_EQ(policy[kPolicyFirstEvent], kPolicyEventUnset);
  Drain();
  for (int k = 0; k < 3; ++k) PostKey(kKeyTab);  // past OK, Cancel and the tab bar
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  EventHandlerDialogRun(nullptr, policy);
  EXPECT_EQ(policy[kPolicyOpenError], 1);
  EXPECT_EQ(policy[kPolicyFirstEvent], -1);  // Request written as -1
  EXPECT_EQ(policy[kPolicyDirRenameLimit], kDefaultRenameLimit);
}

// The test's folder exists before the machine that maps it as drive T:.
struct FolderFirst {
  test::TempFolder folder{"zova-recovery-files"};
};

// The files the recovery saves are named in the save-file dialog: a new
// name is taken as it is (the overwrite question comes when the file is
// created).
class RecoveryFilesTest : protected FolderFirst, public DialogRunTest {
 protected:
  RecoveryFilesTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) { SetMessageTextCallback(AnyText); }
  ~RecoveryFilesTest() override { SetMessageTextCallback(nullptr); }
  // "..." pressed, a new name typed in the save-file dialog, OK there, then
  // OK in the dialog shown again.
  void BrowseToNewName() {
    Steps({{"...", {}}, {nullptr, {kKeyCtrlA}, "chosen.txt"}, {nullptr, {kKeyEnter}}}, kKeyEnter);
  }
};

TEST_F(RecoveryFilesTest, TheFileListTakesANewName) {
  std::u16string path = u"T:\\filelist.txt";
  PostKey(kKeyEnter);
  EXPECT_TRUE(RecoveryFrontUi().SaveListDialog(kMsgSaveFileList, path));
  EXPECT_EQ(path, u"T:\\filelist.txt");
}

TEST_F(RecoveryFilesTest, TheReportAndTheSectorListAreNamedThroughTheirButton) {
  RecoveryReportParams params;
  params.path = u"T:\\rreport.txt";
  params.md5 = true;
  BrowseToNewName();
  ASSERT_TRUE(RecoveryFrontUi().ReportParamsDialog(params));
  EXPECT_EQ(params.path, u"T:\\chosen.txt");
  EXPECT_TRUE(params.md5 && params.csv) << "the switches were kept across the file dialog";
  Drain();
  std::u16string path = u"T:\\filelist.txt";
  SectorListOptions options;
  options.paths = true;
  BrowseToNewName();
  ASSERT_TRUE(SectorListDialogRun(path, options));
  EXPECT_EQ(path, u"T:\\chosen.txt");
  EXPECT_TRUE(options.paths);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "chosen.txt")) << "the engine creates the file";
}

}  // namespace
}  // namespace zova

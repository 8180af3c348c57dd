/*
 * Attaches, searches and closes a synthetic volume inside a real main window. The fixture brings
 * up settings, the device layer, language and volume services before it makes that window, and
 * tears them down after the volume and window are gone. The tests then read the outcome from the
 * current volume object, the windows bound to it and the drawn screen.
 */
#include "app/volume_open.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/settings_test_support.h"
#include "app/startup.h"
#include "app/volume_services.h"
#include "base/strings.h"
#include "device/layer.h"
#include "ui/button_bar.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "volume/panel_commands.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/ui/file_panel_window.h"

namespace zova {
namespace {

// Global because the handler is a plain function; the fixture empties it so that one test's
// commands don't show up in the next.
std::vector<uint16_t> g_notBuilt;
void RecordNotBuilt(uint16_t command) { g_notBuilt.push_back(command); }

class VolumeOpenTest : public DialogRunTest {
 protected:
  VolumeOpenTest() : fixture(10) {
    test::ResetSettingsState();
    Main()->settingsUnusable = 1;  // no zova.ini is read or written
    DevLayerInit();
    OpStackReset();
    g_notBuilt.clear();
    SetNotBuiltHandler(RecordNotBuilt);
    LoadBuiltinLanguage();
    SetMessageTextCallback(LookupMsgText);
    Main()->configuredLanguageIndex = 0;
    StartupSelection(nullptr, true);
    StartVolumeServices();
    main = WindowNew<MainWindow>(TextArg(0));
    DesktopStartApp(main);
    main->startupPending = false;
  }
  // The volume closes while main still exists, since CloseVolume takes it. Members outlive this
  // body, so fixture.disk is still there too.
  ~VolumeOpenTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    ViewDestroy(main);
    StopVolumeServices();
    SetNotBuiltHandler(nullptr);
    FreeMainState();
    DevLayerDone();
  }

  void Attach() {
    AttachVolume(main, main, nullptr, std::make_unique<test::SyntheticVolume>(fixture.disk), kVolumeOpenOrdinary,
                 false);
  }
  // Call this only while a volume is current: with none, the comparison would match the first
  // window whose volume is null.
  MultiPanelWindow* VolumeWindow() {
    for (int32_t i = 0; i < main->windowCount; ++i)
      if (main->windows[i]->volume == CurrentVolumeObject()) return main->windows[i];
    return nullptr;
  }
  std::vector<uint16_t> Buttons(MultiPanelWindow* w) {
    std::vector<uint16_t> ids;
    for (int32_t i = 0; w->buttonBar && i < w->buttonBar->shownCount; ++i)
      ids.push_back(w->buttonBar->shown[i].command);
    return ids;
  }

  test::SynthFixture fixture;
  MainWindow* main = nullptr;
};

TEST_F(VolumeOpenTest, AnAttachedVolumeShowsItsTreeListAndButtons) {
  Attach();
  ASSERT_NE(CurrentVolumeObject(), nullptr);
  MultiPanelWindow* w = VolumeWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(AsFilePanel(MultiPanelFindPanelByKind(w, uint32_t(kPanelKindDirTree))), nullptr);
  FilePanelWindow* list = AsFilePanel(MultiPanelFindPanelByKind(w, uint32_t(kPanelKindFileList)));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->rows.listedNode, kVfsRootNode) << "the list starts in the root folder";
  EXPECT_EQ(Buttons(w), (std::vector<uint16_t>{kCmdPartitions, kCmdFullScan, kCmdSearchInFolders}));
  const std::vector<std::string> rows = Screen();
  EXPECT_GE(FindRow(rows, "README.TXT"), 0);

  const int32_t windows = main->windowCount;
  EXPECT_TRUE(CloseVolume(main, false, false, true));
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  EXPECT_EQ(main->windowCount, windows - 1) << "its window closes with it";
}

TEST_F(VolumeOpenTest, OpeningAnotherVolumeReplacesTheCurrentOne) {
  Attach();
  // Kept only to compare addresses. The second volume is constructed before AttachVolume runs,
  // while this one is still current, so the two addresses can't coincide.
  const FsVolume* first = CurrentVolumeObject();
  Attach();
  EXPECT_NE(CurrentVolumeObject(), nullptr);
  EXPECT_NE(CurrentVolumeObject(), first);
  int32_t bound = 0;
  for (int32_t i = 0; i < main->windowCount; ++i) bound += main->windows[i]->volume != nullptr;
  EXPECT_EQ(bound, 1) << "no window keeps the old volume";
}

TEST_F(VolumeOpenTest, SearchInFoldersListsTheMatchesInAResultsPanel) {
  Attach();
  FsVolume& v = *CurrentVolumeObject();
  WStrLCopy(v.options.nameMasks, u"*.*;", kRecoveryNameMaskUnits - 1);
  v.options.nameFilter = v.options.nameMasks;
  // Queued before the command, because the command's dialog takes its keys from the queue before
  // it returns.
  PostKey(kKeyEnter);  // the search options as they are
  MainCommandHandler(main, kCmdSearchInFolders, 0);
  // The test drives the search itself through VolumeIdle. The limit of 100 rounds turns a search
  // that never ends into a failed check instead of a hang.
  for (int i = 0; i < 100 && v.search.running; ++i) v.VolumeIdle(VolumeWindow());
  EXPECT_FALSE(v.search.running);
  EXPECT_GE(FindRow(Screen(), "deep-file.bin"), 0);
  EXPECT_TRUE(g_notBuilt.empty());
}

}  // namespace
}  // namespace zova

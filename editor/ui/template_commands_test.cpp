#include "editor/ui/template_commands.h"

#include <gtest/gtest.h>

#include <cstring>

#include "editor/editor_settings.h"
#include "editor/template_files.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window_test_support.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/hex_dump_view.h"
#include "editor/view_modes.h"
#include "base/console_events.h"
#include "ui/app_commands.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

// A window on the patterned disk, with a template file in T:.
class TemplateWindowTest : public test::EditorDiskTest {
 protected:
  TemplateWindowTest() {
    const std::string text = "[jump]\n$GOTOREC = 5 x:0 f:%u\n=\n{0,2} x:0 f:%X\n";
    folder().WriteBytes("w.tpl", std::vector<uint8_t>(text.begin(), text.end()));
    TemplatesFreeAll();
    std::strcpy(EditorSettingsInForce().templateFiles, "T:\\w.tpl");
    const test::DeviceEditorWindow w = test::OpenDeviceEditorWindow(device(), WholeDevice());
    host = w.host;
    history = w.history;
    window = w.window;
    ObjectEditorWindowPlaceCursor(window, nullptr, 0, 0);
  }
  ~TemplateWindowTest() override {
    ViewDestroy(host);
    TemplatesFreeAll();
    EditorSettingsInForce().templateFiles[0] = 0;
  }

  MultiPanelWindow* host;
  NavigationHistory* history;
  ObjectEditorWindow* window;
};

TEST_F(TemplateWindowTest, TheChosenTemplateShowsTheBlockAndItsLinkMovesTheCursor) {
  TemplatesEnsureLoaded(false);  // as the pop-up does
  EXPECT_EQ(window->HandleCommand(kCmdTemplateChosen, 1), 1);
  auto* view = dynamic_cast<TemplateView*>(window->view);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->HasTemplate());
  EXPECT_EQ(view->positionRef->viewMode, kViewModeTemplate);
  EXPECT_EQ(view->RowCount(view->currentBlock), 2);
  view->cursorRow = 0;
  view->PlaceCursor();
  ASSERT_EQ(view->link.kind, 11);
  ASSERT_TRUE(TemplateViewFollowLink(view, window, false));
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_EQ(e.code(), kCmdGotoInObject);
  EXPECT_EQ(e.target(), window);
  window->HandleCommand(e.code(), e.info());
  EXPECT_EQ(window->view->currentBlock.number, 5);
  EXPECT_EQ(window->view->viewMode, kViewModeTemplate);
  ASSERT_EQ(history->count, 2) << "the link's place is a new place";
  EXPECT_EQ(history->entries[0].place.editorPosition, 0) << "Back returns to the link";
  EXPECT_TRUE(window->CanStep(false, false));
  view = dynamic_cast<TemplateView*>(window->view);
  ASSERT_NE(view, nullptr);
  view->cursorRow = 0;
  view->PlaceCursor();
  ASSERT_TRUE(TemplateViewFollowLink(view, window, false));
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  window->HandleCommand(e.code(), e.info());
  EXPECT_EQ(history->count, 2) << "the same place again adds none";
}

TEST_F(TemplateWindowTest, AMoveLinkOutsideATemplateViewDoesNothing) {
  FileRef* target = window->view->targetObject;
  target->editorPosition = 5;
  target->templateIndex = -1;
  EXPECT_EQ(ViewHandleCommand<kCmdGotoInObject>(window, target), 1);
  EXPECT_EQ(window->view->currentBlock.number, 0) << "the hex dump follows no template link";
  EXPECT_EQ(history->count, 1);
}

TEST_F(TemplateWindowTest, TheMenusOtherItemAsksForTheTemplatesHelp) {
  TemplatesEnsureLoaded(false);
  EXPECT_EQ(window->HandleCommand(kCmdTemplateChosen, TemplateCount() + 2), 1);
  UiEvent e;
  ASSERT_TRUE(EventQueueFind(&e, kEventCommand, 0));
  EXPECT_EQ(e.code(), kCmdTemplateOther);
  EXPECT_EQ(e.info(), kCmdTemplates);
  EXPECT_EQ(e.target(), AppObject()) << "to the application";
}

TEST_F(TemplateWindowTest, TheTemplatesItemIsCheckedWhileATemplateIsShown) {
  Menu* menu = MenuNew();
  MenuAddItem(menu, TextPtr("&Hexadecimal/Text"), int16_t(kCmdHexText));
  MenuAddItem(menu, TextPtr("Custom Tem&plates..."), int16_t(kCmdTemplates));
  const auto checked = [&](uint16_t command) {
    const MenuItem* item = MenuFindItemByCommand(menu, int16_t(command), true);
    return item && (item->flags & kMenuChecked);
  };
  window->PanelMenuState(menu, false);
  EXPECT_TRUE(checked(kCmdHexText));
  EXPECT_FALSE(checked(kCmdTemplates));
  TemplatesEnsureLoaded(false);
  window->HandleCommand(kCmdTemplateChosen, 1);
  window->PanelMenuState(menu, false);
  EXPECT_FALSE(checked(kCmdHexText));
  EXPECT_TRUE(checked(kCmdTemplates));
  MenuFree(menu);
}

TEST_F(TemplateWindowTest, UpdateTemplatesReloadsAndAsksForThePopupAgain) {
  TemplatesEnsureLoaded(false);
  ASSERT_EQ(TemplateCount(), 1);
  const std::string more = "[a]\n1 x:0\n[b]\n2 x:0\n";
  folder().WriteBytes("w.tpl", std::vector<uint8_t>(more.begin(), more.end()));
  uint16_t next = 0;
  EXPECT_EQ(TemplatesMenuCommand(2, &next), -1);  // "Update templates" of the one-template menu
  EXPECT_EQ(next, kCmdTemplates);
  EXPECT_EQ(TemplateCount(), 2);
}

}  // namespace
}  // namespace zova

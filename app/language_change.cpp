/*
 * Closes the devices before the language can change, then has the windows told and the menus
 * rebuilt.
 */
#include "app/language_change.h"

#include "app/device_release.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/startup.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"

namespace zova {

void ChangeLanguage(MainWindow* app, bool rerunSelection) {
  CloseAllDevices();
  if (rerunSelection) StartupSelection(app, false);
  DesktopBroadcastCommand(app, nullptr, nullptr, kCmdLanguageChanged, 0);
  DesktopSetRequest(app, rerunSelection);
  // The cached menu trees hold the old language's texts.
  WindowDetachMenuBar(app);
  FreeMenuCache();
  // Without an active panel the menu bar is still updated, but the indicator is switched off.
  PanelWindow* panel = DesktopActivePanelEx(app, false);
  DesktopUpdateMenuBar(app, panel, 0);
  DesktopSetIndicator(app, panel != nullptr, panel);
  UpdateMenuState(app);
}

}  // namespace zova

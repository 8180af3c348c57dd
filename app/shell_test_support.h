#pragma once
// Test support: the shell started as the program starts it, but without a
// settings file — the built-in language, the volume services and the
// file-system modules, then the main window — and stopped again.
#include <utility>

#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/settings_test_support.h"
#include "app/startup.h"
#include "app/volume_services.h"
#include "ui/op_stack.h"
#include "ui/window.h"
#include "volume/fs_descriptor.h"

namespace zova::test {

template <class Window, class... Args>
Window* StartTestShell(Args&&... args) {
  ResetSettingsState();
  Main()->settingsUnusable = 1;  // no zova.ini is read or written
  OpStackReset();
  LoadBuiltinLanguage();
  SetMessageTextCallback(LookupMsgText);
  Main()->configuredLanguageIndex = 0;
  StartupSelection(nullptr, true);
  StartVolumeServices();
  InstallFileSystems();
  Window* main = WindowNew<Window>(std::forward<Args>(args)...);
  DesktopStartApp(main);
  main->startupPending = false;
  return main;
}

// The main window, the volume services and the shell's state go; the
// caller closed the volume first.
inline void StopTestShell(MainWindow* main) {
  ViewDestroy(main);
  StopVolumeServices();
  FreeMainState();
}

}  // namespace zova::test

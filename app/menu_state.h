#pragma once
// The main menu's item states, kept in step with the active window, its
// device and the global switches.
#include <cstdint>

namespace zova {

class MainWindow;

// Rebuilds now when idle, else at the next idle time.
void UpdateMenuState(MainWindow* app);
void MenuRebuild(MainWindow* app);

}  // namespace zova

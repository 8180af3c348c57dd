#pragma once
// Small routines of the shell's command table: the switch of the
// undocumented features, the saved window layout and the debugging aid that
// names the code at an address.
namespace zova {

class MainWindow;

void ToggleExpertMode(MainWindow* app);
void SaveWindowLayout(MainWindow* app);
void FindFunctionCommand(MainWindow* app);

}  // namespace zova

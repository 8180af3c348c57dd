#pragma once
// The editor of a device's handler script ("Device I/O Handler"): the lines
// with their check, inserting, editing and deleting a line, loading and
// saving the script file; and the question that a script read from a file
// may run programs.
#include <cstdint>

#include "base/command_ids.h"
#include "device/script.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class ScriptLineList : public ListView {
 public:
  ScriptLineList(View* owner, const Rect& bounds);
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;

  DevIoScript* script = nullptr;
};

class ScriptEditorWindow : public Dialog {
 public:
  ScriptEditorWindow();
  void OnEvent(UiEvent& event) override;

  void Edit(bool insert);
  void Delete();
  void Load();
  void Save();
  void Refresh();

  ScriptLineList* lines = nullptr;
  DevIoScript* script = nullptr;
};

// Edits the script in place; true when the window was closed with Close.
bool DevIoScriptEditorRun(DevIoScript& script);
void DevIoScriptEditorFree();

// Where loading starts: the last script file loaded or saved in this run,
// else the default name in the default directory.
void ScriptLoadStartPath(char16_t* path, int maximum);
// A script file that was loaded or saved.
void ScriptFileUsed(const char16_t* path);

// Shows a script read from a file and asks whether it may run programs.
bool ScriptProgramsConsent(const DevIoScript& script);

}  // namespace zova

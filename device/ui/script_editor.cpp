/*
 * Runs a modal editor over a handler script that the caller owns. Buttons, hotkeys and list
 * activation arrive as commands in one event handler, which changes the caller's script directly,
 * so there is no working copy to discard. One window is created on first use and kept for later
 * runs until it is freed. The path of the last file loaded or saved is held apart from any script
 * and decides where the next load starts. The consent question needs no editor window.
 */
#include "device/ui/script_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/default_dir.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/utf.h"
#include "device/script_parse.h"
#include "ui/button.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/file_dialog.h"
#include "ui/input_box.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"
#include "ui/key_names.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr int32_t kWidth = 78, kHeight = 20;
constexpr int32_t kButtonWidth = 11;
constexpr uint16_t kHelpContext = 4178;
constexpr int32_t kLineChars = 511;
constexpr const char* kMasks = "*.txt";
constexpr uint32_t kFlagsFileError = 0x20002;
// Lines of a script shown in the consent question.
constexpr int32_t kConsentLines = 12;

ScriptEditorWindow* g_editor = nullptr;
char16_t g_lastScriptPath[kDevPathUnits] = {};

}  // namespace

ScriptLineList::ScriptLineList(View* owner, const Rect& bounds) : ListView(owner, bounds, kListVBar) {}

// A line that does not pass the check reads "Error: ", the others their
// number from 1; one empty row follows the last line.
int32_t ScriptLineList::GetCellText(int32_t item, int32_t, char16_t* buffer, int32_t max) {
  // Covers the extra empty row, an unset script and a buffer with room for no more than the
  // terminator.
  if (!script || item < 0 || item >= script->LineCount() || max <= 1) {
    if (max > 0) buffer[0] = 0;
    return 0;
  }
  ScriptStatement st;
  // The parser runs here for its verdict alone; the parsed statement is dropped.
  const bool valid = DevIoScriptParseLine(*script, item, nullptr, st) != ScriptCode::Invalid;
  char text[kScriptLineBytes + 16];
  ArgRecord args;
  args.i32(item + 1);
  int n = valid ? FormatNarrow(text, "%03l: ", args, int(sizeof text) - 1) : FormatNarrow(text, "Error: ", args, 16);
  // n is the length of the prefix, so the line gets the rest of text. A valid item 0 reads "001: "
  // and then its line.
  StrLCopyCount(text + n, script->lines[size_t(item)].c_str(), int(sizeof text) - 1 - n);
  return Utf8ToWideN(text, buffer, -1, max - 1);
}

// Posts a command instead of opening the input box here, so activating a row takes the same path
// through the window's OnEvent as the Edit button and F2.
bool ScriptLineList::ItemActivated(bool, bool, bool) { return ViewPostCommandToOwner(this, kCmdScriptEdit, 0); }

bool ScriptLineList::EnterItem() { return ItemActivated(false, false, false); }

ScriptEditorWindow::ScriptEditorWindow()
    : Dialog(MakeRect(0, 0, kWidth, kHeight), TextPtr("Device I/O Handler"), 0) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  helpId = kHelpContext;
  const int32_t w = kWidth - 2, h = kHeight - 2;
  // With h = 18 the list takes rows 0 to 15, row 16 stays blank and the buttons stand on row 17.
  lines = static_cast<ScriptLineList*>(
      DialogInsertControl(this, new ScriptLineList(this, DialogClientToOwn(this, MakeRect(0, 0, w, h - 2)))));
  const char* captions[] = {"Ins.", "Del.", "Edit", "Load...", "Save...", "&Close"};
  const uint16_t commands[] = {kCmdScriptInsert, kCmdScriptDelete, kCmdScriptEdit,
                               kCmdScriptLoad,   kCmdScriptSave,   kCmdOk};
  for (int32_t i = 0; i < 6; ++i) {
    // Steps of 13 columns: the sixth button starts at 65 and ends at 76, the full client width.
    const int32_t x = i * (kButtonWidth + 2);
    if (commands[i] == kCmdScriptEdit)
      DlgAddButtonDefault(this, MakeRect(x, h - 1, x + kButtonWidth, h), TextPtr(captions[i]), commands[i]);
    else
      DlgAddButton(this, MakeRect(x, h - 1, x + kButtonWidth, h), TextPtr(captions[i]), 0, commands[i]);
  }
  const char* keys[] = {"Ins", "+", "Del", "-", "F2"};
  const uint16_t keyCommands[] = {kCmdScriptInsert, kCmdScriptInsert, kCmdScriptDelete, kCmdScriptDelete,
                                  kCmdScriptEdit};
  for (int32_t i = 0; i < 5; ++i)
    if (const KeyWord k = KeyNameParse(keys[i])) WindowAddHotkey(this, k, keyCommands[i]);
}

// Needed after a change to the lines: the list has its own script pointer and item count.
void ScriptEditorWindow::Refresh() {
  lines->script = script;
  // Three lines give four rows; the extra one is where Edit appends.
  ListSetItemCountEx(lines, script ? script->LineCount() + 1 : 0, true);
  ControlRedraw(lines);
}

void ScriptEditorWindow::Edit(bool insert) {
  const int32_t at = std::max(lines->focused, 0);
  // Editing the empty last row appends: with 3 lines and row 3 focused, the prompt shows 004 and
  // the text becomes the fourth line.
  const bool newLine = insert || at >= script->LineCount();
  if (newLine && script->LineCount() >= kScriptMaxLines) return;
  // The input box works on this copy, so cancelling leaves the script as it was. The dialog's
  // record is the pointer to the buffer, hence the address and size of field below.
  std::vector<char> text(kLineChars + 1, 0);
  if (!newLine) StrLCopyCount(text.data(), script->lines[size_t(at)].c_str(), kLineChars);
  char16_t prompt[32];
  ArgRecord args;
  args.i32(at + 1);
  FormatWide(prompt, "Command #%03l:", args, 31);
  char* field = text.data();
  if (!InputItemDialog(this, 0, TextPtr(u"Command"), TextPtr(prompt), kInputFormatNarrow, kLineChars,
                       int32_t(sizeof field), 0, &field, 0))
    return;
  if (newLine)
    script->lines.insert(script->lines.begin() + std::min(at, script->LineCount()), std::string(text.data()));
  else
    script->lines[size_t(at)] = text.data();
  DevIoScriptMarkModified(*script);
  Refresh();
}

void ScriptEditorWindow::Delete() {
  const int32_t at = lines->focused;
  if (at < 0 || at >= script->LineCount()) return;
  script->lines.erase(script->lines.begin() + at);
  DevIoScriptMarkModified(*script);
  Refresh();
  // The focus stays at the same index, now the following line, or moves to the new last one:
  // deleting index 2 of 3 lines focuses 1. An emptied script focuses row 0.
  ListFocusItem(lines, std::min(at, std::max(script->LineCount() - 1, 0)), true);
}

void ScriptEditorWindow::Load() {
  char16_t path[kDevPathUnits] = {};
  ScriptLoadStartPath(path, kDevPathUnits - 1);
  if (!FileDialogRun(this, path, kMasks, TextPtr("Load Device I/O Handler Script"), 0)) return;
  DefaultDirRemember(path);
  // Read into a local first, so that a file that cannot be loaded leaves the edited script
  // untouched.
  DevIoScript loaded;
  if (!DevIoScriptLoadFile(path, loaded)) {
    MsgBoxIdArg(this, kMsgCouldNotOpen, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
    return;
  }
  ScriptFileUsed(path);
  *script = std::move(loaded);
  Refresh();
}

void ScriptEditorWindow::Save() {
  char16_t path[kDevPathUnits] = {};
  // A script that has a path is offered that path, not the last file used, which is where Load
  // starts.
  if (script->path[0])
    WStrLCopy(path, script->path, kDevPathUnits - 1);
  else
    DefaultDirPlace(kScriptDefaultName, path, kDevPathUnits - 1);
  if (!FileDialogRun(this, path, kMasks, TextPtr("Save Device I/O Handler Script"), kFileDlgSave)) return;
  switch (DevIoScriptSaveFile(path, *script)) {
    case ScriptSaveError::None: ScriptFileUsed(path); break;
    case ScriptSaveError::Create:
      MsgBoxIdArg(this, kMsgCouldNotCreate, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
      break;
    case ScriptSaveError::Write:
      MsgBoxIdArg(this, kMsgCouldNotWriteTo, TextPtr(path), kFlagsFileError | kDlgArgumentWide);
      break;
  }
}

void ScriptEditorWindow::OnEvent(UiEvent& event) {
  // The handlers below use script without a check of their own, so commands reach them only while
  // one is set.
  if (event.kind == kEventCommand && script) {
    bool handled = true;
    switch (event.code()) {
      case kCmdScriptInsert: Edit(true); break;
      case kCmdScriptDelete: Delete(); break;
      case kCmdScriptEdit: Edit(false); break;
      case kCmdScriptLoad: Load(); break;
      case kCmdScriptSave: Save(); break;
      default: handled = false; break;
    }
    if (handled) UiEventClear(event, this);
  }
  if (event.kind != kEventNone) Dialog::OnEvent(event);
}

// Changes are made in the caller's script as they happen; a false result does not undo them.
bool DevIoScriptEditorRun(DevIoScript& script) {
  if (!g_editor) g_editor = new ScriptEditorWindow();
  g_editor->script = &script;
  g_editor->Refresh();
  const bool closed = DialogExecute(nullptr, g_editor, nullptr, 0) == kCmdOk;
  g_editor->script = nullptr;
  return closed;
}

void ScriptLoadStartPath(char16_t* path, int maximum) {
  if (g_lastScriptPath[0])
    WStrLCopy(path, g_lastScriptPath, maximum);
  else
    DefaultDirPlace(kScriptDefaultName, path, maximum);
}

void ScriptFileUsed(const char16_t* path) {
  WStrLCopy(g_lastScriptPath, path, kDevPathUnits - 1);
}

void DevIoScriptEditorFree() {
  delete g_editor;
  g_editor = nullptr;
}

bool ScriptProgramsConsent(const DevIoScript& script) {
  // One UTF-16 unit needs at most three bytes in UTF-8, so a full path fits.
  char path[kDevPathUnits * 3];
  WideToUtf8(script.path, path, -1, int(sizeof path) - 1);
  std::string text = "The device I/O handler script\n";
  text += path;
  text += "\nruns programs. Its lines:\n";
  // A script of 13 lines shows the first 12 and then "...".
  for (int32_t i = 0; i < script.LineCount() && i < kConsentLines; ++i) text += script.lines[size_t(i)] + "\n";
  if (script.LineCount() > kConsentLines) text += "...\n";
  text += "Allow it to run programs?";
  // An answer other than Yes counts as a refusal.
  return MsgBoxId(nullptr, TextPtr(text.c_str()), kDlgYes | kDlgNo) == kCmdYes;
}

}  // namespace zova

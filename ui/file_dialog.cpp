/*
 * Lets the user pick a path, starting from the caller's buffer and writing the choice back to it.
 * The constructor splits the start path, builds the type list and lays out the controls, and
 * ChangeDirectory refills the list whenever the folder or mask changes. Action turns the list or
 * the name line into either a folder change or a chosen path; Finish then asks CommandAllowed
 * before it ends the modal run. StoreResult reads the dialog's fields, so FileDialog calls it
 * before destroying the window.
 */
#include "ui/file_dialog.h"

#include <algorithm>
#include <cstring>

#include "base/codepage_convert.h"
#include "base/dos_find.h"
#include "base/dos_path.h"
#include "base/dos_system.h"
#include "base/utf.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/control_wrappers.h"
#include "ui/dialog_run.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/static_text.h"
#include "ui/view_draw.h"

namespace zova {
namespace {

constexpr int32_t kDialogWidth = 64;
constexpr int32_t kDialogHeight = 20;
constexpr int32_t kMarginX = 2;  // inside the frame
constexpr int32_t kLabelWidth = 12;
constexpr int32_t kButtonWidth = 11;
constexpr uint16_t kQuestionOkOnly = 0x1400;
constexpr uint16_t kQuestionYesNo = 0x1311;
constexpr char kAnyFile[] = "Any File";
constexpr char kNotFound[] = "File not found.";
constexpr char kOverwrite[] = "File exists already.\nDo you wish to overwrite it?";
// Stands in the name line while entries are marked. Action compares the line with it, so both
// places must use the same text.
constexpr char kMarkedName[] = "...";

std::string ToOem(const char16_t* text) {
  std::string out(size_t(kFilePathMax) + 1, '\0');
  WideToOem(text, out.data(), kFilePathMax);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::u16string FromOem(const std::string& text) {
  std::u16string out(text.size() + 1, 0);
  const int n = OemToWideN(text.c_str(), out.data(), int(text.size()), int(text.size()));
  out.resize(size_t(std::max(n, 0)));
  return out;
}

std::string OemToUtf8(const std::string& text) {
  const std::u16string wide = FromOem(text);
  // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two units,
  // so 10 units fit in 30 bytes plus the terminator.
  std::string out(wide.size() * 3 + 1, '\0');
  const int n = WideToUtf8(wide.c_str(), out.data(), int(wide.size()), int(out.size()) - 1);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

std::string CurrentDirectory() {
  char buffer[kDosCurrentDirBytes + 1] = {};
  // An empty result makes the dialog show the drive list.
  if (!DosGetCurrentDir(0, buffer)) return "";
  std::string dir = buffer;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

}  // namespace

FileDialogWindow::FileDialogWindow(const char16_t* path, const char* masks, TextArg title, uint32_t flags)
    : Dialog(MakeRect(0, 0, kDialogWidth, kDialogHeight), title, (flags & kFileDlgTitleWide) ? kDialogTitleWide : 0),
      dialogFlags(flags) {
  options2 |= kOpt2CentreX | kOpt2CentreY;
  BuildTypes(masks ? masks : "*.*");
  std::string start = path ? ToOem(path) : "";
  // Cuts after the last backslash or colon: "C:\DOS\EDIT.COM" gives "C:\DOS\" and "EDIT.COM". A
  // bare name has no cut and belongs to the current directory.
  const size_t cut = start.find_last_of("\\:");
  std::string name = start;
  directory.clear();
  if (cut != std::string::npos) {
    name = start.substr(cut + 1);
    if (!FilePathJoin(CurrentDirectory(), start.substr(0, cut + 1), &directory)) directory.clear();
  } else {
    directory = CurrentDirectory();
  }
  Layout(name);
}

// Must run before Layout, which passes typeList to the combo box and reads the directory with
// mask. Each description ends with a zero and one more zero ends the list: "*.TXT" gives "*.TXT",
// "Any File (*.*)" and an empty string.
void FileDialogWindow::BuildTypes(const char* masks) {
  types.push_back({masks, masks});
  if (!(dialogFlags & kFileDlgNoAnyFile)) types.push_back({std::string(kAnyFile) + " (*.*)", "*.*"});
  for (const auto& t : types) typeList += t.first + '\0';
  typeList += '\0';
  mask = types.front().second;
}

void FileDialogWindow::Layout(const std::string& name) {
  Rect client;
  GetClientRect(client);
  const int32_t left = kMarginX, right = RectWidth(client) - kMarginX;
  const int32_t bottom = RectHeight(client);
  // Rows are counted from the bottom, so the list takes whatever height is left. The fields end at
  // right - 12 and the buttons start at right - 10, which leaves two free columns between them.
  const int32_t nameRow = bottom - 4, typeRow = bottom - 2;
  directoryLine = DlgAddStaticTextW(this, MakeRect(left, 0, right, 2), u"");
  list = new FileEntryList(this, DialogClientToOwn(this, MakeRect(left, 2, right, nameRow - 1)),
                           dialogFlags & kFileDlgMulti);
  DialogInsertControl(this, list);
  DlgAddStaticText(this, MakeRect(left, nameRow, left + kLabelWidth, nameRow + 1), TextPtr("File name:"));
  nameLine = DlgAddInputLine(this, MakeRect(left + kLabelWidth, nameRow, right - kLabelWidth, nameRow + 1),
                             sizeof(char*), kInputFormatNarrow, kFilePathMax, 0);
  actionButton = DlgAddButton(this, MakeRect(right - kButtonWidth + 1, nameRow, right + 1, nameRow + 2),
                              TextPtr("&Open"), kButtonDefaultStyle, kCmdFileAction);
  DlgAddStaticText(this, MakeRect(left, typeRow, left + kLabelWidth, typeRow + 1), TextPtr("File type:"));
  typeBox = DlgAddComboBoxSimple(this, MakeRect(left + kLabelWidth, typeRow, right - kLabelWidth, typeRow + 1),
                                 TextPtr(typeList.c_str()), int32_t(types.size()));
  DlgAddButton(this, MakeRect(right - kButtonWidth + 1, typeRow, right + 1, typeRow + 2), TextPtr("&Cancel"), 0,
               kCmdCancel);
  ComboSetIndex(typeBox, 0);
  // Writes to the directory line, the list and the action button, so it has to follow their
  // creation.
  ChangeDirectory(directory);
  SetName(name);
  DialogSetInitialFocus(this, nameLine);
}

std::string FileDialogWindow::NameText() const {
  return nameLine->buffer ? static_cast<const char*>(nameLine->buffer) : "";
}

void FileDialogWindow::SetName(const std::string& name) {
  nameLine->SetText(TextPtr(name.c_str()), false);
  entryExists = false;
}

void FileDialogWindow::SetActionCaption(bool save) {
  // actionSave_ starts false to match the "&Open" caption given in Layout; the two must agree, or
  // this test would skip a needed change.
  if (save == actionSave_) return;
  actionSave_ = save;
  actionButton->SetText(TextPtr(save ? "&Save" : "&Open"), false);
}

void FileDialogWindow::ChangeDirectory(const std::string& dir) {
  // dir may be the member directory itself, as when the type changes; the assignment is then
  // harmless. The marks go with the old entries, since they are stored in them.
  directory = dir;
  directoryText = FromOem(directory);
  directoryLine->SetText(TextPtr(directoryText.c_str()), true);
  list->SetEntries(FileDirectoryRead(directory, mask));
  // A save dialog saves what the name line holds until a folder is focused.
  SetActionCaption(dialogFlags & kFileDlgSave);
}

int32_t FileDialogWindow::MarkedCount() const {
  return int32_t(std::count_if(list->entries.begin(), list->entries.end(), [](const FileEntry& e) { return e.mark; }));
}

// The focused file's name goes into the name line; directories leave it.
void FileDialogWindow::FocusMoved() {
  const int32_t f = list->focused;
  if (MarkedCount() > 0) {
    SetName(kMarkedName);
    return;
  }
  if (f < 0 || f >= int32_t(list->entries.size())) return;
  const FileEntry& e = list->entries[size_t(f)];
  const bool isFile = !(e.flags & (kEntryDirectory | kEntryDrive));
  // With a folder or drive focused the action opens it, so the caption turns to Open even in a
  // save dialog.
  SetActionCaption(isFile && (dialogFlags & kFileDlgSave));
  if (!isFile) return;
  SetName(e.name);
  entryExists = true;
}

void FileDialogWindow::Action() {
  const bool fromList = list->state & kStateFocused;
  std::string name = NameText();
  if (MarkedCount() > 0 && (fromList || name == kMarkedName)) {
    Finish();
    return;
  }
  if (fromList && list->focused >= 0) {
    const FileEntry& e = list->entries[size_t(list->focused)];
    // The added backslash marks a folder: "DOS" in "C:\" joins to "C:\DOS\", which is taken as a
    // directory below without asking DOS. The parent entry is joined without one.
    name = e.name + ((e.flags & kEntryDirectory) && !(e.flags & kEntryParent) ? "\\" : "");
  }
  if (name.empty()) {
    DialogFocusControl(this, list);
    if (list->focused < 0) ListFocusItem(list, 0, true);
    return;
  }
  std::string path;
  if (!FilePathJoin(directory, name, &path)) return;  // longer than a DOS path
  // An empty path is the drive list. It is tested first because back() needs a character, and it
  // gets no backslash appended.
  const bool dirForm = path.empty() || path.back() == '\\';
  if (dirForm || DosIsDirectory(path.c_str())) {
    if (!dirForm) path += '\\';
    ChangeDirectory(path);
    SetName("");
    DialogFocusControl(this, list);
    return;
  }
  chosen = path;
  Finish();
}

void FileDialogWindow::Finish() {
  if (CommandAllowed(kCmdOk)) EndModal(kCmdOk);
}

bool FileDialogWindow::CommandAllowed(uint16_t command) {
  // Cancelling must work without a choice, so it skips the file checks.
  if (command == 0 || command == kCmdCancel) return Dialog::CommandAllowed(command);
  if (chosen.empty() && MarkedCount() == 0) return false;
  if (MarkedCount() > 0) return Dialog::CommandAllowed(command);
  uint32_t attributes = 0;
  const bool exists = DosIsFile(chosen.c_str(), &attributes);
  const std::string shown = OemToUtf8(chosen);
  if (!(dialogFlags & kFileDlgSave) && !(dialogFlags & kFileDlgMayNotExist) && !exists) {
    QuickQuestion(this, TextPtr(kNotFound), TextPtr(shown.c_str()), kQuestionOkOnly);
    chosen.clear();
    return false;
  }
  // The question is the last operand, so it appears only when a save would overwrite an existing
  // file. Any answer but yes keeps the dialog open, and clearing chosen makes a later OK fail
  // until a new choice is made.
  if ((dialogFlags & kFileDlgSave) && !(dialogFlags & kFileDlgNoOverwriteQuestion) && exists &&
      QuickQuestion(this, TextPtr(kOverwrite), TextPtr(shown.c_str()), kQuestionYesNo) != kCmdYes) {
    chosen.clear();
    return false;
  }
  return Dialog::CommandAllowed(command);
}

void FileDialogWindow::OnEvent(UiEvent& event) {
  if (event.kind == kEventCommand) {
    const View* from = NoticeSender(event);
    switch (event.code()) {
      case kCmdFileAction:
        // Cleared before Action runs, since that may open a question or end the dialog.
        UiEventClear(event, this);
        Action();
        return;
      case kCmdListFocusChanged:
        if (from == list) FocusMoved();
        break;
      case kCmdValueChanged:
        // The index may be negative when nothing is selected, so it is tested before it is used on
        // types.
        if (from == typeBox && ComboGetIndex(typeBox) >= 0) {
          mask = types[size_t(ComboGetIndex(typeBox))].second;
          ChangeDirectory(directory);
        }
        break;
      case kCmdTextChanged:
        if (from == nameLine) entryExists = false;
        break;
      default: break;
    }
  }
  Dialog::OnEvent(event);
}

bool FileDialogWindow::StoreResult(char16_t* buffer, int32_t maximum) const {
  std::u16string out;
  const bool multi = dialogFlags & kFileDlgMulti;
  if (multi && MarkedCount() > 0) {
    std::string dir = directory;
    // A root such as "C:\" has 3 characters and keeps its backslash; "C:\DOS\" becomes "C:\DOS".
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    out = FromOem(dir) + u'\0';
    for (const FileEntry& e : list->entries)
      if (e.mark) out += FromOem(e.name) + u'\0';
    out += u'\0';
  } else {
    out = FromOem(chosen) + u'\0';
    if (multi) out += u'\0';
  }
  // The size includes the zeros, and the buffer must hold maximum + 1 units. "C:\DOS" with A.TXT
  // and B.TXT takes 7 + 6 + 6 + 1 = 20 units, so maximum must be at least 19. On failure nothing
  // is written.
  if (int32_t(out.size()) > maximum + 1) return false;
  std::copy(out.begin(), out.end(), buffer);
  return true;
}

bool FileDialog(View* owner, char16_t* path, const char* masks, TextArg title, uint32_t flags, int32_t maximum) {
  if (!path) return false;
  if (maximum <= 0) maximum = kFilePathMax;
  auto* dialog = new FileDialogWindow(path, masks, title, flags);
  const int32_t ending = DialogExecute(owner, dialog, nullptr, 0);
  // The buffer is written only after OK, so cancelling leaves the start path in it. False means
  // either a cancel or a result that did not fit.
  bool ok = ending == kCmdOk && dialog->StoreResult(path, maximum);
  ViewDestroy(dialog);
  return ok;
}

// Passes no maximum, so path must have room for kFilePathMax + 1 = 260 units.
bool FileDialogRun(View* owner, char16_t* path, const char* masks, TextArg title, uint32_t flags) {
  return FileDialog(owner, path, masks, title, flags, 0);
}

}  // namespace zova

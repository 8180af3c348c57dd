#pragma once
// The file dialog: pick a file to open or save on the DOS file system, with
// long names when DOS has them. Paths inside are bytes of the OEM code page;
// the caller's buffer is UTF-16.
#include <cstdint>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "ui/dialog.h"
#include "ui/list_view.h"

namespace zova {

class Button;
class ComboBox;
class InputLine;
class StaticText;

// File dialog flags.
constexpr uint32_t kFileDlgSave = 0x01;
constexpr uint32_t kFileDlgMayNotExist = 0x04;
constexpr uint32_t kFileDlgNoOverwriteQuestion = 0x08;
constexpr uint32_t kFileDlgTitleWide = 0x100;
constexpr uint32_t kFileDlgMulti = 0x1000;
constexpr uint32_t kFileDlgNoAnyFile = 0x2000;

constexpr int32_t kFilePathMax = 259;
constexpr int32_t kFileSearchPathMax = 258;

// Entry flags.
constexpr uint32_t kEntryDirectory = 0x10;
constexpr uint32_t kEntryDrive = 0x80;
constexpr uint32_t kEntryParent = 0x100;

struct FileEntry {
  std::string name;  // OEM bytes; "C:" for a drive
  uint32_t flags = 0;
  uint64_t size = 0;
  uint8_t mark = 0;
};

// The parent entry first, drives in their order, directories before files,
// then by name (ignoring case).
bool FileEntryLess(const FileEntry& a, const FileEntry& b);
// The entries of a directory (with its trailing backslash; empty: the
// drives): directories always, files matching the mask list, a parent entry,
// sorted.
std::vector<FileEntry> FileDirectoryRead(const std::string& directory, const std::string& masks);
// directory plus name, with "." and ".." steps resolved; a name with a drive
// or a leading backslash stands alone. Empty for the drive list; false when
// the result would be longer than kFilePathMax.
bool FilePathJoin(const std::string& directory, const std::string& name, std::string* out);

// The entry list: two columns of names, a directory shown in brackets.
class FileEntryList : public ListView {
 public:
  FileEntryList(View* owner, const Rect& bounds, bool marks);
  void Setup() override;
  int32_t GetCellText(int32_t item, int32_t column, char16_t* buffer, int32_t max) override;
  uint32_t GetItemState(int32_t item) override;
  void SetItemMark(int32_t item, int mode) override;
  bool MarkKey(int32_t item, uint16_t key) override;
  bool ItemActivated(bool byMouse, bool ctrl, bool shift) override;
  bool EnterItem() override;
  void SetEntries(std::vector<FileEntry> entries);

  std::vector<FileEntry> entries;
  bool marks;
};

class FileDialogWindow : public Dialog {
 public:
  FileDialogWindow(const char16_t* path, const char* masks, TextArg title, uint32_t flags);
  void OnEvent(UiEvent& event) override;
  bool CommandAllowed(uint16_t command) override;

  // Enter, a double click or the action button.
  void Action();
  void ChangeDirectory(const std::string& directory);
  // The result for the caller's buffer; false when it does not fit.
  bool StoreResult(char16_t* buffer, int32_t maximum) const;
  int32_t MarkedCount() const;

  uint32_t dialogFlags;
  std::vector<std::pair<std::string, std::string>> types;  // description, mask
  std::string typeList;                                    // the descriptions for the combo box
  std::string directory;
  std::string mask;
  std::string chosen;  // the full path that ends the dialog
  std::u16string directoryText;
  bool entryExists = false;
  bool listFocusFollows = true;

  StaticText* directoryLine = nullptr;
  FileEntryList* list = nullptr;
  InputLine* nameLine = nullptr;
  ComboBox* typeBox = nullptr;
  Button* actionButton = nullptr;

 private:
  void BuildTypes(const char* masks);
  void Layout(const std::string& name);
  void FocusMoved();
  std::string NameText() const;
  void SetName(const std::string& name);
  void SetActionCaption(bool save);
  void Finish();
  bool actionSave_ = false;
};

// The dialog on a UTF-16 path buffer (in: the start path, out: the choice);
// maximum 0 is kFilePathMax. True when it ended with OK.
bool FileDialog(View* owner, char16_t* path, const char* masks, TextArg title, uint32_t flags, int32_t maximum);
bool FileDialogRun(View* owner, char16_t* path, const char* masks, TextArg title, uint32_t flags);

}  // namespace zova

#include "ui/file_dialog.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/codepage_convert.h"
#include "base/codepage_tables.h"
#include "host/test_temp_folder.h"
#include "ui/button.h"
#include "ui/combo_box.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/input_line.h"

namespace zova {
namespace {

constexpr uint16_t kKeyEnd = 0x4F00;

// The test's folder exists before the machine that maps it as drive T:.
struct FolderFirst {
  test::TempFolder folder{"zova-filedlg"};
};

struct Question {
  std::string text;
  std::string argument;
  uint16_t flags;
};
std::vector<Question>* gQuestions = nullptr;
int32_t gAnswer = kCmdYes;

int32_t RecordQuestion(View*, TextArg text, TextArg argument, uint16_t flags) {
  bool wide = false;
  const char* t = static_cast<const char*>(TextResolve(text, &wide));
  const char* a = static_cast<const char*>(TextResolve(argument, &wide));
  gQuestions->push_back({t ? t : "", a ? a : "", flags});
  return gAnswer;
}

class FileDialogTest : private FolderFirst, public DialogRunTest {
 protected:
  FileDialogTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}), folder_(folder.path()) {
    for (const char* dir : {"sub", "Long Folder Name", "sub/deeper"}) std::filesystem::create_directories(folder_ / dir);
    for (const char* file : {"settings.ini", "SETUP.INI", "events.log", "readme.txt", "caf\xC3\xA9.ini",
                             "a file name that is forty characters.ini", "sub/inner.ini"})
      std::ofstream(folder_ / file) << "x";
    gQuestions = &questions;
    gAnswer = kCmdYes;
    QuestionHook = RecordQuestion;
    // DOS gives the names in its code page, matched through its case tables.
    CodepageDefaultsInit();
    CurrentCodepage = CodepageIndexOf(850);
    CodepageTablesRebuild();
  }
  ~FileDialogTest() override {
    QuestionHook = nullptr;
    gQuestions = nullptr;
    CurrentCodepage = saved_[0];
    OemCodepage = saved_[1];
    UiCodepage = saved_[2];
    ScreenCodepage = saved_[3];
    CodepageTablesRebuild();
  }
  static std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const FileEntry& e : entries) out.push_back(e.name);
    return out;
  }
  static std::u16string Wide(const std::string& oem) {
    std::u16string out(oem.size() + 1, 0);
    out.resize(size_t(OemToWideN(oem.c_str(), out.data(), int(oem.size()), int(oem.size()))));
    return out;
  }
  // The name as DOS lists it (its bytes in the OEM code page).
  static std::string Oem(const char16_t* name) {
    char out[64] = {};
    WideToOem(name, out, 63);
    return out;
  }

  std::filesystem::path folder_;
  std::vector<Question> questions;
  const int saved_[4] = {CurrentCodepage, OemCodepage, UiCodepage, ScreenCodepage};
};

TEST_F(FileDialogTest, MasksSortingAndLongNamesOfARealFolder) {
  const std::vector<FileEntry> entries = FileDirectoryRead("T:\\", "*.ini;*.log");
  const std::vector<std::string> expected = {"..",
                                             "Long Folder Name",
                                             "sub",
                                             "a file name that is forty characters.ini",
                                             Oem(u"caf\u00E9.ini"),
                                             "events.log",
                                             "settings.ini",
                                             "SETUP.INI"};
  EXPECT_EQ(Names(entries), expected);
  // Shown in two columns of 20 cells: the non-ASCII name comes back from
  // the OEM code page, the forty-character name is cut with "...".
  auto* shown = new FileEntryList(nullptr, MakeRect(0, 0, 40, 10), false);
  GroupAdd(ScreenRoot(), shown);
  shown->SetEntries(entries);
  char16_t text[kListTextUnits];
  const int32_t n = shown->GetCellText(4, 0, text, kListTextUnits);
  EXPECT_EQ(std::u16string(text, size_t(n)), u"caf\u00E9.ini");
  Pump();
  EXPECT_EQ(Row(3, 0, 20), " a file name that...");
  EXPECT_EQ(Row(1, 0, 20), " [Long Folder Name] ");
  ViewDestroy(shown);
  EXPECT_EQ(entries[0].flags, kEntryParent | kEntryDirectory);
  EXPECT_EQ(entries[1].flags, kEntryDirectory);
  EXPECT_EQ(entries[3].size, 1u);
  // Every directory is listed whatever the mask; readme.txt is not.
  EXPECT_EQ(Names(FileDirectoryRead("T:\\sub\\", "*.log")), (std::vector<std::string>{"..", "deeper"}));
  // A folder that cannot be read shows only its parent entry.
  EXPECT_EQ(Names(FileDirectoryRead("T:\\missing\\", "*.*")), std::vector<std::string>{".."});
  // The drive list.
  const std::vector<FileEntry> drives = FileDirectoryRead("", "*.*");
  ASSERT_FALSE(drives.empty());
  bool hasT = false;
  for (const FileEntry& d : drives) hasT |= d.name == "T:" && d.flags == kEntryDrive;
  EXPECT_TRUE(hasT);
}

TEST_F(FileDialogTest, TypedNamesJoinTheDirectory) {
  struct Case {
    const char* directory;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {"T:\\sub\\", "..\\", "T:\\"},       {"T:\\sub\\", "..", "T:\\"},
      {"T:\\sub\\", "c:", "C:\\"},         {"T:\\sub\\", "\\x.ini", "T:\\x.ini"},
      {"T:\\", "d:\\a\\b.txt", "D:\\a\\b.txt"}, {"T:\\", "sub\\deeper\\", "T:\\sub\\deeper\\"},
      {"T:\\sub\\", ".\\a.ini", "T:\\sub\\a.ini"}, {"T:\\", "..", ""},  // above the root: the drive list
  };
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_TRUE(FilePathJoin(c.directory, c.name, &out)) << c.name;
    EXPECT_EQ(out, c.path) << c.directory << " + " << c.name;
  }
  std::string out = "unchanged";
  EXPECT_FALSE(FilePathJoin("T:\\", std::string(300, 'n'), &out));
  EXPECT_EQ(out, "unchanged");
}

TEST_F(FileDialogTest, TheDialogEntersFoldersAndEndsOnAnExistingFile) {
  char16_t path[kFilePathMax + 1] = u"T:\\";
  PostText("sub");  // an existing directory: entered, not chosen
  PostKey(kKeyEnter);
  PostKey(kKeyTab);  // from the list to the name line
  PostText("..\\");
  PostKey(kKeyEnter);
  PostKey(kKeyTab);
  PostText("missing.ini");  // an open dialog wants an existing file
  PostKey(kKeyEnter);
  PostKey(0x1E04);  // the name line kept the focus: Ctrl+A, and a new name
  PostText("settings.ini");
  PostKey(kKeyEnter);
  EXPECT_TRUE(FileDialogRun(nullptr, path, "*.ini;*.log", TextPtr("Open"), 0));
  EXPECT_EQ(std::u16string(path), u"T:\\settings.ini");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].text, "File not found.");
  EXPECT_EQ(questions[0].argument, "T:\\missing.ini");
  EXPECT_EQ(questions[0].flags, 0x1400);
}

TEST_F(FileDialogTest, ASaveDialogAsksBeforeOverwriting) {
  char16_t path[kFilePathMax + 1] = u"T:\\events.log";
  gAnswer = kCmdNo;
  PostKey(kKeyEnter);  // the name from the start path: No keeps the dialog open
  app.onIdle = [](View*) {
    gAnswer = kCmdYes;
    PostKey(kKeyEnter);
  };
  EXPECT_TRUE(FileDialogRun(nullptr, path, "*.log", TextPtr("Save"), kFileDlgSave));
  EXPECT_EQ(std::u16string(path), u"T:\\events.log");
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[1].flags, 0x1311);
  // A new name needs no question, and an open dialog with flag 4 takes a
  // missing file as it is.
  questions.clear();
  std::u16string fresh = u"T:\\new.log";
  std::copy(fresh.begin(), fresh.end() + 1, path);
  PostKey(kKeyEnter);
  EXPECT_TRUE(FileDialogRun(nullptr, path, "*.log", TextPtr("Save"), kFileDlgSave));
  fresh = u"T:\\sub\\gone.ini";
  std::copy(fresh.begin(), fresh.end() + 1, path);
  PostKey(kKeyEnter);
  EXPECT_TRUE(FileDialogRun(nullptr, path, "*.ini", TextPtr("Open"), kFileDlgMayNotExist));
  EXPECT_EQ(std::u16string(path), u"T:\\sub\\gone.ini");
  EXPECT_TRUE(questions.empty());
}

TEST_F(FileDialogTest, TheActionButtonOfASaveDialogReadsSave) {
  char16_t path[kFilePathMax + 1] = u"T:\\new.log";
  FileDialogWindow save(path, "*.log", TextPtr("Save"), kFileDlgSave);
  EXPECT_STREQ(reinterpret_cast<const char*>(save.actionButton->text), "&Save");
  FileDialogWindow open(path, "*.log", TextPtr("Open"), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(open.actionButton->text), "&Open");
}

TEST_F(FileDialogTest, FileTypesFollowTheMasksAndTheListShowsBracketsAndCutNames) {
  char16_t path[kFilePathMax + 1] = u"T:\\";
  FileDialogWindow dialog(path, "*.ini;*.log", TextPtr("Open"), 0);
  ASSERT_EQ(dialog.types.size(), 2u);
  EXPECT_EQ(dialog.types[1].first, "Any File (*.*)");
  EXPECT_EQ(dialog.types[1].second, "*.*");
  FileDialogWindow noAny(path, "*.ini", TextPtr("Open"), kFileDlgNoAnyFile);
  EXPECT_EQ(noAny.types.size(), 1u);
  char16_t text[kListTextUnits];
  const int32_t n = dialog.list->GetCellText(1, 0, text, kListTextUnits);
  EXPECT_EQ(std::u16string(text, size_t(n)), u"[Long Folder Name]");
  EXPECT_EQ(dialog.list->itemWidth, RectWidth(ViewExtent(dialog.list)) / 2);
  // Choosing "Any File" lists readme.txt too.
  const size_t before = dialog.list->entries.size();
  ComboSetIndex(dialog.typeBox, 1);
  UiEvent changed = MessageEvent<kCmdValueChanged>(kEventCommand, &dialog, dialog.typeBox);
  dialog.OnEvent(changed);
  EXPECT_EQ(dialog.mask, "*.*");
  EXPECT_EQ(dialog.list->entries.size(), before + 1);
}

TEST_F(FileDialogTest, MarkedFilesComeBackAsAList) {
  char16_t path[kFilePathMax + 1] = u"T:\\sub\\";
  PostKey(kKeyTab | kKeyShift);  // back from the name line into the list
  PostKey(kKeyEnd);               // the first key only focuses an entry
  PostKey(kKeyEnd);               // inner.ini, the last entry
  PostKey(0x5200);   // Ins marks it
  PostKey(kKeyEnter);
  EXPECT_TRUE(FileDialogRun(nullptr, path, "*.ini", TextPtr("Open"), kFileDlgMulti));
  const std::u16string expected(u"T:\\sub\0inner.ini\0\0", 18);
  EXPECT_EQ(std::u16string(path, expected.size()), expected);
}

}  // namespace
}  // namespace zova

#include "ui/folder_dialog.h"

namespace zova {
namespace {

TEST_F(FileDialogTest, TheFolderDialogOpensAtThePathAndReturnsTheChosenFolder) {
  char16_t path[kFilePathMax + 1] = u"T:\\sub\\deeper\\";
  PostKey(kKeyCtrlEnter);
  EXPECT_TRUE(SelectDirectoryDialog(nullptr, path, TextPtr("Select the directory"), 0, 0));
  EXPECT_EQ(std::u16string(path), u"T:\\sub\\deeper\\");
  // From the drive: Right opens it, Right steps in, Down goes to "sub".
  std::u16string start = u"t:";
  std::copy(start.begin(), start.end() + 1, path);
  PostKey(kKeyRight);
  PostKey(kKeyRight);
  PostKey(kKeyDown);
  PostKey(kKeyCtrlEnter);
  EXPECT_TRUE(SelectDirectoryDialog(nullptr, path, TextPtr("Select the directory"), TextPtr("To select press Ctrl+Enter or OK"), 0));
  EXPECT_EQ(std::u16string(path), u"T:\\sub\\");
  PostKey(kKeyEsc);
  EXPECT_FALSE(SelectDirectoryDialog(nullptr, path, TextPtr("Select the directory"), 0, 0));
  EXPECT_EQ(std::u16string(path), u"T:\\sub\\");
}

// A click on a folder row asks the row for its boxes without a text buffer;
// it focuses the row, and OK returns that folder.
TEST_F(FileDialogTest, AClickOnAFolderRowChoosesIt) {
  char16_t path[kFilePathMax + 1] = u"T:\\sub\\";
  Steps({{"Long Folder Name", {}, nullptr}}, kKeyCtrlEnter);
  EXPECT_TRUE(SelectDirectoryDialog(nullptr, path, TextPtr("Select the directory"), 0, 0));
  EXPECT_EQ(std::u16string(path), u"T:\\Long Folder Name\\");
}

}  // namespace
}  // namespace zova

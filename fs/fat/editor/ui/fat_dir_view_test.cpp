#include "fs/fat/editor/ui/fat_dir_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/endian.h"
#include "base/utf.h"
#include "device/write_paths.h"
#include "editor/codepage_choice.h"
#include "editor/editor_state.h"
#include "editor/ui/structure_view_test_support.h"
#include "fs/fat/editor/ui/fat_editor_ui.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_nav_request.h"
#include "ui/view.h"
#include "volume/navigator.h"

namespace zova {
namespace {

constexpr int64_t kRootLba = 66;      // fsstat: Root Directory 66 - 97
// The data area follows the root at sector 98 and starts with cluster 2. With two sectors per
// cluster that gives 98 + (350 - 2) * 2 = 794.
constexpr int64_t kDeletedLba = 794;  // the "deleted" folder: cluster 350
constexpr uint16_t kKeySpace = 0x3900;

// Keeps the entry and long name a view hands over.
class FatNavigation : public NavigatingReader<FsReader> {
 public:
  explicit FatNavigation(DeviceObject* device) : NavigatingReader(device, kFsFat) {}
  // The request is a local variable of FatDirViewOpen, so the values the tests look at later are
  // copied out here.
  void FsReaderCommand(View*, const ReaderCommand& command) override {
    commands.push_back(command.id());
    const FatDirOpenRequest* r = command.Payload<kCmdOpenFatEntry>();
    row = r->row;
    char name[1024];
    WideToUtf8(r->longName, name, r->longNameLength, 1023);
    longName = name;
    std::memcpy(entry, r->entry, sizeof entry);
  }
  std::vector<int16_t> commands;
  int32_t row = -1;
  std::string longName;
  uint8_t entry[32] = {};
};

class Fat16DirTest : public test::StructureViewTest {
 protected:
  Fat16DirTest() : StructureViewTest("local/fat16.img.xz") { InstallFatEditorUi(); }
  FatDirView* Show(int64_t lba, FsReader* nav = nullptr) {
    FileRef& ref = refs.emplace_back();
    FileRefInitSectorRange(ref, device(), lba, 32);
    // This number must be the mode registered for the directory view, since the cast below is not
    // checked.
    ref.viewMode = 13;
    return static_cast<FatDirView*>(screen.Show(ref, 0, nav));
  }
  // Only the low four bits, the foreground colour, are compared, so the background of a cell plays
  // no part. Index 8 is the mark that FatDirValueMark returns for a broken rule.
  bool Marked(int x, int y) { return (Attr(x, y) & 0x0F) == (EditorColors()[8] & 0x0F); }
  bool Dimmed(int x, int y) { return (Attr(x, y) & 0x0F) == (EditorColors()[10] & 0x0F); }
  ~Fat16DirTest() override {
    // The view on the screen works with these references, so it is closed before they are.
    screen.Close();
    for (FileRef& r : refs) FileRefClose(r);
  }
  // A deque keeps its elements in place when it grows, so a reference given to an earlier view
  // stays valid when a test calls Show again.
  std::deque<FileRef> refs;
};

// The root as fls lists it: the label, a long name, README.TXT, docs.
TEST_F(Fat16DirTest, EntriesAreDecodedIntoTheirColumns) {
  Show(kRootLba);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[0].substr(0, 30), " Name     Ext       Size   Clu");
  EXPECT_EQ(rows[2].substr(0, 43), " FAT16VOL              0         0 ---V----");
  EXPECT_EQ(rows[3].substr(0, 20), " . 3      es.txt....") << "the last long-name part, 0FFFFh as 0";
  EXPECT_EQ(rows[5].substr(0, 23), "   1      A long file n");
  EXPECT_EQ(rows[7].substr(0, 63), " README   TXT         68         4 -----A-- 2024-03-15 12:34:56");
  EXPECT_EQ(rows[8].substr(0, 14), " DOCS        >") << "a directory's mark";
  // Entries that keep the rules must stay unmarked: the volume label, two files and a directory.
  for (int y : {2, 6, 7, 8})
    for (int x : {14, 25, 35})
      EXPECT_FALSE(Marked(x + 2, y)) << x << "," << y;
}

// A short name with bytes above 7Fh shows as the character column of the
// hex dump shows it: through the editor's code page, here the OEM one that
// the screen shows too, so the cells hold the name's bytes.
TEST_F(Fat16DirTest, ShortNamesShowInTheEditorsCodePage) {
  // The code pages are global state shared with other tests, so they are saved here and put back
  // at the end.
  const int current = CurrentCodepage, oem = OemCodepage, ui = UiCodepage, screen = ScreenCodepage;
  const int32_t editorRow = EditorCodepage().row;
  CodepageDefaultsInit();
  EditorCodepage().row = ScreenCodepage = OemCodepage;
  const uint8_t entry[32] = {0x9A, 0x4E, 0xD8, 0x43, 0x99, 0x44, 0x7E, 0x31, 'T', 'X', 'T', 0x20};
  ASSERT_EQ(DevWriteDirect(device(), entry, 32, kIoNone, kRootLba * 512 + 9 * 32), kDevOk);
  Show(kRootLba);
  const std::string row = Rows()[11];
  std::vector<uint8_t> shown;
  // Cells 1 to 8 hold the name, cell 9 is the gap and cells 10 and 11 begin the extension, hence
  // the blank before T and X.
  for (int x = 1; x <= 11; ++x) shown.push_back(Char(x, 11));
  EXPECT_EQ(shown, std::vector<uint8_t>({0x9A, 0x4E, 0xD8, 0x43, 0x99, 0x44, 0x7E, 0x31, ' ', 'T', 'X'})) << row;
  CurrentCodepage = current, OemCodepage = oem, UiCodepage = ui, ScreenCodepage = screen;
  EditorCodepage().row = editorRow;
}

TEST_F(Fat16DirTest, BrokenRulesAreMarkedAndDeletedEntriesDimmed) {
  // README.TXT without its size but with its cluster; docs with a size.
  const uint8_t zero[4] = {};
  // The size is a little-endian number at byte 28 of the entry: 00 10 00 00 is 1000h, or 4096.
  const uint8_t size4096[4] = {0, 0x10, 0, 0};
  ASSERT_EQ(DevWriteDirect(device(), zero, 4, kIoNone, kRootLba * 512 + 5 * 32 + 28), kDevOk);
  ASSERT_EQ(DevWriteDirect(device(), size4096, 4, kIoNone, kRootLba * 512 + 6 * 32 + 28), kDevOk);
  Show(kRootLba);
  Rows();
  EXPECT_TRUE(Marked(23, 7)) << "size 0 with a cluster";
  EXPECT_TRUE(Marked(33, 7)) << "and the cluster";
  EXPECT_TRUE(Marked(39, 7)) << "and the D letter";
  EXPECT_TRUE(Marked(23, 8)) << "a directory with a size";
  EXPECT_FALSE(Marked(33, 8));

  Show(kDeletedLba);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[12].substr(10, 3), "TXT") << "still shown";
  EXPECT_TRUE(Dimmed(1, 12)) << "a deleted entry";
  EXPECT_TRUE(Dimmed(1, 11)) << "a deleted long-name entry";
  EXPECT_FALSE(Dimmed(1, 2)) << "the . entry";
}

TEST_F(Fat16DirTest, EnterHandsTheEntryWithItsLongName) {
  FatNavigation nav(&device());
  FatDirView* view = Show(kRootLba, &nav);
  EditorViewSetPosition(view, nullptr, 4, 0, 0, MoveMode::kNoScroll);  // ALONGF~1.TXT
  EXPECT_EQ(view->StatusHint(), 1841u);
  screen.Key(kKeyEnter);
  ASSERT_EQ(nav.commands, std::vector<int16_t>{kCmdOpenFatEntry});
  EXPECT_EQ(nav.row, 4);
  EXPECT_EQ(nav.longName, "A long file name with spaces.txt");
  EditorViewSetPosition(view, nullptr, 6, 0, 0, MoveMode::kNoScroll);  // DOCS
  // The hint changes without Enter, because placing the cursor already refreshes the view's copy
  // of the entry.
  EXPECT_EQ(view->StatusHint(), 1842u);
  EditorViewSetPosition(view, nullptr, 7, 0, 0, MoveMode::kNoScroll);  // EMPTY.TXT: no data
  screen.Key(kKeyEnter);
  // The count stays at 1 when an entry cannot be opened, which shows that no request was sent.
  EXPECT_EQ(nav.commands.size(), 1u);
  EditorViewSetPosition(view, nullptr, 1, 0, 0, MoveMode::kNoScroll);  // a long-name entry
  screen.Key(kKeyEnter);
  EXPECT_EQ(nav.commands.size(), 1u);

  view = Show(kDeletedLba, &nav);
  // Entry 10 is deleted, so this takes the path where the long name is assembled without the
  // strict rule.
  EditorViewSetPosition(view, nullptr, 10, 0, 0, MoveMode::kNoScroll);
  screen.Key(kKeyEnter);
  ASSERT_EQ(nav.commands.size(), 2u) << "a deleted file with a size";
  EXPECT_EQ(nav.longName, "Deleted long name document.txt");
}

TEST_F(Fat16DirTest, KeysToggleAttributesAndLongNameStates) {
  FatDirView* view = Show(kRootLba);
  EditorViewSetEditMode(view, nullptr, true);
  EditorViewSetPosition(view, nullptr, 5, 0, 9, MoveMode::kNoScroll);  // README's "A"
  EXPECT_TRUE(view->state & kStateCursor) << "a letter has no field editor but shows the cursor";
  // Byte 11 holds the attributes. README.TXT starts with 20h, H adds 02h to make 22h although the
  // cursor is on A, and Space then removes 20h and leaves 02h.
  screen.Key(0x2300, 'h');
  EXPECT_EQ(Shown(kRootLba * 512 + 5 * 32 + 11, 1)[0], 0x22) << "H set beside A";
  screen.Key(kKeySpace, ' ');
  EXPECT_EQ(Shown(kRootLba * 512 + 5 * 32 + 11, 1)[0], 0x02) << "Space toggles the letter under the cursor";

  // Long-name parts are stored last part first, so part 1 is entry 3, right in front of the short
  // entry 4.
  EditorViewSetPosition(view, nullptr, 3, 0, 0, MoveMode::kNoScroll);  // "A long file n", part 1
  ASSERT_EQ(view->cursorField, 0) << view->cursorRow;
  EXPECT_TRUE(view->state & kStateCursor) << "the sequence marker likewise";
  const uint8_t before = Shown(kRootLba * 512 + 3 * 32, 1)[0];
  ASSERT_EQ(before, 0x01);
  screen.Key(kKeySpace, ' ');
  EXPECT_EQ(Shown(kRootLba * 512 + 3 * 32, 1)[0], 0x41) << "marked the last part";
  screen.Key(kKeySpace, ' ');
  EXPECT_EQ(Shown(kRootLba * 512 + 3 * 32, 1)[0], 0xE5) << "deleted";
  screen.Key(kKeySpace, ' ');
  EXPECT_EQ(Shown(kRootLba * 512 + 3 * 32, 1)[0], 0x01) << "back to the stored byte without the last mark";
}

// The bytes typed go in as they are; a shorter name is padded with blanks.
TEST(FatDirEntryTest, ANameTakesTheBytesTypedAndBlanksAfterThem) {
  uint8_t e[32] = {};
  std::memcpy(e, "FILE    TXT", 11);
  EditorField f;
  ASSERT_TRUE(FatDirGetField(e, 0, f));
  // The zero bytes after the two typed ones must arrive as blanks, and the extension behind the
  // eight name bytes must stay as it was.
  const uint8_t typed[8] = {0x9A, 'B', 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(FatDirViewSetValue(e, f, typed));
  // The literal is split because B is a hex digit and would otherwise be read as part of the \x
  // escape.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e), 11), "\x9A" "B      TXT");
}

TEST(FatDirEntryTest, DatesEditedPartByPart) {
  uint8_t e[32] = {};
  std::memcpy(e, "FILE    TXT", 11);
  e[11] = 0x20;
  EditorField f;
  ASSERT_TRUE(FatDirGetField(e, 13, f));  // modified month
  uint8_t v[8] = {};
  StoreLe16(v, 7);
  ASSERT_TRUE(FatDirViewSetValue(e, f, v));
  uint8_t r[kFatDirRecordBytes];
  FatDirDecode(e, r);
  EXPECT_EQ(LoadLe16(r + 72), 1980) << "an empty date starts in 1980";
  EXPECT_EQ(LoadLe16(r + 74), 7);
  ASSERT_TRUE(FatDirGetField(e, 23, f));  // created second
  // FAT stores seconds in steps of two, so 31 becomes 15 steps plus one second, and that second
  // goes into byte 13 as 100 hundredths.
  StoreLe16(v, 31);
  ASSERT_TRUE(FatDirViewSetValue(e, f, v));
  FatDirDecode(e, r);
  EXPECT_EQ(LoadLe16(r + 94), 31) << "the odd second kept in the hundredths byte";
  EXPECT_EQ(e[13], 100);
  ASSERT_TRUE(FatDirGetField(e, 13, f));
  // The month has four bits, so 13 can be stored; it is shown with a mark instead of being changed
  // to a valid month.
  StoreLe16(v, 13);
  FatDirViewSetValue(e, f, v);
  EXPECT_EQ(FatDirValueMark(e, f), 8) << "month 13";
}

}  // namespace
}  // namespace zova

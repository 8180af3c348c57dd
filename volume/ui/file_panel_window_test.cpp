/*
 * Drives the volume's panels the way a user does, on a desktop with a synthetic volume, and checks
 * cell texts, marks, commands and what the screen shows. The shared fixture puts a directory tree
 * and a file list into one window, with the list active, so keys go to the list until a test moves
 * the focus. Row 0 of a list is the up row, so loops over a folder's items start at 1. Changes
 * made in one panel reach the button row and the other panel's glyphs at idle, so tests run an
 * idle pass before checking those.
 */
#include "volume/ui/file_panel_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/keyboard.h"
#include "host/bios_data.h"
#include "ui/button_bar.h"
#include "ui/desktop_test_support.h"
#include "ui/events.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/synthetic_volume_test_support.h"
#include "volume/vfs_marks.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/volume_views_ui.h"

namespace zova {
namespace {

using test::SynthFixture;
using test::SyntheticVolume;

// The character is not part of these codes: Key takes it as a second argument, so a typed space is
// Key(kKeySpace, ' ') while Ins goes without one.
constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyIns = 0x5200;

// A volume's tree and file list side by side in one window, as the shell
// shows an opened volume.
class FilePanelTest : public DesktopTest {
 protected:
  // The root node is opened before either panel exists, and each panel then navigates to it. The
  // list is activated last, which makes it the target of the keys that the tests send.
  explicit FilePanelTest(int32_t manyFiles = 100) : fixture(manyFiles), volume(fixture.disk) {
    InstallVolumeUi();
    window = MultiPanelWindowNew(nullptr, u"SYNTH", -1);
    window->volume = &volume;
    VolumeOpenNode(volume, kVfsRootNode, 0);
    tree = VolumeCreateFilePanel(volume, window, kPanelKindDirTree);
    list = VolumeCreateFilePanel(volume, window, kPanelKindFileList);
    list->PanelNavigateToItem({0, -1});
    tree->PanelNavigateToItem({0, -1});
    list->Activate();
  }
  // The body runs before the members are destroyed, so the window and its panels close while the
  // volume they read still exists. The volume's UI is removed only after that.
  ~FilePanelTest() override {
    DesktopCloseWindows(desktop, &window, 1, nullptr, nullptr, nullptr, true);
    RemoveVolumeUi();
  }

  // The cast holds because the list is made with kPanelKindFileList; the content of the tree panel
  // is a DirTreeView.
  ListView* ListContent() { return static_cast<ListView*>(list->content); }
  // The text's length is the returned count, so the string does not depend on a terminator in the
  // buffer.
  std::u16string Cell(int32_t row, int32_t column) {
    char16_t out[kListTextUnits] = {};
    const int32_t n = list->PanelCellText(row, column, out, kListTextUnits);
    return std::u16string(out, size_t(n));
  }
  // Includes the up row and gives the first match, or -1 when no row has the name.
  int32_t RowNamed(const std::u16string& name) {
    for (int32_t r = 0; r < list->RowCount(); ++r)
      if (Cell(r, kColumnName) == name) return r;
    return -1;
  }
  // A row without a glyph gives an empty string. Otherwise exactly kGlyphChars cells are taken, so
  // spaces count in comparisons, as in " x ".
  std::u16string GlyphOf(int32_t row) {
    const int32_t glyph = list->RowGlyph(row);
    return glyph < 0 ? u"" : std::u16string(RowGlyph(glyph), size_t(kGlyphChars));
  }
  // The key is routed directly instead of being queued, and the pump that follows lets its effects
  // settle before the caller checks them.
  void Key(uint16_t key, uint16_t ch = 0) {
    UiEvent e = KeyEvent(key, ch);
    UiRouteEvent(e);
    Pump();
  }
  // Focuses the row and presses Enter on it.
  void Open(const std::u16string& name) {
    // A failed ASSERT leaves only this helper, not the test that called it; the return keeps a row
    // of -1 from being focused.
    const int32_t row = RowNamed(name);
    ASSERT_GE(row, 0) << "no row " << std::string(name.begin(), name.end());
    ListFocusItem(ListContent(), row, true);
    Key(kKeyEnter);
  }
  // Works from the root only, as each Open looks for the next name in the folder listed at that
  // moment.
  void OpenDeepFolder() {
    Open(u"level1");
    for (const char16_t* name : {u"level2", u"level3", u"level4", u"level5"}) Open(name);
  }
  // The flush has to come before the rows are read, since drawing reaches the screen through the
  // canvas. The result has one string for each of the 25 screen lines.
  std::vector<std::string> ScreenRows() {
    Pump();
    CanvasFlushAll();
    std::vector<std::string> rows;
    for (int y = 0; y < 25; ++y) rows.push_back(Row(y));
    return rows;
  }
  // Each screen line is searched by itself, so a text that runs over a line end is not found.
  bool OnScreen(const std::string& text) {
    const std::vector<std::string> rows = ScreenRows();
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.find(text) != r.npos; });
  }
  // A left click on the last cell of the first place that shows the text,
  // with the modifiers.
  void ClickText(const std::string& text, bool doubleClick = false, bool ctrl = false, bool shift = false) {
    const std::vector<std::string> rows = ScreenRows();
    for (int y = 0; y < int(rows.size()); ++y) {
      size_t x = rows[size_t(y)].find(text);
      if (x == std::string::npos) continue;
      // Aiming at the last cell keeps the click on the name: "[+][>] level1" has 13 characters, so
      // the click lands 12 cells after its start, on the "1", and not on the box that expands the
      // branch.
      x += text.size() - 1;
      UiEvent up;
      up.kind = kEventMouseUp;
      up.setMouse(0, 0, ctrl, shift, int(x), y);
      // The release is queued before the press is routed, so code that follows the mouse until the
      // button comes up finds the release waiting instead of blocking the test.
      EventPost(up);
      UiEvent down;
      down.kind = kEventMouseDown;
      down.setMouse(1, doubleClick, ctrl, shift, int(x), y);
      UiRouteEvent(down);
      Pump();
      return;
    }
    ADD_FAILURE() << "no " << text << " on screen";
  }
  // The BIOS flags follow the keys; input refreshes the shift state from them.
  void HoldShift(bool on) {
    // The state stays until the next call, so a test lets go of Shift before it sends plain keys
    // or starts a new range.
    KbdShiftByte = on ? kShiftLeft : 0;
    m.mem().write8(kBdaKeyboardFlags, KbdShiftByte);
  }
  // Only kind 1, fully marked, counts; a folder marked in part has kind 2 and is left out.
  std::vector<int32_t> MarkedRows() {
    std::vector<int32_t> marked;
    for (int32_t r = 1; r < list->RowCount(); ++r)
      if (list->PanelItemKind(r) == 1) marked.push_back(r);
    return marked;
  }
  // The application's idle work: the panels', then the volume's.
  void IdlePass() {
    // The desktop is enabled and its pass reset first, so each call starts a fresh round of panel
    // work. The done flag is ignored: one call is one pass, and a test that needs more calls it
    // again.
    desktop->SetEnabled(true);
    desktop->ResetPass();
    bool done;
    AppIdleWork(&done);
    volume.VolumeIdle(window);
  }
  // Counts instead of just searching, so a Recover button added twice would show up as 2.
  int RecoverButtons() const {
    const std::vector<uint16_t> ids = Buttons();
    return int(std::count(ids.begin(), ids.end(), kCmdRecover));
  }
  // Takes just the buttons currently shown, in bar order. A window without a bar gives an empty
  // list, and so a Recover count of 0.
  std::vector<uint16_t> Buttons() const {
    std::vector<uint16_t> ids;
    if (window->buttonBar)
      for (int32_t i = 0; i < window->buttonBar->shownCount; ++i) ids.push_back(window->buttonBar->shown[i].command);
    return ids;
  }
  // Takes an item number and looks up its tree node. The result is 0 for unmarked, 1 for fully
  // marked and 2 for partly marked.
  int32_t TreeMarkKind(int32_t item) { return VfsNodeMarkKind(volume, volume.FolderNode(item)); }

  // Has to stay declared before the volume, whose constructor is given fixture.disk; members are
  // built in this order and destroyed in reverse.
  SynthFixture fixture;
  SyntheticVolume volume;
  MultiPanelWindow* window = nullptr;
  FilePanelWindow* tree = nullptr;
  FilePanelWindow* list = nullptr;
};

// Folders come before files and each group is in name order, which is why README.TXT is last. The
// up row has an empty name here, but "[..]" inside a subfolder.
TEST_F(FilePanelTest, TheRootListShowsFoldersThenFilesWithSizeAndDate) {
  EXPECT_EQ(Cell(0, kColumnName), u"") << "the up row of the root names the found-items folder";
  const std::vector<std::u16string> names = {Cell(1, kColumnName), Cell(2, kColumnName), Cell(3, kColumnName),
                                             Cell(4, kColumnName)};
  EXPECT_EQ(names, (std::vector<std::u16string>{u"deleted", u"level1", u"many", u"README.TXT"}));
  const int32_t readme = RowNamed(u"README.TXT");
  EXPECT_EQ(Cell(readme, kColumnSize), u"68");
  EXPECT_EQ(Cell(readme, kColumnModified), u"2024-03-15 12:34");
  EXPECT_EQ(GlyphOf(readme), u" . ");
  EXPECT_EQ(GlyphOf(RowNamed(u"level1")), u"[>]") << "a folder not read yet";
  EXPECT_TRUE(OnScreen("README.TXT                       68 2024-03-15"));
  EXPECT_TRUE(OnScreen("SYNTH - FAT16")) << "the tree shows the volume";
}

// A folder that was just opened has the focus on its up row, so Enter alone leads back. The glyph
// of "deleted" can tell what the folder holds only after that visit has read it.
TEST_F(FilePanelTest, DeletedAndFoundFilesAreFlagged) {
  Open(u"deleted");
  EXPECT_EQ(Cell(0, kColumnName), u"[..]");
  EXPECT_EQ(GlyphOf(RowNamed(u"deleted-file.txt")), u" x ");
  EXPECT_EQ(GlyphOf(RowNamed(u"found-file.dat")), u" f ");
  EXPECT_EQ(Cell(RowNamed(u"deleted-file.txt"), kColumnSize), u"1234");
  Key(kKeyEnter);  // the up row
  EXPECT_EQ(GlyphOf(RowNamed(u"deleted")), u"[x}") << "read now: it holds deleted and found files";
}

TEST_F(FilePanelTest, SortCommandsOrderTheRowsAndASecondPressReverses) {
  // The folder has 100 files, which with the up row makes 101 rows. Both helpers below skip row 0,
  // as it is no file and has no place in the order.
  Open(u"many");
  const auto column = [&](int32_t c) {
    std::vector<std::u16string> values;
    for (int32_t r = 1; r < list->RowCount(); ++r) values.push_back(Cell(r, c));
    return values;
  };
  const auto numbers = [&](int32_t c) {
    std::vector<int64_t> values;
    for (const std::u16string& s : column(c)) values.push_back(std::stoll(std::string(s.begin(), s.end())));
    return values;
  };
  ASSERT_EQ(list->RowCount(), 101);
  EXPECT_EQ(Cell(1, kColumnName), u"file0.dat");
  // Plain text order would put file10.dat in row 3, right after file1.dat; number order puts
  // file2.dat there.
  EXPECT_EQ(Cell(3, kColumnName), u"file2.dat") << "numbers in names in their order";
  EXPECT_EQ(Cell(100, kColumnName), u"file99.dat");
  list->HandleCommand(kCmdPanelSortFirst + kColumnSize, 0);
  std::vector<int64_t> sizes = numbers(kColumnSize);
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_EQ(Cell(1, kColumnName), u"file0.dat");
  list->HandleCommand(kCmdPanelSortFirst + kColumnSize, 0);
  sizes = numbers(kColumnSize);
  EXPECT_TRUE(std::is_sorted(sizes.rbegin(), sizes.rend())) << "pressed again: descending";
  // The direction carries over from the descending size order, so the first press on the new
  // column sorts descending and the second ascending.
  list->HandleCommand(kCmdPanelSortFirst + kColumnModified, 0);
  std::vector<std::u16string> dates = column(kColumnModified);
  // Comparing the dates as text gives time order, because they are written year first with
  // fixed-width fields.
  EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << "another column keeps the direction";
  list->HandleCommand(kCmdPanelSortFirst + kColumnModified, 0);
  dates = column(kColumnModified);
  EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
  EXPECT_EQ(Cell(1, kColumnName), u"file0.dat");
  EXPECT_EQ(Cell(100, kColumnName), u"file99.dat");
}

TEST_F(FilePanelTest, MarksRiseUpTheTreeAsFullOrPartial) {
  IdlePass();
  EXPECT_EQ(RecoverButtons(), 0) << "nothing marked";
  OpenDeepFolder();
  const int32_t deep = RowNamed(u"deep-file.bin");
  ASSERT_GT(deep, 0);
  ListFocusItem(ListContent(), deep, true);
  Key(kKeySpace, ' ');
  EXPECT_EQ(list->PanelItemKind(deep), 1);
  EXPECT_EQ(list->PanelItemKind(0), 1) << "level5 holds nothing else";
  // The items of the nested folders are numbered in a row just before the file: deepFile - 1 is
  // level5 and deepFile - 5 is level1.
  EXPECT_EQ(TreeMarkKind(fixture.deepFile - 5), 1) << "level1: all it holds is marked";
  EXPECT_EQ(VfsNodeMarkKind(volume, kVfsRootNode), 2) << "the root is partly marked";
  EXPECT_EQ(VfsNodeMarkKind(volume, kVfsVolumeNode), 2);
  // The button row follows the marks at idle, so the count is taken only after a pass.
  IdlePass();
  EXPECT_EQ(RecoverButtons(), 1) << "Recover... while marked";

  // The row is focused again so that Ins acts on the same file, wherever the focus stood after
  // Space.
  ListFocusItem(ListContent(), deep, true);
  Key(kKeyIns);
  EXPECT_EQ(list->PanelItemKind(deep), 0) << "Ins toggles too";
  EXPECT_EQ(VfsNodeMarkKind(volume, kVfsRootNode), 0);
  IdlePass();
  EXPECT_EQ(RecoverButtons(), 0);
}

// The folder is marked before it has been opened, so its two files have to show the mark when they
// are first listed. Unmarking one of them turns the up row, which stands for the folder, from 1 to
// 2.
TEST_F(FilePanelTest, MarkingAFolderMarksWhatItHolds) {
  const int32_t row = RowNamed(u"deleted");
  ListFocusItem(ListContent(), row, true);
  Key(kKeySpace, ' ');
  EXPECT_EQ(list->PanelItemKind(row), 1);
  Open(u"deleted");
  EXPECT_EQ(list->PanelItemKind(RowNamed(u"deleted-file.txt")), 1);
  EXPECT_EQ(list->PanelItemKind(RowNamed(u"found-file.dat")), 1);
  ListFocusItem(ListContent(), RowNamed(u"found-file.dat"), true);
  Key(kKeySpace, ' ');
  EXPECT_EQ(list->PanelItemKind(0), 2) << "one of two left: partial";
}

TEST_F(FilePanelTest, AnUnreadableFolderOpensEmptyAndTheRestStaysBrowsable) {
  // Uses a disk of its own, since the folder has to be flagged unreadable before a volume is built
  // on it.
  test::SynthDisk disk;
  const int32_t bad = disk.Folder(0, u"bad");
  disk.File(bad, u"lost.txt", 1);
  const int32_t good = disk.Folder(0, u"good");
  disk.File(good, u"kept.txt", 2);
  disk.items[size_t(bad)].unreadable = true;
  SyntheticVolume other(disk);
  VolumeOpenNode(other, kVfsRootNode, 0);
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, u"OTHER", -1);
  w->volume = &other;
  FilePanelWindow* panel = VolumeCreateFilePanel(other, w, kPanelKindFileList);
  panel->PanelNavigateToItem({0, -1});
  // The new window is the last tab. It has to be selected and its panel activated, or the keys
  // below would go to the fixture's list.
  DesktopSelectTab(desktop, desktop->windowCount - 1);
  panel->Activate();
  const auto named = [&](const std::u16string& name) {
    for (int32_t r = 0; r < panel->RowCount(); ++r) {
      char16_t out[kListTextUnits] = {};
      const int32_t n = panel->PanelCellText(r, kColumnName, out, kListTextUnits);
      if (std::u16string(out, size_t(n)) == name) return r;
    }
    return -1;
  };
  auto* content = static_cast<ListView*>(panel->content);
  ListFocusItem(content, named(u"bad"), true);
  Key(kKeyEnter);
  EXPECT_EQ(panel->RowCount(), 1) << "it opens empty, only the up row";
  EXPECT_TRUE(other.Flags(other.FolderNode(bad)) & kVfsReadError) << "the error stays on the folder";
  // The up row is the only row and has the focus, so Enter leaves the unreadable folder.
  Key(kKeyEnter);
  EXPECT_GE(named(u"bad"), 0) << "back in the root";
  ListFocusItem(content, named(u"good"), true);
  Key(kKeyEnter);
  EXPECT_GE(named(u"kept.txt"), 0);
  // The window must go before the local volume does, as its panel reads that volume.
  DesktopCloseWindows(desktop, &w, 1, nullptr, nullptr, nullptr, true);
}

TEST_F(FilePanelTest, TabMovesToTheTreeWhoseFolderShowsInTheList) {
  Key(kKeyTab);
  ASSERT_EQ(DesktopActivePanel(desktop), tree);
  auto* view = static_cast<DirTreeView*>(tree->content);
  // Row 3 of the tree is $Root. Once expanded, its own files are row 4 and "deleted" is row 5, so
  // two presses of Down reach the folder.
  ListFocusItem(view, 3, true);
  Key(kKeyRight);
  EXPECT_TRUE(OnScreen("[+][>] level1")) << "the root expanded";
  Key(kKeyDown);  // the root's own files
  Key(kKeyDown);
  Key(kKeyEnter);
  EXPECT_EQ(list->rows.listedNode, volume.FolderNode(fixture.deletedFolder));
  EXPECT_TRUE(OnScreen(" x  deleted-file.txt"));
  IdlePass();
  EXPECT_TRUE(OnScreen("[+][x} deleted")) << "the tree learns what the folder holds";
  EXPECT_TRUE(OnScreen("[-][x} $Root"));
  Key(kKeyTab);
  EXPECT_EQ(DesktopActivePanel(desktop), list);
}

// "Expand the Branch" opens every folder below the row; "Expand levels..."
// asks how deep, the row itself being the first level.
TEST_F(FilePanelTest, TheTreeExpandsAWholeBranchOrTheLevelsAskedFor) {
  Key(kKeyTab);
  auto* view = static_cast<DirTreeView*>(tree->content);
  ListFocusItem(view, 3, true);  // $Root
  ASSERT_TRUE(OnScreen("$Root"));
  // The command asks for the depth and returns only when that dialog is closed, so the answer has
  // to be queued beforehand. Level 1 is $Root and level 2 is level1; level2 therefore appears as a
  // closed child and level3 stays hidden.
  EventPost(KeyEvent(0, '2'));
  EventPost(KeyEvent(kKeyEnter, 0));
  tree->HandleCommand(kCmdPanelExpandLevels, 0);
  EXPECT_TRUE(OnScreen("level2")) << "the root and level1 expanded";
  EXPECT_FALSE(OnScreen("level3"));
  EXPECT_TRUE(OnScreen("$Root"));
  ListFocusItem(view, 3, true);
  tree->HandleCommand(kCmdPanelExpandBranch, 0);
  EXPECT_TRUE(OnScreen("level5"));
  EXPECT_FALSE(OnScreen("Completing current operation")) << "the walk's progress closed";
  ListFocusItem(view, 3, true);
  tree->HandleCommand(kCmdPanelCollapseBranch, 0);
  EXPECT_FALSE(OnScreen("level2"));
  // Queued ahead for the same reason. The branch was collapsed before, so an expansion despite Esc
  // would bring level2 back.
  EventPost(KeyEvent(kKeyEsc, 0));
  tree->HandleCommand(kCmdPanelExpandLevels, 0);
  EXPECT_FALSE(OnScreen("level2")) << "cancelled: nothing expanded";
}

// Shift extends the marks over the rows the focus passes; Ctrl+click toggles
// one row and Shift+click closes a range at the row clicked.
TEST_F(FilePanelTest, ShiftAndCtrlMarkRowsWithKeysAndClicks) {
  Open(u"many");
  ListView* view = ListContent();
  ListFocusItem(view, 1, true);
  HoldShift(true);
  Key(kKeyDown);
  Key(kKeyDown);
  // The focus goes from row 1 to 3, and each step marks the row it leaves; row 3, where it stops,
  // stays unmarked.
  EXPECT_EQ(MarkedRows(), (std::vector<int32_t>{1, 2})) << "the rows left behind";
  HoldShift(false);
  IdlePass();
  // The row where a run starts decides what the run does: row 2 is marked, so moving up clears it,
  // and row 1, only reached, keeps its mark.
  ListFocusItem(view, 2, true);
  HoldShift(true);
  Key(kKeyUp);
  EXPECT_EQ(MarkedRows(), (std::vector<int32_t>{1})) << "from a marked row Shift+Up unmarks the row passed";
  HoldShift(false);
  IdlePass();

  // file0.dat is in row 1, so file5.dat is in row 6.
  ClickText("file5.dat", false, true, false);
  EXPECT_EQ(MarkedRows(), (std::vector<int32_t>{1, 6})) << "Ctrl+click toggles the row";
  ClickText("file5.dat", false, true, false);
  EXPECT_EQ(MarkedRows(), (std::vector<int32_t>{1}));
  IdlePass();
  ListFocusItem(view, 3, true);
  HoldShift(true);
  ClickText("file5.dat", false, false, true);
  HoldShift(false);
  // A click range includes both its ends, rows 3 to 6, unlike a run with the keys. Row 1 keeps its
  // earlier mark.
  EXPECT_EQ(MarkedRows(), (std::vector<int32_t>{1, 3, 4, 5, 6})) << "Shift+click marks up to the row clicked";
}

// With "maxtreechilditems=" set, a rebuilt tree counts the rows it reopens
// over the whole tree: once they come near the limit, deeper branches that
// were open stay closed.
TEST_F(FilePanelTest, ARebuiltTreeReopensBranchesOnlyUpToTheRowLimit) {
  Key(kKeyTab);
  auto* view = static_cast<DirTreeView*>(tree->content);
  ListFocusItem(view, 3, true);  // $Root
  tree->HandleCommand(kCmdPanelExpandBranch, 0);
  ASSERT_TRUE(OnScreen("level5"));
  SetMaxTreeChildItems(7);
  tree->PanelNavigateToItem({0, -1});
  // The limit is shared by all trees, so it is set back as soon as the rebuild is done.
  SetMaxTreeChildItems(2048);
  EXPECT_TRUE(OnScreen("level3"));
  EXPECT_FALSE(OnScreen("level4")) << "level3 is the seventh row counted";
  // deepFile - 3 is level3, which lost its expanded flag and so hides level4; deepFile - 4 is
  // level2, still open and showing level3.
  EXPECT_FALSE(volume.Flags(volume.FolderNode(fixture.deepFile - 3)) & kVfsExpanded) << "and closed for good";
  EXPECT_TRUE(volume.Flags(volume.FolderNode(fixture.deepFile - 4)) & kVfsExpanded);
}

// A double click in the tree opens or closes the branch while the list
// beside it shows the folders; Ctrl+double click opens the node's data.
TEST_F(FilePanelTest, ADoubleClickInTheTreeTogglesTheBranch) {
  Key(kKeyTab);
  auto* view = static_cast<DirTreeView*>(tree->content);
  ListFocusItem(view, 3, true);
  Key(kKeyRight);
  ASSERT_TRUE(OnScreen("level1"));
  // Taken before both clicks, so neither the single click nor the double one may change the list's
  // folder.
  const int32_t listed = list->rows.listedNode;
  ClickText("[+][>] level1");
  ClickText("[+][>] level1", true);
  EXPECT_TRUE(OnScreen("level2")) << "expanded";
  EXPECT_EQ(list->rows.listedNode, listed) << "the list stays where it was";
  // The text to look for differs now: the box shows an open branch, and level1 has been read, so
  // its glyph is no longer "[>]".
  ClickText("[-][ ] level1", true);
  EXPECT_FALSE(OnScreen("level2")) << "collapsed again";
}

// The search panel's title: the searched folder's name, cut when it fills
// 25 characters, and the masks.
TEST_F(FilePanelTest, TheSearchTitleNamesTheFolderAndTheMasks) {
  test::SynthDisk disk;
  const std::u16string names[] = {u"folder-of-24-characters!", u"folder-of-25-characters!!", u"f"};
  std::vector<int32_t> folders;
  for (const std::u16string& name : names) folders.push_back(disk.Folder(0, name));
  SyntheticVolume other(disk);
  VolumeOpenNode(other, kVfsRootNode, 0);
  MultiPanelWindow* w = MultiPanelWindowNew(nullptr, u"OTHER", -1);
  w->volume = &other;
  FilePanelWindow* panel = VolumeCreateFilePanel(other, w, kPanelKindFileList);
  // What follows "Search Panel" (a text of the language, empty here).
  const auto title = [&](int32_t folder) {
    panel->PanelShowSearchResults(other.FolderNode(folder), other.options);
    char16_t out[80] = {};
    panel->GetTitle(out, 80);
    // Ends the search so that the next folder's search starts with none running.
    SearchStop(other.search);
    return std::u16string(out);
  };
  ASSERT_EQ(names[0].size(), 24u);
  EXPECT_EQ(title(folders[0]), u" - folder-of-24-characters! - *.*;");
  // The 25-character name keeps its first 21 characters and gets three dots, 24 in all; a name of
  // exactly 24 is shown whole.
  EXPECT_EQ(title(folders[1]), u" - folder-of-25-characte... - *.*;");
  EXPECT_EQ(title(folders[2]), u" - f - *.*;");
  DesktopCloseWindows(desktop, &w, 1, nullptr, nullptr, nullptr, true);
}

// The shell tells a device's windows that its contents changed; each panel
// hands the notice to its volume, so the volume can list its folders anew.
TEST_F(FilePanelTest, TheDeviceChangeNoticeReachesTheVolumeFromEveryPanel) {
  DesktopBroadcastCommand(desktop, window->device, nullptr, kCmdPanelDeviceChanged, 0);
  // One notice each from the tree and the list.
  EXPECT_EQ(volume.deviceNotices, 2);
}

// A class of its own, so that only the tests that need 100000 files build such a volume.
class LargeFolderTest : public FilePanelTest {
 protected:
  LargeFolderTest() : FilePanelTest(100000) {}
};

TEST_F(LargeFolderTest, DrawingAndScrollingReadOnlyTheRowsInSight) {
  Open(u"many");
  ASSERT_EQ(list->RowCount(), 100001);
  // Reset after the folder is open, so that only reads caused by drawing, scrolling and idle work
  // count.
  volume.detailReads = 0;
  EXPECT_TRUE(OnScreen("file0.dat"));
  Key(kKeyEnd);
  EXPECT_TRUE(OnScreen("file99999.dat"));
  // Rows can also be read at idle, so a few passes run before the count is checked.
  for (int i = 0; i < 3; ++i) IdlePass();
  // A 25-line screen shows fewer than 50 rows at both ends together; the bound leaves room for
  // repeated reads but not for a walk through the folder.
  EXPECT_LT(volume.detailReads, 200) << "a screenful at each end, not the folder";
}

}  // namespace
}  // namespace zova

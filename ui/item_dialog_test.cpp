/*
 * Runs whole item dialogs and checks the result, the bound record and the items afterwards. The
 * run blocks until the dialog ends, so the tests queue their keys beforehand; those that must look
 * at live controls or click them do so from app.onIdle, since the controls are gone once the run
 * returns. The Inspect hook, put in place by Header, copies the buttons and the initial focus into
 * the fixture's seen through g_seen. Tests that loop over cases call Drain after each run, before
 * the next one queues input.
 */
#include "ui/item_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "host/test_temp_folder.h"
#include "ui/button.h"
#include "ui/cluster.h"
#include "ui/combo_box.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"
#include "ui/file_dialog.h"
#include "ui/input_line.h"

namespace zova {
namespace {

constexpr uint16_t kKeySpace = 0x3900;
constexpr uint16_t kKeyEnd = 0x4F00;

// What a hook saw of the dialog once its data was loaded.
struct Seen39 {
  std::vector<std::string> buttons;  // captions of the standard and item buttons, back to front
  std::vector<int32_t> buttonWidths;
  bool focusOnInput = false;
  bool focusOnDefault = false;
  int loads = 0;
};
// The hook is a plain function without access to the fixture, so it reaches the current test's
// record through this pointer; the fixture sets it and clears it again.
Seen39* g_seen = nullptr;

std::string Caption(const Button* b) {
  bool wide = false;
  const void* text = TextResolve(b->text, &wide);
  return text && !wide ? static_cast<const char*>(text) : std::string();
}

void Inspect(Dialog* dialog, UiEvent& event, ItemRecord*) {
  if (!g_seen || event.kind != kEventCommand || event.code() != kCmdDataLoaded) return;
  ++g_seen->loads;
  // A fixture may run several dialogs in a loop; clearing keeps the buttons of the latest load,
  // while loads goes on counting.
  g_seen->buttons.clear();
  g_seen->buttonWidths.clear();
  // Back to front gives the order the tests expect, such as OK before Cancel.
  for (int32_t i = dialog->Count() - 1; i >= 0; --i)
    if (auto* b = dynamic_cast<Button*>(dialog->Subview(i))) {
      g_seen->buttons.push_back(Caption(b));
      g_seen->buttonWidths.push_back(b->size.x);
    }
  g_seen->focusOnInput = dynamic_cast<InputLine*>(dialog->initialFocus) != nullptr;
  auto* button = dynamic_cast<Button*>(dialog->initialFocus);
  g_seen->focusOnDefault = button && button->isDefault;
}

class ItemDialogTest : public DialogRunTest {
 protected:
  ItemDialogTest() { g_seen = &seen; }
  ~ItemDialogTest() override { g_seen = nullptr; }

  // Has to be the first item for Inspect to run, because the runner takes the hook from items[0].
  static ItemRecord Header(uint32_t flags, TextArg title = TextPtr("Items")) {
    ItemRecord h;
    h.type = kItemHeader;
    h.text = title;
    h.flags = flags;
    h.hook = Inspect;
    return h;
  }
  static ItemRecord Input(const char* label, int32_t dataSize, intptr_t type = kItemNumber) {
    ItemRecord r;
    r.text = TextPtr(label);
    r.type = type;
    r.dataSize = dataSize;
    return r;
  }
  static ItemRecord Label(const char* text) {
    ItemRecord r;
    r.text = TextPtr(text);
    return r;
  }
  // multi holds entries that each end with a zero; the literal's own terminator after the last one
  // closes the list.
  static ItemRecord Choice(const char* label, intptr_t type, const char* multi, uint32_t flags = 0) {
    ItemRecord r;
    r.text = TextPtr(label);
    r.type = type;
    r.dataSize = 4;
    r.texts = TextPtr(multi);
    r.flags = flags;
    return r;
  }

  Seen39 seen;
};

// One field for each item that carries data, in item order: number, check boxes, combo box. The
// explanation label between them has no field.
struct Values {
  int32_t number;
  uint32_t boxes;
  int32_t choice;
};

TEST_F(ItemDialogTest, TypingTogglingAndChoosingLeaveExactlyTheValuesOnOkAndNothingOnCancel) {
  struct Case {
    const char* name;
    uint16_t ending;
    int32_t result;
    Values stored;
  };
  const Case cases[] = {
      {"ok", kKeyEnter, kCmdOk, {1234, 0x5, 2}},
      {"cancel", kKeyEsc, kCmdCancel, {7, 0x1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemRecord items[] = {
        Header(0),
        Input("&Number:", 4),
        Label("A line of explanation."),
        Choice("&Options:", kItemCluster, "First\0Second\0Third\0", kItemFlagCheckBoxes),
        Choice("&Kind:", kItemComboSimple, "Alpha\0Beta\0Gamma\0"),
    };
    // First is ticked from the start, so ticking Third gives 0x1 | 0x4 = 0x5, and two steps down
    // from entry 0 reach entry 2. After Esc the record must still hold these starting values.
    Values v{7, 0x1, 0};
    PostKey(kKeyEnd);
    PostKey(0x0E00);  // Backspace over the 7
    PostText("1234");
    PostKey(kKeyTab);    // to the check boxes, on First
    PostKey(kKeyDown);   // to Third through Second
    PostKey(kKeyDown);
    PostKey(kKeySpace);  // ticks Third
    PostKey(kKeyTab);    // to the combo box
    PostKey(kKeyDown);   // Beta
    PostKey(kKeyDown);   // Gamma
    PostKey(c.ending);
    EXPECT_EQ(ItemDialogRun(nullptr, items, 5, &v, sizeof v), c.result);
    EXPECT_EQ(v.number, c.stored.number);
    EXPECT_EQ(v.boxes, c.stored.boxes);
    EXPECT_EQ(v.choice, c.stored.choice);
    Drain();
  }
}

TEST_F(ItemDialogTest, TheRecordIsBoundInItemOrderAndAnItemKeepsItsDeclaredSize) {
  // A value field of 2 bytes declared as 4 takes 4; the label takes nothing.
  ItemRecord items[] = {Header(0), Input("A:", 4), Label("between"), Input("B:", 4, reinterpret_cast<intptr_t>("%h")),
                        Choice("C:", kItemCluster, "x\0y\0")};
  items[3].dataSize = 4;
  // A takes bytes 0 to 3, B 4 to 7 and C 8 to 11; if the label took any, B and C would read the
  // wrong bytes.
  uint8_t record[12];
  const int32_t a = 11, b = 22, cv = 1;
  std::memcpy(record, &a, 4);
  std::memcpy(record + 4, &b, 4);
  std::memcpy(record + 8, &cv, 4);
  int32_t shownA = 0, clusterValue = -1;
  // The values are read while the dialog is open and the ending key is posted from here, because
  // the controls no longer exist after the run.
  app.onIdle = [&](View*) {
    shownA = ViewGetValue(items[1].control);
    clusterValue = int32_t(ClusterGetValue(static_cast<Cluster*>(items[4].control)));
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items, 5, record, sizeof record), kCmdOk);
  EXPECT_EQ(shownA, 11);
  EXPECT_EQ(clusterValue, 1);
  int32_t got;
  std::memcpy(&got, record + 4, 4);
  EXPECT_EQ(got, 22);
}

TEST_F(ItemDialogTest, StandardButtonsFollowTheHeaderFlags) {
  struct Case {
    uint32_t flags;
    std::vector<std::string> buttons;
    uint16_t key;
    int32_t answer;
  };
  // Flags of 0 stand for the defaults, which show OK and Cancel, whereas kDlgNo alone stays alone:
  // OK is added where no button was asked for. The last row shows that Esc answers Cancel even
  // without a Cancel button.
  const Case cases[] = {
      {0, {"&OK", "&Cancel"}, kKeyEnter, kCmdOk},
      {kDlgNo, {"&No"}, kKeyEnter, kCmdNo},
      {kDlgYes | kDlgNo | kDlgCancel, {"&Yes", "&No", "&Cancel"}, kKeyEnter, kCmdYes},
      {kDlgYes | kDlgNo | kDlgNegativeDefault, {"&Yes", "&No"}, kKeyEnter, kCmdNo},
      {kDlgYes | kDlgNo, {"&Yes", "&No"}, kKeyEsc, kCmdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ItemRecord items[] = {Header(c.flags), Label("Question")};
    PostKey(c.key);
    EXPECT_EQ(ItemDialogRun(nullptr, items, 2, nullptr, 0), c.answer);
    EXPECT_EQ(seen.buttons, c.buttons);
    Drain();
  }
}

TEST_F(ItemDialogTest, WideCaptionsNarrowTheButtonRowToTheScreen) {
  const char* thirty = "&Thirty columns of caption tex";
  // The mark comes first and the null ends the list. The fifth caption is the one used for Cancel,
  // as No is shown as well.
  const void* list[] = {reinterpret_cast<const void*>(uintptr_t(kTextListMarkUtf8)), thirty, thirty, thirty, thirty,
                        thirty, nullptr};
  ItemRecord custom;
  custom.type = kItemCaptions;
  custom.texts = TextPtr(list);
  ItemRecord items[] = {Header(kDlgButtonMask), Label("Wide"), custom};
  PostKey(kKeyEsc);
  ItemDialogRun(nullptr, items, 3, nullptr, 0);
  // Slot 20 would make 87 columns; the step becomes 81 div 4 = 20.
  EXPECT_EQ(seen.buttonWidths, (std::vector<int32_t>{19, 19, 19, 19}));
}

TEST_F(ItemDialogTest, LongLabelsMoveAboveTheirControls) {
  // The colon brings the two labels to 44 and 45 columns, the last width that stays beside the
  // control and the first that moves above it. The strings must outlive the run, as the items hold
  // pointers into them.
  const std::string l44(43, 'a'), l45(44, 'b');
  const std::string label44 = l44 + ":", label45 = l45 + ":";
  ItemRecord items[] = {Header(0), Input(label44.c_str(), 4), Input(label45.c_str(), 4)};
  PostKey(kKeyEsc);
  ItemDialogRun(nullptr, items, 3, nullptr, 0);
  EXPECT_FALSE(items[1].labelOwnRow);
  EXPECT_TRUE(items[2].labelOwnRow);
}

TEST_F(ItemDialogTest, AnInputWithoutMaximumFollowsItsDataSize) {
  ItemRecord items[] = {Header(0), Input("Two:", 2), Input("Four:", 4), Input("Eight:", 8)};
  int32_t lengths[3] = {};
  // The lengths are taken during the run, while the input lines exist. 5, 10 and 20 are the digit
  // counts of 65535, 4294967295 and 18446744073709551615, the largest unsigned values of 2, 4 and
  // 8 bytes.
  app.onIdle = [&](View*) {
    for (int i = 0; i < 3; ++i) lengths[i] = static_cast<InputLine*>(items[i + 1].control)->maxLength;
  };
  ItemDialogRun(nullptr, items, 4, nullptr, 0);
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(lengths[1], 10);
  EXPECT_EQ(lengths[2], 20);
}

TEST_F(ItemDialogTest, AnItemButtonEndsWithItsCommandByKeyOrClickAndTheRecordIsStored) {
  for (bool click : {false, true}) {
    SCOPED_TRACE(click);
    ItemRecord button;
    button.text = kItemNoLabel;
    button.type = kItemButton;
    button.texts = TextPtr("&Details");
    button.command = kItemCommandBase + 2;
    ItemRecord items[] = {Header(0), Input("N:", 4), button};
    // Starts at 1 in each round, so a 5 afterwards proves that ending by the item's own command
    // stored the record.
    int32_t n = 1;
    PostText("5");
    if (click)
      app.onIdle = [&](View*) { PostClickOn(items[2].control); };
    else
      PostKey(0x2008, 'd');  // Alt+D
    EXPECT_EQ(ItemDialogRun(nullptr, items, 3, &n, sizeof n), kItemCommandBase + 2);
    EXPECT_EQ(n, 5);  // the focused field starts selected: typing replaces it
    Drain();
  }
}

TEST_F(ItemDialogTest, TheInitialFocusGoesToTheFirstInputOrTheDefaultButton) {
  struct Case {
    uint32_t flags;
    bool onInput;
  };
  // kDlgFocusDefault is not zero and so replaces the defaults; having no button in it, it brings
  // in OK, which then takes the focus as the default button.
  for (const Case c : {Case{0, true}, Case{kDlgFocusDefault, false}}) {
    ItemRecord items[] = {Header(c.flags), Label("Text"), Input("N:", 4)};
    PostKey(kKeyEsc);
    ItemDialogRun(nullptr, items, 3, nullptr, 0);
    EXPECT_EQ(seen.focusOnInput, c.onInput);
    EXPECT_EQ(seen.focusOnDefault, !c.onInput);
    Drain();
  }
}

TEST_F(ItemDialogTest, AClusterInTheActivationMaskEndsTheDialog) {
  ItemRecord choice = Choice("Pick:", kItemCluster, "Keep\0Go\0");
  // Bit 1 stands for the second entry, Go. One step down from Keep selects it, which ends the
  // dialog with the cluster's command 77 and stores the new value 1.
  choice.activationMask = 0x2;
  choice.command = 77;
  ItemRecord items[] = {Header(kDlgDefaultFlags | kDlgClusterEnds), choice};
  items[0].index = 1;  // the focus starts on the cluster
  int32_t value = 0;
  PostKey(kKeyDown);  // Go: in the mask
  EXPECT_EQ(ItemDialogRun(nullptr, items, 2, &value, sizeof value), 77);
  EXPECT_EQ(value, 1);
}

TEST_F(ItemDialogTest, ADisabledDefaultHandsTheFocusToTheNegativeButton) {
  ItemRecord items[] = {Header(kDlgDefaultFlags | kDlgClusterEnablesDefault),
                        Choice("Agree:", kItemCluster, "I agree\0", kItemFlagCheckBoxes)};
  uint32_t ticked = 0;
  PostKey(kKeySpace);  // presses Cancel, which has the focus, on the key's release
  EventPost(KeyEvent(kKeySpace, ' ', kEventKeyUp));
  EXPECT_EQ(ItemDialogRun(nullptr, items, 2, &ticked, sizeof ticked), kCmdCancel);
}

TEST_F(ItemDialogTest, TheFirstClusterEnablesTheDefaultButtonWhileTicked) {
  ItemRecord items[] = {Header(kDlgDefaultFlags | kDlgClusterEnablesDefault),
                        Choice("Agree:", kItemCluster, "I agree\0", kItemFlagCheckBoxes)};
  // Puts the focus on the cluster; otherwise Space would go to Cancel, as in the test before.
  items[0].index = 1;
  uint32_t ticked = 0;
  PostKey(kKeyEnter);  // OK is disabled: nothing happens
  PostKey(kKeySpace);  // tick
  PostKey(kKeyEnter);
  EXPECT_EQ(ItemDialogRun(nullptr, items, 2, &ticked, sizeof ticked), kCmdOk);
  EXPECT_EQ(ticked, 1u);
}

TEST_F(ItemDialogTest, PagesBindTheirItemsInOrderAndTheCurrentPageIsRemembered) {
  ItemRecord one;
  one.type = kItemPage;
  one.text = TextPtr("One");
  ItemRecord two = one;
  two.text = TextPtr("Two");
  ItemRecord items[] = {Header(0), one, Input("A:", 4), two, Input("B:", 4)};
  // The page items take no data, so A and B are bound to neighbouring values although a page item
  // stands between them.
  int32_t record[2] = {1, 2};
  PostText("7");    // into A, which has the focus
  PostKey(0x4000);  // F6: the second page
  PostText("8");
  PostKey(kKeyEnter);
  EXPECT_EQ(ItemDialogRun(nullptr, items, 5, record, sizeof record), kCmdOk);
  EXPECT_EQ(record[0], 7);
  EXPECT_EQ(record[1], 8);
  EXPECT_EQ(ItemsSetPage(items, 5, -1), 1);  // the next run opens on page Two
}

// A page item's control is its page, the owner of its items' controls, so
// that a hook adds what belongs on the page to the page.
TEST_F(ItemDialogTest, APageItemsControlIsItsPage) {
  ItemRecord one;
  one.type = kItemPage;
  one.text = TextPtr("One");
  ItemRecord items[] = {Header(0), one, Input("A:", 4)};
  int32_t record = 0;
  app.onIdle = [&](View*) {
    EXPECT_NE(items[1].control, nullptr);
    EXPECT_EQ(items[2].control->owner, items[1].control);
    PostKey(kKeyEnter);
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items, 3, &record, sizeof record), kCmdOk);
}

TEST_F(ItemDialogTest, TheBrowseButtonOfAFileFieldOpensTheFileDialog) {
  ItemRecord open;
  open.text = TextPtr("&Image:");
  open.type = kItemOpenFile;
  open.dataSize = sizeof(char16_t*);
  open.texts = TextPtr("*.img");
  ItemRecord items[] = {Header(0), open};
  char16_t name[64] = u"disk.img";
  char16_t* record = name;
  bool fileDialogShown = false;
  // Three stages, one after another as the dialogs go idle: click the browse button, check and
  // leave the file dialog, then press OK. The browse button is no item in the array, so it is
  // looked for by its command. Each stage sets the next as its last act, since that replaces the
  // function being run.
  app.onIdle = [&](View* caller) {
    for (int32_t i = 0; i < caller->Count(); ++i)
      if (auto* b = dynamic_cast<Button*>(caller->Subview(i)); b && b->command == kItemCommandBase + 1) PostClickOn(b);
    app.onIdle = [&](View* inner) {
      fileDialogShown = dynamic_cast<FileDialogWindow*>(inner) != nullptr;
      PostKey(kKeyEsc);  // leaves the file dialog
      app.onIdle = [](View*) { PostKey(0x1808, 'o'); };  // Alt+O: the focus is on the browse button
    };
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items, 2, &record, sizeof record), kCmdOk);
  EXPECT_TRUE(fileDialogShown);
  EXPECT_EQ(std::u16string(name), u"disk.img");  // cancelled: the name stays
}

TEST_F(ItemDialogTest, AFileToCreateThatExistsIsOverwrittenOnlyAfterYes) {
  // In the working folder: only there may DOS change files of the default C:.
  const std::filesystem::path folder = std::filesystem::current_path() / ("zova-item-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "report.txt";
  // The host's drive C: is its root folder.
  std::u16string dosName = u"C:";
  for (char ch : file.string()) dosName += ch == '/' ? u'\\' : char16_t(ch);
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    // Written anew in each round to 7 bytes, so a size of 0 afterwards means overwritten and 7
    // means untouched.
    std::ofstream(file) << "keep me";
    ItemRecord create;
    create.text = TextPtr("&Report:");
    create.type = kItemCreateFile;
    create.dataSize = sizeof(char16_t*);
    create.maxLength = 200;
    ItemRecord items[] = {Header(0), create};
    std::u16string buffer = dosName;
    // Gives the field room for its 200 characters; the added units are zero and end the name.
    buffer.resize(256);
    char16_t* record = buffer.data();
    PostKey(kKeyEnter);
    app.onIdle = [yes](View*) { PostKey(yes ? 0x1500 : 0x3100, yes ? 'y' : 'n'); };  // the overwrite question
    const int32_t result = ItemDialogRun(nullptr, items, 2, &record, sizeof record);
    if (yes) {
      EXPECT_EQ(result, kCmdOk);
      // The file comes back open in fileHandle and is the caller's to close; the assertion keeps a
      // negative handle from reaching the close.
      ASSERT_GE(items[1].fileHandle, 0);
      DosCloseHandle(uint16_t(items[1].fileHandle));
      EXPECT_EQ(std::filesystem::file_size(file), 0u);
    } else {
      EXPECT_EQ(result, kDialogCutShort);  // still open when the input ran out
      EXPECT_EQ(items[1].fileHandle, -1);
      EXPECT_EQ(std::filesystem::file_size(file), 7u);
    }
    Drain();
  }
  std::filesystem::remove_all(folder);
}

// The second file cannot be created: the dialog stays open, and the first
// file, created in the same pass, is gone again when the dialog is
// cancelled, its handle closed.
TEST_F(ItemDialogTest, ACancelAfterAFailedCreateLeavesNoFileBehind) {
  test::TempFolder folder("zova-item");
  const std::filesystem::path made = folder / "made.txt";
  const auto dosName = [](const std::filesystem::path& p) {
    std::u16string name = u"C:";  // the host's drive C: is its root folder
    for (char ch : p.string()) name += ch == '/' ? u'\\' : char16_t(ch);
    name.resize(256);
    return name;
  };
  // The folder named missing is not created, so the second create has to fail after the first has
  // succeeded.
  std::u16string first = dosName(made), second = dosName(folder / "missing" / "never.txt");
  ItemRecord create;
  create.text = TextPtr("&File:");
  create.type = kItemCreateFile;
  create.dataSize = sizeof(char16_t*);
  create.maxLength = 200;
  ItemRecord items[] = {Header(0), create, create};
  struct {
    char16_t* first;
    char16_t* second;
  } record{first.data(), second.data()};
  bool couldNotCreate = false;
  PostKey(kKeyEnter);
  // The first idle call finds the error message on the screen; the second finds the item dialog
  // still open and cancels it.
  app.onIdle = [&](View*) {
    couldNotCreate = FindRow(Screen(), "Could not create") >= 0;
    PostKey(kKeyEnter);  // closes the message
    app.onIdle = [](View*) { PostKey(kKeyEsc); };
  };
  EXPECT_EQ(ItemDialogRun(nullptr, items, 3, &record, sizeof record), kCmdCancel);
  EXPECT_TRUE(couldNotCreate);
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(items[1].fileHandle, -1);
  EXPECT_EQ(items[2].fileHandle, -1);
}

}  // namespace
}  // namespace zova

// The File Types & Signatures dialog over a state's types: what it changes
// reaches the list only on OK; Delete moves a type under "Removed"; Save
// and Load carry a choice through a signature file; the selection a scan
// request keeps.
#include "scan/raw/ui/file_types_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "base/message_ids.h"
#include "base/msgtext.h"
#include "host/test_temp_folder.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/raw/raw_sig_file.h"
#include "scan/raw/raw_sig_store.h"
#include "scan/raw/ui/signature_detect_ui.h"
#include "scan/scan_hooks.h"
#include "ui/combo_box.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/input_line.h"
#include "ui/item_dialog.h"

namespace zova {
namespace {

// The folder exists before the machine maps it as drive T:.
struct FolderHolder {
  // Held in a base class of its own so that it can be constructed before the dialog test base,
  // which reads its path.
  test::TempFolder folder{"zova-rawsign"};
};

// The texts of the editor's row combos (the program's language table is
// not linked here).
const void* RowTexts(uint32_t id, uint16_t* flags) {
  // The three condition texts have consecutive ids, so one range test covers [OR], [AND] and [AND
  // NOT]. An id outside this table gives null.
  const char* text = id == kMsgSignature           ? "Signature"
                     : id == kMsgEofSignature      ? "EOF Signature"
                     : id == kMsgRemoveRow         ? "[REMOVE]"
                     : id == kMsgInsertRow         ? "[INSERT]"
                     : id >= kMsgConditionOr && id < kMsgConditionOr + 3 ? "condition"
                                                   : nullptr;
  // The flag is added to the caller's word rather than assigned, and only when a text was found,
  // so an unknown id leaves the word as it was.
  if (text && flags) *flags |= kMessageFlagUtf8;
  return text;
}

// The order of the bases matters: bases are constructed from left to right, and the constructor
// argument of DialogRunTest reads folder.path(). Swapped, it would use a folder that does not
// exist yet.
class FileTypesDialogTest : public FolderHolder, public DialogRunTest {
 protected:
  FileTypesDialogTest() : DialogRunTest({"--drive", "T=" + folder.path().string()}) {
    SetMessageTextCallback(RowTexts);
  }
  // The callback is set from outside the fixture's own members, so it is taken back here and does
  // not stay on for tests that run afterwards.
  ~FileTypesDialogTest() override { SetMessageTextCallback(nullptr); }
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  // Set up from *state, so it has to be declared after state; members are initialised in the order
  // of their declaration.
  RawScanModule* module = RawScanSetup(*state);
  RawTypeList& list() { return RawSearchOf(*state).list; }
  RawFileType& type(int32_t n) { return state->rawTypes.types[size_t(n)]; }
  // Each time a dialog waits, the next step.
  void Script(std::deque<std::function<void(View*)>> steps) {
    // The callback owns its copy of the remaining steps and uses one per wait, then installs a
    // successor with the rest. With no steps left it posts nothing, so the steps themselves must
    // end each dialog they open.
    app.onIdle = [this, steps](View* waiting) mutable {
      if (steps.empty()) return;
      // Copied before the pop, which destroys the element at the front.
      const auto step = steps.front();
      steps.pop_front();
      step(waiting);
      Script(steps);
    };
  }
  // The n-th text field of a waiting item dialog takes the text.
  static void Type(View* waiting, int n, const char* text) {
    auto* d = dynamic_cast<ItemDialog*>(waiting);
    // A failed ASSERT leaves just this helper, not the calling test, and it needs a function that
    // returns void.
    ASSERT_NE(d, nullptr);
    // The count goes down on narrow text items alone, because the type is tested first. Type(w, 2,
    // ...) in the editor passes the title (2 to 1) and the extensions (1 to 0) and fills the first
    // signature. After the hit n is negative, so no later field matches.
    for (int32_t i = 0; i < d->itemCount; ++i)
      if (d->items[i].type == kItemTextNarrow && n-- == 0)
        static_cast<InputLine*>(d->items[i].control)->SetText(TextPtr(text), false);
  }
  // The row combo n (file-signature rows first) of a waiting editor picks
  // the entry.
  static void Pick(View* waiting, int n, int32_t entry) {
    auto* d = dynamic_cast<ItemDialog*>(waiting);
    ASSERT_NE(d, nullptr);
    // Counts like Type. The editor's category field is a kItemComboText and is therefore not
    // counted.
    for (int32_t i = 0; i < d->itemCount; ++i)
      if (d->items[i].type == kItemComboSimple && n-- == 0) ComboSetIndex(static_cast<ComboBox*>(d->items[i].control), entry);
  }
  // Presses the waiting dialog's button with the text; false without one.
  static bool Press(View* waiting, TextArg text) {
    auto* d = dynamic_cast<ItemDialog*>(waiting);
    if (!d) return false;
    for (int32_t i = 0; i < d->itemCount; ++i)
      if (d->items[i].type == kItemButton && d->items[i].texts == text) {
        // Posts the command stored in the item. The editor derives its button commands from item
        // positions, so looking the command up keeps the tests independent of the form's layout.
        ViewPostCommand(waiting, d->items[i].command, 0);
        return true;
      }
    return false;
  }
  static int32_t RowOf(const FileTypesDialog& d, int32_t t) {
    // Rows follow the display order while types are numbered by their place in the table, so a
    // type's row is looked up when needed instead of being kept. The result is -1 when no row
    // shows the type.
    for (int32_t r = 0; r < d.rows.Count(); ++r)
      if (d.rows.TypeAt(r) == t) return r;
    return -1;
  }
};

TEST_F(FileTypesDialogTest, ChangesReachTheListOnlyOnOk) {
  const int32_t png = RawTypeFind(list(), "png");
  const int32_t jpeg = RawTypeFind(list(), "jpeg");
  ASSERT_FALSE(type(png).disabled);
  // The same two edits run twice, ended once by Cancel and once by OK, so the difference in the
  // list can come from the ending command alone.
  const auto work = [png, jpeg](View* waiting, uint16_t end) {
    auto* d = static_cast<FileTypesDialog*>(waiting);
    d->list->SetItemMark(RowOf(*d, png), 2);
    // Delete works on the focused row, so jpeg gets the focus first.
    ListSetFocused(d->list, RowOf(*d, jpeg), false);
    ViewSendCommand(d, kCmdRawTypeDelete, 0);
    ViewPostCommand(d, end, 0);
  };
  app.onIdle = [&](View* waiting) { work(waiting, kCmdCancel); };
  EXPECT_FALSE(FileTypesDialogRun(nullptr, list(), nullptr));
  EXPECT_FALSE(type(png).disabled) << "Cancel leaves the list as it was";
  EXPECT_FALSE(type(jpeg).disabled);
  Drain();

  app.onIdle = [&](View* waiting) { work(waiting, kCmdOk); };
  uint32_t flags = kNewScanStart;  // answered before: no question
  EXPECT_TRUE(FileTypesDialogRun(nullptr, list(), &flags));
  EXPECT_TRUE(type(png).disabled);
  EXPECT_TRUE(type(jpeg).disabled) << "deleted: under \"Removed\", disabled";
  bool underRemoved = false;
  // The order keeps the main part in front and the rest from mainCount on. Finding jpeg there
  // shows that a deleted type is moved and not dropped from the list.
  for (size_t r = size_t(list().mainCount); r < list().order.size(); ++r) underRemoved |= list().order[r] == jpeg;
  EXPECT_TRUE(underRemoved);
}

TEST_F(FileTypesDialogTest, ASavedChoiceLoadsBack) {
  const std::u16string path = u"T:\\rawsign.ini";
  const int32_t png = RawTypeFind(list(), "png");
  type(png).disabled = true;
  ASSERT_EQ(RawSignaturesSave(list(), path.c_str()), RawSigSaveResult::kSaved);
  // Reset after saving, so that the disabled mark checked below can come only from the file and
  // not from the list passed along as the second argument.
  type(png).disabled = false;
  RawTypeSet loaded;
  // The set starts with its count at the first ordinary type, so png's entry has to be put there
  // by the load.
  loaded.table.typeCount = kRawFirstType;
  ASSERT_TRUE(RawSignaturesLoad(loaded.list, list(), path.c_str()));

  // The number found in the state's list is used on the loaded table, so this also checks that
  // loading keeps the type's number.
  EXPECT_TRUE(loaded.table.types[size_t(png)].disabled);
  EXPECT_FALSE(RawSignaturesLoad(loaded.list, list(), u"T:\\none.ini")) << "no file";
}

TEST_F(FileTypesDialogTest, TheRequestKeepsTheChosenSet) {
  std::unique_ptr<RawTypeSet> set;
  // First round: the dialog is cancelled while the caller holds no set, and the pointer has to
  // stay null.
  app.onIdle = [](View* waiting) { ViewPostCommand(waiting, kCmdCancel, 0); };
  EXPECT_FALSE(SelectRawSignatureSet(nullptr, *state, set, nullptr));
  EXPECT_EQ(set, nullptr) << "a set made for a cancelled dialog goes";
  Drain();
  const int32_t png = RawTypeFind(list(), "png");
  app.onIdle = [png](View* waiting) {
    auto* d = static_cast<FileTypesDialog*>(waiting);
    d->list->SetItemMark(RowOf(*d, png), 2);
    ViewPostCommand(d, kCmdOk, 0);
  };
  uint32_t flags = kNewScanStart;
  ASSERT_TRUE(SelectRawSignatureSet(nullptr, *state, set, &flags));
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->table.types[size_t(png)].disabled);
  EXPECT_FALSE(type(png).disabled) << "the state's own types wait for the scan";
  // The block of the request gives the set to the raw module.
  std::unique_ptr<ScanParamBlock> block = std::make_unique<RawTypesBlock>();
  // TakeParams works on a pointer to the base block, so the block is made as one and the cast
  // reaches the set. The set is moved, which leaves the local pointer null.
  static_cast<RawTypesBlock&>(*block).set = std::move(set);
  EXPECT_TRUE(module->TakeParams(true, block));
  // A null pointer shows that the module took ownership of the block.
  EXPECT_EQ(block, nullptr);
  EXPECT_TRUE(type(png).disabled);
}

TEST_F(FileTypesDialogTest, TheEditorAddsATypeAndKeepsABuiltInOne) {
  const int32_t png = RawTypeFind(list(), "png");
  // Taken before the dialog runs. Types are numbered from 0, so this is also the number the next
  // new type gets.
  const int32_t count = state->rawTypes.typeCount;
  FileTypesDialog* types = nullptr;
  // One step per wait, in the order the dialogs come up: the type list and the editor take turns.
  // The first Add is given up, since an untitled type is refused and the same values refused again
  // end the editor; the second Add stores a type.
  Script({
      [&](View* w) {
        types = static_cast<FileTypesDialog*>(w);
        ListSetFocused(types->list, RowOf(*types, png), false);
        ViewPostCommand(w, kCmdRawTypeEdit, 0);
      },
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },  // png as it was
      [](View* w) { ViewPostCommand(w, kCmdRawTypeAdd, 0); },
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },  // no title: shown again
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },  // the same: the editor ends
      [](View* w) { ViewPostCommand(w, kCmdRawTypeAdd, 0); },
      [](View* w) {
        Type(w, 0, "mydb");
        // With the doubled backslash the field receives the characters of the escape as a user
        // would type them, not a byte of value 1.
        Type(w, 2, "MYDB\\x01");  // title, extensions, the signature
        ViewPostCommand(w, kCmdOk, 0);
      },
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },
  });
  uint32_t flags = kNewScanStart;
  EXPECT_TRUE(FileTypesDialogRun(nullptr, list(), &flags));
  EXPECT_EQ(type(png).name, "png");
  const int32_t mydb = RawTypeFind(list(), "mydb");
  ASSERT_GE(mydb, count) << "the type given up on left no entry behind";
  // Had the abandoned editor kept its entry, the new type would have the number count + 1.
  EXPECT_EQ(mydb, count);
  size_t signatures = 0;
  // The comparison adds 1 for a signature of the new type and 0 for others.
  for (const RawSignature& sig : list().signatures) signatures += sig.type == mydb;
  EXPECT_EQ(signatures, 1u);
}

// "More conditions..." adds a row through its own dialog; [INSERT] puts an
// empty row before its row, [REMOVE] empties one, and empty rows go.
TEST_F(FileTypesDialogTest, TheEditorsRowsGrowAndShrinkByTheirCommands) {
  std::vector<int32_t> rowsShown;
  // The number of simple combos equals the number of signature rows here, because a new type has a
  // combo on its first row too and shows no end-of-file rows. A dialog of another kind records 0.
  const auto rowCount = [&rowsShown](View* w) {
    auto* d = dynamic_cast<ItemDialog*>(w);
    int32_t n = 0;
    for (int32_t i = 0; d && i < d->itemCount; ++i) n += d->items[i].type == kItemComboSimple;
    rowsShown.push_back(n);
  };
  // Traced through the steps: the extra condition makes 2 rows, [INSERT] makes 3, and filling the
  // empty row while removing the last gives 2 again. After each row command the editor is shown
  // once more before it stores.
  Script({
      [](View* w) { ViewPostCommand(w, kCmdRawTypeAdd, 0); },
      [&](View* w) {
        Type(w, 0, "mydb");
        Type(w, 2, "MYDB");
        EXPECT_TRUE(Press(w, kMsgMoreConditions));
      },
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },  // no signature: shown again
      [](View* w) {
        auto* d = dynamic_cast<ItemDialog*>(w);
        ASSERT_NE(d, nullptr);
        for (int32_t i = 0; i < d->itemCount; ++i)
          if (d->items[i].type == kItemCluster) {
            // Entry 2 of the conditions, counted from 0 as [OR], [AND], [AND NOT].
            const uint32_t andNot = 2;
            d->items[i].control->SetData(&andNot);
          }
        Type(w, 0, "\\x00\\x01");
        ViewPostCommand(w, kCmdOk, 0);
      },
      [&](View* w) {
        rowCount(w);
        // Entries 0 to 2 of a later row's combo are the conditions, 3 is [REMOVE] and 4 is
        // [INSERT]. Combo 1 belongs to the second row.
        Pick(w, 1, 4);  // [INSERT] before the second row
        ViewPostCommand(w, kCmdOk, 0);
      },
      [&](View* w) {
        rowCount(w);
        // Text fields 0 and 1 are the title and the extensions, 2 is the first signature, so 3 is
        // the row just inserted.
        Type(w, 3, "TAIL");  // the inserted row
        Pick(w, 2, 3);       // [REMOVE] the second signature
        ViewPostCommand(w, kCmdOk, 0);
      },
      [&](View* w) {
        rowCount(w);
        ViewPostCommand(w, kCmdOk, 0);
      },
      [](View* w) { ViewPostCommand(w, kCmdOk, 0); },
  });
  uint32_t flags = kNewScanStart;
  EXPECT_TRUE(FileTypesDialogRun(nullptr, list(), &flags));
  EXPECT_EQ(rowsShown, (std::vector<int32_t>{2, 3, 2}));
  const int32_t mydb = RawTypeFind(list(), "mydb");
  ASSERT_GT(mydb, 0);
  std::vector<std::string> texts;
  for (const RawSignature& sig : list().signatures)
    if (sig.type == mydb) texts.push_back(SigToText(sig));
  // The order counts as well: the inserted row took the second place, and the removed AND NOT
  // signature left nothing behind.
  EXPECT_EQ(texts, (std::vector<std::string>{"MYDB", "TAIL"}));
}

TEST(SampleMasks, EntriesBecomeMasks) {
  // The dot before png follows a separator and parts entries, while the one in tar.gz has text on
  // both sides and makes that entry a mask of its own, of which the normalised text keeps gz.
  std::string text = " jpg, .png;tar.gz";
  EXPECT_EQ(SampleMasks(text), u"*.jpg;*.png;tar.gz");
  EXPECT_EQ(text, "jpg,png,gz");
  // Separators alone give no entry and so no mask, which makes the sample dialog ask again.
  std::string none = " ,;";
  EXPECT_TRUE(SampleMasks(none).empty());
}

TEST_F(FileTypesDialogTest, SamplesOfAFolderGiveTheirSharedHeader) {
  // The fixed seed gives the same sample bytes in every run.
  std::mt19937 random(3);
  const auto write = [&](const std::filesystem::path& path, size_t length) {
    std::vector<char> bytes(length);
    for (char& c : bytes) c = char(random());
    // Everything after the three common bytes is random, so the samples are expected to share that
    // header and little else.
    bytes[0] = 'Z';
    bytes[1] = 'V';
    bytes[2] = 'X';
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  };
  std::filesystem::create_directories(folder.path() / "samples" / "more");
  for (int i = 0; i < 3; ++i) write(folder.path() / "samples" / ("s" + std::to_string(i) + ".zvx"), 700);
  // Reached only through the subfolder option, which is on by default.
  write(folder.path() / "samples" / "more" / "deep.zvx", 900);
  write(folder.path() / "samples" / "tiny.zvx", 40);    // too short
  write(folder.path() / "samples" / "other.bin", 700);  // another extension
  int confirmed = 0;
  Script({
      [](View* w) {
        auto* d = dynamic_cast<ItemDialog*>(w);
        ASSERT_NE(d, nullptr);
        for (int32_t i = 0; i < d->itemCount; ++i)
          if (d->items[i].type == kItemFolder)
            static_cast<InputLine*>(d->items[i].control)->SetText(TextPtr(u"T:\\samples"), true);
        ViewPostCommand(w, kCmdOk, 0);
      },
      [&](View* w) {
        // The question is put only while the sample set is not full; the count checked below shows
        // it came up once.
        ++confirmed;
        ViewPostCommand(w, kCmdYes, 0);  // "Detect"
      },
  });
  // The dialog starts with this text in its extension field, so the script has to fill in just the
  // folder.
  std::string extensions = "zvx";
  std::vector<RawEditRow> rows;
  ASSERT_TRUE(AutoDetectSignature(nullptr, extensions, rows));
  EXPECT_EQ(confirmed, 1);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].text, "ZVX");
  EXPECT_EQ(rows[0].offMin, 0);
}

}  // namespace
}  // namespace zova

/*
 * Drives the fragments window over five hand-made fragments without running it modally. The
 * fixture supplies the message texts, the table and a candidate; Open binds a window and puts it
 * on the screen root. The tests then send commands and value changes and read back the row order,
 * the marks and the status text. Rows are compared as indexes into the table, so a changed order
 * shows without any cell text.
 */
#include "fs/ntfs/scan/ui/mft_fragments_window.h"

#include <gtest/gtest.h>

#include <string>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "ui/cluster.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/screen_view.h"
#include "ui/view.h"

namespace zova {
namespace {

constexpr int64_t kStart = 0x100000;

// Gives only the texts whose result the tests compare; other ids get a null pointer.
const void* Texts(uint32_t id, uint16_t* flags) {
  *flags = kMessageFlagUtf8;
  switch (id) {
    case 1934: return "Vol. files: %l (%l) of %l, MFT fragments: %l (%l)";
    case 2447: return "Volume:~";
    case 2448: return "CLUS:%l FILE:%l INDX:%l Mod:%l Start: %~I";
    default: return nullptr;
  }
}

// With no votes the fragment gets no start table at all, which is how the Unknown one is made. The
// summary call follows because the row is written directly.
MftFragment Frag(int64_t position, int32_t first, int32_t count, int64_t start, int32_t votes) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = 1024;
  if (votes) {
    f.starts = StartVoteTableCreate(8);
    f.starts->rows[0] = StartVote{start, 0, 5, votes, 0, 0};
    f.starts->count = 1;
    MftFragStartsChanged(f);
  }
  return f;
}

class MftFragmentsWindowTest : public DialogRunTest {
 protected:
  MftFragmentsWindowTest() {
    SetMessageTextCallback(Texts);
    FragTableInit(table);
    table.frags.push_back(Frag(kStart + 0x4000, 0, 16, kStart, 3));       // Correct
    table.frags.push_back(Frag(kStart + 0x10000, 16, 16, kStart, 4));     // Correct
    table.frags.push_back(Frag(kStart + 0x20000, 8, 16, kStart, 3));      // Correct, overlaps both
    // Its votes go to a start other than the candidate's.
    table.frags.push_back(Frag(kStart + 0x30000, 300, 4, 0x900000, 5));   // Extraneous
    table.frags.push_back(Frag(kStart + 0x40000, 400, 4, 0, 0));          // Unknown
    MftFragRebuildPosIndex(table);
    candidate.fileSize = 1024;
    candidate.clusterSize = 4096;
    candidate.start = kStart;
    candidate.coffs = 0;
    data.candidate = &candidate;
    data.table = &table;
    data.reclassify = true;
  }
  // The window is taken out of its owner before it is deleted, so the screen root keeps no
  // dangling child. The table and candidate are members and outlive it.
  ~MftFragmentsWindowTest() override {
    if (window && window->owner) GroupRemove(window->owner, window);
    delete window;
    SetMessageTextCallback(nullptr);
  }
  MftFragmentsWindow* Open() {
    window = new MftFragmentsWindow();
    window->Bind(data);
    GroupAdd(ScreenRoot(), window);
    return window;
  }
  std::u16string Status() const { return window->statusText; }
  std::vector<int32_t> Listed() const {
    std::vector<int32_t> v;
    for (int32_t r = 0; r < window->list->list.Count(); ++r) v.push_back(window->list->RefAt(r));
    return v;
  }
  std::vector<bool> Checked() const {
    std::vector<bool> v;
    for (const MftFragment& f : table.frags) v.push_back(f.checked);
    return v;
  }

  MftFragTable table;
  NtfsVolCandidate candidate;
  MftFragmentsWindowData data;
  MftFragmentsWindow* window = nullptr;
};

TEST_F(MftFragmentsWindowTest, BindingClassifiesAndTheStatusLineCounts) {
  Open();
  // The first record numbers are 0, 8, 16 and 400, which puts fragment 2 before fragment 1.
  EXPECT_EQ(Listed(), (std::vector<int32_t>{0, 2, 1, 4}));  // by file number, Extraneous not shown
  EXPECT_EQ(Checked(), (std::vector<bool>{true, true, true, false, true}));
  // The four checked fragments hold 16 + 16 + 16 + 4 = 52 records. The three Correct ones cover
  // numbers 0 to 31, which is 32 with the overlap counted once.
  EXPECT_EQ(Status(), u"Vol. files: 32 (52) of 32, MFT fragments: 3 (4)");
  EXPECT_EQ(std::u16string(window->volumeText), u"Volume:\u00A0CLUS:4096 FILE:1024 INDX:0 Mod:0 Start: 2\u00A0048");
  EXPECT_EQ(ClusterGetValue(window->boxes[0]), 1u);  // Correct
  EXPECT_EQ(ClusterGetValue(window->boxes[3]), 0u);  // Extraneous
}

TEST_F(MftFragmentsWindowTest, BoxesSortingAndUnmarking) {
  Open();
  // Extraneous shown: its fragment is listed, the marks stay.
  ClusterSetValue(window->boxes[3], 1);
  ViewNotifyOwner(window->boxes[3], kCmdValueChanged);
  EXPECT_EQ(Listed(), (std::vector<int32_t>{0, 2, 1, 3, 4}));
  EXPECT_FALSE(table.frags[3].checked);
  // By disk position, then the intersections unmarked in that order.
  ViewSendCommand(window, kCmdMftSortFirst + kFragSortPosition, 0);
  EXPECT_EQ(Listed(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  ViewSendCommand(window, kCmdMftUnmarkIntersections, 0);
  // Fragments 0 and 1 hold records 0 to 15 and 16 to 31; fragment 2 comes after them with 8 to 23,
  // overlaps both and loses its mark.
  EXPECT_EQ(Checked(), (std::vector<bool>{true, true, false, false, true}));
  // The header of the length column sorts by length, largest first.
  window->list->HeaderClicked(MftFragColumnFromSort(kFragSortLength, window->list->expert));
  EXPECT_EQ(table.filter.sortType, kFragSortLength);
  // Fragments 0, 1 and 2 are all 16 long, so this also expects the tie to leave 0 in front.
  EXPECT_EQ(Listed().front(), 0);
  // A sort type no column has is not taken.
  ViewSendCommand(window, kCmdMftSortFirst + 5, 0);
  EXPECT_EQ(table.filter.sortType, kFragSortLength);
  // Hand marks; Mark all leaves out nothing that is not Disabled.
  window->list->SetItemMark(0, 2);
  EXPECT_FALSE(table.frags[size_t(window->list->RefAt(0))].checked);
  ViewSendCommand(window, kCmdMftMarkAll, 0);
  // Fragment 3 is marked too, because its class is still switched on and it is in the list.
  EXPECT_EQ(Checked(), (std::vector<bool>{true, true, true, true, true}));
  // Hide unmarked after Unmark all lists nothing; the default choice is back.
  ViewSendCommand(window, kCmdMftUnmarkAll, 0);
  ViewSendCommand(window, kCmdMftHideUnmarked, 0);
  EXPECT_TRUE(Listed().empty());
  ViewSendCommand(window, kCmdMftDefault, 0);
  EXPECT_EQ(table.filter.statusMask, kFragDefaultMask);
  // The default choice undoes both the hiding and the Extraneous box, and fragment 3 loses its
  // mark again.
  EXPECT_EQ(Checked(), (std::vector<bool>{true, true, true, false, true}));
}

}  // namespace
}  // namespace zova

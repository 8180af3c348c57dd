// The found fragments a volume of known start asks the scan for: those of
// the classes asked that lie inside it, the records of no known number
// beside them, and the base records their extension records name; the
// fragments window's marks and disabled flags stay as they were.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ntfs_scan_classify.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr uint32_t kFile = 1024;
constexpr uint32_t kClus = 4096;
constexpr int64_t kStart = 0x100000;
constexpr int64_t kSize = 0x1000000;

// The volume's default classes are the scanner's default filter.
static_assert(kNtfsFragDefaultClasses == kFragDefaultMask);

MftFragment Frag(int64_t position, int32_t first, int32_t count, int64_t voteFor = -1) {
  MftFragment f;
  f.position = position;
  f.first = first;
  f.count = count;
  f.fileSize = kFile;
  f.clusterSize = kClus;
  if (voteFor >= 0) {
    f.starts = StartVoteTableCreate(8);
    f.starts->rows[size_t(f.starts->count++)] = StartVote{voteFor, 0, 100, 3, 0, 0};
    MftFragStartsChanged(f);
  }
  return f;
}

NtfsFoundQuery Query(uint32_t classes) {
  NtfsFoundQuery q;
  q.start = kStart;
  q.size = kSize;
  q.clusterSize = kClus;
  q.recordSize = kFile;
  q.indexSize = kClus;
  q.classes = classes;
  return q;
}

TEST(NtfsScanFoundTest, TheVolumeGetsItsOwnFragmentsOfTheClassesAsked) {
  DeviceScanState scan;
  NtfsScanModule m(scan);
  m.ntfsState = std::make_unique<NtfsScanState>();
  MftFragTable& t = m.ntfsState->table;
  FragTableInit(t);
  t.frags.push_back(Frag(kStart + 0x4000, 0, 64, kStart));        // Correct
  t.frags.push_back(Frag(kStart + 0x80000, 200, 30));             // Unknown
  t.frags.push_back(Frag(kStart + 0x90000, 300, 10, 0x5000000));  // Extraneous
  t.frags.push_back(Frag(kStart + kSize + 0x1000, 400, 10));      // past the volume
  t.frags.push_back(Frag(kStart - 0x8000, 500, 4));               // before it
  t.frags.push_back(Frag(kStart + 0xA0000, 600, 4));
  t.frags.back().fileSize = 4096;  // another record size
  t.frags[1].extBases = {{70, 3}, {71, 1}};
  t.frags[0].extBases = {{70, 3}};
  t.frags[1].checked = true;
  t.frags[2].disabled = true;
  MftFragRebuildPosIndex(t);
  t.pseudo = {{kStart + 0xB0000, 3, kFile}, {kStart + kSize + 0x4000, 2, kFile}, {kStart + 0xC0000, 2, 4096}};

  NtfsFoundFragments out;
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragDefaultClasses), out));
  ASSERT_EQ(out.found.size(), 2u);
  EXPECT_EQ(out.found[0].first, 0);
  EXPECT_EQ(out.found[1].first, 200);
  EXPECT_EQ(out.found[1].position, kStart + 0x80000);
  ASSERT_EQ(out.rest.size(), 1u) << "only the rest inside the volume, of its record size";
  EXPECT_EQ(out.rest[0].first, -1);
  EXPECT_EQ(out.rest[0].count, 3);
  EXPECT_EQ(out.referenced, (std::vector<NtfsRecordPair>{{70, 3}, {71, 1}})) << "sorted, each once";
  EXPECT_EQ(out.available, kNtfsFragCorrect | kNtfsFragUnknown | kNtfsFragExtraneous | kNtfsFragSmall);
  EXPECT_TRUE(t.frags[1].checked);
  EXPECT_TRUE(t.frags[2].disabled) << "the window's flags are kept";
  EXPECT_FALSE(t.frags[0].disabled);

  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragCorrect), out));
  ASSERT_EQ(out.found.size(), 1u);
  EXPECT_EQ(out.found[0].first, 0);
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragAllClasses), out));
  EXPECT_EQ(out.found.size(), 3u) << "with Extraneous";

  // A volume no fragment of its record size belongs to gets nothing.
  NtfsFoundQuery other = Query(kNtfsFragAllClasses);
  other.recordSize = 2048;
  EXPECT_FALSE(m.FoundFragments(other, out));
  EXPECT_TRUE(out.found.empty());
  NtfsFoundQuery unknown = Query(kNtfsFragAllClasses);
  unknown.start = -1;
  EXPECT_FALSE(m.FoundFragments(unknown, out)) << "a volume of unknown start walks its runs itself";

  // A table loaded for the volume is its own: its checked fragments, by
  // position, whatever their class.
  NtfsScanModule::OwnFragments own;
  own.volume.start = kStart;
  own.volume.clusterSize = kClus;
  own.volume.fileSize = kFile;
  FragTableInit(own.table);
  own.table.frags.push_back(Frag(kStart + 0x70000, 900, 5, 0x5000000));
  own.table.frags.push_back(Frag(kStart + 0x60000, 800, 5));
  own.table.frags.push_back(Frag(kStart + 0x50000, 700, 5));
  own.table.frags[0].checked = own.table.frags[2].checked = true;
  m.ownFragments.push_back(std::move(own));
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragCorrect), out));
  ASSERT_EQ(out.found.size(), 2u);
  EXPECT_EQ(out.found[0].first, 700);
  EXPECT_EQ(out.found[1].first, 900);
  EXPECT_TRUE(out.rest.empty()) << "the scan's rest fragments are not the loaded table's";
}

// What the MFT Fragments window saw, and what the user does there.
struct WindowVisit {
  bool shown = false;
  bool answer = false;
  const MftFragTable* table = nullptr;
  int64_t candidateStart = -1;
  bool reclassify = false;
};
WindowVisit g_visit;

bool UserChecksTheThird(View*, MftFragmentsWindowData& d) {
  g_visit.shown = true;
  g_visit.table = d.table;
  g_visit.candidateStart = d.candidate ? d.candidate->start : -1;
  g_visit.reclassify = d.reclassify;
  for (MftFragment& f : d.table->frags) f.checked = false;
  d.table->frags[2].checked = true;
  d.table->frags[1].disabled = true;
  d.table->filter.statusMask = kNtfsFragExtraneous;
  return g_visit.answer;
}

// A volume the scan's results do not hold has its fragments checked in the
// MFT Fragments window: OK takes those checked there, whatever their class;
// Cancel leaves every mark, flag and the filter as they were.
TEST(NtfsScanFoundTest, TheFragmentsWindowChoosesForAVolumeOfNoResult) {
  DeviceScanState scan;
  NtfsScanModule m(scan);
  m.ntfsState = std::make_unique<NtfsScanState>();
  MftFragTable& t = m.ntfsState->table;
  FragTableInit(t);
  t.frags.push_back(Frag(kStart + 0x4000, 0, 64, kStart));        // Correct
  t.frags.push_back(Frag(kStart + 0x80000, 200, 30));             // Unknown
  t.frags.push_back(Frag(kStart + 0x90000, 300, 10, 0x5000000));  // Extraneous
  t.frags[0].checked = t.frags[1].checked = true;
  MftFragRebuildPosIndex(t);
  t.filter.statusMask = kNtfsFragDefaultClasses;
  SetMftFragmentsWindowHook(UserChecksTheThird);

  g_visit = WindowVisit{};
  EXPECT_FALSE(m.CheckInFragmentsWindow(nullptr, Query(kNtfsFragDefaultClasses)));
  EXPECT_TRUE(g_visit.shown);
  EXPECT_EQ(g_visit.table, &t) << "the scan's table";
  EXPECT_EQ(g_visit.candidateStart, kStart);
  EXPECT_TRUE(g_visit.reclassify);
  EXPECT_TRUE(t.frags[0].checked && t.frags[1].checked && !t.frags[2].checked) << "cancelled: the marks as before";
  EXPECT_FALSE(t.frags[1].disabled);
  EXPECT_EQ(t.filter.statusMask, kNtfsFragDefaultClasses);

  g_visit = WindowVisit{};
  g_visit.answer = true;
  ASSERT_TRUE(m.CheckInFragmentsWindow(nullptr, Query(kNtfsFragDefaultClasses)));
  NtfsFoundQuery checked = Query(kNtfsFragDefaultClasses);
  checked.pick = NtfsFoundPick::kChecked;
  NtfsFoundFragments out;
  ASSERT_TRUE(m.FoundFragments(checked, out));
  ASSERT_EQ(out.found.size(), 1u);
  EXPECT_EQ(out.found[0].first, 300) << "the one checked, though Extraneous";
  ASSERT_TRUE(m.FoundFragments(Query(kNtfsFragDefaultClasses), out));
  EXPECT_EQ(out.found.size(), 2u) << "a choice by class is not bound by the window";

  // A table loaded for the volume is the one the window shows.
  NtfsScanModule::OwnFragments own;
  own.volume.start = kStart;
  own.volume.clusterSize = kClus;
  own.volume.fileSize = kFile;
  FragTableInit(own.table);
  for (const int32_t first : {700, 800, 900}) own.table.frags.push_back(Frag(kStart + first * 0x1000, first, 5));
  m.ownFragments.push_back(std::move(own));
  ASSERT_TRUE(m.CheckInFragmentsWindow(nullptr, Query(kNtfsFragDefaultClasses)));
  EXPECT_EQ(g_visit.table, &m.ownFragments.back().table);
  ASSERT_TRUE(m.FoundFragments(checked, out));
  ASSERT_EQ(out.found.size(), 1u);
  EXPECT_EQ(out.found[0].first, 900);
  SetMftFragmentsWindowHook(nullptr);
}

bool Holds(const NtfsFoundFragments& f, int64_t position) {
  for (const NtfsFoundRun& r : f.found)
    if (r.position == position) return true;
  return false;
}

// The runs the user leaves checked in the MFT Fragments window.
std::vector<NtfsFoundRun> g_kept;
bool CheckTheKept(View*, MftFragmentsWindowData& d) {
  for (MftFragment& f : d.table->frags) {
    f.checked = false;
    for (const NtfsFoundRun& r : g_kept) f.checked = f.checked || r.position == f.position;
  }
  return true;
}

// A custom choice takes the fragments left marked in the FS Fragments
// dialog, or checked in the MFT Fragments window: one the user unmarked
// stays out, the others are merged, and a choice by class afterwards is not
// bound by those marks.
TEST(NtfsScanFoundTest, ACustomChoiceTakesTheFragmentsLeftMarked) {
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  test::TempFolder folder{"ntfsfound"};
  test::MadeNtfs made;
  ASSERT_TRUE(test::MakeNtfsDisk(folder, made));
  test::ScanDisk disk(folder / "disk.img", folder);
  ASSERT_NE(disk.device(), nullptr);
  NtfsScanModule* m = test::ScanWithNtfs(disk.device());
  ASSERT_NE(m, nullptr);
  const int64_t start = made.offsetSectors * 512;
  int32_t volume = -1;
  const auto& vols = m->State()->volumes.vols;
  for (size_t i = 0; i < vols.size(); ++i)
    if (vols[i].start == start) volume = int32_t(i);
  ASSERT_GE(volume, 0);

  NtfsFoundQuery q;
  q.start = start;
  q.size = made.volumeMiB << 20;
  q.clusterSize = vols[size_t(volume)].clusterSize;
  q.recordSize = vols[size_t(volume)].fileSize;
  q.indexSize = vols[size_t(volume)].indexSize;
  q.classes = kNtfsFragAllClasses & ~kNtfsFragSmall;
  NtfsFoundFragments byClass;
  ASSERT_TRUE(m->FoundFragments(q, byClass));
  ASSERT_GE(byClass.found.size(), 2u) << "$MFT and $MFTMirr";

  // The dialog on the volume's result, marked by its classes.
  ScanResultLink link;
  ASSERT_TRUE(m->ResultLink(volume, link));
  link.enable = 1;
  link.mask = q.classes;
  const std::unique_ptr<FsFragmentSelection> selection = m->BuildSelection(link, m->TakesUnmarked());
  ASSERT_NE(selection, nullptr);
  ScanTable& items = *m->State()->structures;
  const MftFragTable& t = m->State()->table;
  int32_t dropped = -1;
  for (int32_t i = 0; i < t.Count() && i < items.itemCount; ++i)
    if (t.frags[size_t(i)].position == byClass.found[0].position) dropped = i;
  ASSERT_GE(dropped, 0);

  NtfsFoundQuery custom = q;
  custom.pick = NtfsFoundPick::kMarked;
  NtfsFoundFragments marked;
  ASSERT_TRUE(m->FoundFragments(custom, marked));
  for (const NtfsFoundRun& r : byClass.found) EXPECT_TRUE(Holds(marked, r.position)) << r.position;

  items.itemWords[dropped] &= ~kScanItemMarked;
  selection->SaveMarks();
  ASSERT_TRUE(m->FoundFragments(custom, marked));
  EXPECT_FALSE(Holds(marked, byClass.found[0].position)) << "unmarked in the dialog";
  EXPECT_EQ(marked.found.size(), byClass.found.size() - 1);
  for (size_t k = 1; k < byClass.found.size(); ++k)
    EXPECT_TRUE(Holds(marked, byClass.found[k].position)) << byClass.found[k].position;
  EXPECT_FALSE(t.frags[size_t(dropped)].checked) << "the dialog's marks are taken back";

  // Nothing left marked: nothing found is merged.
  for (int32_t i = 0; i < items.itemCount; ++i) items.itemWords[i] &= ~kScanItemMarked;
  m->FoundFragments(custom, marked);
  EXPECT_TRUE(marked.found.empty());

  NtfsFoundFragments again;
  ASSERT_TRUE(m->FoundFragments(q, again));
  EXPECT_EQ(again.found.size(), byClass.found.size()) << "a choice by class ignores the marks";

  // The MFT Fragments window on the same scan: the user leaves every
  // fragment of the class choice checked but the first; the dialog's
  // marks follow the window's.
  g_kept = byClass.found;
  g_kept.erase(g_kept.begin());
  SetMftFragmentsWindowHook(CheckTheKept);
  ASSERT_TRUE(m->CheckInFragmentsWindow(nullptr, q));
  SetMftFragmentsWindowHook(nullptr);
  NtfsFoundQuery inWindow = q;
  inWindow.pick = NtfsFoundPick::kChecked;
  NtfsFoundFragments checked;
  ASSERT_TRUE(m->FoundFragments(inWindow, checked));
  EXPECT_EQ(checked.found.size(), g_kept.size());
  EXPECT_FALSE(Holds(checked, byClass.found[0].position));
  for (const NtfsFoundRun& r : g_kept) EXPECT_TRUE(Holds(checked, r.position)) << r.position;
  EXPECT_FALSE(items.itemWords[dropped] & kScanItemMarked);
  for (int32_t i = 0; i < t.Count() && i < items.itemCount; ++i)
    EXPECT_EQ(bool(items.itemWords[i] & kScanItemMarked), t.frags[size_t(i)].checked) << i;
}

}  // namespace
}  // namespace zova

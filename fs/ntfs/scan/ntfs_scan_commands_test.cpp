#include "fs/ntfs/scan/ntfs_scan_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <vector>

#include "base/command_ids.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_mft_dump.h"
#include "fs/ntfs/scan/ntfs_mft_runs_file.h"
#include "fs/ntfs/scan/ntfs_mft_window.h"
#include "fs/ntfs/scan/ntfs_scan_calc.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "scan/scan_settings.h"

namespace zova {
namespace {

#define REQUIRE_NTFS_TOOLS() \
  if (!test::HasNtfsTools()) GTEST_SKIP() << "mkntfs and ntfscp are needed"

// What the user interface was asked to show or run.
struct Seen {
  int32_t windows = 0;
  MftFragmentsWindowData window;
  std::vector<MftToolRequest> tools;
  std::vector<std::vector<int32_t>> lists;  // of each tool request
  std::vector<NtfsVolCandidate> candidates;
};
Seen g_seen;

bool SeeWindow(View*, MftFragmentsWindowData& data) {
  ++g_seen.windows;
  g_seen.window = data;
  return true;
}

void SeeTool(View*, const MftToolRequest& request) {
  g_seen.tools.push_back(request);
  g_seen.lists.push_back(request.list ? request.list->refs : std::vector<int32_t>{});
  g_seen.candidates.push_back(request.candidate ? *request.candidate : NtfsVolCandidate{});
}

// The hooks of the user interface replaced for a test; master= set.
class Hooks {
 public:
  explicit Hooks(bool expert) : expert_(ScanSettingsInForce().expertMode) {
    g_seen = Seen{};
    SetMftFragmentsWindowHook(SeeWindow);
    SetMftToolHook(SeeTool);
    ScanSettingsInForce().expertMode = expert;
  }
  ~Hooks() {
    SetMftFragmentsWindowHook(nullptr);
    SetMftToolHook(nullptr);
    ScanSettingsInForce().expertMode = expert_;
  }

 private:
  bool expert_;
};

// A scanned mkntfs disk: the module, the volume at the made start and its
// row number.
struct Scanned {
  test::TempFolder folder{"ntfscmds"};
  test::MadeNtfs made;
  std::unique_ptr<test::ScanDisk> disk;
  NtfsScanModule* module = nullptr;
  int32_t volume = -1;

  bool Make() {
    if (!test::MakeNtfsDisk(folder, made)) return false;
    disk = std::make_unique<test::ScanDisk>(folder / "disk.img", folder);
    if (!disk->device()) return false;
    module = test::ScanWithNtfs(disk->device());
    if (!module) return false;
    const auto& vols = module->State()->volumes.vols;
    for (size_t i = 0; i < vols.size(); ++i)
      if (vols[i].start == made.offsetSectors * 512) volume = int32_t(i);
    return volume >= 0;
  }
  NtfsScanState& State() { return *module->State(); }
  ScanTable& Structures() { return *State().structures; }
  void Focus(int32_t item) {
    DeviceScanState& s = *module->ownerState;
    for (int32_t i = 0; i < kScanModuleSlots; ++i)
      if (s.modules.moduleSlots[size_t(i)] == module) s.results.focusSlot = int16_t(i);
    s.results.focusItem = item;
  }
};

// The fragment of record 0 that $MFT's runs point at, and the mirror's.
int32_t FragmentOf(const NtfsScanState& s, int32_t first, int32_t minCount) {
  for (int32_t i = 0; i < s.table.Count(); ++i)
    if (s.table.frags[size_t(i)].first == first && s.table.frags[size_t(i)].count >= minCount) return i;
  return -1;
}

ScanFragmentSelection SelectionOf(NtfsScanModule& m, const ScanLinkRecord& link) {
  FsFragmentLink l;
  l.scanner = link.module;
  l.table = link.table;
  l.item = link.item;
  l.candidate = link.subIndex >= 0 ? link.subIndex : -1;
  ScanFragmentSelection selection;
  FsFragmentSelectionBuild(selection, l, 0, 0, true, nullptr);
  (void)m;
  return selection;
}

void MarkAll(ScanTable& t) {
  for (int32_t i = 0; i < t.itemCount; ++i) t.itemWords[i] |= kScanItemMarked;
  t.markedCount = t.itemCount;
  t.marksInitialised = true;
}

TEST(NtfsScanCommandsTest, TheSortCodesAndClassBitsOfTheFragmentList) {
  const int32_t codes[] = {20, -1, 2, 21, 22, 0, 1, 23, 24, 25, 7, 8};
  for (int32_t column = -1; column <= 10; ++column)
    EXPECT_EQ(NtfsSortCodeOfColumn(column), codes[column + 1]) << column;
  EXPECT_EQ(NtfsSortCodeOfColumn(-2), -1);
  EXPECT_EQ(NtfsSortCodeOfColumn(11), -1);
  EXPECT_EQ(FragSelFlagsMask(0xFFFFFFFFu), 0x23Fu);
  EXPECT_EQ(FragSelFlagsMask(0x40u), 0u);
}

// The link carries the structure table with one item per fragment (and the
// pseudo fragments when asked); the marks go both ways, bounded by the rows
// the table has.
TEST(NtfsScanCommandsTest, TheLinkTableAndItsMarksFollowTheFragments) {
  REQUIRE_NTFS_TOOLS();
  Scanned s;
  ASSERT_TRUE(s.Make());
  NtfsScanState& n = s.State();
  n.table.pseudo.push_back({int64_t(1) << 20, 3, 1024});
  ScanLinkRecord link;
  ASSERT_TRUE(s.module->GetResultLink(s.volume, kScanNoKey, 0, false, link));
  ASSERT_EQ(link.table, &s.Structures());
  EXPECT_EQ(link.item, s.volume);
  const int32_t fragments = n.table.Count();
  ASSERT_GE(fragments, 2);  // $MFT and $MFTMirr at least
  EXPECT_EQ(link.table->itemCount, fragments);
  const int32_t analysis = n.volumes.vols[size_t(s.volume)].analysisIndex;
  EXPECT_EQ(link.subIndex, analysis > 0 ? analysis - 1 : kScanLinkSubNone);
  for (int32_t i = 0; i < fragments; ++i) {
    const MftFragment& f = n.table.frags[size_t(i)];
    const ScanRecord& r = link.table->records[i];
    EXPECT_EQ(r.position, f.position);
    EXPECT_EQ(r.parameterValue, f.fileSize);
    EXPECT_EQ(r.length, f.count);
    EXPECT_EQ(s.module->ItemField(*link.table, i, kItemFieldNumber), f.first);
  }
  ASSERT_TRUE(s.module->GetResultLink(-1, kScanNoKey, 0, true, link));
  ASSERT_EQ(link.table->itemCount, fragments + 1);
  EXPECT_EQ(link.table->records[fragments].position, int64_t(1) << 20);
  EXPECT_EQ(link.table->records[fragments].clusterValue, 0u);
  n.table.pseudo.clear();

  // Marks: every other item marked; the fragments take them and give them back.
  ScanTable& t = s.Structures();
  for (int32_t i = 0; i < t.itemCount; ++i)
    t.itemWords[i] = (i % 2) ? t.itemWords[i] | kScanItemMarked : t.itemWords[i] & ~kScanItemMarked;
  const int32_t rows = s.module->structureRows;
  EXPECT_EQ(rows, fragments);
  EXPECT_TRUE(NtfsScanSyncMarks(n.table, t, rows, nullptr));
  EXPECT_FALSE(NtfsScanSyncMarks(n.table, t, rows, nullptr));
  for (int32_t i = 0; i < fragments; ++i) EXPECT_EQ(n.table.frags[size_t(i)].checked, i % 2 == 1) << i;
  for (MftFragment& f : n.table.frags) f.checked = !f.checked;
  NtfsScanStoreMarks(n.table, t, rows);
  for (int32_t i = 0; i < fragments; ++i) EXPECT_EQ((t.itemWords[i] & kScanItemMarked) != 0, i % 2 == 0) << i;
  // The pseudo fragment's item (odd when the fragments are) keeps its mark.
  EXPECT_EQ(t.markedCount, (fragments + 1) / 2 + fragments % 2);

  // A fragment found after the table was filled has no row, though the
  // pseudo fragment's item stands at its number: neither takes the other's
  // mark.
  MftFragment extra;
  extra.position = n.table.frags.back().End() + (1 << 20);
  extra.checked = true;
  extra.fileSize = 1024;
  n.table.frags.push_back(std::move(extra));
  MarkAll(t);
  t.itemWords[0] &= ~kScanItemMarked;
  t.itemWords[fragments] &= ~kScanItemMarked;
  EXPECT_TRUE(NtfsScanSyncMarks(n.table, t, rows, nullptr));
  EXPECT_TRUE(n.table.frags.back().checked);
  t.itemWords[fragments] |= kScanItemMarked;
  n.table.frags.back().checked = false;
  NtfsScanStoreMarks(n.table, t, rows);
  EXPECT_NE(t.itemWords[fragments] & kScanItemMarked, 0u);
  EXPECT_EQ(t.markedCount, t.itemCount - 1);
  n.table.frags.pop_back();

  // The list settings go into the fragment table's view.
  FsFragmentCriteria c;
  c.sortColumn = kFsColumnPosition;
  c.descending = true;
  c.shownClasses = 0xFFFF;
  c.filterOn = true;
  c.minLength = 3;
  c.maxPosition = 12345;
  NtfsScanSyncMarks(n.table, t, rows, &c);
  EXPECT_EQ(n.table.filter.sortType, 2);
  EXPECT_TRUE(n.table.filter.reverse);
  EXPECT_EQ(n.table.filter.statusMask, 0x23Fu);
  EXPECT_TRUE(n.table.filter.enabled);
  EXPECT_EQ(n.table.filter.minLength, 3);
  EXPECT_EQ(n.table.filter.maxPosition, 12345);
}

// The Full Scan window's commands: the MFT fragments window over the whole
// state or the focused volume, shown through the hook with its filter
// reset; the result menu offers them only with master=.
TEST(NtfsScanCommandsTest, TheMftFragmentsWindowFromTheFullScan) {
  REQUIRE_NTFS_TOOLS();
  Scanned s;
  ASSERT_TRUE(s.Make());
  NtfsScanState& n = s.State();
  {
    Hooks hooks(false);
    std::vector<ScanMenuItem> items;
    s.module->AddResultMenuItems(items, true);
    EXPECT_TRUE(items.empty());
  }
  Hooks hooks(true);
  s.Focus(s.volume);
  std::vector<ScanMenuItem> items;
  s.module->AddResultMenuItems(items, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].command, kCmdNtfsVolumeMftFragments);
  EXPECT_TRUE(items[0].enabled);
  EXPECT_EQ(items[1].command, kCmdNtfsAllMftFragments);
  s.Focus(-1);
  items.clear();
  s.module->AddResultMenuItems(items, true);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].enabled);
  items.clear();
  s.module->AddResultMenuItems(items, false);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command, kCmdNtfsAllMftFragments);

  n.table.filter.sortType = kFragSortQuality;
  EXPECT_FALSE(s.module->HandleCommand(0, kCmdNtfsAllMftFragments, false));
  ASSERT_EQ(g_seen.windows, 1);
  EXPECT_EQ(g_seen.window.candidate, nullptr);
  EXPECT_EQ(g_seen.window.table, &n.table);
  EXPECT_EQ(g_seen.window.state, &n);
  EXPECT_EQ(g_seen.window.device, s.disk->device());
  EXPECT_EQ(n.table.filter.sortType, kFragSortNumber);  // reset

  s.Focus(s.volume);
  EXPECT_FALSE(s.module->HandleCommand(0, kCmdNtfsVolumeMftFragments, false));
  ASSERT_EQ(g_seen.windows, 2);
  EXPECT_EQ(g_seen.window.candidate, &n.volumes.vols[size_t(s.volume)]);
  // A row of another module, or none, gives the window without volume.
  s.module->ownerState->results.focusSlot = -1;
  EXPECT_FALSE(s.module->HandleCommand(0, kCmdNtfsVolumeMftFragments, false));
  EXPECT_EQ(g_seen.window.candidate, nullptr);
  s.Focus(n.volumes.Count() + 5);
  EXPECT_FALSE(s.module->HandleCommand(0, kCmdNtfsVolumeMftFragments, false));
  EXPECT_EQ(g_seen.window.candidate, nullptr);

  // The calculation commands start a pass (or say one runs) and are taken.
  EXPECT_TRUE(s.module->HandleCommand(0, kCmdScanRecalcRequest, true));
  while (s.module->calcJob.running) NtfsCalcStep(*s.module);
  EXPECT_FALSE(s.module->HandleCommand(0, kCmdFragSave, false));
}

// The FS Fragments dialog's tools work on its marks: unmarking duplicates
// takes out the $MFTMirr copy of records 0-3, the dumps and the rebuilt
// $DATA get the marked fragments in their order, and the candidate's
// geometry is the analysis candidate's.
TEST(NtfsScanCommandsTest, TheFragmentListToolsWorkOnTheDialogsMarks) {
  REQUIRE_NTFS_TOOLS();
  Scanned s;
  ASSERT_TRUE(s.Make());
  NtfsScanState& n = s.State();
  if (n.volumes.vols[size_t(s.volume)].analysisIndex == 0) {
    ASSERT_TRUE(s.module->HandleCommand(0, kCmdScanRecalcRequest, true));
    while (s.module->calcJob.running) NtfsCalcStep(*s.module);
  }
  const int32_t mft = FragmentOf(n, 0, 16);
  const int32_t mirror = FragmentOf(n, 0, 1);
  ASSERT_GE(mft, 0);
  int32_t mirr = -1;
  for (int32_t i = 0; i < n.table.Count(); ++i)
    if (i != mft && n.table.frags[size_t(i)].first == 0 && n.table.frags[size_t(i)].count <= 4) mirr = i;
  ASSERT_GE(mirr, 0) << mirror;

  Hooks hooks(true);
  ScanLinkRecord link;
  ASSERT_TRUE(s.module->GetResultLink(s.volume, kScanNoKey, 0, false, link));
  ScanFragmentSelection selection = SelectionOf(*s.module, link);
  ASSERT_EQ(selection.table, &s.Structures());
  ScanTable& t = s.Structures();
  MarkAll(t);

  // A selection over another table is not this module's.
  ScanTable other;
  ScanFragmentSelection foreign = selection;
  foreign.table = &other;
  FragmentListContext context;
  context.selection = &foreign;
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkDuplicates, context), 0);
  context = FragmentListContext{};
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkDuplicates, context), 0);

  // The menu: Save enabled with a candidate, the expert tools added.
  context.selection = &selection;
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragScannerItems, context), 0);
  std::vector<uint16_t> commands;
  for (const ScanMenuItem& i : context.items) commands.push_back(i.command);
  const std::vector<uint16_t> dumps = {kCmdFragDumpByPosition, kCmdFragDumpByNumbers, kCmdFragDumpPseudo};
  if (selection.candidate) {
    EXPECT_EQ(context.enable, std::vector<uint16_t>{kCmdFragSave});
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], kCmdFragDataAttr);
    commands.erase(commands.begin());
  }
  EXPECT_EQ(commands, dumps);

  // Unmark full duplicates: the mirror's records are all in $MFT's.
  context = FragmentListContext{};
  context.selection = &selection;
  ASSERT_LT(std::max(mft, mirr), t.itemCount);
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkDuplicates, context), 1);
  EXPECT_NE(t.itemWords[mft] & kScanItemMarked, 0u);
  EXPECT_EQ(t.itemWords[mirr] & kScanItemMarked, 0u);
  EXPECT_EQ(t.markedCount, t.itemCount - 1);

  // Dumps by position get every marked fragment in position order.
  MarkAll(t);
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragDumpByPosition, context), 0);
  ASSERT_EQ(g_seen.tools.size(), 1u);
  EXPECT_EQ(g_seen.tools[0].tool, MftTool::kDump);
  EXPECT_EQ(g_seen.tools[0].device, s.disk->device());
  EXPECT_FALSE(g_seen.tools[0].byNumbers);
  EXPECT_FALSE(g_seen.tools[0].pseudo);
  const std::vector<int32_t> byPosition = g_seen.lists[0];
  EXPECT_EQ(int32_t(byPosition.size()), n.table.Count());
  for (size_t i = 1; i < byPosition.size(); ++i)
    EXPECT_LE(n.table.frags[size_t(byPosition[i - 1])].position, n.table.frags[size_t(byPosition[i])].position);
  // By numbers the overlapping mirror is unmarked first, so no record is
  // dumped twice.
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragDumpByNumbers, context), 1);
  ASSERT_EQ(g_seen.tools.size(), 2u);
  EXPECT_TRUE(g_seen.tools[1].byNumbers);
  EXPECT_EQ(std::count(g_seen.lists[1].begin(), g_seen.lists[1].end(), mirr), 0);
  EXPECT_EQ(std::count(g_seen.lists[1].begin(), g_seen.lists[1].end(), mft), 1);
  EXPECT_EQ(t.itemWords[mirr] & kScanItemMarked, 0u);
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragDumpPseudo, context), 0);
  ASSERT_EQ(g_seen.tools.size(), 3u);
  EXPECT_TRUE(g_seen.tools[2].pseudo);

  // Save and the rebuilt $DATA need the candidate volume.
  if (!selection.candidate) GTEST_SKIP() << "the calculation gave the volume no candidate";
  const int64_t start = s.made.offsetSectors * 512;
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragSave, context), 0);
  ASSERT_EQ(g_seen.tools.size(), 4u);
  EXPECT_EQ(g_seen.tools[3].tool, MftTool::kSaveRuns);
  const NtfsVolCandidate c = g_seen.candidates[3];
  EXPECT_EQ(c.start, start);
  EXPECT_EQ(c.clusterSize, s.made.cluster);
  EXPECT_EQ(c.fileSize, 1024u);
  EXPECT_EQ(c.indexSize, 4096u);
  EXPECT_EQ(c.coffs, int32_t(start % s.made.cluster));
  EXPECT_GT(c.size, 0);
  EXPECT_LE(c.size, s.made.volumeMiB << 20);
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragDataAttr, context), 0);
  ASSERT_EQ(g_seen.tools.size(), 5u);
  EXPECT_EQ(g_seen.tools[4].tool, MftTool::kDataAttr);
  EXPECT_EQ(std::count(g_seen.lists[4].begin(), g_seen.lists[4].end(), mft), 1);
  for (size_t i = 1; i < g_seen.lists[4].size(); ++i)
    EXPECT_LE(n.table.frags[size_t(g_seen.lists[4][i - 1])].first, n.table.frags[size_t(g_seen.lists[4][i])].first);
  // What the dialog hands the rebuild gives $MFT's $DATA at the cluster
  // that The Sleuth Kit reads in the boot sector.
  FragIndexList list;
  list.refs = g_seen.lists[4];
  const MftRebuildOutcome o = MftRebuildDataRuns(c, n.table, list, c.start, [](MftRebuildQuestion, int64_t, int64_t) {
    return MftRebuildAnswer::kOkAlways;
  });
  ASSERT_FALSE(o.cancelled);
  ASSERT_FALSE(o.attr.empty());
  const NtfsRunList runs = NtfsDecodeRunList(NtfsAttrRuns(o.attr), 0, -1 + (int64_t(1) << 40));
  ASSERT_FALSE(runs.runs.empty());
  const std::string fsstat = test::RunIn(s.folder, "fsstat -o " + std::to_string(s.made.offsetSectors) + " disk.img");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(fsstat, m, std::regex("First Cluster of MFT:\\s*([0-9]+)"))) << fsstat;
  EXPECT_EQ(runs.runs[0].lcn, std::stoll(m[1]));
  EXPECT_EQ(runs.runs[0].lcn, n.table.frags[size_t(mft)].mftCluster);

  // A candidate whose sizes no volume has is refused before any buffer is
  // made of them.
  ScanCandidateKey& key = t.keys.keys[selection.candidateIndex];
  const uint32_t recordSize = key.parameterValue;
  for (const uint32_t bad : {0u, 1000u, 1u << 20}) {
    key.parameterValue = bad;
    EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragSave, context), 0);
    EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkBaseMft, context), 0);
  }
  EXPECT_EQ(g_seen.tools.size(), 5u);
  key.parameterValue = recordSize;

  // Unmark base MFT: what $MFT's own runs cover loses its mark, the mirror
  // (outside them) keeps it.
  MarkAll(t);
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkBaseMft, context), 1);
  EXPECT_EQ(t.itemWords[mft] & kScanItemMarked, 0u);
  EXPECT_NE(t.itemWords[mirr] & kScanItemMarked, 0u);

  // Record 0 comes from the marked fragments alone: with only the mirror
  // marked no marked fragment confirms its runs, and nothing changes.
  for (int32_t i = 0; i < t.itemCount; ++i) t.itemWords[i] &= ~kScanItemMarked;
  t.itemWords[mirr] |= kScanItemMarked;
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragUnmarkBaseMft, context), 0);
  EXPECT_NE(t.itemWords[mirr] & kScanItemMarked, 0u);
  FsFragmentSelectionFree(selection);
}

// Without a device the dumps do nothing.
TEST(NtfsScanCommandsTest, DumpsNeedADevice) {
  REQUIRE_NTFS_TOOLS();
  Scanned s;
  ASSERT_TRUE(s.Make());
  Hooks hooks(true);
  ScanLinkRecord link;
  ASSERT_TRUE(s.module->GetResultLink(-1, kScanNoKey, 0, false, link));
  ScanFragmentSelection selection = SelectionOf(*s.module, link);
  MarkAll(s.Structures());
  s.module->ownerState->scanDevice = nullptr;
  FragmentListContext context;
  context.selection = &selection;
  for (const uint16_t command : {kCmdFragDumpPseudo, kCmdFragDumpByPosition, kCmdFragDumpByNumbers})
    EXPECT_EQ(s.module->FragmentListCommand(nullptr, command, context), 0);
  EXPECT_TRUE(g_seen.tools.empty());
  EXPECT_EQ(s.module->FragmentListCommand(nullptr, kCmdFragScannerItems, context), 0);
  for (const ScanMenuItem& i : context.items) {
    EXPECT_EQ(i.enabled, i.command == kCmdFragDataAttr) << i.command;
  }
  s.module->ownerState->scanDevice = s.disk->device();
  FsFragmentSelectionFree(selection);
}

// The MFT Fragments window as the user loads a file on opening it: the
// file named here goes into the table the window was given.
const char16_t* g_loadPath = nullptr;
const MftFragTable* g_loadedInto = nullptr;
bool LoadOnOpen(View*, MftFragmentsWindowData& data) {
  ++g_seen.windows;
  g_seen.window = data;
  g_loadedInto = data.table;
  if (!data.loadOnOpen || !data.table || !g_loadPath) return false;
  MftRunsFileResult result = MftRunsFileResult::kDone;
  MftRunsLoad load = MftRunsLoadFile(g_loadPath, data.bytesPerSector, data.device, result);
  if (!load.section.state) return false;
  *data.table = std::move(load.section.state->table);
  return true;
}

// "Load..." of the FS Fragments dialog: an mftruns.ini saved from the scan
// becomes the volume's own fragments; the scan's table keeps its own.
TEST(NtfsScanCommandsTest, LoadedRunsBecomeTheVolumesOwnFragments) {
  REQUIRE_NTFS_TOOLS();
  Scanned s;
  ASSERT_TRUE(s.Make());
  NtfsScanState& n = s.State();
  // The tracing and the votes after it kept each copy of row 0 in step.
  for (const MftFragment& f : n.table.frags) EXPECT_TRUE(MftFragStartsInStep(f)) << f.position;
  const NtfsVolCandidate volume = n.volumes.vols[size_t(s.volume)];
  std::vector<NtfsFoundRun> scanned;
  ASSERT_TRUE(s.module->FoundRuns(volume.start, volume.clusterSize, volume.fileSize, scanned));
  ASSERT_GE(scanned.size(), 2u);

  // Saved with one fragment unchecked: the file's choice is not the scan's.
  for (MftFragment& f : n.table.frags) f.checked = true;
  int32_t left = -1;
  for (int32_t i = 0; i < n.table.Count(); ++i)
    if (n.table.frags[size_t(i)].position == scanned.back().position) left = i;
  ASSERT_GE(left, 0);
  n.table.frags[size_t(left)].checked = false;
  ASSERT_EQ(MftRunsSaveFile(u"T:\\mftruns.ini", s.disk->device(), n.table, volume, NtfsVolSize(volume), volume.start),
            MftRunsFileResult::kDone);
  n.table.frags[size_t(left)].checked = true;
  const int32_t fragments = n.table.Count();

  Hooks hooks(false);
  ScanLinkRecord link;
  ASSERT_TRUE(s.module->GetResultLink(s.volume, kScanNoKey, 0, false, link));
  ScanFragmentSelection selection = SelectionOf(*s.module, link);
  // The menu offers Load with a volume's title.
  selection.hasTitle = true;
  FragmentListContext context;
  context.selection = &selection;
  s.module->FragmentListCommand(nullptr, kCmdFragScannerItems, context);
  EXPECT_EQ(std::count(context.enable.begin(), context.enable.end(), kCmdFragLoad), 1);

  // Nothing loaded (the file dialog cancelled): no table, no choice.
  SetMftFragmentsWindowHook(LoadOnOpen);
  g_loadPath = nullptr;
  EXPECT_FALSE(s.module->LoadVolumeFragments(nullptr, selection));
  EXPECT_EQ(s.module->OwnFragmentsFor(volume.start, volume.clusterSize, volume.fileSize), nullptr);

  g_loadPath = u"T:\\mftruns.ini";
  ASSERT_TRUE(s.module->LoadVolumeFragments(nullptr, selection));
  EXPECT_TRUE(g_seen.window.loadOnOpen);
  EXPECT_NE(g_loadedInto, &n.table);
  ASSERT_NE(g_seen.window.candidate, nullptr);
  const MftFragTable* own = s.module->OwnFragmentsFor(volume.start, volume.clusterSize, volume.fileSize);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Count(), fragments);
  EXPECT_EQ(n.table.Count(), fragments);
  EXPECT_TRUE(n.table.frags[size_t(left)].checked);

  // The volume's found runs are the file's checked fragments now.
  std::vector<NtfsFoundRun> runs;
  ASSERT_TRUE(s.module->FoundRuns(volume.start, volume.clusterSize, volume.fileSize, runs));
  EXPECT_EQ(runs.size() + 1, scanned.size());
  const int64_t leftAt = n.table.frags[size_t(left)].position;
  for (const NtfsFoundRun& r : runs) EXPECT_NE(r.position, leftAt);

  // A second load for the volume replaces its table, one per volume.
  ASSERT_TRUE(s.module->LoadVolumeFragments(nullptr, selection));
  EXPECT_EQ(s.module->ownFragments.size(), 1u);
  g_loadPath = nullptr;
  FsFragmentSelectionFree(selection);
}

}  // namespace
}  // namespace zova

// The virtual file-system assembly on a FAT16 image whose root entry of
// "docs" was turned into an empty file: the folder is found by the cluster
// scan and hung in with everything below it; an assembly stopped in the
// middle goes on from where it stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/format.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "fs/fat/fat_found_volumes.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_scripted_questions.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_volume.h"
#include "volume/scan_results_test_support.h"
#include "volume/volume_tree_walk.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// The root entry of "docs" (index 6 of the root region at sector 66).
constexpr int64_t kDocsEntry = 66 * 512 + 6 * 32;

// Turns the folder's 32-byte root entry into that of an empty file by patching two fields in
// place: the attribute byte at offset 11, where 0x20 lacks the directory bit, and the first
// cluster's 16-bit word at offset 26. The folder's own clusters are not written to, so its "." and
// ".." entries remain for a cluster scan to find.
std::filesystem::path DamagedFat16(TempFolder& folder) {
  const std::filesystem::path path = folder.Unpack("local/fat16.img.xz", "disk.img");
  // Opening for both reading and writing keeps the image's bytes; an output-only stream would
  // truncate the file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  const char file = 0x20, none[2] = {0, 0};
  f.seekp(kDocsEntry + 11);
  f.write(&file, 1);
  // On FAT16 this word alone holds the first cluster. With it zero, nothing in the root leads to
  // the folder's clusters any more.
  f.seekp(kDocsEntry + 26);
  f.write(none, 2);
  return path;
}

// A snapshot of one walk: byPath serves lookups, while lines, a state character and the path, lets
// two whole trees be compared at once.
struct Tree {
  std::map<std::string, VolumeWalkEntry> byPath;
  std::vector<std::string> lines;
};

Tree Walk(FatVolume& v) {
  Tree t;
  VolumeWalkTree(v, [&](const VolumeWalkEntry& e) {
    t.byPath[e.path] = e;
    t.lines.push_back(std::string(1, e.state) + " " + e.path);
  });
  // Nodes can be created in a different order by a continued assembly than by an uninterrupted
  // one, so the lines are sorted before trees are compared.
  std::sort(t.lines.begin(), t.lines.end());
  return t;
}

// The path of the item whose path ends so, or "".
std::string Ending(const Tree& t, const std::string& end) {
  // The path must be longer than the ending, so "/report-2024.md" (15 characters) directly at the
  // top does not match but the same file below some folder does. The map is ordered, so of several
  // matches the alphabetically first is returned.
  for (const auto& [path, e] : t.byPath)
    if (path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0) return path;
  return "";
}

// Calls FatAssembleVfs directly, without the question. A rescan empties the found table, starts at
// cluster 2 and then attaches what it found. Files are looked up by the end of their path, so the
// test does not depend on the name the found folder is given.
TEST(FatAssembly, AFolderLostFromItsParentIsFoundAndHungUnderTheRoot) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  Tree before = Walk(volume);
  EXPECT_EQ(Ending(before, "/report-2024.md"), "");
  ASSERT_TRUE(before.byPath.count("/docs"));
  EXPECT_FALSE(before.byPath["/docs"].folder);

  EXPECT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kRescan));
  Tree after = Walk(volume);
  const std::string report = Ending(after, "/report-2024.md");
  ASSERT_NE(report, "");
  const std::string md5 = test::ReadListing("local/fat16.md5.txt");
  const std::map<std::string, std::string> sums = test::ListedMd5s(md5, "allocated");
  // The listing holds the sums under the undamaged paths, hence "docs/..." here. Matching content
  // shows that the file's clusters are read correctly through the found folder, not just that its
  // name appears.
  EXPECT_EQ(test::WalkedMd5(volume, after.byPath[report]), sums.at("docs/report-2024.md"));
  const std::string deep = Ending(after, "/nested/deeper/deep-file.bin");
  ASSERT_NE(deep, "");
  EXPECT_EQ(test::WalkedMd5(volume, after.byPath[deep]), sums.at("docs/nested/deeper/deep-file.bin"));
  // The found folder hangs under "$Root" (its ".." names the root) and is
  // shown as found; nothing else was added.
  const VolumeWalkEntry& found = after.byPath[report.substr(0, report.rfind('/'))];
  // The folder's ".." holds cluster 0, which ParentOf passes on as the root, and AttachOne then
  // hangs the node there because foundToRoot is on.
  EXPECT_EQ(volume.Node(found.id.node).parent, kVfsRootNode);
  EXPECT_EQ(found.state, '?');
  // The five are the found folder, report-2024.md, nested, deeper and deep-file.bin. The damaged
  // "docs" entry stays as a file and is counted on both sides.
  EXPECT_EQ(after.lines.size(), before.lines.size() + 5);
}

// With the setting off AttachOne leaves the node without a parent, and HangLostNodes later hangs
// it under the volume node.
TEST(FatAssembly, WithFoundToRootOffTheFolderIsALostTopLevelFolder) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  // The setting is shared by the whole process, so it is restored right after the assembly. The
  // call between is checked with EXPECT, since a failing ASSERT would leave the test with the
  // setting still off.
  FatSettingsInForce().foundToRoot = false;
  FatVolume volume(image.reader());
  EXPECT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kRescan));
  FatSettingsInForce().foundToRoot = true;
  Tree after = Walk(volume);
  const std::string report = Ending(after, "/report-2024.md");
  ASSERT_NE(report, "");
  EXPECT_EQ(volume.Node(after.byPath[report.substr(0, report.rfind('/'))].id.node).parent, kVfsVolumeNode);
}

// Stops at the nth abort poll.
class StopAt : public VolumeViews {
 public:
  explicit StopAt(int n) : n_(n) {}
  // Compares for equality, so just one poll answers true and later polls let the work run on.
  bool ProgressAbort(Progress*, bool) override { return ++calls_ == n_; }

 private:
  int n_;
  int calls_ = 0;
};

// A first, uninterrupted rescan gives the expected tree. The second volume opens the same damaged
// file through a reader of its own, so it starts with nothing assembled.
TEST(FatAssembly, AStoppedAssemblyIsContinuedAndEndsAsAnUninterruptedOne) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume whole(image.reader());
  ASSERT_TRUE(FatAssembleVfs(whole, FatAssemblyChoice::kRescan));
  const Tree expected = Walk(whole);

  FatImage again(folder / "disk.img");
  FatVolume volume(again.reader());
  StopAt stop(2);
  SetVolumeViews(&stop);
  EXPECT_FALSE(FatAssembleVfs(volume, FatAssemblyChoice::kRescan));
  SetVolumeViews(nullptr);
  const FatAssemblyChoices offer = FatAssemblyOffer(volume, kAssembleAllFound);
  // Continuing is offered in either state a stop can leave: the cluster scan past cluster 2 but
  // not done, or the scan done and the tree not yet assembled.
  EXPECT_TRUE(offer.enabled[int(FatAssemblyChoice::kContinue)]);
  EXPECT_EQ(offer.preset, FatAssemblyChoice::kContinue);
  // Continuing neither clears the found table nor imports again; the cluster scan resumes at the
  // stored position and skips itself if it was already done.
  EXPECT_TRUE(FatAssembleVfs(volume, offer.preset));
  EXPECT_EQ(Walk(volume).lines, expected.lines);
  // Once the scan is done and the tree assembled, neither condition for continuing holds.
  EXPECT_FALSE(FatAssemblyOffer(volume, kAssembleAllFound).enabled[int(FatAssemblyChoice::kContinue)]);
}

// What a FAT Search found on the device: the folder's first sector with
// its "." pair.
class FoundDocs : public DeviceAttachment, public FatFoundDirSource {
 public:
  FoundDocs(int64_t position, uint32_t cluster) : position_(position), cluster_(cluster) {}
  void FoundDirs(int64_t first, int64_t end, const std::function<void(const FatFoundDirRecord&)>& take) const override {
    // The range is half-open, as the caller passes the end of the data area. The record carries
    // the folder's own cluster and parent 0, the root. ImportFoundDirs keeps that parent because
    // the position is the start of the very cluster named; otherwise it would store -1 and the
    // folder would end up at the top level.
    if (position_ >= first && position_ < end) take({position_, int64_t(cluster_), 0});
  }

 private:
  int64_t position_;
  uint32_t cluster_;
};

// Found results of a search are taken in by default: the lost folder and
// its files appear without a scan of the volume's clusters.
TEST(FatAssembly, FoldersASearchFoundAreTakenInWithoutAClusterScan) {
  TempFolder folder("zova-fatasm");
  uint32_t docs = 0;
  {
    // The cluster has to come from an undamaged copy, as DamagedFat16 zeroes it in the other.
    std::ifstream f(folder.Unpack("local/fat16.img.xz", "plain.img"), std::ios::binary);
    char bytes[2] = {};
    f.seekg(kDocsEntry + 26);
    f.read(bytes, 2);
    // The word is little-endian: bytes 0x90 0x01 give 0x190, cluster 400. Without the uint8_t
    // casts a signed char of 0x90 would be sign-extended and spoil the upper bits.
    docs = uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8;
  }
  // Data clusters are numbered from 2; a smaller value would wrap around in the unsigned
  // subtraction below.
  ASSERT_GE(docs, 2u);
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  ASSERT_NE(volume.device, nullptr);
  // The inverse of the division in ImportFoundDirs, which gets back (position - dataPosition) /
  // clusterSize + 2, that is docs.
  const int64_t position = volume.fat.dataPosition + int64_t(docs - 2) * volume.fat.clusterSize;
  // Asked before the search results are attached, so the change in the next offer is due to them
  // alone.
  EXPECT_FALSE(FatAssemblyOffer(volume, kAssembleAllFound).foundResults);
  volume.device->fatScanState = std::make_unique<FoundDocs>(position, docs);
  const FatAssemblyChoices offer = FatAssemblyOffer(volume, kAssembleAllFound);
  EXPECT_TRUE(offer.foundResults);
  EXPECT_EQ(offer.preset, FatAssemblyChoice::kQuick);
  EXPECT_TRUE(FatAssembleVfs(volume, offer.preset));
  volume.device->fatScanState.reset();
  // No device scan is set up and FoundDocs gives no searched range, so PositionFromCoverage has no
  // area to go by and the position stays as Clear left it.
  EXPECT_EQ(volume.foundDirs.scanPosition, 0u);  // no cluster scan
  const Tree after = Walk(volume);
  const std::string report = Ending(after, "/report-2024.md");
  ASSERT_NE(report, "");
  const std::map<std::string, std::string> sums =
      test::ListedMd5s(test::ReadListing("local/fat16.md5.txt"), "allocated");
  EXPECT_EQ(test::WalkedMd5(volume, after.byPath.at(report)), sums.at("docs/report-2024.md"));
  EXPECT_EQ(volume.Node(after.byPath.at(report.substr(0, report.rfind('/'))).id.node).parent, kVfsRootNode);
}

// Without a cluster scan of its own the volume counts its clusters as
// looked at as far as the device scan covered them from before its data.
TEST(FatAssembly, TheDeviceScansReachIsWhereTheClusterScanWouldGoOn) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  ASSERT_NE(volume.device, nullptr);
  const FatReader& fat = volume.fat;
  struct Case {
    const char* what;
    int64_t start, end;  // the scan's covered bytes
    bool confirmed;
    uint64_t position;
  };
  const int64_t data = fat.dataPosition, cluster = fat.clusterSize;
  // Traced through PositionFromCoverage: 100.5 clusters divide down to 100, plus 2 gives 102, so
  // the half-covered cluster 102 is still to be scanned. An end at the data start gives 2, and one
  // past the volume is capped at highestCluster. A scan begun after the data start counts for
  // nothing, because the clusters before it were not looked at.
  const Case cases[] = {
      {"100 clusters and a half", 0, data + 100 * cluster + cluster / 2, true, 102},
      {"up to the data start", 0, data, true, 2},
      {"past the volume's end", 0, data + int64_t(fat.highestCluster + 50) * cluster, true, fat.highestCluster},
      {"begun inside the data area", data + cluster, data + 100 * cluster, true, 0},
      {"not covered for its kind", 0, data + 100 * cluster, false, 0},
  };
  // The cases share one volume; a quick assembly clears the found table first, so no position
  // carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeScan scan;
    scan.summary.startPosition = c.start;
    scan.summary.currentPosition = c.end;
    // When not confirmed, the covered range is empty (start equals end) although the summary still
    // reports progress. CoveredArea then returns no range.
    scan.coveredStart = c.confirmed ? c.start : c.end;
    scan.coveredEnd = c.end;
    ASSERT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kQuick));
    EXPECT_EQ(volume.foundDirs.scanPosition, c.position);
    if (c.position < fat.highestCluster) {
      // A quick assembly runs no cluster scan, so the offer rests on the position alone: 102 can
      // be continued, while 0 and 2 mean that no cluster has been passed yet.
      EXPECT_EQ(FatAssemblyOffer(volume, kAssembleAllFound).enabled[int(FatAssemblyChoice::kContinue)],
                c.position > 2)
          << "a continued assembly scans on from there";
    }
  }
}

// Without a device scan that has a FAT scanner the older FAT Search's own
// range is how far the clusters were looked at.
class SearchedTo : public DeviceAttachment, public FatFoundDirSource {
 public:
  explicit SearchedTo(FatSearchedRange range) : range_(range) {}
  // Reports no directories, so that the range is all that this search contributes.
  void FoundDirs(int64_t, int64_t, const std::function<void(const FatFoundDirRecord&)>&) const override {}
  FatSearchedRange SearchedRange() const override { return range_; }

 private:
  FatSearchedRange range_;
};

// No device scan is set up here, so CoveredArea finds no FAT module and takes the search's range
// ahead of any scan summary. An empty range falls through to the summary, which yields nothing
// either.
TEST(FatAssembly, TheFatSearchsOwnRangeIsWhereTheClusterScanWouldGoOn) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  ASSERT_NE(volume.device, nullptr);
  const FatReader& fat = volume.fat;
  const int64_t data = fat.dataPosition, cluster = fat.clusterSize;
  struct Case {
    const char* what;
    FatSearchedRange searched;
    uint64_t position;
  };
  const Case cases[] = {
      {"100 clusters and a half", {0, data + 100 * cluster + cluster / 2}, 102},
      {"up to the data start", {0, data}, 2},
      {"begun inside the data area", {data + cluster, data + 100 * cluster}, 0},
      {"nothing searched", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volume.device->fatScanState = std::make_unique<SearchedTo>(c.searched);
    ASSERT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kQuick));
    EXPECT_EQ(volume.foundDirs.scanPosition, c.position);
  }
  volume.device->fatScanState.reset();
}

TEST(FatAssembly, TheQuestionOffersRescanningAndTheFullScanOnlyToAllFound) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  struct Case {
    uint32_t flags;
    bool rescan;
    bool fullScan;
    FatAssemblyChoice preset;
  };
  // The volume has no found results and nothing to continue. All Found therefore first presets a
  // rescan, which the full scan then replaces. The update flag prevents that replacement and
  // disables the rescan button, yet the preset stays on rescan.
  const Case cases[] = {
      {kAssembleAllFound, true, true, FatAssemblyChoice::kFullScan},
      {kAssembleQuickScan, false, false, FatAssemblyChoice::kQuick},
      {0, false, false, FatAssemblyChoice::kQuick},
      // Unattended (fsdump's --all): the clusters are scanned, no scan opens.
      {kAssembleUpdate | kAssembleAllFound, false, true, FatAssemblyChoice::kRescan},
  };
  for (const Case& c : cases) {
    const FatAssemblyChoices offer = FatAssemblyOffer(volume, c.flags);
    EXPECT_FALSE(offer.enabled[int(FatAssemblyChoice::kContinue)]) << c.flags << ": nothing to continue";
    EXPECT_EQ(offer.enabled[int(FatAssemblyChoice::kRescan)], c.rescan) << c.flags;
    EXPECT_TRUE(offer.enabled[int(FatAssemblyChoice::kQuick)]) << c.flags;
    EXPECT_EQ(offer.enabled[int(FatAssemblyChoice::kFullScan)], c.fullScan) << c.flags;
    // Without All Found the offer does not set this text, so those cases see the default value.
    EXPECT_EQ(offer.fullScanText, FatFullScanText::kFullVolumeScan) << c.flags << ": the device was not scanned";
    EXPECT_EQ(offer.preset, c.preset) << c.flags;
  }
}

// "Full volume scan" asks for the device scan of the volume's data area and
// assembles nothing; with other results on the device, for the whole device
// and without the volume.
class CoveringScan : public test::FakeScan {
 public:
  // A stub whose presence under the FAT kind is what counts: DataAreaCoverage looks it up and
  // hands it to the coverage calculation.
  class Module : public ScanModule {
   public:
    int32_t Kind() const override { return kFatScanKind; }
    bool ResultLink(int32_t, ScanResultLink&) override { return false; }
    int64_t ItemField(int32_t, int32_t) const override { return 0; }
    bool TakesUnmarked() const override { return false; }
    std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
    void ClearFragmentMarks() override {}
  };
  ScanModule* FindModule(const DeviceObject*, int32_t kind) const override {
    return kind == kFatScanKind ? &module_ : nullptr;
  }
  // One switch drives both answers, so the device is either not covered at all or has results
  // reaching over the whole of it.
  bool ModuleRangeState(const DeviceObject*, int32_t, bool& wholeDevice, int64_t, int64_t) const override {
    wholeDevice = otherResults;
    return otherResults;
  }
  bool otherResults = false;

 private:
  // Mutable because the const FindModule hands out a non-const pointer to it.
  mutable Module module_;
};

TEST(FatAssembly, TheFullScanPostsTheScanOfTheDataAreaAndAssemblesNothing) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  CoveringScan scan;
  test::ScriptedQuestions ask;
  ask.assemblyAnswers = {FatAssemblyChoice::kFullScan};
  // Choosing the full scan posts a request and returns false at once, before the reader's cache is
  // dropped or any assembly starts.
  EXPECT_FALSE(volume.VolumeAssembleVfs(nullptr, kAssembleAllFound));
  ASSERT_EQ(ask.offers.size(), 1u);
  EXPECT_EQ(ask.offers[0].fullScanText, FatFullScanText::kFullVolumeScan);
  ASSERT_EQ(scan.requests.size(), 1u);
  const ScanRequest& r = scan.requests[0];
  EXPECT_EQ(r.device, volume.device);
  EXPECT_EQ(r.kindMask, 1u << kFatScanKind);
  EXPECT_EQ(r.command, kCmdAllFound);
  EXPECT_EQ(r.kind, kScanRequestVolume);
  EXPECT_EQ(r.volume, &volume);
  const FatReader& fat = volume.fat;
  EXPECT_EQ(r.start, fat.dataPosition);
  // Clusters run from 2 to highestCluster, which makes highestCluster - 1 of them: with a highest
  // of 5 there are four, 2 to 5.
  EXPECT_EQ(r.end, fat.dataPosition + int64_t((fat.highestCluster - 1) * fat.clusterSize));
  EXPECT_EQ(Ending(Walk(volume), "/report-2024.md"), "") << "nothing assembled";

  scan.otherResults = true;
  ask.assemblyAnswers = {FatAssemblyChoice::kFullScan};
  EXPECT_FALSE(volume.VolumeAssembleVfs(nullptr, kAssembleAllFound));
  ASSERT_EQ(ask.offers.size(), 2u);
  EXPECT_EQ(ask.offers[1].fullScanText, FatFullScanText::kOtherResults);
  ASSERT_EQ(scan.requests.size(), 2u);
  // The button text tests for whole-device results first, but the request kind tests for a scan to
  // go on with first. With both true, the text says other results while the request continues the
  // scan.
  EXPECT_EQ(scan.requests[1].kind, kScanRequestContinue);
  EXPECT_EQ(scan.requests[1].volume, nullptr);
  EXPECT_EQ(scan.requests[1].start, 0);
  EXPECT_EQ(scan.requests[1].end, DevSizeBytes(*volume.device));
}

TEST(FatAssembly, AdvancedChoosesTheFatCopyAndAsksAgain) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  test::ScriptedQuestions ask;
  ask.assemblyAnswers = {FatAssemblyChoice::kAdvanced, FatAssemblyChoice::kRescan};
  ask.tablesChoice = int(kFatUseSecond);
  // The first answer opens the tables dialog and loops back to a fresh offer, which is why two
  // offers are recorded; the second answer runs the assembly.
  EXPECT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleAllFound));
  EXPECT_EQ(ask.tablesDialogs, 1) << "shown although the mode is not test and select";
  EXPECT_EQ(ask.offers.size(), 2u);
  // The choice made through the volume shows in the image's reader, so the second volume below,
  // built on the same reader, starts with this copy selected.
  EXPECT_EQ(image.reader().params.fatUse, kFatUseSecond);
  EXPECT_NE(Ending(Walk(volume), "/report-2024.md"), "") << "the assembly ran after the second answer";

  // Cancel after Advanced assembles nothing; a cancelled tables dialog
  // keeps the copy.
  FatVolume other(image.reader());
  ask.assemblyAnswers = {FatAssemblyChoice::kAdvanced, FatAssemblyChoice::kCancel};
  ask.tablesOk = false;
  EXPECT_FALSE(other.VolumeAssembleVfs(nullptr, kAssembleAllFound));
  EXPECT_EQ(image.reader().params.fatUse, kFatUseSecond);
  EXPECT_EQ(Ending(Walk(other), "/report-2024.md"), "");
}

// What the progress window is told: the cluster scan's position, percent
// and directories found so far, then the path of each folder read.
class ProgressLines : public VolumeViews {
 public:
  void ProgressText(Progress*, TextArg text, const ArgRecord* args, int32_t percent) override {
    char16_t out[300] = {};
    if (text == kMsgClusterProgress) {
      // Formats the arguments with a pattern of its own, so the checks do not depend on the
      // message's wording. The order is that of ScanClusters: cluster, percent, directories found.
      // The limit of 299 leaves room for the terminator.
      clusters.push_back(test::Utf8(out, FormatWide(out, "%lu %l %l", *args, 299)));
      percents.push_back(percent);
    } else if (args) {
      paths.push_back(test::Utf8(out, TextFormatIdWide(out, text, *args, 299)));
    }
  }
  std::vector<std::string> clusters;
  std::vector<int32_t> percents;
  std::vector<std::string> paths;
};

TEST(FatAssembly, TheProgressShowsTheScannedClusterTheFoundFoldersAndThePathRead) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  ProgressLines lines;
  SetVolumeViews(&lines);
  // The result is kept and checked after the views are reset; a fatal assertion in between would
  // leave the views pointing at a destroyed local.
  const bool done = FatAssembleVfs(volume, FatAssemblyChoice::kRescan);
  SetVolumeViews(nullptr);
  ASSERT_TRUE(done);
  ASSERT_FALSE(lines.clusters.empty());
  // The first report is for cluster 2, where 2 * 100 / (highest cluster + 1) rounds down to 0 and
  // nothing has been found yet.
  EXPECT_EQ(lines.clusters.front(), "2 0 0");
  const std::string last = lines.clusters.back();
  EXPECT_EQ(last.substr(last.rfind(' ') + 1), std::to_string(volume.foundDirs.Items().size()));
  EXPECT_GT(volume.foundDirs.Items().size(), 0u);
  EXPECT_TRUE(std::is_sorted(lines.percents.begin(), lines.percents.end()));
  EXPECT_LE(lines.percents.back(), 100);
  // The lost "docs" is read below the found folder it became.
  EXPECT_TRUE(std::any_of(lines.paths.begin(), lines.paths.end(), [](const std::string& p) {
    // The ending is 14 characters long, and the strict comparison requires a parent folder in
    // front of it.
    return p.size() > 14 && p.compare(p.size() - 14, 14, "\\nested\\deeper") == 0;
  })) << (lines.paths.empty() ? "no path shown" : lines.paths.back());
}

TEST(FatAssembly, AnUpdateTakesThePresetUnasked) {
  TempFolder folder("zova-fatasm");
  FatImage image(DamagedFat16(folder));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  test::ScriptedQuestions ask;
  // The scripted answer is a cancel, so if the update did ask, the assembly would return false.
  // The later call without the update flag does receive this answer.
  ask.assemblyAnswers = {FatAssemblyChoice::kCancel};
  EXPECT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  EXPECT_TRUE(ask.offers.empty());
  EXPECT_NE(Ending(Walk(volume), "/report-2024.md"), "") << "All Found's preset: the clusters scanned";
  EXPECT_FALSE(volume.VolumeAssembleVfs(nullptr, kAssembleAllFound)) << "asked, and cancelled";
  EXPECT_EQ(ask.offers.size(), 1u);
}

}  // namespace
}  // namespace zova

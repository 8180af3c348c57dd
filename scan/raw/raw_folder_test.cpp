// The $Raw folder of a volume over a scanned device: the carved files per
// category and type, named by their sector, with the sizes the search
// settled, and their bytes the planted ones; the raw filter narrowing them
// by the volume's clusters.
#include "volume/raw_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/digest.h"
#include "partition/partition_settings.h"
#include "scan/raw/raw_scan_module.h"
#include "scan/raw/raw_search.h"
#include "scan/scan_controller.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_request.h"
#include "scan/scan_results_bridge.h"
#include "volume/fs_volume.h"
#include "volume/interval_list.h"
#include "volume/item_entries.h"
#include "volume/raw_signatures_volume.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_item_file_record.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

constexpr int32_t kCluster = 4096;

// Each UTF-16 unit is cut down to one char, so the result is faithful for ASCII names and captions
// only. A null pointer gives an empty string.
std::string Text(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

// A range that is empty or reaches outside the image gives "-", which can equal no hex digest, so
// a wrong listed size shows up as a failed comparison and not as a read past the buffer.
std::string Md5Hex(const std::vector<uint8_t>& image, int64_t start, int64_t size) {
  if (start < 0 || size <= 0 || start + size > int64_t(image.size())) return "-";
  uint8_t d[kMd5DigestSize];
  Md5Buffer(image.data() + start, size_t(size), d);
  // Two digits per digest byte and one terminator. Each snprintf writes two digits and a zero, and
  // the next call overwrites that zero, so only the last one stays.
  char text[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  return text;
}

// One line of the manifest; md5 is the digest as hex text, compared with what Md5Hex returns.
struct Planted {
  int64_t start, size;
  std::string md5, kind;
};

// A carving image of real files, scanned once by the raw search alone.
class RawFolderTest : public ::testing::Test {
 protected:
  // Order matters here: the image must exist before the disk opens it, the raw module must be set
  // up and selected before the scan runs, and the results are installed only once the scan has
  // stopped.
  void SetUp() override {
    // The size is 8 << 20 = 8388608 bytes. The tests count with planted_.size() and not with the
    // number asked for on this command line.
    const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-carve-image.py --out '" +
                                (folder_ / "carve.img").string() + "' --manifest '" + (folder_ / "carve.txt").string() +
                                "' --size " + std::to_string(8 << 20) +
                                " --count 8 --seed 2 --max-file 300000 >/dev/null 2>&1";
    // Skipping leaves SetUp at once and the test body does not run, but TearDown still does, with
    // no results installed and disk_ empty.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no carving image could be made";
    std::ifstream in(folder_ / "carve.txt");
    Planted p;
    // Takes up whatever follows the fourth field of a line, so that further columns are not read
    // as the next file's start.
    std::string rest;
    while (in >> p.start >> p.size >> p.md5 >> p.kind && std::getline(in, rest)) planted_.push_back(p);
    // The digests are taken from this copy in memory, so they depend on the listed start and size
    // alone and not on how the volume reads.
    image_ = test::ReadBytes(folder_ / "carve.img");
    disk_.emplace(folder_ / "carve.img", folder_);
    ASSERT_NE(disk_->device(), nullptr);
    test::ScanSetup setup;
    setup.linear = true;
    DeviceScanState* s = test::StartScan(disk_->device(), setup);
    RawScanModule* raw = RawScanSetup(*s);
    raw->active = true;
    // The module is marked active and its kind's bit is set as well; the other bits of the mask
    // are left as StartScan made them.
    s->modules.selectedModules |= 1u << kScanKindRaw;
    ASSERT_TRUE(test::RunToStop(*s));
    InstallDeviceScanResults();
  }
  // Runs before the fixture's members are destroyed, so the results go while the disk still
  // exists. The first test has removed them itself by then, which makes this a second call there.
  void TearDown() override { RemoveDeviceScanResults(); }

  // A volume over the device with 4 KiB clusters from byte 0.
  std::unique_ptr<FsVolume> Volume() {
    // No cluster map is made here. Tests that need used clusters add one with MarkUsed, and the
    // missing map is itself a case under test.
    auto v = std::make_unique<FsVolume>(VfsTreeSource{nullptr, disk_->device(), kFsRaw, nullptr}, 0);
    v->VolumeBuildVirtualFolders();
    v->clusterSize = kCluster;
    // With the area at byte 0 and the first cluster 0, a byte position divided by kCluster is its
    // cluster number: byte 10240 lies in cluster 2.
    v->clusterAreaStart = 0;
    v->firstCluster = 0;
    return v;
  }

  // Used clusters [first, first + count) in the volume's map.
  static void MarkUsed(FsVolume& v, int64_t first, int64_t count) {
    // Only the first call creates the map; later calls add their clusters to the same one.
    if (!v.clusterMap) v.clusterMap = IntervalList::Create();
    v.clusterMap->IntervalListInsert(first, count, 1);
    // Set by hand because no map build has run for this volume.
    v.mapBuilt = 1;
  }

  // The listed files: start byte -> size, the names checked on the way.
  std::map<int64_t, int64_t> Listed(FsVolume& v) {
    // Walks the two levels below the raw node, categories and then their type nodes. The map is
    // keyed by start byte, so two entries at one position would count once, and the tests compare
    // its size with the number of planted files.
    std::map<int64_t, int64_t> out;
    for (int32_t c = 0; c < v.Row(kVfsRawNode).children.Count(); ++c) {
      const int32_t category = v.Row(kVfsRawNode).children.At(c);
      if (category == kVfsRawSubNode) continue;
      for (int32_t t = 0; t < v.Row(category).children.Count(); ++t) {
        const int32_t node = v.Row(category).children.At(t);
        for (int32_t e = 0; e < v.Row(node).entries.Count(); ++e) {
          ItemFileRecord record;
          VfsEntryRecord entry;
          EXPECT_TRUE(VolumeGetItemEntry(v, {node, e}, &entry, &record, nullptr));
          // rfind from position 0 that returns 0 is a prefix test. A file at byte 4096 must be
          // named "f8." and so on; the dot keeps sector 80 from passing for sector 8.
          EXPECT_EQ(Text(record.name).rfind("f" + std::to_string(entry.position / 512) + ".", 0), 0u);
          out[entry.position] = record.size;
        }
      }
    }
    return out;
  }

  // Declared before disk_, and so destroyed after it: the disk on the image is gone before the
  // folder that holds the image.
  test::TempFolder folder_;
  std::vector<Planted> planted_;
  std::vector<uint8_t> image_;
  std::optional<test::ScanDisk> disk_;
};

// Answers the filter dialog with a record, and stops a build when asked.
class FilterViews : public test::RecordingViews {
 public:
  // The defaults are copied before the answer is looked at, so they can be checked even after a
  // cancel. With no answer set the dialog returns false, which is the cancel case.
  bool RawFilterDialog(void*, RawFilterRecord& record, const RawFilterRecord& defaults) override {
    shownDefaults = defaults;
    if (!answer) return false;
    record = *answer;
    return true;
  }
  bool ProgressAbort(Progress*, bool) override { return stop; }
  std::optional<RawFilterRecord> answer;
  RawFilterRecord shownDefaults;
  bool stop = false;
};

TEST_F(RawFolderTest, TheVolumesRawFolderListsTheCarvedFiles) {
  std::unique_ptr<FsVolume> v = Volume();
  bool aborted = false;
  EXPECT_EQ(VolumeBuildRawFolder(*v, aborted), int64_t(planted_.size()));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(VolumeBuildRawFolder(*v, aborted), 0) << "types listed before are kept";
  const std::map<int64_t, int64_t> listed = Listed(*v);
  // Equal counts together with every planted start being found below mean that nothing extra was
  // listed.
  ASSERT_EQ(listed.size(), planted_.size());
  for (const Planted& p : planted_) {
    ASSERT_TRUE(listed.count(p.start)) << p.start;
    // The digest runs over the listed size, so an end that is off by a single byte fails here.
    EXPECT_EQ(Md5Hex(image_, p.start, listed.at(p.start)), p.md5) << p.start;
  }
  // A type's caption counts its files and names its extensions; a
  // category with files counts them and is found.
  for (int32_t c = 0; c < v->Row(kVfsRawNode).children.Count(); ++c) {
    const int32_t category = v->Row(kVfsRawNode).children.At(c);
    if (category == kVfsRawSubNode) continue;
    EXPECT_GE(v->Node(category).key2, 107);
    int32_t files = 0;
    for (int32_t t = 0; t < v->Row(category).children.Count(); ++t) {
      const int32_t node = v->Row(category).children.At(t);
      const int32_t n = v->Row(node).entries.Count();
      files += n;
      const std::string caption = Text(v->Row(node).entries.Caption());
      EXPECT_EQ(caption.substr(0, std::to_string(n).size()), std::to_string(n)) << caption;
    }
    EXPECT_EQ(Text(v->Row(category).entries.Caption()), files ? std::to_string(files) : "");
    EXPECT_EQ((v->Flags(category) & kVfsGroupFound) != 0, files > 0);
  }

  // The pseudo-volume of the device: the raw results in the raw folder.
  RawSignaturesVolume pseudo(nullptr, disk_->device());
  pseudo.VolumeBuildVirtualFolders();
  EXPECT_NE(pseudo.Node(kVfsRawSubNode).parent, kVfsRawNode);
  ASSERT_TRUE(pseudo.VolumeAssembleVfs(nullptr, 0));
  EXPECT_TRUE(pseudo.rawResultsPresent);
  EXPECT_TRUE(pseudo.hasScanResults);
  EXPECT_TRUE(pseudo.Flags(kVfsRawNode) & kVfsEmpty) << "content known";
  VfsAssemblyOptions options;
  pseudo.VolumeGetVfsOptions(options);
  EXPECT_EQ(options.scanKind, kScanKindRaw);
  EXPECT_NE(options.scanModule, nullptr);
  EXPECT_EQ(Listed(pseudo).size(), planted_.size());
  // Taken away in the middle of the test so that the next volume meets the same device without
  // results.
  RemoveDeviceScanResults();
  RawSignaturesVolume unscanned(nullptr, disk_->device());
  unscanned.VolumeBuildVirtualFolders();
  EXPECT_FALSE(unscanned.VolumeAssembleVfs(nullptr, 0)) << "without scan results nothing is assembled";
}

TEST_F(RawFolderTest, TheFilterDropsAndCutsFilesByTheVolumesClusters) {
  ASSERT_GE(planted_.size(), 3u);
  FilterViews views;
  std::unique_ptr<FsVolume> v = Volume();
  const Planted& used = planted_[0];
  // The search begins at the second file because the first is the one the filter has to drop. The
  // largest of the rest is the best candidate for spanning enough clusters.
  const Planted& cut = *std::max_element(planted_.begin() + 1, planted_.end(),
                                         [](const Planted& a, const Planted& b) { return a.size < b.size; });
  // More than 12288 bytes puts the third cluster, counted from the one the file starts in, wholly
  // inside the file, wherever in its first cluster the file begins.
  ASSERT_GT(cut.size, 3 * kCluster);
  // The first file's first cluster is used; the second's third cluster.
  MarkUsed(*v, used.start / kCluster, 1);
  // For a start at byte 10240 this is 10240 / 4096 + 2 = 4, the cluster that begins at byte 16384.
  const int64_t cutCluster = cut.start / kCluster + 2;
  MarkUsed(*v, cutCluster, 1);

  RawFilterRecord exclude;
  exclude.mode = int32_t(RawFilterMode::kCustom);
  exclude.exclude = 1;
  views.answer = exclude;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  std::map<int64_t, int64_t> listed = Listed(*v);
  EXPECT_FALSE(listed.count(used.start)) << "a file in a used cluster is an FS result";
  EXPECT_EQ(listed.size(), planted_.size() - 1);
  // The used cluster lies inside this file but not at its start, so exclusion alone neither drops
  // nor shortens it.
  EXPECT_EQ(listed.at(cut.start), cut.size) << "without truncation the file keeps its size";

  // Copied from exclude, so both options apply: the first file is still dropped while the other is
  // cut.
  RawFilterRecord truncate = exclude;
  truncate.truncate = 1;
  views.answer = truncate;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  listed = Listed(*v);
  EXPECT_EQ(listed.size(), planted_.size() - 1);
  // With a start at 10240 and the used cluster at 16384, the cut size is 6144.
  EXPECT_EQ(listed.at(cut.start), cutCluster * kCluster - cut.start) << "the file ends where the used cluster begins";

  // Cluster-aligned only, and a range of clusters.
  RawFilterRecord aligned;
  aligned.mode = int32_t(RawFilterMode::kCustom);
  aligned.clusterAligned = 1;
  views.answer = aligned;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  size_t onClusters = 0;
  // The comparison adds 1 for each aligned start and 0 otherwise.
  for (const Planted& p : planted_) onClusters += p.start % kCluster == 0;
  listed = Listed(*v);
  EXPECT_EQ(listed.size(), onClusters);
  for (const auto& [start, size] : listed) EXPECT_EQ(start % kCluster, 0) << start;

  RawFilterRecord range;
  range.mode = int32_t(RawFilterMode::kCustom);
  // Both bounds name the same cluster, so the range is inclusive at both ends, and exactly one
  // file is expected to start there.
  range.minCluster = cut.start / kCluster;
  range.maxCluster = cut.start / kCluster;
  views.answer = range;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  listed = Listed(*v);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.begin()->first, cut.start);
  range.maxCluster = 0;
  views.answer = range;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  size_t from = 0;
  // Counted from the first byte of the minimum cluster and not from cut.start, as the bound is in
  // whole clusters.
  for (const Planted& p : planted_) from += p.start >= range.minCluster * kCluster;
  EXPECT_EQ(Listed(*v).size(), from) << "a maximum of 0 leaves the upper bound open";

  // The first mode lists everything again and turns the filter off.
  views.answer = RawFilterRecord();
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kComplete);
  EXPECT_FALSE(v->rawFilter.on);
  EXPECT_EQ(Listed(*v).size(), planted_.size());
  // The defaults handed to the dialog are a record of their own: they carry the minimum mode with
  // all three options on, although the answer given was an empty record.
  EXPECT_EQ(views.shownDefaults.mode, int32_t(RawFilterMode::kMinimum));
  EXPECT_TRUE(views.shownDefaults.clusterAligned && views.shownDefaults.exclude && views.shownDefaults.truncate);
}

TEST_F(RawFolderTest, AMissingMapACancelAndAnAbortLeaveTheirMarks) {
  FilterViews views;
  std::unique_ptr<FsVolume> v = Volume();
  bool aborted = false;
  // The folder is filled first so that a refused run can be seen to leave the listing as it was.
  ASSERT_EQ(VolumeBuildRawFolder(*v, aborted), int64_t(planted_.size()));

  // Cancel: nothing changes.
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kRefused);
  EXPECT_EQ(Listed(*v).size(), planted_.size());

  // An option that needs the cluster map while there is none asks for the
  // map and comes back to the filter.
  RawFilterRecord exclude;
  exclude.mode = int32_t(RawFilterMode::kMinimum);
  exclude.exclude = 1;
  views.answer = exclude;
  // Refused although the dialog was answered: exclusion needs to know the used clusters, and this
  // volume has no map.
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, true), RawFilterOutcome::kRefused);
  // One posted command in total also shows that the cancel before it posted nothing. The assertion
  // guards the indexing that follows.
  ASSERT_EQ(views.posted.size(), 1u);
  EXPECT_EQ(views.posted[0].command, kCmdBuildClusterMap);
  EXPECT_EQ(views.posted[0].info, kCmdFilterRawResults);
  EXPECT_EQ(Listed(*v).size(), planted_.size());

  // Stopped at the first progress poll: the folder is partly built.
  views.stop = true;
  // With false the answer still held by views plays no part: the same answer was refused above for
  // want of a map, yet the run after this one completes and lists every file.
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, false), RawFilterOutcome::kAborted);
  // The old entries are gone by the time of the poll, so an abort leaves an empty listing and not
  // the previous one.
  EXPECT_TRUE(Listed(*v).empty());
  views.stop = false;
  EXPECT_EQ(VolumeRawFilterRun(*v, nullptr, false), RawFilterOutcome::kComplete);
  EXPECT_EQ(Listed(*v).size(), planted_.size());
}

// In the debug-features mode a type's node goes on with the entries of its
// linked type, the end markers the search recorded for it (class 5, their
// values after the type's own count, each at its marker's position), and a
// linked type listed so has no node of its own; a linked type no listed
// type merges (the zero runs) stands in "Spec." as a linked node. Without
// the mode neither is listed.
TEST_F(RawFolderTest, LinkedTypesInTheDebugMode) {
  const DeviceScanResults& scan = ScanResults();
  const DeviceObject* device = disk_->device();
  DeviceScanState* s = DeviceScanStateOf(*disk_->device());
  ASSERT_NE(s, nullptr);
  const int32_t jpeg = RawTypeFind(RawSearchOf(*s).list, "jpeg");
  ASSERT_GT(jpeg, 0);
  ASSERT_GT(scan.FoundCount(device, jpeg), 0);
  const int32_t marker = s->rawTypes.types[size_t(jpeg)].endType;
  EXPECT_EQ(RawLinkedType(scan, device, jpeg), 0) << "no markers recorded: nothing is linked";
  // Markers seen with no file open, as the scan records them.
  const int64_t end = int64_t(image_.size());
  // Recorded with the higher position first, while the listing is expected in ascending order at
  // the end of the test, so the order must come from the positions and not from the calls.
  for (int64_t at : {end - 1000, end - 3000}) FoundFileLookup(s->rawTypes, marker, 0, at);
  ASSERT_EQ(RawLinkedType(scan, device, jpeg), marker);
  EXPECT_TRUE(scan.RawType(device, marker).linked);
  EXPECT_EQ(RawLinkedType(scan, device, marker), 0) << "a linked type links to nothing";
  ASSERT_GT(scan.FoundCount(device, kRawZeroRuns), 0);
  EXPECT_TRUE(scan.RawType(device, kRawZeroRuns).linked);

  // Gives the first node that stands for the type, or -1 when the type has none.
  const auto nodeOf = [](FsVolume& v, int32_t type) {
    const std::vector<int32_t> nodes = VfsListNodesByKey(v, v.MainKeyIndex(), kVfsKindRawType, type, -1, 0);
    return nodes.empty() ? -1 : nodes[0];
  };
  // The border between the two sorts of entry values: with 2 files of its own, values 0 and 1 are
  // files and the two markers get 2 and 3.
  const int32_t own = scan.FoundCount(device, jpeg);
  bool aborted = false;
  {
    std::unique_ptr<FsVolume> v = Volume();
    VolumeBuildRawFolder(*v, aborted);
    const int32_t node = nodeOf(*v, jpeg);
    ASSERT_GE(node, 0);
    // Entry values stay below the type's own count here, so no marker has been merged although
    // markers are already recorded.
    for (int32_t e = 0; e < v->Row(node).entries.Count(); ++e) EXPECT_LT(v->Row(node).entries.At(e).value, own);
    EXPECT_EQ(nodeOf(*v, marker), -1);
    EXPECT_EQ(nodeOf(*v, kRawZeroRuns), -1);
  }
  PartSettings().expertMode = true;
  std::unique_ptr<FsVolume> v = Volume();
  VolumeBuildRawFolder(*v, aborted);
  // The setting outlives the volume, so it goes back right after the build and before any
  // assertion that could leave the test early with the mode still on.
  PartSettings().expertMode = false;
  EXPECT_FALSE(aborted);
  const int32_t node = nodeOf(*v, jpeg);
  ASSERT_GE(node, 0);
  std::vector<int64_t> markers;
  for (int32_t e = 0; e < v->Row(node).entries.Count(); ++e) {
    const VfsListEntry& entry = v->Row(node).entries.At(e);
    const uint32_t cls = (entry.name >> kRawClassShift) & 7;
    // Checked in both directions: each entry past the type's own count has class 5, and no file of
    // its own has it.
    EXPECT_EQ(cls == 5, entry.value >= own) << entry.value;
    if (entry.value < own) continue;
    VfsEntryRecord record;
    ASSERT_TRUE(VolumeGetItemEntry(*v, {node, e}, &record, nullptr, nullptr));
    markers.push_back(record.position);
  }
  EXPECT_EQ(markers, (std::vector<int64_t>{end - 3000, end - 1000}));
  EXPECT_EQ(nodeOf(*v, marker), -1) << "listed with its type, not again";
  const int32_t runs = nodeOf(*v, kRawZeroRuns);
  ASSERT_GE(runs, 0);
  EXPECT_EQ(v->Flags(runs) & (kVfsVirtual | kVfsDetached), kVfsVirtual | kVfsDetached);
  ASSERT_EQ(v->Row(runs).entries.Count(), scan.FoundCount(device, kRawZeroRuns));
  EXPECT_EQ((v->Row(runs).entries.At(0).name >> kRawClassShift) & 7, 5u);
}

TEST_F(RawFolderTest, ClearedResultsKeepTheTypesChosenAndDropTheFoundFiles) {
  DeviceScanState* old = DeviceScanStateOf(*disk_->device());
  ASSERT_NE(old, nullptr);
  const int32_t png = RawTypeFind(RawSearchOf(*old).list, "png");
  ASSERT_GT(png, 0);
  ASSERT_FALSE(old->rawTypes.types[size_t(png)].found.empty());
  // Changed from its state in SetUp so that there is a choice to carry over; jpeg, left alone, is
  // the counterpart checked at the end.
  old->rawTypes.types[size_t(png)].disabled = true;
  // The installed makers are kept and put back straight after the call, before the assertions, so
  // a failure cannot leave the reduced set to later tests.
  const ScanModuleMakers before = ScanModuleMakersInstalled();
  ScanModuleMakers makers = {};
  makers[kScanKindRaw].make = MakeRawScanModule;
  ScanModuleMakersInstall(makers);
  FullScanRequest request;
  request.clearResults = true;
  request.selectedModules = kScanMaskRaw;
  // The last sector is inclusive, hence the minus one: a device of 16384 sectors ends at 16383.
  request.lastSector = ScanDeviceSectors(*old) - 1;
  DeviceScanState* state = old;
  // The call replaces the pointer it is given. From here on old serves only as an address to
  // compare with and is not read through.
  DevScanApplyParams(state, request);
  ScanModuleMakersInstall(before);
  ASSERT_NE(state, old) << "the results were cleared into a new state";
  ASSERT_EQ(state, DeviceScanStateOf(*disk_->device()));
  ASSERT_NE(RawSearchListOf(*state), nullptr);
  EXPECT_TRUE(state->rawTypes.types[size_t(png)].disabled);
  const int32_t jpeg = RawTypeFind(RawSearchOf(*state).list, "jpeg");
  ASSERT_GT(jpeg, 0);
  EXPECT_FALSE(state->rawTypes.types[size_t(jpeg)].disabled);
  // Looks at the whole table, so end markers and zero runs must have been emptied along with the
  // file types.
  for (const RawFileType& t : state->rawTypes.types) EXPECT_TRUE(t.found.empty()) << t.name;
}

}  // namespace
}  // namespace zova

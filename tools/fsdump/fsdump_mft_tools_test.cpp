// The MFT tools on a volume that lost its boot sector and MFT records 0-15
// (The Sleuth Kit then refuses it): the rebuilt $DATA of $MFT from the
// fragments the scan found is one run at the MFT's true cluster, as istat
// of the intact original shows it; put into record 0 (a copy of the
// mirror's, with the backup boot sector in front) the volume opens with
// the original's files and md5s. And a dump of the fragments to a virtual
// RAID opens as the volume it came from.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/text_reader.h"
#include "device/enumerate.h"
#include "device/test_open_device.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_attr_walk.h"
#include "fs/ntfs/ntfs_protect.h"
#include "fs/ntfs/ntfs_runlist.h"
#include "fs/ntfs/scan/ntfs_mft_dump.h"
#include "fs/ntfs/scan/ntfs_scan_test_support.h"
#include "raid/definition.h"
#include "raid/layer.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

constexpr int64_t kVolumeSector = 12345;
constexpr int64_t kVolumeAt = kVolumeSector * 512;
constexpr uint32_t kFile = 1024;
constexpr uint32_t kClus = 4096;
constexpr int kFiles = 12;

// The first cluster of $MFT's $DATA as istat lists it.
int64_t IstatFirstMftCluster(const test::TempFolder& folder, const std::string& image) {
  const std::string text = test::Shell(folder, "istat -o " + std::to_string(kVolumeSector) + " " + image + " 0");
  const size_t data = text.find("Type: $DATA (128-");
  if (data == std::string::npos) return -1;
  std::istringstream in(text.substr(text.find('\n', data) + 1));
  int64_t first = -1;
  in >> first;
  return first;
}

std::vector<uint8_t> Read(const std::filesystem::path& p, int64_t at, size_t n) {
  std::ifstream in(p, std::ios::binary);
  in.seekg(at);
  std::vector<uint8_t> b(n);
  in.read(reinterpret_cast<char*>(b.data()), std::streamsize(n));
  return b;
}

void Write(const std::filesystem::path& p, int64_t at, const std::vector<uint8_t>& b) {
  std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(at);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The record with its unnamed $DATA replaced by attr; empty when it does
// not fit.
std::vector<uint8_t> WithData(std::vector<uint8_t> record, const std::vector<uint8_t>& attr) {
  if (!NtfsApplyFixups(record, 0x454C4946, kFile)) return {};
  NtfsAttrWalk w{record};
  for (auto a = NtfsFirstAttr(w); NtfsAttrWalkGoesOn(w); a = NtfsNextAttr(w)) {
    if (NtfsAttrType(a) != kNtfsAttrData || NtfsAttrNameLength(a) != 0) continue;
    const size_t at = size_t(a.data() - record.data()), old = a.size();
    const uint32_t used = LoadLe32(record.data() + 0x18);
    std::vector<uint8_t> out(record.begin(), record.begin() + at);
    out.insert(out.end(), attr.begin(), attr.end());
    out.insert(out.end(), record.begin() + at + old, record.begin() + used);
    if (out.size() > kFile) return {};
    StoreLe32(out.data() + 0x18, uint32_t(out.size()));
    out.resize(kFile, 0);
    return NtfsProtectRecord(out) ? out : std::vector<uint8_t>{};
  }
  return {};
}

// The user's files of the volume, with those the MFT walk finds (the root
// directory's record is among the lost ones): path -> md5.
std::map<std::string, std::string> Listed(const std::filesystem::path& image) {
  int code = 0;
  const std::string text =
      test::Dump({"fsdump", image.string(), "-o", std::to_string(kVolumeSector), "--all", "list"}, code);
  EXPECT_EQ(code, kFsDumpOk) << image;
  std::map<std::string, std::string> files = test::ListedFiles(text);
  std::erase_if(files, [](const auto& f) { return f.first.find('$') != std::string::npos; });
  return files;
}

class FsDumpMftToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::Shell(folder_, "command -v mkntfs && command -v ntfscp && command -v istat").empty())
      GTEST_SKIP() << "mkntfs, ntfscp and istat are needed";
    const std::string made = test::Shell(
        folder_,
        "truncate -s 16M vol.img && mkntfs -F -f -q -c 4096 vol.img >/dev/null && "
        "for i in $(seq 1 " + std::to_string(kFiles) + "); do head -c $((i * 3001)) /dev/urandom > f$i.bin; "
        "ntfscp -q vol.img f$i.bin f$i.bin || exit 1; done && truncate -s 40M intact.img && "
        "dd if=vol.img of=intact.img bs=512 seek=12345 conv=notrunc status=none && echo ok");
    ASSERT_NE(made.find("ok"), std::string::npos);
    mftCluster_ = int64_t(LoadLe64(Read(folder_ / "vol.img", 0x30, 8).data()));
    mirrCluster_ = int64_t(LoadLe64(Read(folder_ / "vol.img", 0x38, 8).data()));
    std::filesystem::copy_file(folder_ / "intact.img", folder_ / "disk.img");
    Write(folder_ / "disk.img", kVolumeAt, std::vector<uint8_t>(512, 0));
    Write(folder_ / "disk.img", kVolumeAt + mftCluster_ * kClus, std::vector<uint8_t>(16 * kFile, 0));
    RaidLayerInit();
  }

  // A scan of the image; the fragments of the candidate at the volume's
  // start are checked.
  void Scan(const char* image, const std::function<void(DeviceObject&, NtfsScanState&, NtfsVolCandidate&)>& use) {
    test::ScanDisk disk(folder_ / image, folder_);
    NtfsScanModule* m = test::ScanWithNtfs(disk.device());
    ASSERT_NE(m, nullptr);
    NtfsScanState& s = *m->State();
    const NtfsVolCandidate* c = nullptr;
    for (const NtfsVolCandidate& v : s.volumes.vols)
      if (v.start == kVolumeAt && v.fileSize == kFile && v.clusterSize == kClus) c = &v;
    ASSERT_NE(c, nullptr) << "no candidate at the volume's start";
    NtfsVolCandidate candidate = *c;
    MftFragClassifyRange(s.table, &candidate, true, kFragDefaultMask);
    use(*disk.device(), s, candidate);
  }

  test::TempFolder folder_{"zova-mfttools"};
  int64_t mftCluster_ = 0, mirrCluster_ = 0;
};

TEST_F(FsDumpMftToolsTest, TheRebuiltDataAttributeOpensTheVolume) {
  EXPECT_EQ(test::Shell(folder_, "fsstat -o 12345 disk.img").find("NTFS"), std::string::npos);
  const int64_t oracle = IstatFirstMftCluster(folder_, "intact.img");
  ASSERT_EQ(oracle, mftCluster_);
  std::vector<uint8_t> attr;
  Scan("disk.img", [&](DeviceObject&, NtfsScanState& s, NtfsVolCandidate& c) {
    // As the user does in the list: the copy of records 0-3 in $MFTMirr
    // is no part of the MFT.
    for (MftFragment& f : s.table.frags)
      if (f.first == 0 && f.position == c.start + mirrCluster_ * kClus) f.checked = false;
    const FragIndexList list = MftFragCountFor(kFragSortNumber, s.table);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_GT(s.table.frags[size_t(list.refs[0])].first, 0);  // the start of the MFT is lost
    int asked = 0;
    const MftRebuildOutcome o =
        MftRebuildDataRuns(c, s.table, list, c.start, [&](MftRebuildQuestion, int64_t, int64_t) {
          ++asked;
          return MftRebuildAnswer::kOk;
        });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(o.gaps.empty());
    EXPECT_FALSE(o.truncated);
    const std::vector<NtfsRun> runs =
        NtfsDecodeRunList(NtfsAttrRuns(o.attr), 0, int64_t(LoadLe64(o.attr.data() + kNtfsAttrHighestVcnAt))).runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].lcn, oracle);  // records 16 on, taken back to record 0
    EXPECT_GE(o.records, 16 + kFiles);
    ASSERT_EQ(MftSaveDataAttr(u"T:\\dataattr.dat", o.attr), MftAttrSaveResult::kSaved);
    attr = o.attr;
  });
  ASSERT_FALSE(attr.empty());
  EXPECT_EQ(test::ReadBytes(folder_ / "dataattr.dat"), attr);

  // The repair: the backup boot sector in front, record 0 the mirror's
  // with the rebuilt $DATA.
  std::filesystem::copy_file(folder_ / "disk.img", folder_ / "repaired.img");
  const int64_t volumeBytes = int64_t(std::filesystem::file_size(folder_ / "vol.img"));
  Write(folder_ / "repaired.img", kVolumeAt, Read(folder_ / "disk.img", kVolumeAt + volumeBytes - 512, 512));
  const std::vector<uint8_t> record0 =
      WithData(Read(folder_ / "disk.img", kVolumeAt + mirrCluster_ * kClus, kFile), attr);
  ASSERT_FALSE(record0.empty());
  Write(folder_ / "repaired.img", kVolumeAt + mftCluster_ * kClus, record0);

  const std::map<std::string, std::string> intact = Listed(folder_ / "intact.img");
  const std::map<std::string, std::string> repaired = Listed(folder_ / "repaired.img");
  ASSERT_EQ(int(intact.size()), kFiles);
  EXPECT_EQ(repaired, intact);
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    EXPECT_EQ(repaired.at("/" + name), test::Shell(folder_, "md5sum " + name).substr(0, 32)) << name;
  }
}

// The fragments of the intact volume dumped by position: the device
// definition, read back whole, is a disk whose volume lists as before.
TEST_F(FsDumpMftToolsTest, ADumpToAVirtualRaidOpensAsAVolume) {
  Scan("intact.img", [&](DeviceObject&, NtfsScanState& s, NtfsVolCandidate&) {
    std::filesystem::create_directory(folder_ / "out");
    const FragIndexList list = MftFragCountFor(kFragSortPosition, s.table);
    ASSERT_GT(list.Count(), 0);
    // The disk as the enumeration describes it, so that the definition's
    // device line opens it again.
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Bios, 1, 0x80, kDevFlagDefaults));
    test::DevicePtr device(DevOpen(d));
    ASSERT_TRUE(device);
    const MftDumpOutcome o = MftDumpToVirtualRaid(device.get(), s.table, list, false, false, u"T:\\out");
    ASSERT_EQ(o.result, MftDumpResult::kDone);
    const std::vector<uint8_t> bytes = test::ReadBytes(folder_ / "out" / "raiddev.ini");
    std::string text(bytes.begin(), bytes.end());
    TextReader reader;
    char line[1025] = {};
    ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data()));
    RaidReadOptions ro;
    ro.baseFile = u"T:\\out\\raiddev.ini";
    ro.section = "[RAID]";
    test::DevicePtr raid(DevOpenRaidFile(reader, line, ro));
    TextReaderClose(&reader);
    ASSERT_TRUE(raid) << text;
    DevStatus first = kDevOk;
    const std::vector<uint8_t> whole = test::ReadWholeDevice(*raid, size_t(DevSizeBytes(*raid)), 1 << 20, first);
    EXPECT_EQ(first, kDevOk);
    std::ofstream(folder_ / "raid.img", std::ios::binary).write(reinterpret_cast<const char*>(whole.data()),
                                                                 std::streamsize(whole.size()));
  });
  const std::map<std::string, std::string> intact = Listed(folder_ / "intact.img");
  EXPECT_EQ(int(intact.size()), kFiles);
  EXPECT_EQ(Listed(folder_ / "raid.img"), intact);
}

}  // namespace
}  // namespace zova

/*
 * Checks the HFS+ module with headers built in memory, a fake scan module, a scripted dialog and
 * an unpacked disk image. The header tests set each geometry field themselves, so the expected
 * positions can be worked out by hand. The catalog check and the dialog test need real tree nodes
 * and open the image instead. The dialog test installs its script through a global pointer and has
 * to take it out again before the script goes out of scope.
 */
#include "fs/hfs/hfs_module.h"

#include <gtest/gtest.h>

#include "fs/hfs/hfs_found_volumes.h"
#include "fs/hfs/hfs_params_edit.h"
#include "fs/hfs/hfs_test_image.h"
#include "fs/hfs/hfs_test_volume.h"
#include "partition/device_part.h"
#include "volume/scan_results.h"

namespace zova {
namespace {

constexpr HfsParams* kNoRecord = nullptr;

using test::PutBe16;
using test::PutBe32;

// Bytes outside these four fields stay zero, so every fork in the header parses as empty.
std::vector<uint8_t> Header(uint16_t signature, uint16_t version, uint32_t blockSize, uint32_t blocks) {
  std::vector<uint8_t> h(kHfsHeaderBytes, 0);
  PutBe16(h, kHfsVhSignature, signature);
  PutBe16(h, kHfsVhVersion, version);
  PutBe32(h, kHfsVhBlockSize, blockSize);
  PutBe32(h, kHfsVhTotalBlocks, blocks);
  return h;
}

TEST(HfsModuleTest, ProbesHeadersAndTheirPlacement) {
  // A signature is accepted only with its own version, so the two swapped pairs must fail. Of the
  // refused block sizes, 3000 is no power of two, and 256 is one but lies below the minimum of
  // 512.
  struct Case {
    uint16_t signature, version;
    uint32_t blockSize;
    bool found;
    const char* name;
  } cases[] = {{kHfsSignaturePlus, 4, 4096, true, "HFS+"}, {kHfsSignatureX, 5, 512, true, "HFSX"},
               {kHfsSignatureX, 4, 4096, false, nullptr},   {kHfsSignaturePlus, 5, 4096, false, nullptr},
               {kHfsSignaturePlus, 4, 3000, false, nullptr}, {kHfsSignaturePlus, 4, 256, false, nullptr}};
  HfsModule module;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blockSize);
    VolumeProbe probe;
    HfsParams p;
    const std::vector<uint8_t> h = Header(c.signature, c.version, c.blockSize, 100);
    // The header lies 1024 bytes into its volume, so a read position of 9 * 512 + 1024 = 5632 must
    // give a volume start of 4608.
    EXPECT_EQ(module.ProbeBootRecord(h.data(), uint32_t(h.size()), &p, probe, kProbeSlotPrimary, 512, 9 * 512 + 1024,
                                     kDevOk),
              c.found);
    // A strict probe returns before it fills the placement fields, so a refused header leaves
    // nothing more to compare.
    if (!c.found) continue;
    EXPECT_STREQ(probe.variantName, c.name);
    EXPECT_EQ(probe.start, 9 * 512);
    EXPECT_EQ(probe.recordKind, kHfsKindVolumeHeader);
    // With 100 blocks of 4096 bytes this is 4608 + 409600 - 1024 = 413184, and with blocks of 512
    // bytes it is 54784.
    EXPECT_EQ(p.alternatePosition, 9 * 512 + int64_t(c.blockSize) * 100 - 1024);
  }
  // The alternate header at P of a volume of size S: the volume at P + 1024 - S.
  VolumeProbe probe;
  HfsParams p;
  const std::vector<uint8_t> h = Header(kHfsSignaturePlus, 4, 4096, 100);
  ASSERT_TRUE(module.ProbeBootRecord(h.data(), 512, &p, probe, kProbeSlotCopy, 512, 1000000, kDevOk));
  // The volume is 409600 bytes long, which puts its start at 591424.
  EXPECT_EQ(probe.start, 1000000 + 1024 - 409600);
  EXPECT_EQ(probe.recordKind, kHfsKindAlternateHeader);
  EXPECT_EQ(p.alternateVerdict, kCopyValid);
  EXPECT_EQ(p.primaryVerdict, kCopyAbsent);
  // Filled from a header alone, a bad block size becomes 4096.
  HfsParamsFromHeader(Header(kHfsSignaturePlus, 4, 3000, 10).data(), kDevOk, kCopyInvalid, p, kCopyAbsent, 0, 0);
  EXPECT_EQ(p.blockSize, 4096u);
  // A found volume without a block count: the highest block seen + 1.
  HfsFoundVolume found;
  found.blockSize = 4096;
  found.highestBlock = 99999;
  EXPECT_EQ(HfsParamsFromFoundVolume(found).totalBlocks, 100000u);
  // A count stated by the scanner wins over the one derived from highestBlock, which still says
  // 99999 here.
  found.totalBlocks = 5;
  EXPECT_EQ(HfsParamsFromFoundVolume(found).totalBlocks, 5u);
}

// A scan module that found one HFS+ volume without a header.
class OneFoundVolume : public ScanModule, public HfsFoundVolumes {
 public:
  int32_t Kind() const override { return kHfsScanKind; }
  bool ResultLink(int32_t, ScanResultLink&) override { return false; }
  int64_t ItemField(int32_t, int32_t) const override { return 0; }
  bool TakesUnmarked() const override { return false; }
  std::unique_ptr<FsFragmentSelection> BuildSelection(const ScanResultLink&, bool) override { return nullptr; }
  void ClearFragmentMarks() override {}
  // Only index 0 exists. totalBlocks is left at 0 on purpose of the test below: the record then
  // has to take its count from highestBlock.
  bool FoundVolume(int32_t n, HfsFoundVolume& out) const override {
    if (n != 0) return false;
    out = HfsFoundVolume{};
    out.volumeStart = 1 << 20;
    out.blockSize = 4096;
    out.catalogNodeSize = 8192;
    out.version = 4;
    out.highestBlock = 99999;
    return true;
  }
};

TEST(HfsModuleTest, ScanResultsFillTheRecord) {
  HfsModule module;
  DeviceObject device;
  OneFoundVolume scan;
  HfsParams record;
  // A verdict left over from earlier use shows whether the call replaces the whole record or just
  // merges fields into it.
  record.primaryVerdict = kCopyValid;
  ASSERT_TRUE(module.ParamsFromScanResult(device, &scan, false, 0, false, &record));
  EXPECT_EQ(record.volumeStart, 1 << 20);
  EXPECT_EQ(record.blockSize, 4096u);
  EXPECT_EQ(record.catalogNodeSize, 8192u);
  EXPECT_EQ(record.totalBlocks, 100000u);
  EXPECT_EQ(record.primaryVerdict, kCopyAbsent);  // a zeroed record
  // Index 1 is refused by FoundVolume, and the next call has no scan module at all; both must
  // report failure.
  EXPECT_FALSE(module.ParamsFromScanResult(device, &scan, false, 1, false, &record));
  EXPECT_FALSE(module.ParamsFromScanResult(device, nullptr, false, 0, false, &record));
  // Without a record the module's own takes it.
  ASSERT_TRUE(module.ParamsFromScanResult(device, &scan, false, 0, false, kNoRecord));
  EXPECT_EQ(static_cast<const HfsParams*>(module.params)->blockSize, 4096u);
}

TEST(HfsModuleTest, LabelsAndRecordComparison) {
  HfsModule module;
  HfsParams p;
  char16_t out[32];
  uint8_t abort = 0;
  bool own = false;
  test::PatternDisk disk(4096);
  DeviceObjectPart part(*disk.device());
  // The catalog verdict alone changes between the two calls, so it is what turns the result from
  // -1 into 0. The volume name is empty, hence a length of 0.
  p.catalogVerdict = kCopyInvalid;
  EXPECT_EQ(module.GetVolumeLabel(part, &p, 0, abort, own, out, 32), -1);
  p.catalogVerdict = kCopyValid;
  EXPECT_EQ(module.GetVolumeLabel(part, &p, 0, abort, own, out, 32), 0);
  EXPECT_TRUE(own);
  HfsParams q = p;
  // HfsSameParams treats a block size of 0 as matching nothing, so both records need a real one
  // before they can compare equal.
  p.blockSize = q.blockSize = 4096;
  EXPECT_TRUE(HfsSameParams(p, q, true));
  q.catalogNodeSize = 8192;
  EXPECT_TRUE(HfsSameParams(p, q, true));  // one of them not yet known
  // From here the records differ in their block count, which matters only when the size is
  // compared.
  q.totalBlocks = 7;
  EXPECT_FALSE(HfsSameParams(p, q, true));
  EXPECT_TRUE(HfsSameParams(p, q, false));
  // A size change keeps the block count within 32 bits.
  module.SetParam(q, true, false, false, int64_t(1) << 50, kCopyAbsent);
  // 2^50 bytes in blocks of 4096 would be 2^38 blocks, so the count has to stop at the 32-bit
  // maximum instead of wrapping.
  EXPECT_EQ(q.totalBlocks, UINT32_MAX);
}

TEST(HfsModuleTest, CatalogCheckNamesTheVolume) {
  // Declared before the volume so that it is destroyed after it: the image is closed by the time
  // the folder goes away.
  test::TempFolder folder("zova-hfs-module");
  test::HfsImageVolume open(folder.Unpack("local/hfsplus.img.xz", "hfs.img"), 0);
  ASSERT_NE(open.volume(), nullptr);
  EXPECT_EQ(open.params().catalogVerdict, kCopyValid);
  EXPECT_NE(open.params().catalogNodeSize, 0u);
  // Without catalog blocks the check fails at once.
  HfsParams p = open.params();
  // A zeroed fork has no blocks and no extents, which leaves no header node to read.
  p.catalogFork.fill(0);
  // Starts as absent, so the invalid verdict expected below can only have been written by the
  // call.
  CopyState verdict = kCopyAbsent;
  bool aborted = false;
  EXPECT_FALSE(HfsVerifyParams(test::DeviceReader(*open.device()), 512, p, verdict, aborted));
  EXPECT_EQ(verdict, kCopyInvalid);
}

// The dialog's answers, one call at a time.
class ScriptedDialog : public HfsParamsQuestions {
 public:
  std::vector<HfsParamsDialogData> answers;
  int shown = 0;
  // Once the answers run out the dialog counts as declined, so a check that keeps asking still
  // comes to an end.
  bool HfsDialog(View*, HfsParamsDialogData& d) override {
    if (shown >= int(answers.size())) return false;
    d = answers[size_t(shown++)];
    return true;
  }
};

TEST(HfsModuleTest, DialogRefusesUnusableGeometry) {
  test::TempFolder folder("zova-hfs-edit");
  test::HfsImageVolume open(folder.Unpack("local/hfsplus.img.xz", "hfs.img"), 0);
  ASSERT_NE(open.volume(), nullptr);
  HfsModule module;
  HfsParams record = open.params();
  ScriptedDialog dialog;
  HfsParamsDialogData good = HfsParamsToDialog(record);
  // Each copy breaks one rule of HfsGeometryUsable. The count of 2^32 matters most: cut to 32 bits
  // it would become 0 and look acceptable.
  HfsParamsDialogData zeroBlock = good, odd = good, huge = good;
  zeroBlock.blockSize = 0;
  odd.blockSize = 3000;
  huge.blockCount = int64_t(1) << 32;
  good.blockSize = record.blockSize;
  dialog.answers = {zeroBlock, odd, huge, good};
  SetHfsParamsQuestions(&dialog);
  ParamsEdit edit;
  EXPECT_TRUE(HfsParamsEdit(nullptr, true, *open.device(), module, record, edit));
  // Three refused answers and the accepted fourth one.
  EXPECT_EQ(dialog.shown, 4);  // asked again after each unusable answer
  EXPECT_EQ(record.blockSize, open.params().blockSize);
  EXPECT_TRUE(CopyStateValid(record.catalogVerdict));
  // The global pointer does not own the dialog, which is a local of this test and is destroyed on
  // return.
  SetHfsParamsQuestions(nullptr);
}

}  // namespace
}  // namespace zova

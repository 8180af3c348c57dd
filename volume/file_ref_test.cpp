/*
 * Checks the FileRef functions against an image whose size is not a multiple of the sector size,
 * and against records that lack a reader or a handle. The fixture writes the image to a temporary
 * folder, sets up the machine and device layer and opens the image as a device. The tests then
 * build records with FileRefInitSectors and compare sizes, block counts, offsets and the ownership
 * of handles. Cases that need no device run outside the fixture.
 */
#include "volume/file_ref.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "volume/sector_range_reader.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::PatternBytes;

// An image file of 1,000,000 bytes opened as the program opens image files,
// so that its last sector is partial.
class OddImageTest : public ::testing::Test {
 protected:
  // 1953 * 512 = 999,936, which leaves 64 bytes for the partial last sector.
  static constexpr int64_t kBytes = 1000000;
  // WriteImage runs inside the initializer of machine_, so the image exists before the machine
  // receives its path. It uses folder_, which must therefore be declared earlier.
  OddImageTest() : machine_({WriteImage(folder_)}, folder_.path().string()) {
    device_ = test::OpenImageFile("T:\\ODD.IMG", kBytes);
  }
  static std::string WriteImage(const test::TempFolder& folder) {
    folder.WriteBytes("odd.img", PatternBytes(0, kBytes));
    return (folder / "odd.img").string();
  }
  DeviceObject* device() { return device_.get(); }

  // The order of these members matters: they are built from the top down and destroyed from the
  // bottom up, so the device goes first and the folder holding the image goes last.
  test::TempFolder folder_;
  test::ImageMachine machine_;
  test::DeviceLayerUp layer_;
  test::DevicePtr device_;
};

TEST_F(OddImageTest, SectorsOfTheWholeDevice) {
  ASSERT_NE(device(), nullptr);
  FileRef ref;
  FileRefInitSectors(ref, device(), nullptr, 512);
  EXPECT_EQ(FileRefGetSize(ref, false), kBytes);
  EXPECT_EQ(FileRefGetBlockCount(ref), 1954);
  EXPECT_EQ(FileRefBlockOffset(ref, 0, 1954), 1000448);  // the end of the last block
  EXPECT_EQ(FileRefBlockOffset(ref, 1, 1954), -1);
  EXPECT_EQ(FileRefBlockOffset(ref, 0, 1955), -1);
  EXPECT_EQ(FileRefBlockOffset(ref, 0, -1), -1);
  // 2 * 512 + 3 = 1027.
  EXPECT_EQ(FileRefBlockOffset(ref, 3, 2), 1027);
  EXPECT_EQ(FileRefBytesInBlock(ref, 1953), 1000000 - 1953 * 512);
  EXPECT_TRUE(FileRefIsWholeDevice(ref));
  EXPECT_TRUE(FileRefIsPlainDevice(ref));
  std::vector<uint8_t> got(1000, 0xEE);
  // Starts 400 bytes before the end and asks for 1000. The 600 bytes that cannot be read must come
  // back as zeros, not as the 0xEE fill.
  const FsRead r = FileRefReadData(ref, 1000, got.data(), kBytes - 400, ReadOptions{}, 0);
  EXPECT_EQ(r.done, 400);
  std::vector<uint8_t> want = PatternBytes(kBytes - 400, 400);
  want.resize(1000, 0);
  EXPECT_EQ(got, want);
  char16_t name[64];
  // The range has no name of its own and the last argument asks for an empty one, so the length is
  // 0.
  EXPECT_EQ(FileRefGetName(ref, name, 64, true, true), 0);
  FileRefClose(ref);
  EXPECT_EQ(ref.handle, nullptr);
}

TEST_F(OddImageTest, TheSectorsOfAVolumeShareTheDevicesReader) {
  ASSERT_NE(device(), nullptr);
  class Volume : public FsReader {
   public:
    // The volume begins at byte 32256, which is sector 63 of 512 bytes, and its extent runs to the
    // end of the device: 1,000,000 - 32,256 = 967,744 bytes.
    explicit Volume(DeviceObject* d) : FsReader(d, test::kStandInFs) { runSource.regionStart = 32256; }
  } volume(device());
  FileRef whole, sectors;
  FileRefInitSectors(whole, device(), nullptr, 512);
  FileRefInitSectors(sectors, device(), &volume, 512);
  EXPECT_EQ(sectors.reader, whole.reader);
  EXPECT_EQ(sectors.reader, FindWholeDeviceReader(*device()));
  EXPECT_EQ(FileRefOffsetToLba(sectors, 0), 32256);
  EXPECT_EQ(FileRefGetSize(sectors, false), kBytes - 32256);
  EXPECT_TRUE(FileRefIsWholeDevice(sectors));
  EXPECT_FALSE(FileRefIsPlainDevice(sectors));  // it has a name of its own
  char16_t name[64];
  const int32_t n = FileRefGetName(sectors, name, 64, true, true);
  EXPECT_EQ(std::u16string(name, size_t(n)), u"Volume sectors");
  // Device byte 32,956 lies 700 bytes into the volume's range.
  EXPECT_EQ(FileRefBlockToLba(sectors, 32256 + 700), 700);
  EXPECT_EQ(FileRefBlockToLba(sectors, -1), -1);
  EXPECT_EQ(FileRefOffsetToLba(sectors, -1), -1);
  // A 4096-byte unit over the same device: not the plain device any more.
  FileRef big;
  FileRefInitSectors(big, device(), nullptr, 4096);
  // 244 blocks of 4096 bytes hold 999,424 bytes; the 576 left over need block 245.
  EXPECT_EQ(FileRefGetBlockCount(big), 245);
  EXPECT_FALSE(FileRefIsPlainDevice(big));
  for (FileRef* r : {&whole, &sectors, &big}) FileRefClose(*r);
}

TEST_F(OddImageTest, DuplicatesOwnTheirHandles) {
  ASSERT_NE(device(), nullptr);
  FileRef src;
  FileRefInitSectors(src, device(), nullptr, 512);
  src.editorPosition = 99;
  FileRef dst;
  ASSERT_TRUE(FileRefDuplicate(dst, src));
  EXPECT_NE(dst.handle, src.handle);
  EXPECT_EQ(dst.editorPosition, 99);
  EXPECT_EQ(FileRefGetSize(dst, false), kBytes);
  FileRefClose(src);
  EXPECT_EQ(FileRefGetSize(dst, false), kBytes);  // still its own
  // A reader that cannot duplicate leaves an empty record, never a shared handle.
  FsReader base(device(), test::kStandInFs);
  FileRef plain;
  plain.reader = &base;
  // The handle is only borrowed here, and out starts as a plain copy sharing it too. Neither is
  // closed, so dst frees it exactly once at the end.
  plain.handle = dst.handle;
  FileRef out = dst;
  EXPECT_FALSE(FileRefDuplicate(out, plain));
  EXPECT_EQ(out.reader, nullptr);
  EXPECT_EQ(out.handle, nullptr);
  FileRefClose(dst);
}

TEST_F(OddImageTest, AChangeLevelIsGivenOnce) {
  ASSERT_NE(device(), nullptr);
  FileRef ref;
  FileRefInitSectors(ref, device(), nullptr, 512);
  EXPECT_FALSE(FileRefHasPendingChanges(ref));
  // The answer is ignored: what counts is that the first call assigns a level and the second keeps
  // it.
  FileRefChangeSetOp(ref);
  const int32_t level = ref.changeLevel;
  EXPECT_NE(level, 0);
  FileRefChangeSetOp(ref);
  EXPECT_EQ(ref.changeLevel, level);
  // Holding a level is not the same as having changes, as nothing was written under it.
  EXPECT_FALSE(FileRefHasPendingChanges(ref));
  FileRefClose(ref);
}

TEST(FileRefTest, ARecordWithoutAReaderAnswersDefaults) {
  FileRef ref;
  ref.viewMode = 5;
  ref.editorPosition = 7;
  FileRef untouched;
  untouched.editorPosition = 42;
  EXPECT_FALSE(FileRefDuplicate(untouched, ref));
  EXPECT_EQ(untouched.editorPosition, 42);
  EXPECT_FALSE(FileRefIsDirectory(ref));
  EXPECT_EQ(FileRefGetSize(ref, true), 0);
  EXPECT_EQ(FileRefGetBlockCount(ref), 0);
  EXPECT_TRUE(FileRefIsBlockInUse(ref, ReadOptions{}, 0, 5));
  EXPECT_TRUE(FileRefHasPlainBlocks(ref));
  // With a count of 0, block 0 is already the end position and is accepted, while block 1 lies
  // past it.
  EXPECT_EQ(FileRefBlockOffset(ref, 0, 0), 0);
  EXPECT_EQ(FileRefBlockOffset(ref, 0, 1), -1);
  EXPECT_EQ(FileRefSplitOffset(ref, 5000).block, 0);
  EXPECT_EQ(FileRefBytesInBlock(ref, 0), 1);
  EXPECT_EQ(FileRefOffsetToLba(ref, 10), -1);
  EXPECT_EQ(FileRefBlockToLba(ref, 10), -1);
  EXPECT_EQ(FileRefRunInfo(ref, 10, false, false).validEnd, 0);
  // The null buffer is never touched, since a record without a reader returns before any read.
  const FsRead data = FileRefReadData(ref, 10, nullptr, 0, ReadOptions{}, 0);
  EXPECT_EQ(data.status, kFsOk);
  EXPECT_EQ(data.done, 0);
  EXPECT_EQ(FileRefReadBlock(ref, nullptr, 10, 0, ReadOptions{}, 0, 0).status, kFsNotMapped);
  EXPECT_FALSE(FileRefIsWholeDevice(ref));
  EXPECT_FALSE(FileRefChangeSetOp(ref));
  char16_t name[4] = {u'x'};
  EXPECT_EQ(FileRefGetName(ref, name, 4, true, false), 0);
  EXPECT_EQ(name[0], 0);
  FileRefClose(ref);
  EXPECT_EQ(ref.viewMode, 0);
  EXPECT_EQ(ref.editorPosition, 7);  // only the handle and the view mode go
}

TEST(FileRefTest, UnitZeroNamesAReaderWithoutAHandle) {
  FsReader reader(nullptr, test::kStandInFs);
  FileRef ref;
  ref.templateIndex = 4;
  FileRefInitSectors(ref, nullptr, &reader, 0);
  EXPECT_EQ(ref.reader, &reader);
  EXPECT_EQ(ref.handle, nullptr);
  // The index of 4 set above must be gone, because filling a record resets every field first.
  EXPECT_EQ(ref.templateIndex, -1);
  FileRefInitSectors(ref, nullptr, nullptr, 512);  // no device: nothing to open
  EXPECT_EQ(ref.reader, nullptr);
}

}  // namespace
}  // namespace zova

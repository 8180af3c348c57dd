#include "device/write_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/device_settings.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

using test::DevicePtr;
using test::ImageMachine;
using test::kWriteAllowed;
using test::OpenBiosDisk;
using test::OpenImageFile;
using test::TempFolder;

constexpr uint32_t kSs = 512;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

class WritePathTest : public ::testing::Test {
 protected:
  // The fixture as hard disk 80h (read-write with rw) and as T:\DISK.IMG.
  void Start(bool rw) {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    bytes = test::ReadBytes(image);
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{image.string() + (rw ? ",rw" : "")},
                                             folder.path().string());
    ASSERT_TRUE(machine->ok());
  }
  std::vector<uint8_t> Read(DeviceObject& dev, int64_t at, uint32_t n, DevIoFlags flags = {}) {
    std::vector<uint8_t> out(n, 0xEE);
    EXPECT_EQ(DevReadWrite(dev, out.data(), n, at, nullptr, flags, 0), kDevOk);
    return out;
  }
  void TearDown() override { DevSettings() = DeviceSettings{}; }

  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
};

TEST_F(WritePathTest, VirtualWritesAreSeenByReadsButNeverReachTheDevice) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  const std::vector<uint8_t> data = Pattern(10, 1);
  // Ten bytes across sectors 0 and 1: both are read first, then changed.
  ASSERT_EQ(DevWriteVirtual(*dev, data.data(), 10, 0, 0, 505), kDevOk);
  EXPECT_TRUE(HasPendingChanges(*dev));
  EXPECT_EQ(dev->virtualWrites, 1);
  std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 2 * kSs);
  std::copy(data.begin(), data.end(), want.begin() + 505);
  EXPECT_TRUE(Read(*dev, 0, 2 * kSs) == want);
  // The device state is what it was, both through the engine and on disk.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2 * kSs, Read(*dev, 0, 2 * kSs, kIoVisible).begin()));
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
  for (uint64_t sector : {0, 1}) EXPECT_EQ(dev->overlay.Entry(dev->overlay.EntryAt(sector)).setId, kDefaultChangeSet);
  // Outside the device nothing is stored.
  const int64_t end = dev->geometry.totalSectors * kSs;
  EXPECT_EQ(DevWriteVirtual(*dev, data.data(), 10, 0, 0, end - 5), kDevErrInvalidSector);
  EXPECT_EQ(DevWriteVirtual(*dev, data.data(), 10, 0, 0, -1), kDevErrInvalidSector);
}

TEST_F(WritePathTest, VirtualWriteIntoThePartialLastSector) {
  Start(true);
  const size_t size = 1000 * kSs + 100;
  folder.WriteBytes("odd.img", std::vector<uint8_t>(bytes.begin(), bytes.begin() + size));
  DevicePtr dev = OpenImageFile("T:\\ODD.IMG", int64_t(size));
  ASSERT_TRUE(dev);
  const std::vector<uint8_t> data = Pattern(kSs, 9);
  // Nothing lies behind the real bytes of the last sector.
  EXPECT_EQ(DevWriteVirtual(*dev, data.data(), 10, 0, 0, 1000 * kSs + 100), kDevOk);
  EXPECT_FALSE(HasPendingChanges(*dev));
  ASSERT_EQ(DevWriteVirtual(*dev, data.data(), kSs, 0, 0, 1000 * kSs), kDevOk);
  const std::vector<uint8_t> last = Read(*dev, 1000 * kSs, kSs);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, last.begin()));
  EXPECT_TRUE(std::all_of(last.begin() + 100, last.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(WritePathTest, OverlayCapacityStopsAVirtualWriteAndKeepsWhatWasStored) {
  Start(true);
  DevSettings().maxModBytes = 2048;  // four sectors
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  const std::vector<uint8_t> data = Pattern(4 * kSs, 3);
  ASSERT_EQ(DevWriteVirtual(*dev, data.data(), 4 * kSs, 0, 0, 64 * kSs), kDevOk);
  EXPECT_EQ(DevWriteVirtual(*dev, data.data(), kSs, 0, 0, 68 * kSs), kDevErrOverlayFull);
  EXPECT_EQ(dev->lastWriteStatus, kDevErrOverlayFull);
  EXPECT_EQ(dev->overlay.Counters().changedSectors, 4u);
  EXPECT_TRUE(Read(*dev, 64 * kSs, 4 * kSs) == data);
  EXPECT_TRUE(std::equal(bytes.begin() + 68 * kSs, bytes.begin() + 69 * kSs, Read(*dev, 68 * kSs, kSs).begin()));
  // A partial sector that cannot become a change is refused the same way.
  EXPECT_EQ(DevWriteVirtual(*dev, data.data(), 10, 0, 0, 200 * kSs + 3), kDevErrOverlayFull);
}

TEST_F(WritePathTest, DirectWritesPutTheBytesOnTheDiskAroundPartialSectors) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  std::vector<uint8_t> want = bytes;
  struct Case {
    int64_t at;
    uint32_t count;
  } cases[] = {
      {0, 1000},                       // one whole sector, then 488 bytes of the next
      {10 * kSs + 505, 10},            // across a sector boundary
      {40 * kSs + 5, kSs},             // both ends inside sectors
      {100 * kSs, 2 * 1048576 + 300},  // more than the read-ahead buffer holds
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    const std::vector<uint8_t> data = Pattern(c.count, seed++);
    ASSERT_EQ(DevWriteDirect(*dev, data.data(), c.count, kIoNone, c.at), kDevOk) << c.at;
    EXPECT_EQ(dev->lastWriteStatus, kDevOk);
    std::copy(data.begin(), data.end(), want.begin() + c.at);
  }
  EXPECT_TRUE(test::ReadBytes(image) == want);
  EXPECT_EQ(dev->directWrites, 4);
  // Reads see what was written, also where the cache kept the sectors.
  EXPECT_TRUE(Read(*dev, 0, 200 * kSs) == std::vector<uint8_t>(want.begin(), want.begin() + 200 * kSs));
  EXPECT_EQ(DevWriteDirect(*dev, want.data(), 10, kIoNone, -1), kDevErrInvalidSector);
  // A write that is not to be kept still replaces a cached copy.
  Read(*dev, 300 * kSs, kSs);
  const std::vector<uint8_t> fresh = Pattern(kSs, 99);
  ASSERT_EQ(DevWriteDirect(*dev, fresh.data(), kSs, kIoNoKeep, 300 * kSs), kDevOk);
  EXPECT_TRUE(Read(*dev, 300 * kSs, kSs) == fresh);
}

// What lies inside the device is written; what lies past its end is not,
// and the write ends with the invalid-sector status.
TEST_F(WritePathTest, DirectWritesPastTheEndStopThere) {
  Start(true);
  const int64_t end = int64_t(bytes.size());
  struct Case {
    const char* name;
    int64_t at;
    uint32_t count;
    DevStatus status;
  } cases[] = {
      {"up to the end", end - 2 * kSs, 2 * kSs, kDevOk},
      {"whole sectors past it", end - kSs, 3 * kSs, kDevErrInvalidSector},
      {"a partial sector past it", end - 12, 100, kDevErrInvalidSector},
      {"from the last byte", end - 1, 2, kDevErrInvalidSector},
      {"wholly past it", end, kSs, kDevErrInvalidSector},
      {"wholly past it, partial sectors", end + 3 * kSs + 10, 100, kDevErrInvalidSector},
      {"far past it, more than a window", end + 5 * kSs, 3 * 1048576, kDevErrInvalidSector},
  };
  uint8_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
    ASSERT_TRUE(dev);
    const std::vector<uint8_t> before = test::ReadBytes(image);
    const std::vector<uint8_t> data = Pattern(c.count, seed++);
    EXPECT_EQ(DevWriteDirect(*dev, data.data(), c.count, kIoNone, c.at), c.status);
    EXPECT_EQ(dev->lastWriteStatus, c.status);
    std::vector<uint8_t> want = before;
    if (c.at < end)
      std::copy(data.begin(), data.begin() + std::min<int64_t>(c.count, end - c.at), want.begin() + c.at);
    EXPECT_TRUE(test::ReadBytes(image) == want);
  }
}

TEST_F(WritePathTest, DirectWriteRefusedWhileVirtualChangesArePending) {
  Start(true);
  DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed);
  ASSERT_TRUE(dev);
  const std::vector<uint8_t> data = Pattern(kSs, 5);
  ASSERT_EQ(DevWriteVirtual(*dev, data.data(), kSs, 0, 0, 0), kDevOk);
  EXPECT_EQ(DevWriteDirect(*dev, data.data(), kSs, kIoNone, 8 * kSs), kDevErrInternal);
  EXPECT_EQ(DevWriteDirect(*dev, data.data(), kSs, kIoWritePending | kIoRefresh, 8 * kSs), kDevErrInternal);
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
  // The overlay's own writer may go on; the change stays pending.
  ASSERT_EQ(DevWriteDirect(*dev, data.data(), kSs, kIoWritePending, 8 * kSs), kDevOk);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), test::ReadBytes(image).begin() + 8 * kSs));
  EXPECT_TRUE(dev->overlay.OverlayHasUnconfirmed());
}

// A disk the machine attached without rw answers write-protect, and a
// device whose parameters do not allow writing never reaches the back end.
TEST_F(WritePathTest, WritesToDevicesThatMayNotBeWritten) {
  Start(false);
  const std::vector<uint8_t> data = Pattern(kSs, 7);
  struct Case {
    uint16_t options;
    bool readOnlyMode;
    DevStatus status;
  } cases[] = {
      {kWriteAllowed, false, kBiosWriteProtect},
      {0, false, kDevErrReadOnly},
      {kWriteAllowed, true, kDevErrReadOnly},
  };
  for (const Case& c : cases) {
    DevSettings().readOnly = c.readOnlyMode;
    DevicePtr dev = OpenBiosDisk(0x80, c.options);
    ASSERT_TRUE(dev);
    // The failure stays in lastWriteStatus unless the caller stops at it.
    EXPECT_EQ(DevWriteDirect(*dev, data.data(), kSs, kIoNone, 3 * kSs), kDevOk);
    EXPECT_EQ(dev->lastWriteStatus, c.status);
    EXPECT_EQ(DevWriteDirect(*dev, data.data(), kSs, kIoNeverAsk, 3 * kSs), c.status);
    // Nothing of the failed write is served as data afterwards.
    EXPECT_TRUE(std::equal(bytes.begin() + 3 * kSs, bytes.begin() + 4 * kSs, Read(*dev, 3 * kSs, kSs).begin()));
  }
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
}

// A sector that cannot be written costs only itself: the rest of the same
// transfer is still written.
TEST_F(WritePathTest, ADirectWriteGoesOnAfterAFailedSector) {
  image = folder.Unpack("local/fat16.img.xz", "disk.img");
  ASSERT_FALSE(image.empty());
  bytes = test::ReadBytes(image);
  folder.Write("faults.txt", "100 1 idnf\n");
  machine = std::make_unique<ImageMachine>(
      std::vector<std::string>{image.string() + ",rw,faults=" + (folder / "faults.txt").string()}, "");
  ASSERT_TRUE(machine->ok());
  for (int32_t retries : {2, 0}) {
    IoParams params;
    params.retries = params.seekRetries = retries;
    DevicePtr dev = OpenBiosDisk(0x80, kWriteAllowed, params);
    ASSERT_TRUE(dev);
    const std::vector<uint8_t> data = Pattern(64 * kSs, uint8_t(3 + retries));
    EXPECT_EQ(DevWriteDirect(*dev, data.data(), uint32_t(data.size()), kIoNone, 80 * kSs), kDevOk);
    EXPECT_NE(dev->lastWriteStatus, kDevOk);
    const std::vector<uint8_t> after = test::ReadBytes(image);
    std::string wrong;
    for (int64_t s = 80; s < 144; ++s) {
      const uint8_t* want = s == 100 ? bytes.data() + s * kSs : data.data() + (s - 80) * kSs;
      if (!std::equal(want, want + kSs, after.begin() + s * kSs)) wrong += std::to_string(s) + " ";
    }
    EXPECT_EQ(wrong, "") << retries << " retries";
  }
}

TEST(DeviceCountersTest, ChangeSequenceSkipsMinusOneAndZero) {
  DeviceDescriptor d;
  d.geometry.bytesPerSector = 512;
  d.geometry.totalSectors = 8;
  DevicePtr dev(DevOpen(d));
  ASSERT_TRUE(dev);
  dev->changeSeq = -3;
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    DevChangeSeqAdvance(*dev);
    seen.push_back(dev->changeSeq);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{-2, 1, 2, 3}));
  dev->changeSeq = INT32_MAX;
  DevChangeSeqAdvance(*dev);
  EXPECT_EQ(dev->changeSeq, INT32_MIN);
  // A NULL member has nothing behind it to write to.
  dev->descriptor.isNullMember = 1;
  EXPECT_FALSE(DevCanWrite(dev.get()));
  EXPECT_TRUE(DevCanWrite(nullptr));
  const uint8_t byte = 1;
  EXPECT_EQ(DevWriteDirect(*dev, &byte, 1, kIoNone, 0), kDevErrWriteNotSupported);
}

}  // namespace
}  // namespace zova

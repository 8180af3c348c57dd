/*
 * Runs dumps against a disk image served by a test machine and checks the data files, the member
 * lists and the definitions they produce. Each test calls Start, then Begin, then dumps ranges and
 * lets RaidMemberListFiles write the result. Reopen closes the circle by opening a definition as a
 * device and reading it whole, so a wrong offset or gap shows up as wrong bytes.
 */
#include "raid/range_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/text_reader.h"
#include "device/enumerate.h"
#include "device/run_guarded.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "raid/definition.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

constexpr uint32_t kSs = 512;

// Keeps the bytes as they are, line ends included, so the tests can look for CR LF.
std::string FileText(const std::filesystem::path& p) {
  const std::vector<uint8_t> b = test::ReadBytes(p);
  return std::string(b.begin(), b.end());
}

// The source disk (with a fault map) and drive T: on the temporary folder.
class RangeDump : public ::testing::Test {
 protected:
  // Each line of faults gives a first sector, a count and a kind; an empty text leaves the disk
  // without faults.
  void Start(const std::string& faults) {
    image_ = folder_.Unpack("local/mbr-disk.img.xz", "source.img");
    ASSERT_FALSE(image_.empty());
    source_ = test::ReadBytes(image_);
    std::filesystem::create_directory(folder_ / "out");
    folder_.Write("faults.txt", faults);
    machine_ = std::make_unique<ImageMachine>(
        std::vector<std::string>{image_.string() + ",faults=" + (folder_ / "faults.txt").string()},
        folder_.path().string());
    ASSERT_TRUE(machine_->ok());
    // As the enumeration describes it, so that its line can be read back.
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Bios, 1, 0x80, kDevFlagDefaults));
    device_.reset(DevOpen(d));
    ASSERT_TRUE(device_);
    DevOpBegin(*device_);
  }
  void TearDown() override {
    // The device is null when Start stopped at a failed assertion.
    if (device_) DevOpEnd(*device_);
  }

  bool Begin(bool singleFile, bool twoSets, DumpWriteCallback write = nullptr) {
    DumpOptions o;
    // This is the out folder made by Start, given without a trailing separator, which DumpDialog
    // has to add.
    o.folder = u"T:\\out";
    o.singleFile = singleFile;
    o.twoSets = twoSets;
    // A callback replaces the device data, so the two are switched together.
    o.noDeviceData = write != nullptr;
    o.write = write;
    return DumpDialog(context_, *device_, o);
  }

  // The definition reopened and read whole.
  std::vector<uint8_t> Reopen(const char* file, int64_t& size) {
    // The reader is given this string's own storage, so it must live until the reader is closed.
    std::string text = FileText(folder_ / "out" / file);
    TextReader reader;
    char line[1025] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data()));
    RaidReadOptions o;
    o.baseFile = u"T:\\out\\raidnull.ini";
    o.section = "[RAID]";
    test::DevicePtr dev(DevOpenRaidFile(reader, line, o));
    TextReaderClose(&reader);
    EXPECT_TRUE(dev) << file;
    // size stays untouched here, and the empty result fails the caller's comparison.
    if (!dev) return {};
    size = DevSizeBytes(*dev);
    DevStatus first = kDevOk;
    std::vector<uint8_t> got = test::ReadWholeDevice(*dev, size_t(size), 1 << 20, first);
    EXPECT_EQ(first, kDevOk) << file << ":\n" << FileText(folder_ / "out" / file);
    return got;
  }

  // Members are destroyed in reverse order: the device goes before the machine that serves it, and
  // the machine before the folder with its files.
  TempFolder folder_{"zova-rangedump"};
  std::filesystem::path image_;
  std::vector<uint8_t> source_;
  std::unique_ptr<ImageMachine> machine_;
  test::DevicePtr device_;
  RangeDumpContext context_;
};

TEST_F(RangeDump, TwoRangesInOneFileReopenToTheDumpedBytes) {
  Start("");
  ASSERT_TRUE(Begin(true, true));
  ASSERT_TRUE(DumpLbaRangeWhole(context_, 0, 1024));
  ASSERT_TRUE(DumpLbaRangeWhole(context_, 4096, 1024));
  const RaidSet& s = context_.nullSet;
  // Sectors 0 and 1, a gap of 6, then sectors 8 and 9: three members, 2 + 6 + 2 = 10 sectors. The
  // second range starts at sector 2 of the shared file, behind the first.
  ASSERT_EQ(s.MemberCount(), 3);
  EXPECT_EQ(s.members[0].start, 0);
  EXPECT_EQ(s.members[0].size, 2);
  EXPECT_TRUE(s.members[1].descriptor.isNullMember);
  EXPECT_EQ(s.members[1].size, 6);
  EXPECT_EQ(s.members[2].start, 2);
  EXPECT_EQ(s.members[2].size, 2);
  EXPECT_EQ(s.totalSectors, 10);
  // Byte 4608 is sector 9, below the total of 10.
  EXPECT_FALSE(DumpLbaRangeWhole(context_, 4608, 512));  // starts before the end of the last
  ASSERT_TRUE(DumpDeviceWhole(context_));
  ASSERT_TRUE(RaidMemberListFiles(context_, "[RAID]"));
  // Only the two accepted ranges are in the file; neither the refused one nor the gaps take up
  // room.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "dump.bin"), 4u * kSs);
  EXPECT_NE(FileText(folder_ / "out" / "raidnull.ini").find(";NULL-LBA:2,6\r\n"), std::string::npos);

  int64_t size = 0;
  // The gaps of the null set must read as zeros, so only the two dumped ranges are copied in.
  std::vector<uint8_t> want(source_.size(), 0);
  std::copy_n(source_.begin(), 1024, want.begin());
  std::copy_n(source_.begin() + 4096, 1024, want.begin() + 4096);
  EXPECT_TRUE(Reopen("raidnull.ini", size) == want);
  EXPECT_EQ(size, int64_t(source_.size()));
  // Here the gaps come from the source, so the whole device must equal it.
  EXPECT_TRUE(Reopen("raiddev.ini", size) == source_);
}

TEST_F(RangeDump, OneFilePerRangeAndPartialSectorsFromACallback) {
  Start("");
  ASSERT_TRUE(Begin(false, false));
  ASSERT_TRUE(DumpLbaRangeWhole(context_, 100, 1000));  // sectors 0 to 2 whole
  ASSERT_TRUE(RaidMemberListFiles(context_, "[RAID]"));
  const std::vector<uint8_t> whole = test::ReadBytes(folder_ / "out" / "lba_0_3.bin");
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), source_.begin()));
  EXPECT_EQ(whole.size(), 3u * kSs);

  // A second dump needs a fresh context; the sets of the first were freed when its definitions
  // were written.
  context_ = RangeDumpContext{};
  const std::vector<uint8_t> data(1000, 0xAB);
  ASSERT_TRUE(Begin(true, false, [&](RangeDumpContext& c, int64_t length) {
    uint32_t written = 0;
    return DosWriteHandle(c.handle, data.data(), uint32_t(length), &written) && written == length;
  }));
  ASSERT_TRUE(DumpLbaRangeWhole(context_, 100, 1000));
  ASSERT_TRUE(RaidMemberListFiles(context_, "[RAID]"));
  // The callback's 1000 bytes land at offset 100, with zeros before them and 436 zeros after, up
  // to the end of the third sector.
  std::vector<uint8_t> want(3 * kSs, 0);
  std::copy(data.begin(), data.end(), want.begin() + 100);
  EXPECT_TRUE(test::ReadBytes(folder_ / "out" / "dump.bin") == want);
}

TEST_F(RangeDump, SectorsThatFailedAreRecorded) {
  // Sectors 40 and 41 cannot be read.
  Start("40 2 unc\n");
  ASSERT_TRUE(Begin(true, false));
  // Unreadable sectors do not fail the dump; they are only recorded.
  ASSERT_TRUE(DumpLbaRangeWhole(context_, 0, 64 * kSs));
  // Two adjacent failures must come out as one range.
  ASSERT_EQ(context_.failed.size(), 1u);
  EXPECT_EQ(context_.failed[0].first, 40);
  EXPECT_EQ(context_.failed[0].count, 2);
  ASSERT_TRUE(RaidMemberListFiles(context_, "[RAID]"));
  EXPECT_NE(FileText(folder_ / "out" / "raidnull.ini").find(";BAD-LBA:40,2\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zova

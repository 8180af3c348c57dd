// Pending changes dumped to a virtual RAID: the device set reopens as the
// changed disk, the NULL set as the changes alone, and the disk itself is
// never written.
#include "raid/change_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "device/change_questions.h"
#include "device/enumerate.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/write_paths.h"
#include "raid/definition.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;

std::vector<std::string> g_notices;

// Keeps each question as its text, or as its message number when it has none, and answers Cancel.
// A test that expects no notices therefore also proves that no question came through this hook.
int32_t Note(DevQuestion& q) {
  g_notices.push_back(q.messageText ? reinterpret_cast<const char*>(q.messageText) : std::to_string(q.message));
  return kAnswerCancel;
}

class ChangeDump : public ::testing::Test {
 protected:
  void SetUp() override {
    g_notices.clear();
    SetDevAskHook(Note);
    image_ = folder_.Unpack("local/mbr-disk.img.xz", "source.img");
    ASSERT_FALSE(image_.empty());
    // Read before the device is opened, as the reference for the changed disk and for the check
    // that the image stayed as it was.
    source_ = test::ReadBytes(image_);
    // The tests name this folder T:\out when they ask for a dump, and read the resulting files
    // here.
    std::filesystem::create_directory(folder_ / "out");
    machine_ = std::make_unique<test::ImageMachine>(std::vector<std::string>{image_.string() + ",rw"},
                                                    folder_.path().string());
    ASSERT_TRUE(machine_->ok());
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Bios, 1, 0x80, kDevFlagDefaults));
    device_.reset(DevOpen(d));
    ASSERT_TRUE(device_);
  }
  void TearDown() override {
    device_.reset();
    SetDevAskHook(nullptr);
  }

  // Makes the same change on the device and in changed_, the expected content. Set changed_ to a
  // copy of source_ first: the fill writes at the sector's offset and does not grow the vector. A
  // failed write returns before the fill.
  void Change(int64_t sector, uint32_t sectors, uint8_t value) {
    const std::vector<uint8_t> data(sectors * kSs, value);
    ASSERT_EQ(DevWriteVirtual(*device_, data.data(), uint32_t(data.size()), 0, 0, sector * kSs), kDevOk);
    std::fill_n(changed_.begin() + sector * kSs, data.size(), value);
  }

  // Opens a definition from the out folder as a RAID device and returns all its bytes. It uses
  // EXPECT because ASSERT needs a void function; a device that does not open gives an empty
  // vector, which then fails the caller's comparison.
  std::vector<uint8_t> Reopen(const char* file) {
    const std::vector<uint8_t> bytes = test::ReadBytes(folder_ / "out" / file);
    std::string text(bytes.begin(), bytes.end());
    TextReader reader;
    char line[1025] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data()));
    RaidReadOptions o;
    o.baseFile = u"T:\\out\\raidnull.ini";
    o.section = kRaidSection;
    test::DevicePtr dev(DevOpenRaidFile(reader, line, o));
    TextReaderClose(&reader);
    EXPECT_TRUE(dev) << file;
    if (!dev) return {};
    DevStatus first = kDevOk;
    return test::ReadWholeDevice(*dev, size_t(DevSizeBytes(*dev)), 1 << 20, first);
  }

  test::TempFolder folder_{"zova-changedump"};
  std::filesystem::path image_;
  std::vector<uint8_t> source_;
  std::vector<uint8_t> changed_;
  std::unique_ptr<test::ImageMachine> machine_;
  test::DevicePtr device_;
};

TEST_F(ChangeDump, TheDeviceSetReopensAsTheChangedDisk) {
  changed_ = source_;
  Change(3, 1, 0x5A);
  // Three adjacent sectors form one run, so the dump has two runs with four sectors in all.
  Change(40, 3, 0xA5);
  ChangeDumpRequest r;
  r.folder = u"T:\\out";
  r.minSet = 1;
  r.maxSet = 0x10000000;
  r.includeUnconfirmed = true;
  std::vector<int32_t> seen;
  r.progress = [&](int32_t percent) {
    seen.push_back(percent);
    return true;
  };
  ASSERT_TRUE(DumpToVirtualRaid(*device_, r));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(g_notices.empty()) << g_notices.front();
  EXPECT_EQ(seen, (std::vector<int32_t>{50, 100}));
  // 2048 bytes: the file holds the changed sectors alone, one run behind the other.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "out" / "dump.bin"), 4u * kSs);
  // Compared inside EXPECT_TRUE, so a mismatch does not print whole disk images.
  EXPECT_TRUE(Reopen("raiddev.ini") == changed_);
  // The NULL set reads as zeros except at sectors 3 and 40 to 42.
  std::vector<uint8_t> only(source_.size(), 0);
  std::copy_n(changed_.begin() + 3 * kSs, kSs, only.begin() + 3 * kSs);
  std::copy_n(changed_.begin() + 40 * kSs, 3 * kSs, only.begin() + 40 * kSs);
  EXPECT_TRUE(Reopen("raidnull.ini") == only);
  EXPECT_TRUE(test::ReadBytes(image_) == source_) << "the disk is never written";
}

TEST_F(ChangeDump, StoppingOrNothingToDumpIsTold) {
  ChangeDumpRequest r;
  r.folder = u"T:\\out";
  r.minSet = 1;
  r.maxSet = 0x10000000;
  r.includeUnconfirmed = true;
  EXPECT_FALSE(DumpToVirtualRaid(*device_, r)) << "no changes, no dialog";
  changed_ = source_;
  Change(3, 1, 0x5A);
  Change(40, 1, 0x5A);
  // Stops after the first of two runs. The call still returns true because the folder was already
  // accepted, and the stop shows up as the single notice.
  r.progress = [](int32_t) { return false; };
  ASSERT_TRUE(DumpToVirtualRaid(*device_, r));
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0], "Aborted by user.");
}

}  // namespace
}  // namespace zova

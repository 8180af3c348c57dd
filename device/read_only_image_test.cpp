// A disk image attached read-only, as a BIOS disk or opened again as an
// image by its DOS name: neither the open nor allowing write nor applying
// changes reaches the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/answers.h"
#include "base/message_ids.h"
#include "device/apply_changes.h"
#include "device/aspi_backend.h"
#include "device/change_questions.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/image_reopen.h"
#include "device/storage_source.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/write_paths.h"
#include "device/write_permission.h"

namespace zova {
namespace {

using test::DevicePtr;
using test::ImageMachine;
using test::kWriteAllowed;
using test::TempFolder;

constexpr uint32_t kSs = 512;
std::vector<uint16_t> g_asked;  // the messages of the questions, in order

// Every question is cancelled, without a rollback file.
int32_t Decline(DevQuestion& q) {
  g_asked.push_back(q.message);
  q.checked &= ~kOptionRollback;
  return kAnswerCancel;
}

class ReadOnlyImage : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked.clear();
    SetDevAskHook(Decline);
  }
  void TearDown() override {
    SetDevAskHook(nullptr);
    DevSettings() = DeviceSettings{};
  }
  // The fixture as hard disk 80h, its folder as T:.
  void Attach(bool rw) {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    bytes = test::ReadBytes(image);
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{image.string() + (rw ? ",rw" : "")},
                                             folder.path().string());
    EXPECT_TRUE(machine->ok());
  }
  // The same file opened as an image with the read-write access the image
  // dialog asks for.
  DevicePtr Start(bool rw) {
    Attach(rw);
    DeviceDescriptor d;
    EXPECT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevOptionDma, d, u"T:\\DISK.IMG"));
    EXPECT_EQ((d.options & kDevOptionDma) != 0, rw) << "read-write access of the image handle";
    return DevicePtr(DevOpen(d));
  }
  void Edit(DeviceObject& dev) {
    const std::string text = "edit";
    ASSERT_EQ(DevWriteVirtual(dev, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0, 0,
                              3 * kSs),
              kDevOk);
  }

  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
};

TEST_F(ReadOnlyImage, AllowWriteIsRefusedAndNothingReachesTheFile) {
  DevicePtr dev = Start(false);
  ASSERT_TRUE(dev);
  EXPECT_FALSE(DevSetWriteAllowed(*dev, true));
  EXPECT_FALSE(DevWriteAllowed(*dev));
  EXPECT_TRUE(DescSetImageFlags(dev->descriptor, kDevOptionDma));
  EXPECT_EQ(dev->descriptor.options & kDevOptionDma, 0) << "reopened read-only";
  Edit(*dev);
  // Even with the option bit forced, the handle stays read-only.
  dev->descriptor.options |= kWriteAllowed;
  bool failed = false;
  EXPECT_FALSE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_TRUE(failed);
  EXPECT_TRUE(HasPendingChanges(*dev));
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
}

TEST_F(ReadOnlyImage, AWritableAttachLetsTheImageBeWritten) {
  DevicePtr dev = Start(true);
  ASSERT_TRUE(dev);
  ASSERT_TRUE(DevSetWriteAllowed(*dev, true));
  Edit(*dev);
  bool failed = true;
  ASSERT_TRUE(ApplyChanges(*dev, false, &failed, 0));
  EXPECT_FALSE(failed);
  const std::vector<uint8_t> now = test::ReadBytes(image);
  EXPECT_EQ(std::string(now.begin() + 3 * kSs, now.begin() + 3 * kSs + 4), "edit");
}

TEST_F(ReadOnlyImage, WritingIsRefusedUpFrontOnADiskAttachedReadOnlyWhileChangesStayInMemory) {
  struct Case {
    bool rw;
    bool image;  // the file opened again by its DOS name, else BIOS disk 80h
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "rw " << c.rw << " image " << c.image);
    g_asked.clear();
    DevicePtr dev;
    if (c.image) {
      dev = Start(c.rw);
    } else {
      Attach(c.rw);
      dev = test::OpenBiosDisk(0x80, kWriteAllowed);
    }
    ASSERT_TRUE(dev);
    EXPECT_EQ(DevAttachedReadOnly(*dev), !c.rw);
    // Write allowed on the device changes nothing: the machine refuses.
    dev->descriptor.options |= kWriteAllowed;
    EXPECT_EQ(CheckWriteAllowed(dev.get(), true), c.rw);
    EXPECT_EQ(g_asked, c.rw ? std::vector<uint16_t>{} : std::vector<uint16_t>{kMsgAttachedReadOnly});
    Edit(*dev);
    EXPECT_TRUE(HasPendingChanges(*dev));
    dev.reset();
    machine.reset();
    EXPECT_TRUE(test::ReadBytes(image) == bytes);
  }
}

// A --scsi disk attached without rw is known as read-only before any
// write reaches the SCSI unit; with rw it may be written.
TEST_F(ReadOnlyImage, AScsiDiskAttachedReadOnlyIsRefusedUpFront) {
  image = folder.Unpack("local/fat16.img.xz", "disk.img");
  bytes = test::ReadBytes(image);
  const std::filesystem::path writable = folder.Unpack("local/fat16.img.xz", "rw.img");
  machine = std::make_unique<ImageMachine>(
      std::vector<std::string>{"--scsi", image.string(), "--scsi", writable.string() + ",rw"});
  ASSERT_TRUE(machine->ok());
  AspiStateReset();  // the manager of this machine, not of an earlier one
  ASSERT_EQ(AspiDeviceCount(), 2);
  for (const int32_t unit : {0, 1}) {
    SCOPED_TRACE(unit);
    g_asked.clear();
    DeviceDescriptor d;
    ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Aspi, kAccessChoiceAuto, unit, 0));
    ASSERT_EQ(d.accessMethod, DevAccessMethod::Aspi);
    DevicePtr dev(DevOpen(d));
    ASSERT_TRUE(dev);
    const bool readOnly = unit == 0;
    EXPECT_EQ(DevAttachedReadOnly(*dev), readOnly);
    dev->descriptor.options |= kWriteAllowed;
    EXPECT_EQ(CheckWriteAllowed(dev.get(), true), !readOnly);
    EXPECT_EQ(g_asked, readOnly ? std::vector<uint16_t>{kMsgAttachedReadOnly} : std::vector<uint16_t>{});
  }
  machine.reset();
  AspiStateReset();
  EXPECT_TRUE(test::ReadBytes(image) == bytes);
}

}  // namespace
}  // namespace zova
